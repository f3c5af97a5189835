#include "render/ColorTablesStep.h"

#include "imaging/ColorSpace.h"
#include "render/RowKernels.h"

#include <array>
#include <vector>

namespace lumivale::Renderer {

namespace {

class ColorTables : public PixelStep {
public:
    ColorTables(const std::optional<ColorCurves>& curves, std::shared_ptr<const ColorCube> cube)
        : cube_(std::move(cube)),
          toP3_(imaging::linearSRGBToLinearDisplayP3()),
          fromP3_(imaging::linearDisplayP3ToLinearSRGB()) {
        // Into Display P3's encoding and through the curve's column in one table per channel; inputs
        // outside 0..1 read the ends of the curve, as the curve filter does, and the cube holds them to
        // 0..1 anyway.
        const std::vector<float>& encode = rows::encodeTable();
        for (int c = 0; c < 3; ++c) {
            std::vector<float>& t = encoded_[std::size_t(c)];
            t = encode;
            if (curves)
                for (float& v : t) v = curves->lookup(v, c);
        }
    }

    void run(const PixelRow& px) const override {
        rows::matrix(toP3_, px.r, px.g, px.b, px.count);
        rows::lookupEncoded(encoded_[0].data(), px.r, px.r, px.count);
        rows::lookupEncoded(encoded_[1].data(), px.g, px.g, px.count);
        rows::lookupEncoded(encoded_[2].data(), px.b, px.b, px.count);
        if (cube_) rows::cube(cube_->cells().data(), cube_->dimension(), px.r, px.g, px.b, px.count);
        rows::decode(px.r, px.count);
        rows::decode(px.g, px.count);
        rows::decode(px.b, px.count);
        rows::matrix(fromP3_, px.r, px.g, px.b, px.count);
    }

private:
    std::shared_ptr<const ColorCube> cube_;
    Matrix3 toP3_, fromP3_;
    std::array<std::vector<float>, 3> encoded_;
};

} // namespace

std::shared_ptr<const PixelStep> colorTablesStep(std::optional<ColorCurves> curves,
                                                 std::shared_ptr<const ColorCube> cube) {
    if (!curves && !cube) return nullptr;
    return std::make_shared<ColorTables>(curves, std::move(cube));
}

} // namespace lumivale::Renderer

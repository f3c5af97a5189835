#include "render/ColorTablesStep.h"

#include "imaging/ColorSpace.h"

namespace lumivale::Renderer {

namespace {

class ColorTables : public PixelStep {
public:
    ColorTables(std::optional<ColorCurves> curves, std::shared_ptr<const ColorCube> cube)
        : curves_(std::move(curves)), cube_(std::move(cube)), p3_(ColorSpace::displayP3) {}

    void run(float* px, int count, int, int, float*) const override {
        for (int i = 0; i < count; ++i, px += 4) {
            float r = px[0], g = px[1], b = px[2];
            p3_.fromWorking(r, g, b);
            if (curves_) {
                r = curves_->lookup(r, 0);
                g = curves_->lookup(g, 1);
                b = curves_->lookup(b, 2);
            }
            if (cube_) cube_->lookup(r, g, b);
            p3_.toWorking(r, g, b);
            px[0] = r;
            px[1] = g;
            px[2] = b;
        }
    }

private:
    std::optional<ColorCurves> curves_;
    std::shared_ptr<const ColorCube> cube_;
    imaging::SpaceConverter p3_;
};

} // namespace

std::shared_ptr<const PixelStep> colorTablesStep(std::optional<ColorCurves> curves,
                                                 std::shared_ptr<const ColorCube> cube) {
    if (!curves && !cube) return nullptr;
    return std::make_shared<ColorTables>(std::move(curves), std::move(cube));
}

} // namespace lumivale::Renderer

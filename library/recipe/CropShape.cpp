#include "recipe/CropShape.h"

namespace lumivale::CropShape {

const QStringList& presets() {
    static const QStringList keys{QStringLiteral("1:1"),  QStringLiteral("5:4"),   QStringLiteral("4:3"),
                                  QStringLiteral("7:5"),  QStringLiteral("3:2"),   QStringLiteral("16:10"),
                                  QStringLiteral("16:9"), QStringLiteral("2:1")};
    return keys;
}

std::optional<Ratio> parse(const QString&) { return std::nullopt; }
std::optional<double> ratio(const QString&, std::optional<double>, double) { return std::nullopt; }
QString label(const QString&) { return {}; }
QString numberText(double) { return {}; }
std::optional<QString> customRatio(const QString&, const QString&) { return std::nullopt; }
QString flipped(const QString& key, double) { return key; }
QString oriented(const QString& key, bool) { return key; }
QStringList menuKeys(const QStringList&, const QString&, const QStringList&, bool) { return {}; }
QStringList rememberCustom(const QString&, const QStringList& stored, int) { return stored; }
Insets centredInsets(double, double) { return {}; }
Turned applyAspect(const QString& key, std::optional<double>, const CropRect& crop, double) { return {key, crop}; }
CropRect fit(const CropRect& crop, const QString&, std::optional<double>, double, double) { return crop; }

} // namespace lumivale::CropShape

#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace lumivale {

// The side panel's tabs; the raw values are their titles.
enum class PanelTab { edit, masks, presets, history, info };

QString rawValue(PanelTab tab);
std::optional<PanelTab> panelTabFromRaw(const QString& raw);
QList<PanelTab> allPanelTabs();

} // namespace lumivale

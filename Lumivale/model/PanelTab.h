#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace lumivale {

// The tab the edit screen's side panel shows. The raw values are also the tab labels.
enum class PanelTab { edit, masks, presets, history, info };

QString rawValue(PanelTab tab);
// Exact match only.
std::optional<PanelTab> panelTabFromRaw(const QString& raw);
// Every case, in tab order.
QList<PanelTab> allPanelTabs();

inline std::size_t qHash(PanelTab tab, std::size_t seed = 0) { return std::hash<int>()(int(tab)) ^ seed; }

} // namespace lumivale

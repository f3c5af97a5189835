/*
 * Converts panel tabs to text and back. The way back compares against each tab of allPanelTabs(),
 * so a new tab must be added there as well as to rawValue().
 */
#include "model/PanelTab.h"

namespace lumivale {

QString rawValue(PanelTab tab) {
    switch (tab) {
    case PanelTab::edit: return QStringLiteral("Edit");
    case PanelTab::masks: return QStringLiteral("Masks");
    case PanelTab::presets: return QStringLiteral("Presets");
    case PanelTab::history: return QStringLiteral("History");
    case PanelTab::info: return QStringLiteral("Info");
    }
    return {};
}

std::optional<PanelTab> panelTabFromRaw(const QString& raw) {
    // "Masks" gives PanelTab::masks, while "masks" gives none.
    for (PanelTab tab : allPanelTabs())
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

QList<PanelTab> allPanelTabs() {
    return {PanelTab::edit, PanelTab::masks, PanelTab::presets, PanelTab::history, PanelTab::info};
}

} // namespace lumivale

#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace lumivale {

// What one card import copies, from where and to where.
struct CardImportPlan {
    QString source;                // a card or any folder; its whole tree is read
    QString destination;           // made when missing
    std::optional<QString> backup; // a second folder that receives the same copies
    QString renamePrefix;          // empty after cleaning: the card's own names are kept
    std::optional<QSet<QString>> days; // day keys (CardImport::dayKey) to copy; none: every day

    CardImportPlan(QString source, QString destination)
        : source(std::move(source)), destination(std::move(destination)) {}
    bool operator==(const CardImportPlan&) const = default;
};

} // namespace lumivale

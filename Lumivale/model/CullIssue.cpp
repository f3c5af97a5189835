/*
 * Converts culling findings to text and back by comparing against rawValue.
 */
#include "model/CullIssue.h"

namespace lumivale {

QString rawValue(CullIssue issue) {
    switch (issue) {
    case CullIssue::similar: return QStringLiteral("similar");
    case CullIssue::blink: return QStringLiteral("blink");
    case CullIssue::soft: return QStringLiteral("soft");
    }
    return {};
}

std::optional<CullIssue> cullIssueFromRaw(const QString& raw) {
    // A new case must be added here too, or its text will not be read back.
    for (CullIssue issue : {CullIssue::similar, CullIssue::blink, CullIssue::soft})
        if (rawValue(issue) == raw) return issue;
    return std::nullopt;
}

} // namespace lumivale

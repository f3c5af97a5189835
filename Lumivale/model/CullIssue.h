#pragma once

#include <QString>
#include <optional>

namespace lumivale {

// A culling finding; the raw values are the case names.
enum class CullIssue { similar, blink, soft };

QString rawValue(CullIssue issue);
std::optional<CullIssue> cullIssueFromRaw(const QString& raw);

} // namespace lumivale

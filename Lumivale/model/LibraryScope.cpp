/*
 * Turns a scope into its stored text, which carries a collection's id but not a folder's path.
 */
#include "model/LibraryScope.h"

namespace lumivale {

QString LibraryScope::storedForm() const {
    switch (kind) {
    case Kind::folder: return QStringLiteral("folder");
    case Kind::collection: return QStringLiteral("collection:") + value;
    case Kind::all: return QStringLiteral("all");
    }
    return {};
}

} // namespace lumivale

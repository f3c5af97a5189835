#pragma once

#include <QString>

#include <optional>

namespace lumivale::ResourceLookup {

// The path of a file shipped with the app (e.g. "Denoiser.onnx"): first in the share folder of an
// installed copy (beside the program's bin folder, then the configured install prefix), then in the
// source tree's resources folder a development build runs from. None when it is in neither. Any thread.
std::optional<QString> path(const QString& name);

} // namespace lumivale::ResourceLookup

#pragma once

// The committed portrait, for the test programs that define LUMIVALE_TEST_DATA.

#include "render/PhotoSource.h"

namespace lumivale::testing {

// tests/data/astronaut.jpg as its photo source shows it (one face, left of centre); empty when unreadable.
inline Image portrait() {
    const auto source = PhotoSource::open(QStringLiteral(LUMIVALE_TEST_DATA "/astronaut.jpg"));
    if (!source) return {};
    return source->baseImage(1, 0).value_or(Image{});
}

} // namespace lumivale::testing

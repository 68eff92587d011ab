#pragma once
// What the fuzz targets share: a quiet log and a hard stop on a broken promise.
#include <cstdlib>

#include "engine/core/Log.h"

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

inline void quiet() {
    static const bool once = (engine::Log::setQuiet(true), true);
    (void)once;
}

}  // namespace fuzz

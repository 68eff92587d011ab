#pragma once
// What the fuzz targets share: a quiet log and a hard stop on a broken promise.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

inline void quiet() {
    static const bool once = (engine::Log::setQuiet(true), true);
    (void)once;
}

// A scratch data folder ($VELIMO_DATA_DIR) for the process, made once.
inline void scratchDataDir() {
    static const bool once = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "velimo-fuzz-XXXXXX").string();
        if (::mkdtemp(dir.data())) ::setenv("VELIMO_DATA_DIR", dir.c_str(), 1);
        return true;
    }();
    (void)once;
}

}  // namespace fuzz

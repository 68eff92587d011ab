#pragma once

#include <filesystem>

namespace engine {

// Where the engine keeps what survives a restart (stored settings, caches):
// $VELIMO_DATA_DIR, else $XDG_DATA_HOME/velimo, else ~/.local/share/velimo.
// The directory is created on demand; a failure is logged and the path is
// still returned, so the caller's own open reports what went wrong.
std::filesystem::path dataDirectory();

}  // namespace engine

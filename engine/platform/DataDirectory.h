#pragma once

#include <filesystem>

namespace engine {

// Where the engine keeps what survives a restart (stored settings, caches):
// $VELIMO_DATA_DIR, else $XDG_DATA_HOME/velimo, else ~/.local/share/velimo.
// The directory is created on demand; a failure is logged and the path is
// still returned, so the caller's own open reports what went wrong.
// A world of its own (a second simulation in the process) may have a folder
// of its own: while that world is current, dataDirectory() gives it.
std::filesystem::path dataDirectory();
// The current world's own folder; empty: the one above. Not for the
// process's world.
void setWorldDataDirectory(std::filesystem::path dir);

}  // namespace engine

/*
 * Chooses the folder for stored data and makes sure it exists. The choice is worked out afresh at
 * each call, so a changed variable or a switch of the current world takes effect at once. A folder
 * given to a separate world lives in that world's context and wins over the environment.
 */
#include "engine/platform/DataDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// Treats a variable set to nothing as unset, so it cannot produce an empty path.
const char* nonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

std::filesystem::path homeDirectory() {
    if (const char* home = nonEmptyEnv("HOME")) return home;
    // No $HOME (a service or a stripped environment): ask the password database.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    // A user without an entry gives return code 0 with a null result, so both are tested. The
    // strings point into buf, and the returned path copies them before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir && *result->pw_dir)
        return result->pw_dir;
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace

namespace {
// Kept per world through its context; an empty dir means the world has no folder of its own.
struct WorldDataDirectory {
    std::filesystem::path dir;
};
}  // namespace

// Applies to whichever world is current at the call, so make that world current first.
void setWorldDataDirectory(std::filesystem::path dir) {
    World& world = World::get();
    if (&world == &World::process()) {
        Log::error("the process's world keeps the usual data folder");
        return;
    }
    world.context<WorldDataDirectory>().dir = std::move(dir);
}

std::filesystem::path dataDirectory() {
    std::filesystem::path dir;
    World& world = World::get();
    if (&world != &World::process()) dir = world.context<WorldDataDirectory>().dir;
    if (!dir.empty()) {
        // The world's own, created on demand as the others are.
    } else if (const char* explicitDir = nonEmptyEnv("VELIMO_DATA_DIR")) {
        dir = explicitDir;
    } else if (const char* xdg = nonEmptyEnv("XDG_DATA_HOME");
               xdg && std::filesystem::path(xdg).is_absolute()) {
        // The XDG base-directory rules say a relative $XDG_DATA_HOME is invalid and must be
        // ignored.
        dir = std::filesystem::path(xdg) / "velimo";
    } else {
        dir = homeDirectory() / ".local" / "share" / "velimo";
    }

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) Log::error("data directory " + dir.string() + " cannot be created: " + ec.message());
    return dir;
}

}  // namespace engine

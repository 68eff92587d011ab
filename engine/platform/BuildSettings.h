#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

// The authored content folder: $VELIMO_CONTENT_DIR when set, else the
// folder compiled in (VELIMO_CONTENT_DIR, the source tree's content/).
std::filesystem::path contentDirectory();

// The build's settings: content/settings.json, a flat JSON object of string
// and number values (server base address, compatibility number, leaderboard
// id, privacy page address, cipher key and IV, ...).
//
// get(key) looks, in order, at a test override, the environment variable
// VELIMO_ + the key in upper snake case (serverBaseUrl -> VELIMO_SERVER_BASE_URL),
// then the file. A missing key reads as "". A missing or malformed file is
// logged once in one error line and reads as empty. The file is read once
// per content folder, and each variable once: code that changes the process
// environment calls environmentChanged() (the tests' ScopedEnv does).
class BuildSettings {
public:
    static std::string get(const std::string& key);
    // The same into `out`, reusing its storage (no allocation once warm).
    static void get(const std::string& key, std::string& out);

    static void setOverrideForTests(const std::string& key, const std::string& value);
    static void clearOverridesForTests();

    // The environment changed: VELIMO_ variables and the content folder are read again.
    static void environmentChanged();
    // Grows with every change that can change a value (overrides, the
    // environment), so a caller may keep what it derived from the values
    // while it stays the same.
    static std::uint64_t changeCount();

    // "serverBaseUrl" -> "VELIMO_SERVER_BASE_URL"
    static std::string environmentName(const std::string& key);
};

}  // namespace engine

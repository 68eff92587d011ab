/*
 * Resolves a setting by trying layers in turn, each filled only when a lookup first reaches it.
 * The layers live in one process-wide State behind one mutex: overrides, remembered environment
 * answers, and the values parsed from settings.json. Remembered answers stay in force until
 * environmentChanged() drops them, so a bare setenv() after a lookup of that key goes unnoticed.
 * An atomic counter beside the State rises with overrides and environment changes, and can be
 * polled without taking the mutex.
 */
#include "engine/platform/BuildSettings.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/core/Log.h"

#ifndef VELIMO_CONTENT_DIR
#define VELIMO_CONTENT_DIR "content"
#endif

namespace engine {
namespace {

// The mutex guards every other member; the change counter stays outside so that reading it needs
// no lock.
struct State {
    std::mutex mutex;
    std::string loadedFrom;  // the content folder the values came from
    bool loaded = false;
    std::string envName;  // reused, so a lookup allocates nothing once warm
    std::map<std::string, std::string, std::less<>> values;
    std::map<std::string, std::string, std::less<>> overrides;
    // What the environment said for each key, read once until it is said to change.
    std::map<std::string, std::optional<std::string>, std::less<>> environment;
    // Empty until a lookup gets as far as the file, and again after environmentChanged().
    std::optional<std::string> contentDir;
};

// Starts at 1, so a caller can hold 0 to mean that nothing has been derived yet.
std::atomic<std::uint64_t> changes{1};

State& state() {
    static State s;
    return s;
}

// A failure gives an empty map, which get() still marks as loaded, so a bad file is not parsed and
// logged again at each lookup.
std::map<std::string, std::string, std::less<>> readFile(const std::filesystem::path& file) {
    std::map<std::string, std::string, std::less<>> values;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::error("build settings: " + file.string() + " cannot be read; every setting is empty");
        return values;
    }
    std::stringstream text;
    text << in.rdbuf();

    // No exceptions: a parse failure comes back as a discarded value.
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::error("build settings: " + file.string() +
                   (doc.is_discarded() ? " is not valid JSON" : " is not a JSON object") +
                   "; every setting is empty");
        return values;
    }
    // Every value is kept as text: 42 becomes "42" and true becomes "true". Null, arrays and
    // nested objects are skipped without losing the other keys.
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string())
            values[key] = value.get<std::string>();
        else if (value.is_number() || value.is_boolean())
            values[key] = value.dump();
        else
            Log::warning("build settings: \"" + key + "\" in " + file.string() +
                         " is neither a string nor a number; ignored");
    }
    return values;
}

}  // namespace

std::filesystem::path contentDirectory() {
    if (const char* dir = std::getenv("VELIMO_CONTENT_DIR"); dir && *dir) return dir;
    return VELIMO_CONTENT_DIR;
}

namespace {
// Appends the key in upper snake case.
void appendSnakeCase(const std::string& key, std::string& name) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char may hold.
        const auto c = static_cast<unsigned char>(key[i]);
        if (!std::isalnum(c)) {
            name += '_';
            continue;
        }
        // In "IVKey" the V gets no underscore, as K after it is not lower case, but the K does, as
        // e is: IV_KEY. After a character that is not alphanumeric none is added, so "a-B" gives
        // A_B and not A__B.
        if (std::isupper(c) && i > 0) {
            const auto prev = static_cast<unsigned char>(key[i - 1]);
            const bool nextLower =
                i + 1 < key.size() && std::islower(static_cast<unsigned char>(key[i + 1]));
            // A word starts at "aB", "1B", and at the last capital of an acronym: "IVKey".
            if (std::islower(prev) || std::isdigit(prev) || (std::isupper(prev) && nextLower))
                name += '_';
        }
        name += static_cast<char>(std::toupper(c));
    }
}
}  // namespace

std::string BuildSettings::environmentName(const std::string& key) {
    std::string name = "VELIMO_";
    appendSnakeCase(key, name);
    return name;
}

std::string BuildSettings::get(const std::string& key) {
    std::string out;
    get(key, out);
    return out;
}

// The lock is held through the file read too, so threads racing on the first lookup parse the file
// once.
void BuildSettings::get(const std::string& key, std::string& out) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end()) {
        out.assign(it->second);
        return;
    }
    auto env = s.environment.find(key);
    if (env == s.environment.end()) {
        s.envName.assign("VELIMO_");
        appendSnakeCase(key, s.envName);
        const char* value = std::getenv(s.envName.c_str());
        // An unset variable is remembered as nullopt, so it too is asked for once. A variable set
        // to nothing counts as an answer and hides the file's value.
        env = s.environment.emplace(key, value ? std::optional<std::string>(value) : std::nullopt)
                  .first;
    }
    if (env->second) {
        out.assign(*env->second);
        return;
    }
    if (!s.contentDir) {
        const char* dirEnv = std::getenv("VELIMO_CONTENT_DIR");
        s.contentDir = dirEnv && *dirEnv ? dirEnv : VELIMO_CONTENT_DIR;
    }
    // Only a different folder causes another read; edits to the file in the same folder are not
    // picked up.
    if (!s.loaded || s.loadedFrom != *s.contentDir) {
        s.values = readFile(std::filesystem::path(*s.contentDir) / "settings.json");
        s.loadedFrom = *s.contentDir;
        s.loaded = true;
    }
    auto it = s.values.find(key);
    if (it != s.values.end())
        out.assign(it->second);
    else
        out.clear();
}

// Overrides and parsed values survive this. The next lookup that reaches the file works out the
// folder again and reads only if it moved.
void BuildSettings::environmentChanged() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.environment.clear();
    s.contentDir.reset();
    // Raised after the caches are dropped and while the lock is held, so a caller that sees the
    // new count cannot then get an old answer.
    changes.fetch_add(1, std::memory_order_release);
}

std::uint64_t BuildSettings::changeCount() {
    return changes.load(std::memory_order_acquire);
}

void BuildSettings::setOverrideForTests(const std::string& key, const std::string& value) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides[key] = value;
    changes.fetch_add(1, std::memory_order_release);
}

void BuildSettings::clearOverridesForTests() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides.clear();
    changes.fetch_add(1, std::memory_order_release);
}

}  // namespace engine

#include "game/app/StartupCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"

namespace fs = std::filesystem;

std::string startupProblem() {
    const fs::path file = engine::contentDirectory() / "settings.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "the build settings " + file.string() + " cannot be read";
    std::stringstream text;
    text << in.rdbuf();
    const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return "the build settings " + file.string() + " are not a JSON object";

    // The cipher says why it cannot be set up in a log line of its own; that
    // line becomes this one.
    std::vector<std::string> why;
    engine::Log::setSink(
        [&why](engine::Log::Level, std::string_view line) { why.emplace_back(line); });
    const std::string probe = Encryption::Encrypt("probe");
    const bool cipherOk = !probe.empty() && Encryption::Decrypt(probe) == "probe";
    engine::Log::setSink({});
    if (!cipherOk)
        return (why.empty() ? std::string("the cipher cannot be set up") : why.front()) +
               " (build settings " + file.string() + ")";

    if (Common::requiredVersion() <= 0)
        return "the compatibilityNumber setting is not a positive whole number (build settings " +
               file.string() + ")";
    // The built-in rules are the fallback of every outside document: a value
    // the game cannot use there has nothing to fall back on.
    if (const std::string why = QuorRules::builtInProblem(); !why.empty())
        return why + " (" + (engine::contentDirectory() / "rules.json").string() + ")";
    return {};
}

namespace {

// The newest change time of a folder and of what lies directly in it.
fs::file_time_type newestChange(const fs::path& dir, std::error_code& ec) {
    fs::file_time_type newest = fs::last_write_time(dir, ec);
    // Writing to an existing file does not change its folder's own time, so the entries are looked
    // at too. Deeper levels are not.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code e;
        const auto t = fs::last_write_time(entry.path(), e);
        if (!e && t > newest) newest = t;
    }
    return newest;
}

bool isScratchName(const std::string& name) {
    static const std::string prefix = "velimo-run-";
    // The prefix has 11 characters, so a matching name has exactly 17; the last six must be ASCII
    // letters or digits.
    if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int removeStaleScratchFolders(const fs::path& tmp, std::chrono::seconds age) {
    int removed = 0;
    std::error_code ec;
    // With an age of one hour at 12:00 the cutoff is 11:00: a folder changed at 11:20 stays, one
    // last changed at 10:50 may go.
    const auto cutoff = fs::file_time_type::clock::now() - age;
    for (const auto& entry : fs::directory_iterator(tmp, ec)) {
        if (!isScratchName(entry.path().filename().string())) continue;
        struct stat st {};
        // Not followed: a link of that name is not our folder.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        std::error_code e;
        if (newestChange(entry.path(), e) > cutoff || e) continue;
        // On failure remove_all returns the largest unsigned value, which is also above 0, so the
        // error code has to be tested as well.
        if (fs::remove_all(entry.path(), e) > 0 && !e) ++removed;
    }
    return removed;
}

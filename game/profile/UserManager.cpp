/*
 * Keeps the game data document in step with its stored text. The first access through document()
 * loads and sifts the text into the current profile, and later reads and writes work on that
 * parsed copy. A write changes the copy first, then stores the whole document or, while saves are
 * held, only marks it unsaved until holdSaves(false) writes it.
 */
#include "game/profile/UserManager.h"

#include <limits>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Door.h"
#include "game/profile/SecuredPlayerPrefs.h"

namespace {

using Json = nlohmann::ordered_json;

bool isInt32(const Json& v) {
    // Tested first because is_number_integer() is also true for unsigned values:
    // 18446744073709551615 read as int64 would wrap to -1 and pass the range check below. A float
    // such as 5.0 matches neither branch and is refused.
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return i >= std::numeric_limits<std::int32_t>::min() &&
               i <= std::numeric_limits<std::int32_t>::max();
    }
    return false;
}

// Keeps what is sound of a parsed document: a section that is no object or
// an entry that is no 32-bit integer goes (reading as absent, its default),
// one line each. Null when the whole document is unusable.
const char* keepSound(Json& doc, std::vector<std::string>& dropped) {
    if (doc.is_discarded()) return "not valid JSON";
    if (!doc.is_object()) return "not a JSON object";
    // erase() returns the next position, so the loops advance by themselves only past what they
    // keep. The log line is built before the erase, while key and value still exist. A section
    // that loses all its entries stays as an empty object.
    for (auto section = doc.begin(); section != doc.end();) {
        if (!section->is_object()) {
            dropped.push_back(engine::door::shown(section.key()) + ": " +
                              engine::door::shownJson(*section) + " is not an object");
            section = doc.erase(section);
            continue;
        }
        for (auto entry = section->begin(); entry != section->end();) {
            if (isInt32(*entry)) {
                ++entry;
                continue;
            }
            dropped.push_back(engine::door::shown(section.key()) + "." +
                              engine::door::shown(entry.key()) + ": " +
                              engine::door::shownJson(*entry) + " is not a 32-bit integer");
            entry = section->erase(entry);
        }
        ++section;
    }
    return nullptr;
}

// Leaves gameData itself alone: until the next save the damaged text is still stored there, so a
// new process would drop and report the same entries again. Absent or empty text gives an empty
// document without a warning.
Json load() {
    const std::string text = SecuredPlayerPrefs::GetString(UserManager::kGameDataKey);
    if (text.empty()) return Json::object();
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    std::vector<std::string> dropped;
    const char* why = keepSound(doc, dropped);
    if (why || !dropped.empty()) {
        // Progress must not vanish on the next write: keep the text aside first.
        SecuredPlayerPrefs::SetString(UserManager::kGameDataDamagedKey, text);
    }
    if (why) {
        engine::Log::warning(std::string("UserManager: the stored game data is ") + why +
                             "; kept under \"" + UserManager::kGameDataDamagedKey +
                             "\", starting from an empty document");
        return Json::object();
    }
    for (const std::string& line : dropped)
        engine::Log::warning("UserManager: gameData: " + line +
                             "; read as absent (the text is kept under \"" +
                             UserManager::kGameDataDamagedKey + "\")");
    return doc;
}

}  // namespace

Json& UserManager::document() {
    Profile& profile = Profile::current();
    if (!profile.gameData) profile.gameData = load();
    return *profile.gameData;
}

// Looks up with find(), so asking for an unknown section or key adds nothing to the document. A
// stored -1 cannot be told from an absent entry.
std::int32_t UserManager::getGameData(const std::string& section, const std::string& key) {
    const Json& doc = document();
    const auto s = doc.find(section);
    if (s == doc.end() || !s->is_object()) return -1;
    const auto v = s->find(key);
    if (v == s->end() || !isInt32(*v)) return -1;
    return v->get<std::int32_t>();
}

void UserManager::setGameData(const std::string& section, const std::string& key,
                              std::int32_t value) {
    Json& doc = document();
    if (!doc.is_object()) doc = Json::object();
    // operator[] adds a missing section as null, which the next line turns into an object. It
    // throws on a value that is neither null nor an object, hence the check on the document above.
    Json& s = doc[section];
    if (!s.is_object()) s = Json::object();
    s[key] = value;
    if (Profile::current().savesHeld)
        Profile::current().unsaved = true;
    else
        saveGameData();
}

// A plain flag, not a counter: one release ends the hold however often it was set. Many changes
// under a hold cost one write, and a hold without changes costs none.
void UserManager::holdSaves(bool hold) {
    Profile::current().savesHeld = hold;
    if (!hold && Profile::current().unsaved) saveGameData();
}

void UserManager::saveGameData() {
    Profile::current().unsaved = false;
    // Replace, not throw, should a key ever carry malformed UTF-8.
    SecuredPlayerPrefs::SetString(kGameDataKey,
                                  document().dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Changes still waiting under a hold are dropped, not written.
void UserManager::ResetGameDataForTests() {
    Profile& profile = Profile::current();
    profile.gameData.reset();
    profile.savesHeld = profile.unsaved = false;
}

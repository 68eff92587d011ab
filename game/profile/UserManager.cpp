/*
 * Keeps the game data, a JSON object of sections that map keys to 32-bit integers. The first
 * access loads and checks the stored text; later reads and changes work on the parsed copy. A
 * change writes the whole document at once or, while saves are held, marks it to be written when
 * the hold ends.
 */
#include "game/profile/UserManager.h"

#include <limits>

#include "engine/core/Log.h"
#include "game/profile/SecuredPlayerPrefs.h"

namespace {

using Json = nlohmann::ordered_json;

bool isInt32(const Json& v) {
    // Unsigned comes first because is_number_integer is true for unsigned values too:
    // 18446744073709551615 read as int64 would turn into -1 and pass.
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

// Why a parsed document cannot be used as game data; null when it can.
const char* whyUnusable(const Json& doc) {
    if (doc.is_discarded()) return "not valid JSON";
    if (!doc.is_object()) return "not a JSON object";
    for (const auto& section : doc.items()) {
        // One bad section or entry rejects the whole document; the good parts are not picked out.
        if (!section.value().is_object()) return "a section is not an object";
        for (const auto& entry : section.value().items())
            if (!isInt32(entry.value())) return "a value is not a 32-bit integer";
    }
    return nullptr;
}

Json load() {
    const std::string text = SecuredPlayerPrefs::GetString(UserManager::kGameDataKey);
    // An absent entry reads as "", the normal first start, so there is no warning.
    if (text.empty()) return Json::object();
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (const char* why = whyUnusable(doc)) {
        // Progress must not vanish on the next write: keep the text aside first.
        SecuredPlayerPrefs::SetString(UserManager::kGameDataDamagedKey, text);
        engine::Log::warning(std::string("UserManager: the stored game data is ") + why +
                             "; kept under \"" + UserManager::kGameDataDamagedKey +
                             "\", starting from an empty document");
        return Json::object();
    }
    return doc;
}

}  // namespace

Json& UserManager::document() {
    if (!gameData) gameData = load();
    return *gameData;
}

std::int32_t UserManager::getGameData(const std::string& section, const std::string& key) {
    const Json& doc = document();
    const auto s = doc.find(section);
    // Checked again although load did so, because gameData is public and can be changed elsewhere.
    // A stored -1 looks the same as a missing key.
    if (s == doc.end() || !s->is_object()) return -1;
    const auto v = s->find(key);
    if (v == s->end() || !isInt32(*v)) return -1;
    return v->get<std::int32_t>();
}

void UserManager::setGameData(const std::string& section, const std::string& key,
                              std::int32_t value) {
    Json& doc = document();
    if (!doc.is_object()) doc = Json::object();
    // A missing section is created here as null, which the next line turns into an object.
    Json& s = doc[section];
    if (!s.is_object()) s = Json::object();
    s[key] = value;
    if (savesHeld_)
        unsaved_ = true;
    else
        saveGameData();
}

void UserManager::holdSaves(bool hold) {
    // A flag, not a counter: one call with false ends the hold however often it was set.
    savesHeld_ = hold;
    if (!hold && unsaved_) saveGameData();
}

void UserManager::saveGameData() {
    unsaved_ = false;
    // Replace, not throw, should a key ever carry malformed UTF-8.
    SecuredPlayerPrefs::SetString(kGameDataKey,
                                  document().dump(-1, ' ', false, Json::error_handler_t::replace));
}

void UserManager::ResetGameDataForTests() {
    // A change still waiting for the end of a hold is dropped, not written.
    gameData.reset();
    savesHeld_ = unsaved_ = false;
}

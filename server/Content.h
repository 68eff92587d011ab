#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

// What the operator authors for the game server: settings, the words of the
// day per language, offers, prizes, gifts, the contest texts, wallet restores
// and the rules document. It comes from one document holding every member
// (a seed file) or from a content folder with one document per section
// (settings.json, words.json, offers.json, prizes.json, gifts.json,
// contest.json, restores.json, rules.json), each holding that section's
// members as the seed has them; a section without its file keeps its defaults.
//
// Every section is checked on its own. At start a failing one stops the
// server; at a reload it is refused with a message and the one in force stays.
struct Content {
    using Json = nlohmann::ordered_json;

    // settings
    std::int32_t requiredVersion = 3;
    std::int32_t showMonthlyRewards = 0;
    std::int32_t leaderboardSize = 50;
    std::string defaultLanguage = "tr";
    // words
    std::map<std::string, std::vector<std::string>> words;
    // offers, prizes
    Json offers = Json::array();
    Json prizes = Json::array();
    // gifts
    Json specialRewards = Json::array();  // {rewardId, amount, type, image, from, until}
    // Gifts for one user each, by game user id, each a list like specialRewards;
    // a user is offered their own gift before the one for everyone.
    std::map<std::string, Json> userRewards;
    Json adGift = Json::object();  // {amount, type, image}
    // contest
    std::int32_t meetVelimo = 0;
    Json texts = Json::object();
    std::string infoThisMonthLink, infoLastMonthLink, infoPrizeLink;
    std::string storeLink;  // https: or market:, linked from the update page
    // restores
    struct Restore {
        std::int32_t coin = 0, akbil = 0;
    };
    std::map<std::string, Restore> walletRestores;
    // rules: the enciphered document as it is served, and its plain text
    // (the replay verifier re-plays on what the players were served)
    std::string rulesBody;
    std::string rulesText;

    // Loads from `path` (a file or a folder) over `previous` (null at start).
    // Null when nothing could be loaded at all; `messages` says, one line per
    // refused section, what was wrong.
    // Every "{publicUrl}" in a text stands for `publicUrl` (no trailing slash).
    static std::shared_ptr<const Content> load(const std::string& path, const Content* previous,
                                               std::vector<std::string>& messages,
                                               const std::string& publicUrl = kDefaultPublicUrl);
    static constexpr const char* kDefaultPublicUrl = "http://127.0.0.1:8787";
};

}  // namespace server

#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Sequence.h"
#include "engine/platform/HttpClient.h"
#include "game/profile/ServerResult.h"
#include "protocol/Messages.h"

// The game-server client. Every exchange is one POST of an enciphered JSON
// document in the form field "data" to an endpoint under QuorRules::siteRoot();
// the enciphered answer reaches the caller as a ServerResult.
//
// Each static operation checks connectivity first: offline, the callback gets
// {false, "no_internet"} before the operation returns and nothing is sent.
// Otherwise the callback is called exactly once, on the main thread, when the
// exchange ends (time-outs included; see engine::HttpClient). A request made
// without a callback is still sent, and its answer is dropped unread.
//
// A successful answer whose "setFromDB" is 1 sets the wallet to its "coin" and
// "akbil" before the callback runs.
//
// The server binds each user id to a key: an answer that carries "userKey"
// hands it over and it is kept in the protected store with the id; every
// later request under that id sends it in the X-Velimo-Key header (never in
// the request document, which stays as the protocol has it).
class DBManager : public engine::Component {
public:
    static inline engine::WorldRef<DBManager> mInstance;
    // The holder "DBManager", made on first use and kept across scene changes.
    static DBManager* getInstance();

    static void login(const ResultAction& action);
    // A run's replay, after its score was sent (the server re-plays it before ranking).
    static void sendReplay(const std::string& bytes, const ResultAction& action);
    static void sendScore(std::int32_t _score, std::int32_t _multiplier, std::int32_t _jumps,
                          const ResultAction& action);
    static void leaderboard(const ResultAction& action);
    static void getWordOfTheDay(const ResultAction& action);
    static void sendWordSucceed(const ResultAction& action);
    static void sendPhone(const ResultAction& action);
    static void offers(const ResultAction& action);
    static void specialReward(const ResultAction& action);
    static void scorePeriodCheck(const ResultAction& action);

    void loginClass(const ResultAction& action);
    void sendReplayClass(const std::string& bytes, const ResultAction& action);
    void sendScoreClass(std::int32_t _score, std::int32_t _multiplier, std::int32_t _jumps,
                        const ResultAction& action);
    void leaderboardClass(const ResultAction& action);
    void getWordClass(const ResultAction& action);
    void sendWordClass(const ResultAction& action);
    void sendPhoneClass(const ResultAction& action);
    void offersClass(const ResultAction& action);
    void specialRewardClass(const ResultAction& action);
    void scorePeriodCheckClass(const ResultAction& action);

    // Offline: hands {false, "no_internet"} to the action at once and gives false.
    static bool checkInternet(const ResultAction& action);
    // The members every request starts with, in their fixed order.
    static protocol::Caller caller();
    static nlohmann::ordered_json prepareJsonToSend();
    // The stored key of `userId`, or "" when none is stored for that id.
    static std::string userKeyFor(const std::string& userId);
    // Keeps the key an answer hands over for `userId`, the id it was asked under.
    static void takeUserKey(const nlohmann::ordered_json& answer, const std::string& userId);
    // One field "data": the cipher text of the compact JSON text.
    static engine::HttpForm encryptedForm(const nlohmann::ordered_json& _json);
    // One exchange, from the POST to the delivered result.
    engine::Sequence sendDataToServer(std::string _phpFile, engine::HttpForm _form,
                                      ResultAction _action);

    // Turns a transport outcome into the result a caller sees (steps 4 to 6
    // without the wallet update).
    static ServerResult resultFrom(const std::string& phpFile,
                                   const engine::HttpResponse& response);
    // Regular-expression unescaping of the deciphered answer: \n \r \t \f \v
    // \a \b \e, \xHH, \uHHHH, \cX, up to three octal digits, and a backslash
    // before any other character that is not a letter, digit or underscore.
    // False (and `out` unspecified) for an escape that names nothing.
    static bool unescape(const std::string& in, std::string& out);
    // "lang" of the word request: the current language suffix.
    static std::string languageSuffix();
};

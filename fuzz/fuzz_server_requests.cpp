// The reference server's form parsing and its request handlers after the
// deciphering step: any form body parses or is refused, and any request
// document gets 200, 400 or 404, never a crash.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "game/profile/Encryption.h"
#include "server/GameServer.h"

using server::GameServer;

namespace {

const char* const kEndpoints[] = {
    "login.php",     "sendScore3.php", "leaderboard.php",   "getWord.php",          "sendWord.php",
    "sendPhone.php", "offers.php",     "specialReward.php", "scorePeriodCheck.php", "nothing.php"};

std::unique_ptr<GameServer> makeServer() {
    GameServer::Options o;
    o.seedPath = VELIMO_SOURCE_DIR "/server/seed.json";
    o.fixedNow = 1736936430;  // 2025-01-15T10:20:30Z
    o.log = [](const std::string&) {};
    auto server = std::make_unique<GameServer>(o);
    std::string error;
    fuzz::check(server->open(error));
    return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    static std::unique_ptr<GameServer> server;
    static int uses = 0;
    // A fresh database now and then, so the fuzzer's users do not pile up.
    if (!server || ++uses % 2000 == 0) server = makeServer();
    if (size == 0) return 0;

    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::map<std::string, std::string> fields;
    GameServer::parseForm(rest, fields);

    const char* endpoint = kEndpoints[data[0] % (sizeof kEndpoints / sizeof *kEndpoints)];
    for (const std::string& body : {Encryption::Encrypt(rest), rest}) {
        const GameServer::Answer a = server->handlePost(endpoint, body);
        fuzz::check(a.status == 200 || a.status == 400 || a.status == 404);
    }
    return 0;
}

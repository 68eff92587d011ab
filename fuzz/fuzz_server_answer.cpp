// A game server's answer as the client reads it: deciphered, unescaped and
// parsed by DBManager. Any body gives a result; a successful one is JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/platform/HttpClient.h"
#include "game/online/DBManager.h"
#include "game/profile/Encryption.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string out;
    if (DBManager::unescape(input, out)) fuzz::check(out.size() <= input.size() * 4);

    // The input as the plain text of an answer, and as an answer's body itself.
    for (const std::string& body : {Encryption::Encrypt(input), input}) {
        engine::HttpResponse response;
        response.ok = true;
        response.status = 200;
        response.body = body;
        const ServerResult r = DBManager::resultFrom("login.php", response);
        if (r.state) fuzz::check(!r.json().is_discarded());
    }
    return 0;
}

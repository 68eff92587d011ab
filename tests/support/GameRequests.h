#pragma once

#include <httplib.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/platform/HttpClient.h"
#include "game/profile/Encryption.h"

namespace velimo_test {

// The members every game request but specialReward starts with.
inline nlohmann::ordered_json commonMembers(const std::string& id, const std::string& name = "",
                                            const std::string& device = "Linux x86_64") {
    return nlohmann::ordered_json{{"requiredVersion", 3},
                                  {"gameUserId", id},
                                  {"username", name.empty() ? id : name},
                                  {"platform", "Linux"},
                                  {"appVersion", "1.0"},
                                  {"deviceName", device},
                                  {"coin", 0},
                                  {"akbil", 5}};
}

// The keys servers handed out, by user id, as the game keeps them. A test
// server seeing an id for the first time hands out a new key whatever was
// sent, so one ring serves every test.
inline std::map<std::string, std::string>& keyRing() {
    static std::map<std::string, std::string> ring;
    return ring;
}
inline std::string keyFor(const nlohmann::ordered_json& request) {
    const auto it = keyRing().find(request.value("gameUserId", ""));
    return it == keyRing().end() ? std::string() : it->second;
}
inline void keepKey(const nlohmann::ordered_json& request, const nlohmann::ordered_json& answer) {
    if (answer.is_object() && answer.contains("userKey"))
        keyRing()[request.value("gameUserId", "")] = answer["userKey"].get<std::string>();
}

// The form body the game posts: one field "data", the enciphered document.
inline std::string formBody(const nlohmann::ordered_json& doc) {
    return "data=" + engine::HttpClient::percentEncode(Encryption::Encrypt(doc.dump()));
}

// Posts `doc` to /game/ENDPOINT; the deciphered answer, or null unless 200.
inline nlohmann::ordered_json postGame(httplib::Client& http, const std::string& endpoint,
                                       const nlohmann::ordered_json& doc, int* status = nullptr) {
    httplib::Headers headers;
    if (const std::string key = keyFor(doc); !key.empty()) headers.emplace("X-Velimo-Key", key);
    const auto r =
        http.Post("/game/" + endpoint, headers, formBody(doc), "application/x-www-form-urlencoded");
    if (status) *status = r ? r->status : -1;
    if (!r || r->status != 200) return nlohmann::ordered_json();
    auto answer = nlohmann::ordered_json::parse(Encryption::Decrypt(r->body), nullptr, false);
    keepKey(doc, answer);
    return answer;
}

}  // namespace velimo_test

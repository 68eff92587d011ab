#pragma once

#include <httplib.h>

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

// The form body the game posts: one field "data", the enciphered document.
inline std::string formBody(const nlohmann::ordered_json& doc) {
    return "data=" + engine::HttpClient::percentEncode(Encryption::Encrypt(doc.dump()));
}

// Posts `doc` to /game/ENDPOINT; the deciphered answer, or null unless 200.
inline nlohmann::ordered_json postGame(httplib::Client& http, const std::string& endpoint,
                                       const nlohmann::ordered_json& doc, int* status = nullptr) {
    const auto r =
        http.Post("/game/" + endpoint, formBody(doc), "application/x-www-form-urlencoded");
    if (status) *status = r ? r->status : -1;
    if (!r || r->status != 200) return nlohmann::ordered_json();
    return nlohmann::ordered_json::parse(Encryption::Decrypt(r->body), nullptr, false);
}

}  // namespace velimo_test

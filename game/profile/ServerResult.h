#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// The outcome of one game-server request. `state` is true when the server
// answered with a usable document (a JSON object), false for every failure;
// `info` holds the deciphered, unescaped document on success and a short
// failure text otherwise ("no_internet", "{}" or the transport's error text).
struct ServerResult {
    bool state = false;
    std::string info;

    // `info` parsed anew on every call; nothing is kept. A text that is not
    // JSON (a failure text such as "no_internet") gives an empty object, so a
    // member read on it finds nothing instead of failing.
    nlohmann::ordered_json json() const;
};

// The callback of a server request: called once, on the main thread.
using ResultAction = std::function<void(const ServerResult&)>;

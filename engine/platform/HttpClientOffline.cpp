#include "engine/platform/HttpClient.h"

#include <utility>

#include "engine/core/Log.h"

// The HTTP client of a program built without a network transport (the
// simulation alone, with no libcurl): every request is refused, and its
// callback runs at the next beginFrame as with any refusal.

namespace engine {

class HttpClient::Worker {};

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    if (!refused_.empty())
        Log::info("http: " + std::to_string(refused_.size()) +
                  " unfinished request(s) dropped at shutdown; their callbacks are not called");
}

// No request leaves this program, so the answer decides nothing that goes
// out; the host is read as scheme://[userinfo@]host[:port][/...].
bool HttpClient::isLoopbackUrl(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string host = url.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return !host.empty() && isLoopbackHost(host);
}

void HttpClient::start(const std::string& url, const std::string* formBody, HttpCallback callback,
                       std::size_t maxResponseBytes, const HttpHeaders* headers) {
    (void)url;
    (void)formBody;
    (void)maxResponseBytes;
    (void)headers;
    refuse(std::move(callback), "refused: this program has no network transport");
}

void HttpClient::beginFrame() {
    deliver({});
}

}  // namespace engine

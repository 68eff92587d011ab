/*
 * Turns the public calls into one start call, which each transport supplies, and brings the
 * results back to the callbacks. A refused request waits in refused_ and a started one in
 * waiting_; the transport's beginFrame passes the finished answers to deliver, which empties the
 * first list and matches the second by request number. The limits and the certificate file belong
 * to the whole program and not to one client, so they outlive a world reset.
 */
#include "engine/platform/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/platform/HttpClientShared.h"

// What every HTTP transport shares: the limits, the form encoding, the
// loopback rule and the queue of requests refused before they started.

namespace engine {

namespace http_shared {

// Returns the live object, which setLimits writes through; limits() gives callers a copy.
HttpLimits& currentLimits() {
    static HttpLimits limits;
    return limits;
}

std::string& trustedCaFile() {
    static std::string file;
    return file;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, so a byte above 0x7F is made unsigned first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool headerAllowed(const std::string& name, const std::string& value) {
    const auto broken = [](const std::string& s) {
        // The length 3 is needed: built from the bare literal, the string would end at the NUL and
        // hold just CR and LF.
        return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    };
    // An empty value and a colon in the value are both allowed.
    return !name.empty() && !broken(name) && !broken(value) && name.find(':') == std::string::npos;
}

}  // namespace http_shared

using http_shared::currentLimits;
using http_shared::lower;
using http_shared::trustedCaFile;

HttpLimits HttpClient::limits() {
    return currentLimits();
}
void HttpClient::setLimits(const HttpLimits& limits) {
    currentLimits() = limits;
}
void HttpClient::setTrustedCaFile(const std::string& pemFile) {
    trustedCaFile() = pemFile;
}

std::string HttpClient::percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, in which each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // The high four bits give the first digit and the low four the second: '+' is 0x2B, so
            // 2 and 11 give "%2B". With a signed char, bytes from 0x80 up would index outside the
            // table.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string HttpClient::encodeForm(const HttpForm& form) {
    std::string out;
    for (const auto& [name, value] : form) {
        // The '=' is written even for an empty name and value, so out is empty only before the
        // first pair.
        if (!out.empty()) out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

bool HttpClient::isLoopbackHost(std::string_view host) {
    std::string h = lower(host);
    if (h == "localhost") return true;
    // inet_pton does not take brackets. "localhost" was compared before this, so "[localhost]" is
    // not accepted.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        // In a mapped address the IPv4 part starts at byte 12.
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::size_t HttpClient::pendingCount() const {
    return waiting_.size() + refused_.size();
}

void HttpClient::get(const std::string& url, HttpCallback callback) {
    start(url, nullptr, std::move(callback));
}

void HttpClient::get(const std::string& url, HttpCallback callback, std::size_t maxResponseBytes) {
    start(url, nullptr, std::move(callback), maxResponseBytes);
}

void HttpClient::postForm(const std::string& url, const HttpForm& form, HttpCallback callback) {
    const std::string body = encodeForm(form);
    // A non-null body is what makes the request a POST, so an empty form is still posted. The body
    // lives until this call returns, and a transport that needs it longer has to copy it.
    start(url, &body, std::move(callback));
}

void HttpClient::postForm(const std::string& url, const HttpForm& form, const HttpHeaders& headers,
                          HttpCallback callback) {
    const std::string body = encodeForm(form);
    start(url, &body, std::move(callback), 0, &headers);
}

void HttpClient::refuse(HttpCallback callback, std::string error) {
    HttpResponse r;
    // ok stays false and status 0, as for a request that got no answer.
    r.error = std::move(error);
    refused_.emplace_back(std::move(callback), std::move(r));
}

void HttpClient::deliver(std::vector<std::pair<std::uint64_t, HttpResponse>> finished) {
    std::vector<std::pair<HttpCallback, HttpResponse>> done;
    // Taken out first, so a request refused from inside a callback lands in the emptied refused_
    // and waits for the next frame.
    done.swap(refused_);
    for (auto& [id, response] : finished) {
        auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [id = id](const auto& w) { return w.first == id; });
        if (it == waiting_.end()) continue;
        done.emplace_back(std::move(it->second), std::move(response));
        // Removed before the callbacks run, so pendingCount() no longer counts this batch when
        // they ask.
        waiting_.erase(it);
    }
    // Callbacks last: they may start new requests, which run from the next frame.
    for (auto& [callback, response] : done)
        if (callback) callback(response);
}

}  // namespace engine

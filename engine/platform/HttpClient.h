#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/World.h"

namespace engine {

// The outcome of one HTTP exchange.
struct HttpResponse {
    // True when an answer arrived with a status below 400 and within the limits.
    bool ok = false;
    long status = 0;    // the HTTP status; 0 when no answer arrived
    std::string error;  // why it failed: the transport's text or the status line; "" when ok
    std::string body;   // the answer's body (also kept for an error status)
};

using HttpCallback = std::function<void(const HttpResponse&)>;
using HttpForm = std::vector<std::pair<std::string, std::string>>;
// Extra request headers, name and value; a pair holding CR, LF or NUL is not sent.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpLimits {
    long connectTimeoutMs = 10'000;           // reaching the host
    long totalTimeoutMs = 30'000;             // the whole exchange
    std::size_t maxResponseBytes = 1u << 20;  // a longer answer is refused
};

// HTTP(S) on libcurl's multi interface, run by a worker thread of the
// client: name look-ups, TLS handshakes and transfers never run on the frame.
// Connections and TLS sessions are kept and reused between requests.
//
// Every request's callback is called exactly once, on the main thread, in a
// later beginFrame (never from inside get/postForm), also when the request
// was refused before it started. At teardown (the world is reset) requests
// still in flight are aborted and their callbacks dropped with one log line:
// no callback ever runs after the reset.
//
// While the platform reports no network (engine::Network) every request is
// refused, so "airplane mode" on the desktop behaves as on a phone.
//
// Safety: certificates and host names are verified; plain http is allowed
// only for loopback hosts (127.0.0.0/8, ::1, "localhost"), every other host
// needs https; redirects are followed to https only; proxies are never used
// for loopback hosts. Time-outs and the answer size limit come from limits().
//
// The public calls are for the main thread only.
class HttpClient : public Service {
public:
    static constexpr HttpLimits kDefaultLimits{};

    HttpClient();
    ~HttpClient() override;

    // The client of the current world, made on first use.
    static HttpClient& instance() { return World::get().service<HttpClient>(); }

    void get(const std::string& url, HttpCallback callback);
    // With its own answer size limit (pictures); 0 keeps limits()'s.
    void get(const std::string& url, HttpCallback callback, std::size_t maxResponseBytes);
    // application/x-www-form-urlencoded, every name and value escaped.
    void postForm(const std::string& url, const HttpForm& form, HttpCallback callback);
    void postForm(const std::string& url, const HttpForm& form, const HttpHeaders& headers,
                  HttpCallback callback);

    // Requests started and not yet delivered.
    std::size_t pendingCount() const;

    void beginFrame() override;

    // Limits for requests started from now on (tests shorten the time-outs).
    static HttpLimits limits();
    static void setLimits(const HttpLimits& limits);
    static void resetLimits() { setLimits(kDefaultLimits); }
    // A PEM file of the certificate authorities https peers are checked
    // against, for requests started from now on; "" (the default): the
    // system's. Verification itself is never turned off.
    static void setTrustedCaFile(const std::string& pemFile);

    // "a=1&b=x%2By": unreserved characters (A-Z a-z 0-9 - . _ ~) stay, every
    // other byte becomes %XX.
    static std::string encodeForm(const HttpForm& form);
    static std::string percentEncode(std::string_view text);
    // 127.0.0.0/8, ::1 (also in brackets and as ::ffff:127.x.x.x) and "localhost".
    static bool isLoopbackHost(std::string_view host);
    // Whether the address names a loopback host; false for one that does not parse.
    static bool isLoopbackUrl(const std::string& url);

    struct Transfer;
    class Worker;

private:
    void start(const std::string& url, const std::string* formBody, HttpCallback callback,
               std::size_t maxResponseBytes = 0, const HttpHeaders* headers = nullptr);
    void refuse(HttpCallback callback, std::string error);
    // Hands the finished answers and the refusals to their callbacks.
    void deliver(std::vector<std::pair<std::uint64_t, HttpResponse>> finished);

    std::unique_ptr<Worker> worker_;  // null when the transfer engine is unavailable
    // Callbacks of the requests handed to the worker, by request number.
    std::vector<std::pair<std::uint64_t, HttpCallback>> waiting_;
    std::uint64_t nextId_ = 1;
    // Refused before they started; delivered at the next beginFrame.
    std::vector<std::pair<HttpCallback, HttpResponse>> refused_;
};

}  // namespace engine

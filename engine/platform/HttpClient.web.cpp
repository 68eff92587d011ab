// The browser's HTTP client: XMLHttpRequest through emscripten's fetch API,
// asynchronous on the page's event loop, so no thread is needed. Answers are
// kept until the next beginFrame, as on the desktop.

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/HttpClientShared.h"
#include "engine/platform/Network.h"

namespace engine {

using http_shared::currentLimits;
using http_shared::lower;

// One request while the browser works on it. The Worker owns it through a unique_ptr, so its
// strings stay at the same address until finish erases it, and the pointers given to fetch stay
// good.
struct HttpClient::Transfer {
    std::uint64_t id = 0;
    std::string url, body;
    // Fixed when the request starts, so a later setLimits does not change it.
    std::size_t maxBytes = 0;
    // The request's header lines, name and value in turn; fetch reads them
    // through pointers until it is done.
    std::vector<std::string> headerText;
    // Points into headerText and ends with a null entry: the fixed Content-Type pair and one
    // caller's header make five entries.
    std::vector<const char*> headerPtrs;
    emscripten_fetch_t* fetch = nullptr;
};

namespace {

struct UrlParts {
    std::string scheme, host, origin;
};

// scheme://[user@]host[:port]/...: enough to tell the host and the origin.
bool splitUrl(const std::string& url, UrlParts& parts, std::string& why) {
    // A find result of 0 means that nothing stands before "://", which is refused like a missing
    // scheme.
    const auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) {
        why = "the address has no scheme or host";
        return false;
    }
    parts.scheme = lower(url.substr(0, colon));
    const std::size_t start = colon + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    // The authority ends at the first '/', '?' or '#', so an '@' or ':' further on in a path or
    // query has no say in which host is read.
    std::string authority = url.substr(start, end - start);
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        why = "an address with a user name is not allowed";
        return false;
    }
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        // Cutting at the first ':' would break an IPv6 host, so a bracketed one runs up to its
        // ']'. Without a ']' find gives npos, npos + 1 wraps to 0, and the empty host is refused
        // below.
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto c = host.find(':'); c != std::string::npos) {
        host = host.substr(0, c);
    }
    if (host.empty()) {
        why = "the address has no scheme or host";
        return false;
    }
    // Spaces, control characters and DEL are refused anywhere in the address; bytes from 0x80 up
    // pass.
    for (const char ch : url)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7f) {
            why = "not a valid address";
            return false;
        }
    parts.host = lower(host);
    // The origin keeps the port while the host does not: an authority of "Host:8080" gives the
    // host "host" and an origin ending in "host:8080".
    parts.origin = parts.scheme + "://" + lower(authority);
    return true;
}

// The script side allocates the string on the heap and the caller owns it, so it is copied and
// then freed. It is lowered because splitUrl lowers its origin too, and start compares the two as
// plain text.
std::string pageOrigin() {
    // wasm32: a pointer fits the int.
    char* o = reinterpret_cast<char*>(EM_ASM_INT({ return allocateUTF8(location.origin); }));
    std::string out = o ? o : "";
    std::free(o);
    return lower(out);
}

}  // namespace

// The requests in flight and the answers not yet delivered.
class HttpClient::Worker {
public:
    ~Worker() {
        // Aborted: their callbacks never run (see the destructor of HttpClient).
        for (auto& [id, t] : running_)
            if (t->fetch) emscripten_fetch_close(t->fetch);
        registry().erase(this);
    }

    // Workers have to be made here: onDone drops the answer of a worker that is not in the
    // registry.
    static std::unique_ptr<Worker> make() {
        auto w = std::make_unique<Worker>();
        registry()[w.get()] = true;
        return w;
    }

    void add(std::unique_ptr<Transfer> t, const std::string* formBody, const HttpHeaders* headers) {
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, formBody ? "POST" : "GET");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = static_cast<unsigned long>(currentLimits().totalTimeoutMs);
        attr.onsuccess = &Worker::onDone;
        attr.onerror = &Worker::onDone;
        // The ticket carries the request number and not the Transfer, so a late answer is looked
        // up and never reaches freed memory. onDone deletes it.
        attr.userData = new Ticket{this, t->id};
        if (formBody) {
            // The caller's text is a local of postForm and ends when that returns, while the
            // browser sends later, so the transfer keeps its own copy.
            t->body = *formBody;
            t->headerText = {"Content-Type", "application/x-www-form-urlencoded"};
            for (const auto& [name, value] : headers ? *headers : HttpHeaders{}) {
                if (!http_shared::headerAllowed(name, value)) continue;
                t->headerText.push_back(name);
                t->headerText.push_back(value);
            }
            // Pointers are taken once the list is complete: a push_back can move the strings, and
            // the characters of a short string move with it.
            for (const auto& text : t->headerText) t->headerPtrs.push_back(text.c_str());
            t->headerPtrs.push_back(nullptr);
            attr.requestHeaders = t->headerPtrs.data();
            attr.requestData = t->body.data();
            attr.requestDataSize = t->body.size();
        }
        // t is empty after the move into running_, so raw is what remains to reach the transfer.
        // The entry is made before the fetch starts because finish ignores a number it does not
        // find there.
        Transfer* raw = t.get();
        running_[t->id] = std::move(t);
        raw->fetch = emscripten_fetch(&attr, raw->url.c_str());
    }

    // Leaves finished_ empty, so an answer is handed out once.
    std::vector<std::pair<std::uint64_t, HttpResponse>> takeFinished() {
        return std::exchange(finished_, {});
    }

private:
    struct Ticket {
        Worker* worker;
        std::uint64_t id;
    };
    // The workers still alive. Presence of the key is what counts; the stored value is not read.
    static std::map<Worker*, bool>& registry() {
        static std::map<Worker*, bool> r;
        return r;
    }

    // Success and failure both end here, and finish tells them apart by the status.
    static void onDone(emscripten_fetch_t* f) {
        auto* ticket = static_cast<Ticket*>(f->userData);
        // The pointer is looked up as a plain key before it is followed, because the worker may be
        // gone by now.
        const bool alive = registry().count(ticket->worker) > 0;
        if (alive) ticket->worker->finish(ticket->id, f);
        delete ticket;
        // Closing frees the answer's data, so it comes after finish has copied the body.
        emscripten_fetch_close(f);
    }

    void finish(std::uint64_t id, emscripten_fetch_t* f) {
        auto it = running_.find(id);
        if (it == running_.end()) return;
        const Transfer& t = *it->second;
        HttpResponse r;
        r.status = f->status;
        const auto size = static_cast<std::size_t>(f->numBytes);
        // The tests go from no answer to too large to the HTTP status. A body of exactly maxBytes
        // is accepted, and one byte more is refused without being copied. A 404 within the limit
        // keeps its body but gets an error text and leaves ok false.
        if (f->status == 0) {
            r.error = "no answer from " + t.url;
        } else if (size > t.maxBytes) {
            r.error = "the answer is larger than " + std::to_string(t.maxBytes) + " bytes";
        } else {
            r.body.assign(f->data ? f->data : "", f->data ? size : 0);
            if (f->status >= 400)
                r.error = "HTTP " + std::to_string(f->status) + " " + f->statusText;
            else
                r.ok = true;
        }
        finished_.emplace_back(id, std::move(r));
        running_.erase(it);
    }

    std::map<std::uint64_t, std::unique_ptr<Transfer>> running_;
    std::vector<std::pair<std::uint64_t, HttpResponse>> finished_;
};

HttpClient::HttpClient() : worker_(Worker::make()) {}

HttpClient::~HttpClient() {
    // Counted before the lists are cleared. An answer that arrived but was not delivered is still
    // in waiting_, so it counts as well.
    const std::size_t dropped = waiting_.size() + refused_.size();
    worker_.reset();
    waiting_.clear();
    refused_.clear();
    if (dropped)
        Log::info("http: " + std::to_string(dropped) +
                  " unfinished request(s) dropped at shutdown; their callbacks are not called");
}

// An address that splitUrl refuses, such as one with a user name, gives false here.
bool HttpClient::isLoopbackUrl(const std::string& url) {
    UrlParts parts;
    std::string why;
    return splitUrl(url, parts, why) && isLoopbackHost(parts.host);
}

// Checks the address, then the network, then the scheme, and the first failure decides the error
// text. A refused request takes no number and goes through refuse to the next beginFrame.
void HttpClient::start(const std::string& url, const std::string* formBody, HttpCallback callback,
                       std::size_t maxResponseBytes, const HttpHeaders* headers) {
    UrlParts parts;
    std::string why;
    if (!splitUrl(url, parts, why)) return refuse(std::move(callback), "refused: " + why);
    const bool loopback = isLoopbackHost(parts.host);
    if (!Network::canReach(loopback))
        return refuse(std::move(callback), "refused: the network is not reachable");
    // https everywhere; plain http only to loopback or to the page's own
    // server (the browser sends it there anyway, and blocks it from an https page).
    const bool sameOrigin = parts.origin == pageOrigin();
    // A scheme other than http and https is refused even for loopback.
    if (parts.scheme != "https" && !(parts.scheme == "http" && (loopback || sameOrigin)))
        return refuse(std::move(callback),
                      "refused: " + parts.scheme + " is not allowed for " + parts.host +
                          " (https is required for every host but loopback and the page's own)");
    auto t = std::make_unique<Transfer>();
    t->id = nextId_++;
    t->url = url;
    t->maxBytes = maxResponseBytes > 0 ? maxResponseBytes : currentLimits().maxResponseBytes;
    // The callback stays here while the worker knows just the number; deliver brings the two
    // together again.
    waiting_.emplace_back(t->id, std::move(callback));
    worker_->add(std::move(t), formBody, headers);
}

void HttpClient::beginFrame() {
    // deliver runs even with nothing finished, because it also hands out the refusals. A started
    // request stays in waiting_ until it is delivered, so an empty list means there is nothing to
    // fetch from the worker.
    deliver(worker_ && !waiting_.empty() ? worker_->takeFinished()
                                         : std::vector<std::pair<std::uint64_t, HttpResponse>>{});
}

}  // namespace engine

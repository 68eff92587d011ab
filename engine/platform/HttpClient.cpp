/*
 * Runs HTTP requests through libcurl on one worker thread while callbacks stay with the main
 * thread. start() checks the address, prepares a Transfer, files the callback in waiting_ under a
 * new id and hands the Transfer to the Worker. The worker drives its transfers together and queues
 * a response under the same id, which beginFrame() collects and passes to deliver(). Requests that
 * fail a check go to refuse() and never reach the worker. The two threads share only the worker's
 * incoming and finished queues and its stop flag, all under its mutex.
 */
#include "engine/platform/HttpClient.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/HttpClientShared.h"
#include "engine/platform/Network.h"

namespace engine {

// The transfers on libcurl; the calls every transport shares are in
// HttpClientShared.cpp.

// One request; made on the main thread, then owned by the worker.
struct HttpClient::Transfer {
    // Ties the response to the callback in waiting_; the worker never sees the callback itself.
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    // libcurl keeps only a pointer to this list, so it must outlive its use by the easy handle;
    // the destructor frees the handle first.
    curl_slist* headers = nullptr;
    std::string body;
    std::string statusLine;
    std::size_t maxBytes = 0;
    // Set by onBody() so that responseOf() can tell our own abort from a real write error.
    bool tooLarge = false;
    // libcurl holds this address, as it does the Transfer's own for the callbacks. The object must
    // therefore stay put, and only the unique_ptr to it is moved.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

namespace {

using http_shared::currentLimits;
using http_shared::lower;
using http_shared::trustedCaFile;

// What one finished transfer gives its caller.
HttpResponse responseOf(HttpClient::Transfer& t, CURLcode code) {
    // The size test comes first because an abort by onBody() also arrives as a failed code, with a
    // less helpful text. A 404 and its like keep their body, since a server may explain itself
    // there; a transfer that broke off gives up its partial body.
    HttpResponse r;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.error = "the answer is larger than " + std::to_string(t.maxBytes) + " bytes";
    } else if (code != CURLE_OK) {
        // libcurl does not fill the buffer for every failure, hence the general text for the code.
        r.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
    } else if (r.status >= 400) {
        r.error = t.statusLine.empty() ? "HTTP error " + std::to_string(r.status) : t.statusLine;
        r.body = std::move(t.body);
    } else {
        r.ok = true;
        r.body = std::move(t.body);
    }
    return r;
}

// Must be done before any other libcurl call; once per process, however many clients are made.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs on the worker for each piece of the body, and also holds the limit when the server
// announces no length. With a limit of 100 and 90 bytes held, a piece of 10 still fits and a piece
// of 20 ends the transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<HttpClient::Transfer*>(user);
    const std::size_t n = size * count;
    if (t->body.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // aborts the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

// Gets one header line at a time, without a terminating zero. Returning anything but n would abort
// the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<HttpClient::Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // Each response (redirects included) starts with its status line; keep the last.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.remove_suffix(1);
        t->statusLine.assign(line);
    }
    return n;
}

struct UrlParts {
    std::string scheme, host;
};

// Uses libcurl's own parser, so the checks in start() see the host as the transfer will. Fills
// `why` only on failure. An address without a scheme is refused, as no flag asks for one to be
// guessed.
bool splitUrl(const std::string& url, UrlParts& parts, std::string& why) {
    CURLU* u = curl_url();
    if (!u) {
        why = "out of memory";
        return false;
    }
    bool ok = false;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "not a valid address";
    } else {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            // Lower case, so that start() can compare the scheme exactly: "HTTPS" passes as
            // "https".
            parts.scheme = lower(scheme);
            parts.host = lower(host);
            ok = true;
        } else {
            why = "the address has no scheme or host";
        }
        // The scheme may have been allocated even when the host was not found; curl_free accepts
        // null.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return ok;
}

}  // namespace

// The thread that runs every transfer. The main thread hands it transfers
// and collects the finished ones; the multi handle, its connection cache and
// the shared TLS session and name caches are the worker's alone.
class HttpClient::Worker {
public:
    // Gives a worker with both handles or null with neither left behind; with null, the client
    // refuses its requests.
    static std::unique_ptr<Worker> make() {
        CURLM* multi = curl_multi_init();
        CURLSH* share = curl_share_init();
        if (!multi || !share) {
            if (multi) curl_multi_cleanup(multi);
            if (share) curl_share_cleanup(share);
            return nullptr;
        }
        // Used from the worker thread only, so no lock functions are needed.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return std::unique_ptr<Worker>(new Worker(multi, share));
    }

    // True in a forked child: the thread, its lock and the transfers are the
    // parent's, so this object must be left as it is.
    bool inheritedByFork() const { return ::getpid() != owner_; }

    // The order matters. The thread is stopped and joined first, after which the multi handle and
    // running_ may be touched from here. Easy handles leave the multi handle before they are
    // freed, and the share goes last, because libcurl will not free one still in use.
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        // Without this the join could wait for the poll in run() to time out.
        curl_multi_wakeup(multi_);
        thread_.join();
        for (auto& t : running_) curl_multi_remove_handle(multi_, t->easy);
        running_.clear();
        incoming_.clear();
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    void add(std::unique_ptr<Transfer> t) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(t));
        }
        // May be called from another thread. A wake that lands before the worker starts to poll is
        // kept, and ends that next poll at once.
        curl_multi_wakeup(multi_);
    }

    std::vector<std::pair<std::uint64_t, HttpResponse>> takeFinished() {
        std::lock_guard lock(mutex_);
        // Takes the whole list in one step, so the lock is already free when callbacks run.
        return std::exchange(finished_, {});
    }

private:
    Worker(CURLM* multi, CURLSH* share) : multi_(multi), share_(share) {
        // Started in the body, when every member is ready, since run() uses them straight away.
        thread_ = std::thread([this] { run(); });
    }

    // Each pass takes in new transfers, moves the running ones along, collects those that are
    // done, then sleeps.
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> fresh;
            {
                std::lock_guard lock(mutex_);
                if (stop_) return;
                // Swapped out under the lock so that the libcurl calls below run without it and
                // add() is not held up.
                fresh.swap(incoming_);
            }
            for (auto& t : fresh) {
                curl_easy_setopt(t->easy, CURLOPT_SHARE, share_);
                // A transfer that cannot be queued still gets a finished entry, or its callback
                // would wait for ever. It stays in `fresh` and is freed at the end of the pass.
                if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
                    HttpResponse r;
                    r.error = "refused: the request could not be queued";
                    std::lock_guard lock(mutex_);
                    finished_.emplace_back(t->id, std::move(r));
                    continue;
                }
                running_.push_back(std::move(t));
            }

            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // Handle and result are copied out now, because msg is no longer valid once the
                // handle is removed below.
                CURL* e = msg->easy_handle;
                const CURLcode code = msg->data.result;
                auto it = std::find_if(running_.begin(), running_.end(),
                                       [e](const auto& p) { return p->easy == e; });
                if (it == running_.end()) continue;
                // Takes ownership before the entry is erased, so the easy handle lives until it
                // has been read and removed from the multi handle.
                std::unique_ptr<Transfer> t = std::move(*it);
                running_.erase(it);
                HttpResponse r = responseOf(*t, code);
                curl_multi_remove_handle(multi_, e);
                std::lock_guard lock(mutex_);
                finished_.emplace_back(t->id, std::move(r));
            }
            // Sleeps until a socket is ready, a time-out is due or add() wakes it.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    // Fixed when the worker is made; a forked child gets a different answer from getpid().
    const pid_t owner_ = ::getpid();
    CURLM* const multi_;
    CURLSH* const share_;
    std::vector<std::unique_ptr<Transfer>> running_;  // worker thread only

    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::vector<std::pair<std::uint64_t, HttpResponse>> finished_;
    bool stop_ = false;
    std::thread thread_;
};

HttpClient::HttpClient() {
    globalInit();
    worker_ = Worker::make();
    if (!worker_) Log::error("http: the transfer engine could not be set up; every request fails");
}

HttpClient::~HttpClient() {
    // In a forked child the thread does not exist, so the worker's destructor would join something
    // that can never finish. Letting go of the pointer leaves the inherited object untouched.
    if (worker_ && worker_->inheritedByFork())
        static_cast<void>(worker_.release());  // the parent's; see inheritedByFork()
    const std::size_t dropped = waiting_.size() + refused_.size();
    worker_.reset();  // aborts what is still running
    waiting_.clear();
    refused_.clear();
    if (dropped)
        Log::debug("http: " + std::to_string(dropped) +
                   " unfinished request(s) dropped at shutdown; their callbacks are not called");
}

// An address that cannot be parsed counts as not loopback.
bool HttpClient::isLoopbackUrl(const std::string& url) {
    UrlParts parts;
    std::string why;
    return splitUrl(url, parts, why) && isLoopbackHost(parts.host);
}

// Every way out answers the callback: either refuse() takes it, or it goes into waiting_. A null
// formBody makes a plain GET, any other a form POST, even when the body is empty.
void HttpClient::start(const std::string& url, const std::string* formBody, HttpCallback callback,
                       std::size_t maxResponseBytes, const HttpHeaders* headers) {
    UrlParts parts;
    std::string why;
    if (!splitUrl(url, parts, why)) return refuse(std::move(callback), "refused: " + why);
    const bool loopback = isLoopbackHost(parts.host);
    // Airplane mode: nothing leaves, as on a phone without a network; a
    // loopback server needs none.
    if (!Network::canReach(loopback))
        return refuse(std::move(callback), "refused: the network is not reachable");
    if (parts.scheme != "https" && !(parts.scheme == "http" && loopback))
        return refuse(std::move(callback), "refused: " + parts.scheme + " is not allowed for " +
                                               parts.host +
                                               " (https is required for every host but loopback)");
    if (!worker_)
        return refuse(std::move(callback), "refused: the transfer engine is not available");

    auto t = std::make_unique<Transfer>();
    HttpLimits lim = currentLimits();
    // Zero keeps the limit from currentLimits(); a positive value replaces it for this request
    // alone.
    if (maxResponseBytes > 0) lim.maxResponseBytes = maxResponseBytes;
    t->maxBytes = lim.maxResponseBytes;
    t->easy = curl_easy_init();
    if (!t->easy) return refuse(std::move(callback), "refused: out of memory");
    CURL* e = t->easy;

    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // Keeps libcurl from using signals for time-outs, which do not mix with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // A redirect may never downgrade to plain http, loopback or not.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file set, libcurl's default certificates apply.
    if (!trustedCaFile().empty()) curl_easy_setopt(e, CURLOPT_CAINFO, trustedCaFile().c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, lim.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, lim.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(lim.maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "velimo");
    if (loopback) curl_easy_setopt(e, CURLOPT_PROXY, "");  // never hand local traffic to a proxy
    if (formBody) {
        // The size must be set before the body, as the copy below takes that many bytes; otherwise
        // it would stop at the first zero byte. The copy is needed because the caller's string may
        // be gone before the worker sends it.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody->size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, formBody->c_str());
        t->headers =
            curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
        // A header name without a value removes libcurl's own "Expect: 100-continue", which can
        // hold a larger POST back while it waits for the server.
        t->headers = curl_slist_append(t->headers, "Expect:");
        for (const auto& [name, value] : headers ? *headers : HttpHeaders{}) {
            if (!http_shared::headerAllowed(name, value)) continue;
            t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    }

    t->id = nextId_++;
    // The callback stays on this side and only the id travels with the transfer.
    waiting_.emplace_back(t->id, std::move(callback));
    worker_->add(std::move(t));
}

void HttpClient::beginFrame() {
    // With no callback waiting, the worker's lock is not taken, but deliver() is still called,
    // with an empty list.
    deliver(worker_ && !waiting_.empty() ? worker_->takeFinished()
                                         : std::vector<std::pair<std::uint64_t, HttpResponse>>{});
}

}  // namespace engine

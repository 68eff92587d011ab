/*
 * Serves HTTP/1.x with one poll loop and a pool of worker threads. The loop in serve() alone
 * touches the connections: it accepts, reads, parses, writes and enforces deadlines, while the
 * workers only run the handler and render its answer. The two sides meet in two queues under one
 * mutex, jobs going out and finished bytes coming back, and an eventfd wakes the loop when
 * something is finished. A connection goes from Reading to Busy to Writing and back to Reading, so
 * it has at most one request in the pool. bind() must succeed before serve(), while stop() and
 * drain() only set flags and wake the loop.
 */
#include "server/HttpFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace server {

namespace {

// Monotonic time, so that a change of the wall clock neither expires connections early nor keeps
// them open.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A status not listed here, such as 302, still gets a well-formed status line with the text
// "Status"; clients act on the number.
const char* reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string peerText(const sockaddr_storage& ss) {
    char buf[INET6_ADDRSTRLEN] = {0};
    if (ss.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, buf, sizeof buf);
    } else if (ss.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6))
            inet_ntop(AF_INET, &a6.s6_addr[12], buf, sizeof buf);
        else
            inet_ntop(AF_INET6, &a6, buf, sizeof buf);
    }
    return buf;
}

// Empty text is no token, so a header line that begins with its colon is refused. A blank is not
// accepted either, which refuses "Host : x".
bool isToken(const std::string& s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr;
    });
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

// The state decides what the loop polls for: input while Reading, output while Writing, nothing
// while Busy.
struct HttpFront::Connection {
    enum class State { Reading, Busy, Writing };
    int fd = -1;
    std::string peer;
    // May hold more than the current request: pipelined bytes stay here until the answer before
    // them is written.
    std::string in;
    std::string out;
    std::size_t outPos = 0;
    State state = State::Reading;
    // In nowMs() time, set once per phase and not moved by progress: a client that trickles bytes
    // must still finish its request, or take its answer, by then.
    std::int64_t deadline = 0;
    bool closeAfterWrite = false;
    bool sentContinue = false;
    std::uint64_t serial = 0;  // of the request in the worker pool
    int served = 0;
};

// Two threads per core, kept between 4 and 64: 1 core gives 4, 8 cores give 16, 40 cores give 64.
// hardware_concurrency() may return 0 when it does not know, which counts as one core.
int HttpFront::defaultWorkers() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(2u * cores, 4u, 64u));
}

HttpFront::HttpFront(Limits limits, Handler handler, Logger logger)
    : limits_(limits), handler_(std::move(handler)), logger_(std::move(logger)) {
    workerCount_ = limits_.workers > 0 ? limits_.workers : defaultWorkers();
    // Non-blocking, so that neither the loop's read nor a worker's write can stall on the counter.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// Does not wait for serve(): the thread running it must have returned before the object is
// destroyed, because serve() uses these same members and descriptors.
HttpFront::~HttpFront() {
    stop();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
    if (listenFd_ >= 0) close(listenFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Tries the addresses the host resolves to in turn and keeps the first that both binds and
// listens; -1 when none does.
int HttpFront::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) return -1;
    int fd = -1;
    for (addrinfo* ai = res; ai && fd < 0; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        // Lets a restarted server take its port again while old connections linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, limits_.backlog) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(res);
    if (fd < 0) return -1;
    // With port 0 the kernel picks a free port, so the number is read back from the socket rather
    // than taken from the argument.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    const int bound = ss.ss_family == AF_INET6
                          ? ntohs(reinterpret_cast<sockaddr_in6&>(ss).sin6_port)
                          : ntohs(reinterpret_cast<sockaddr_in&>(ss).sin_port);
    listenFd_ = fd;
    return bound;
}

// Several wakes before the loop reads add up in one counter and cost one turn. The result can be
// ignored: a write fails with EAGAIN only when the counter is full, and then the descriptor is
// already readable.
void HttpFront::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
}

// Returns without waiting. A handler already running finishes, but queued jobs are dropped unless
// a drain is under way.
void HttpFront::stop() {
    stopWorkers();
    if (wakeFd_ >= 0) wake();
}

// Set under the queue's lock: a worker between its check and its wait would
// otherwise miss the notification and never end.
void HttpFront::stopWorkers() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueCv_.notify_all();
}

// The end time is stored before the flag, because the loop reads it as soon as it sees the flag.
// It limits the wait for answers, not the handlers: serve() still joins workers that empty the
// queue first.
void HttpFront::drain(int ms) {
    drainUntil_ = nowMs() + std::max(ms, 0);
    draining_ = true;
    if (wakeFd_ >= 0) wake();
}

// Requests that have fully arrived are queued; connections with nothing
// complete are closed, and the listening socket too, so the kernel refuses
// new connections and a proxy sends them to another process.
void HttpFront::beginDrain() {
    drainStarted_ = true;
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
    }
    std::vector<int> idle;
    for (auto& [fd, c] : connections_) {
        if (c->state != Connection::State::Reading) continue;
        if (!c->in.empty()) tryParse(*c);
        if (c->state == Connection::State::Reading) idle.push_back(fd);
    }
    for (const int fd : idle) closeConnection(fd);
}

// extraHeaders goes in unchanged between two header lines, so each line in it must end with CRLF.
// Content-Length tells the client where the answer ends on a connection that stays open.
std::string HttpFront::render(const Response& r, bool keepAlive) const {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    out += r.extraHeaders;
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += r.body;
    return out;
}

// Returns at once without a listening socket; otherwise runs until a stop, the end of a drain or a
// poll failure. The workers live only as long as this call.
void HttpFront::serve() {
    if (listenFd_ < 0) return;
    running_ = true;
    for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { workerLoop(); });

    std::vector<pollfd> fds;
    while (!stopping_) {
        if (draining_ && !drainStarted_) beginDrain();
        if (drainStarted_ && (connections_.empty() || nowMs() >= drainUntil_)) break;
        fds.clear();
        // When full, the listening socket is not polled: new connections wait in the kernel's
        // backlog, and the loop does not spin on a socket it may not accept from.
        const bool roomForMore = static_cast<int>(connections_.size()) < limits_.maxConnections;
        // Slots 0 and 1 are fixed, so the connections start at index 2. Once a drain has closed
        // the listening socket its slot holds -1, which poll ignores.
        fds.push_back(
            {listenFd_, static_cast<short>(roomForMore && listenFd_ >= 0 ? POLLIN : 0), 0});
        fds.push_back({wakeFd_, POLLIN, 0});
        std::int64_t nearest = nowMs() + 1000;
        for (auto& [fd, c] : connections_) {
            // Left out entirely rather than polled for no events, since poll reports a hang-up
            // anyway and the loop would spin until the handler is done. No deadline applies
            // meanwhile.
            if (c->state == Connection::State::Busy) continue;
            if (drainStarted_ && c->state == Connection::State::Reading) continue;
            fds.push_back(
                {fd, static_cast<short>(c->state == Connection::State::Reading ? POLLIN : POLLOUT),
                 0});
            nearest = std::min(nearest, c->deadline);
        }
        // Sleeps until the nearest deadline, one second at most. The lower bound matters: for a
        // deadline already past the difference is negative, and a negative timeout makes poll wait
        // without limit.
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(nearest - nowMs(), 0, 1000));
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        // The counter is cleared before done_ is collected. A worker queues its result first and
        // wakes second, so a result that misses the swap below leaves the counter set and the next
        // poll returns at once.
        if (fds[1].revents & POLLIN) {
            std::uint64_t n = 0;
            [[maybe_unused]] const auto r = read(wakeFd_, &n, sizeof n);
        }
        if (listenFd_ >= 0 && (fds[0].revents & POLLIN)) acceptAll();
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const auto it = connections_.find(fds[i].fd);
            if (it == connections_.end()) continue;
            Connection& c = *it->second;
            // Either call may close the connection and destroy c, so c must not be used after it.
            if (c.state == Connection::State::Reading)
                onReadable(c);
            else if (c.state == Connection::State::Writing)
                onWritable(c);
        }

        // Swapped out under the lock and sent without it, so that workers are not held up by
        // socket writes.
        std::vector<Done> done;
        {
            std::lock_guard lock(queueMutex_);
            done.swap(done_);
        }
        for (auto& d : done) {
            const auto it = connections_.find(d.fd);
            // The kernel reuses descriptor numbers, so the fd alone does not identify a
            // connection; the serial ties the answer to the request it belongs to.
            if (it == connections_.end() || it->second->serial != d.serial) continue;
            sendNow(*it->second, std::move(d.bytes), d.close);
        }

        // Deadlines: a request that has not arrived in time is cut off.
        const std::int64_t now = nowMs();
        // Collected first and closed afterwards, because closeConnection() erases from the map
        // being walked.
        std::vector<int> expired;
        for (auto& [fd, c] : connections_)
            if ((c->state != Connection::State::Busy && now >= c->deadline) ||
                (drainStarted_ && c->state == Connection::State::Reading))
                expired.push_back(fd);
        for (const int fd : expired) {
            Connection& c = *connections_[fd];
            // Only a request begun but not finished is told 408, with a single attempt to send; an
            // idle connection is closed without a word.
            if (c.state == Connection::State::Reading && !c.in.empty()) {
                const std::string bytes = render({408, "request timeout"}, false);
                [[maybe_unused]] const auto n =
                    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            closeConnection(fd);
        }
    }

    // A drain or a poll failure leaves the loop without stopping_ set, so the workers are told
    // here too. Answers they finish from now on are not sent.
    stopWorkers();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
    workers_.clear();
    while (!connections_.empty()) closeConnection(connections_.begin()->first);
    running_ = false;
}

// Accepts until nothing is waiting or the server is full; this relies on the listening socket
// being non-blocking.
void HttpFront::acceptAll() {
    for (;;) {
        if (static_cast<int>(connections_.size()) >= limits_.maxConnections) return;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN, or a connection that went away
        std::string peer = peerText(ss);
        // This creates a zero entry for a new peer, but both refusals below need a count above
        // zero, so none is left behind.
        int& count = perPeer_[peer];
        const bool capped = std::find(limits_.uncappedPeers.begin(), limits_.uncappedPeers.end(),
                                      peer) == limits_.uncappedPeers.end();
        // The last places are kept for peers without a connection. With maxConnections 1000 and
        // newPeerShare 10, 100 are reserved: from 900 open connections on, a peer that already has
        // one is refused, while a new peer gets in until 1000. Uncapped peers skip both checks.
        const int reserved =
            limits_.newPeerShare > 0 ? limits_.maxConnections / limits_.newPeerShare : 0;
        const bool inReserve =
            static_cast<int>(connections_.size()) >= limits_.maxConnections - reserved;
        if (capped && ((limits_.perPeerConnections > 0 && count >= limits_.perPeerConnections) ||
                       (inReserve && count > 0))) {
            ++refused_;
            const std::string bytes = render({503, "too many connections"}, false);
            [[maybe_unused]] const auto n =
                send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            close(fd);
            continue;
        }
        ++count;
        const int yes = 1;
        // Sends small answers at once instead of holding them back until earlier data is
        // acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->peer = std::move(peer);
        c->deadline = nowMs() + limits_.requestDeadlineMs;
        connections_[fd] = std::move(c);
    }
}

// Destroys the Connection, so references to it are dead afterwards. The peer's entry goes with its
// last connection, which keeps perPeer_ from growing with every address ever seen.
void HttpFront::closeConnection(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    const auto peer = perPeer_.find(it->second->peer);
    if (peer != perPeer_.end() && --peer->second <= 0) perPeer_.erase(peer);
    close(fd);
    connections_.erase(it);
}

// Reads until the socket is empty or the buffer passes the cap, which limits memory to the largest
// permitted request plus about one read.
void HttpFront::onReadable(Connection& c) {
    char buf[16 * 1024];
    const std::size_t cap = limits_.maxHeader + limits_.maxBody + 1;
    for (;;) {
        const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.in.append(buf, static_cast<std::size_t>(n));
            if (c.in.size() > cap) break;  // tryParse refuses it
            continue;
        }
        // End of input or a real error destroys c, so the return must come before tryParse().
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closeConnection(c.fd);
            return;
        }
        if (errno == EINTR) continue;
        break;
    }
    tryParse(c);
}

// Sends what the kernel takes. When it takes no more, outPos keeps the place and the state stays
// Writing, so the next POLLOUT resumes there. MSG_NOSIGNAL turns a write to a closed peer into an
// error instead of a SIGPIPE that would end the process.
void HttpFront::onWritable(Connection& c) {
    while (c.outPos < c.out.size()) {
        const ssize_t n = send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.outPos += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        closeConnection(c.fd);
        return;
    }
    if (c.closeAfterWrite || drainStarted_) {
        closeConnection(c.fd);
        return;
    }
    c.out.clear();
    c.outPos = 0;
    c.state = Connection::State::Reading;
    c.sentContinue = false;
    c.deadline = nowMs() + limits_.requestDeadlineMs;
    // These bytes have already left the socket, so poll would not report them; without this call
    // the request would sit until its deadline.
    if (!c.in.empty()) tryParse(c);  // a pipelined request
}

// Tries to write right away, which spares a short answer another turn of the loop. The connection
// may be gone when this returns.
void HttpFront::sendNow(Connection& c, std::string bytes, bool closeAfter) {
    c.out = std::move(bytes);
    c.outPos = 0;
    c.closeAfterWrite = closeAfter;
    c.state = Connection::State::Writing;
    c.deadline = nowMs() + limits_.writeDeadlineMs;
    onWritable(c);
}

// Keeps nothing between calls: each call starts again at the front of the buffer, and the caller
// removes the consumed bytes once a request is complete.
HttpFront::Parsed HttpFront::parse(const std::string& in, const Limits& limits) {
    Parsed out;
    auto fail = [&](int status, const char* text) {
        out.state = Parsed::State::Refused;
        out.status = status;
        out.text = text;
        return out;
    };
    const std::size_t end = in.find("\r\n\r\n");
    // A line ended by a bare LF is refused at once, not left to time out.
    const std::size_t headEnd = end == std::string::npos ? in.size() : end + 4;
    // Only the head is checked; a body may contain bare LFs.
    for (std::size_t lf = in.find('\n'); lf != std::string::npos && lf < headEnd;
         lf = in.find('\n', lf + 1))
        if (lf == 0 || in[lf - 1] != '\r') return fail(400, "bad request");
    if (end == std::string::npos) {
        if (in.size() > limits.maxHeader) return fail(431, "headers too large");
        return out;
    }
    if (end + 4 > limits.maxHeader) return fail(431, "headers too large");

    Request& req = out.request;
    const std::size_t lineEnd = in.find("\r\n");
    const std::string first = in.substr(0, lineEnd);
    // Splits at the first and the last blank, so "GET /a b HTTP/1.1" yields the target "/a b",
    // which the check for blanks then refuses.
    const std::size_t s1 = first.find(' '), s2 = first.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return fail(400, "bad request");
    req.method = first.substr(0, s1);
    std::string target = first.substr(s1 + 1, s2 - s1 - 1);
    const std::string version = first.substr(s2 + 1);
    if (!isToken(req.method) || (version != "HTTP/1.1" && version != "HTTP/1.0") ||
        target.empty() || target.find(' ') != std::string::npos)
        return fail(400, "bad request");
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
        const std::size_t slash = target.find('/', target.find("//") + 2);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    // Path and query are passed on as received, without decoding %-escapes.
    const std::size_t mark = target.find('?');
    req.path = target.substr(0, mark);
    if (mark != std::string::npos) req.query = target.substr(mark + 1);

    // The last header line ends at `end` itself, which moves pos past it and stops the loop.
    // Without headers lineEnd equals `end` and the loop does not run.
    for (std::size_t pos = lineEnd + 2; pos < end;) {
        const std::size_t next = in.find("\r\n", pos);
        const std::string line = in.substr(pos, next - pos);
        pos = next + 2;
        const std::size_t colon = line.find(':');
        // A line starting with a blank would continue the header before it; such folding is
        // refused.
        if (colon == std::string::npos || line[0] == ' ' || line[0] == '\t')
            return fail(400, "bad request");
        const std::string name = lower(line.substr(0, colon));
        if (!isToken(name)) return fail(400, "bad request");
        const std::string value = trim(line.substr(colon + 1));
        // A repeated header keeps its last value, but two different lengths would leave the end of
        // the body ambiguous, so they are refused. The same length twice is accepted.
        if (name == "content-length" && req.headers.count(name) && req.headers[name] != value)
            return fail(400, "bad request");
        req.headers[name] = value;
    }
    if (req.headers.count("transfer-encoding")) return fail(501, "chunked bodies not accepted");

    std::size_t length = 0;
    if (const auto it = req.headers.find("content-length"); it != req.headers.end()) {
        const std::string& v = it->second;
        // Digits only, and at most 12 of them, so std::stoull can neither throw nor overflow.
        if (v.empty() || v.size() > 12 ||
            !std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return fail(400, "bad request");
        length = static_cast<std::size_t>(std::stoull(v));
    }
    // Judged by the declared length, before the body has arrived.
    if (length > limits.maxBody) return fail(413, "request too large");
    if (in.size() < end + 4 + length) {
        out.state = Parsed::State::NeedBody;
        out.expectContinue = lower(req.header("expect")) == "100-continue";
        return out;
    }
    req.body = in.substr(end + 4, length);
    // With a head of 100 bytes, blank line included, and a length of 20, this is 120; what follows
    // belongs to the next request.
    out.consumed = end + 4 + length;
    const std::string connection = lower(req.header("connection"));
    // HTTP/1.1 stays open unless told "close"; HTTP/1.0 closes unless asked for "keep-alive".
    out.keepAlive = version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    out.state = Parsed::State::Complete;
    return out;
}

void HttpFront::tryParse(Connection& c) {
    Parsed p = parse(c.in, limits_);
    switch (p.state) {
        case Parsed::State::NeedHeaders:
            return;
        case Parsed::State::Refused: {
            Request r;
            r.peer = c.peer;
            if (logger_) logger_(r, p.status);
            // Closed after the answer, because nothing tells where the next request would begin
            // after one that was refused.
            sendNow(c, render({p.status, p.text}, false), true);
            return;
        }
        case Parsed::State::NeedBody:
            // A client that sent "Expect: 100-continue" may hold its body back until it sees this.
            // The flag keeps later reads of the same request from sending it again.
            if (p.expectContinue && !c.sentContinue) {
                c.sentContinue = true;
                static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                [[maybe_unused]] const auto n =
                    send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            return;
        case Parsed::State::Complete:
            break;
    }
    c.in.erase(0, p.consumed);
    p.request.peer = c.peer;
    // The request that reaches the limit is still answered, with "Connection: close".
    if (++c.served >= limits_.maxRequestsPerConnection) p.keepAlive = false;
    c.state = Connection::State::Busy;
    c.serial = nextSerial_++;
    {
        std::lock_guard lock(queueMutex_);
        jobs_.push_back({c.fd, c.serial, std::move(p.request), p.keepAlive});
    }
    queueCv_.notify_one();
}

// handler_ and logger_ run here outside the lock and on several threads at once, and the loop
// calls logger_ too, so both must bear concurrent calls.
void HttpFront::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queueMutex_);
            queueCv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // A drain ends with the queue empty; a stop drops what is left.
            if (stopping_ && (jobs_.empty() || !draining_)) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Response r;
        try {
            r = handler_(job.request);
        } catch (...) {
            // An exception leaving the thread's function would end the whole process.
            r = {500, "server error"};
        }
        if (logger_) logger_(job.request, r.status);
        // Read after the handler has run, so a drain that began meanwhile still closes this
        // connection.
        const bool keepAlive = job.keepAlive && !draining_;
        std::string bytes = render(r, keepAlive);
        {
            std::lock_guard lock(queueMutex_);
            done_.push_back({job.fd, job.serial, std::move(bytes), !keepAlive});
        }
        wake();
    }
}

}  // namespace server

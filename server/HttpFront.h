#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

// A small HTTP/1.1 front end for the game server: one thread reads every
// connection without blocking, and only a request that has fully arrived
// (headers and body) goes to the worker pool. A slow or silent client costs a
// socket, never a worker. What it takes: GET and POST with a Content-Length
// body; chunked bodies are refused (a reverse proxy sends whole bodies).
class HttpFront {
public:
    struct Limits {
        std::size_t maxBody = 64 * 1024;
        std::size_t maxHeader = 8 * 1024;
        int requestDeadlineMs = 5000;  // from the first byte (or the end of the last answer)
        int writeDeadlineMs = 5000;
        int perPeerConnections = 16;  // 0: no cap
        int maxConnections = 4096;
        // The last maxConnections / newPeerShare connections go only to
        // addresses that have none open: a flood of slow connections from
        // a few hundred addresses leaves room for a new player's login.
        int newPeerShare = 8;
        int backlog = 1024;
        int workers = 0;  // 0: two per core, at least 4
        int maxRequestsPerConnection = 1000;
        std::vector<std::string> uncappedPeers;  // a reverse proxy on this host
    };

    struct Request {
        std::string method;
        std::string path;                            // without the query
        std::string query;                           // after the '?', as sent
        std::string peer;                            // the socket's peer address
        std::map<std::string, std::string> headers;  // lower-case names
        std::string body;
        std::string header(const std::string& lowerName) const {
            const auto it = headers.find(lowerName);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        std::string extraHeaders = "";  // whole header lines, each ending in "\r\n"
    };
    using Handler = std::function<Response(const Request&)>;
    // Called once per request with its status; never with its contents.
    using Logger = std::function<void(const Request&, int status)>;

    HttpFront(Limits limits, Handler handler, Logger logger = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // The bound port (0 picks a free one), or -1.
    int bind(const std::string& host, int port);
    // Serves until stop() or the end of a drain(); bind() first.
    void serve();
    // Ends serve() at once: requests being handled are not answered.
    void stop();
    // Stops accepting, answers every request already read, closes the
    // connections and ends serve(), within `ms` at most; from any thread.
    void drain(int ms);
    bool running() const { return running_; }
    int workerCount() const { return workerCount_; }
    // Connections refused at accept because their peer already had its share.
    std::uint64_t refusedConnections() const { return refused_; }

    static int defaultWorkers();

    // One request read from the front of `in` (what a connection has sent so far).
    struct Parsed {
        enum class State { NeedHeaders, NeedBody, Complete, Refused } state = State::NeedHeaders;
        Request request;           // Complete: the request (peer left empty)
        std::size_t consumed = 0;  // Complete: its bytes, pipelined ones may follow
        bool keepAlive = false;
        bool expectContinue = false;  // NeedBody: the client waits for "100 Continue"
        int status = 0;               // Refused: the answer, then the connection closes
        const char* text = "";
    };
    static Parsed parse(const std::string& in, const Limits& limits);

private:
    struct Connection;
    struct Done {
        int fd;
        std::uint64_t serial;
        std::string bytes;
        bool close;
    };

    void acceptAll();
    void onReadable(Connection& c);
    void onWritable(Connection& c);
    void tryParse(Connection& c);
    void sendNow(Connection& c, std::string bytes, bool closeAfter);
    void closeConnection(int fd);
    void wake();
    void beginDrain();
    void stopWorkers();
    void workerLoop();
    std::string render(const Response& r, bool keepAlive) const;

    Limits limits_;
    Handler handler_;
    Logger logger_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int workerCount_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> draining_{false};
    std::atomic<std::int64_t> drainUntil_{0};
    bool drainStarted_ = false;  // I/O thread only
    std::atomic<std::uint64_t> refused_{0};
    std::uint64_t nextSerial_ = 1;

    std::map<int, std::unique_ptr<Connection>> connections_;  // I/O thread only
    std::map<std::string, int> perPeer_;                      // I/O thread only

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    struct Job {
        int fd;
        std::uint64_t serial;
        Request request;
        bool keepAlive;
    };
    std::deque<Job> jobs_;
    std::vector<Done> done_;
    std::vector<std::thread> workers_;
};

}  // namespace server

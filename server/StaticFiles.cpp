/*
 * Answers GET requests with files from a single flat directory. serve() turns the path into a
 * name, checks it, looks the file up, prefers a current gzip copy if the client takes one, and
 * sends either a 304 or the whole body. It expects a path that claims() accepted. File details are
 * looked up on each request and nothing is cached here, so a replaced file shows at once.
 */
#include "server/StaticFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace server {

namespace {

// With no slash and no leading dot, a name can only mean an entry directly in the root: "../x"
// fails on its first character, "a/b" on the slash.
bool plainName(const std::string& name) {
    return !name.empty() && name.size() <= 128 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char ch) {
               // The cast matters: isalnum is undefined for the negative values a plain char can
               // have.
               return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' ||
                      ch == '-';
           });
}

// The size is compared first because the subtraction would wrap around for a string shorter than
// its tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the Accept-Encoding header takes gzip (and does not refuse it with q=0).
bool takesGzip(const std::string& acceptEncoding) {
    std::string h = acceptEncoding;
    std::transform(h.begin(), h.end(), h.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t at = 0;
    // The last item has no comma, so its end is clamped to h.size() and the next `at` is past it,
    // ending the loop. "br, gzip;q=0.5" gives "br", then "gzip;q=0.5", which is accepted.
    while (at <= h.size()) {
        const std::size_t comma = std::min(h.find(',', at), h.size());
        std::string item = h.substr(at, comma - at);
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        if (item == "gzip" || item == "*" ||
            (item.rfind("gzip;", 0) == 0 && item != "gzip;q=0" && item != "gzip;q=0.0" &&
             item != "gzip;q=0.00" && item != "gzip;q=0.000"))
            return true;
        at = comma + 1;
    }
    return false;
}

// Times are in whole seconds; the ETag and the choice of the gzip copy both rest on them.
struct FileInfo {
    bool ok = false;
    long long size = 0, mtime = 0;
};

FileInfo statFile(const std::string& path) {
    struct stat st {};
    FileInfo f;
    // A directory or other special file counts as missing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return f;
    f.ok = true;
    f.size = static_cast<long long>(st.st_size);
    f.mtime = static_cast<long long>(st.st_mtime);
    return f;
}

HttpFront::Response notFound() {
    return {404, "not found"};
}

}  // namespace

bool StaticFiles::claims(const std::string& path) {
    return path == "/play" || path.rfind(kPrefix, 0) == 0;
}

// The first matching ending wins, in lower case only. serve() passes the name without ".gz", so a
// compressed "app.wasm" still goes out as application/wasm.
std::string StaticFiles::contentType(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [ext, type] : kTypes)
        if (endsWith(name, ext)) return type;
    return "application/octet-stream";
}

HttpFront::Response StaticFiles::serve(const std::string& root, const HttpFront::Request& req) {
    // An empty root turns file serving off: whatever the method, the answer is 404.
    if (root.empty()) return notFound();
    if (req.method != "GET") return {405, "method not allowed"};
    if (req.path == "/play") {
        HttpFront::Response r{301, "moved\n"};
        r.extraHeaders = std::string("Location: ") + kPrefix + "\r\n";
        return r;
    }
    // Relies on claims(): substr throws for a path shorter than the prefix.
    std::string name = req.path.substr(std::string(kPrefix).size());
    if (name.empty()) name = "index.html";
    if (!plainName(name)) return notFound();

    const std::string plain = root + "/" + name;
    const FileInfo plainInfo = statFile(plain);
    // The plain file must exist even if a .gz does; a lone .gz is not served under the plain name.
    if (!plainInfo.ok) return notFound();
    std::string file = plain;
    FileInfo info = plainInfo;
    bool gzip = false;
    if (takesGzip(req.header("accept-encoding"))) {
        const FileInfo gz = statFile(plain + ".gz");
        // A .gz older than its file is stale: the plain one goes.
        if (gz.ok && gz.mtime >= plainInfo.mtime) {
            file = plain + ".gz";
            info = gz;
            gzip = true;
        }
    }
    // Checked on the file actually chosen, before its whole content is read into memory.
    if (info.size > static_cast<long long>(kMaxFileBytes)) return {500, "server error"};

    // Built from the chosen file: 1200 bytes changed at second 1700000000 give
    // "1200-1700000000-gz" when compressed. The suffix keeps the two forms apart in caches.
    const std::string etag = "\"" + std::to_string(info.size) + "-" + std::to_string(info.mtime) +
                             (gzip ? "-gz" : "") + "\"";
    // no-cache lets a client keep a copy but makes it ask again before each use, which the ETag
    // then answers cheaply. Vary stops a shared cache from handing gzip to a client that did not
    // ask for it.
    std::string headers = "Cache-Control: no-cache\r\nETag: " + etag +
                          "\r\nVary: Accept-Encoding\r\nX-Content-Type-Options: nosniff\r\n";
    if (gzip) headers += "Content-Encoding: gzip\r\n";
    HttpFront::Response r;
    r.contentType = contentType(name);
    r.extraHeaders = headers;
    if (req.header("if-none-match") == etag) {
        r.status = 304;
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    // The file can disappear between the lookup and the opening.
    if (!in) return notFound();
    r.body.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

}  // namespace server

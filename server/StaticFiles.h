#pragma once

#include <string>

#include "server/HttpFront.h"

namespace server {

// The browser game's page and its files (index.html, velimo.js,
// velimo.wasm, velimo.data), served under /play/ from one flat folder
// (`velimo-server --web-root build/web`). Only plain file names are served,
// never a path; a precompressed NAME.gz beside a file goes to clients that
// take gzip. Every answer carries an ETag and is revalidated (no-cache), so a
// new build is picked up at the next load and an unchanged file costs a 304.
class StaticFiles {
public:
    static constexpr const char* kPrefix = "/play/";
    static constexpr std::size_t kMaxFileBytes = 64u << 20;

    // Whether the request is for the page (/play or under /play/).
    static bool claims(const std::string& path);
    static HttpFront::Response serve(const std::string& root, const HttpFront::Request& req);

    // The type a browser needs for a file name ("application/wasm" for
    // streaming compilation); application/octet-stream when unknown.
    static std::string contentType(const std::string& name);
};

}  // namespace server

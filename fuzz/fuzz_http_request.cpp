// The game server's HTTP request reader on arbitrary bytes: it must never
// crash, and a request it completes must lie within what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/HttpFront.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    server::HttpFront::Limits limits;
    limits.maxHeader = 512;
    limits.maxBody = 1024;
    const auto p = server::HttpFront::parse(in, limits);
    if (p.state == server::HttpFront::Parsed::State::Complete &&
        (p.consumed > in.size() || p.request.body.size() > limits.maxBody))
        std::abort();
    return 0;
}

#include "engine/platform/Network.h"

#include <cstdlib>
#include <string_view>

namespace engine {
namespace {
std::optional<bool>& forced() {
    static std::optional<bool> f;
    return f;
}
}  // namespace

bool Network::isReachable() {
    if (forced()) return *forced();
    const char* env = std::getenv("VELIMO_NETWORK");
    return !(env && std::string_view(env) == "off");
}

void Network::setReachableForTests(std::optional<bool> reachable) {
    forced() = reachable;
}

}  // namespace engine

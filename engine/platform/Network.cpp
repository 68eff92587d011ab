#include "engine/platform/Network.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/Door.h"

namespace engine {
namespace {
std::optional<bool>& forced() {
    static std::optional<bool> f;
    return f;
}

constexpr unsigned kRouteUp = 0x1;  // RTF_UP
}  // namespace

bool Network::routeTableHasRoute(std::string_view routeTable) {
    std::istringstream in{std::string(routeTable)};
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {  // "Iface Destination Gateway Flags ..."
            header = false;
            continue;
        }
        std::istringstream row(line);
        std::string iface, destination, gateway, flags;
        if (!(row >> iface >> destination >> gateway >> flags)) continue;
        if (iface == "lo") continue;
        char* end = nullptr;
        // The flags are hexadecimal: 0003 has bit 0x1 set and counts as up, 0002 does not. If
        // `end` has not moved, there were no digits to read.
        const unsigned long f = std::strtoul(flags.c_str(), &end, 16);
        if (end != flags.c_str() && (f & kRouteUp)) return true;
    }
    return false;
}

bool Network::isReachable() {
    return canReach(false);
}

bool Network::canReach(bool loopbackHost) {
    if (forced()) return *forced();
    if (const char* env = std::getenv("VELIMO_NETWORK")) {
        std::string v(env);
        // "@FILE": the switch is the file's first word, read at each check,
        // so a running game's network can be turned off and on (a soak).
        if (v.size() > 1 && v[0] == '@') {
            std::string why;
            const auto text = door::readRegular(v.substr(1), why, 64);
            std::istringstream first(text.value_or(""));
            v.clear();
            first >> v;
        }
        if (v == "off") return false;
        if (v == "on") return true;
    }
    if (loopbackHost) return true;
    std::ifstream table("/proc/net/route");
    // No route table to read (not Linux): nothing says the network is gone.
    if (!table) return true;
    std::ostringstream text;
    text << table.rdbuf();
    return routeTableHasRoute(text.str());
}

void Network::setReachableForTests(std::optional<bool> reachable) {
    forced() = reachable;
}

}  // namespace engine

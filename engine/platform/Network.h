#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Network reachability as the platform reports it. On the desktop the
// network is reachable when an interface other than loopback is up and
// carries a route (read from the kernel's route table), unless
// VELIMO_NETWORK=off forces airplane mode (VELIMO_NETWORK=on forces the
// opposite, for machines without a route table; VELIMO_NETWORK=@FILE reads
// "on" or "off" from FILE at every check). Tests force either answer.
class Network {
public:
    static bool isReachable();
    // Whether a request to a loopback host (true) or any other host (false)
    // can go out: loopback needs no network, unless a forced answer says
    // there is none at all (tests, VELIMO_NETWORK=off).
    static bool canReach(bool loopbackHost);
    // A forced answer for tests; std::nullopt returns to the platform's.
    static void setReachableForTests(std::optional<bool> reachable);

    // The route-table rule on the text of /proc/net/route: a row whose
    // interface is not loopback and whose flags say the route is up.
    static bool routeTableHasRoute(std::string_view routeTable);
};

}  // namespace engine

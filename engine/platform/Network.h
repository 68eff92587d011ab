#pragma once

#include <optional>

namespace engine {

// Network reachability as the platform reports it. On the desktop the
// network counts as reachable unless VELIMO_NETWORK=off is set (to play or
// test "airplane mode"); tests force either answer.
class Network {
public:
    static bool isReachable();
    // A forced answer for tests; std::nullopt returns to the platform's.
    static void setReachableForTests(std::optional<bool> reachable);
};

}  // namespace engine

#pragma once

#include "engine/core/Component.h"

// The street's one floor collider under the whole run. It moves along z with
// the runner in long hops, so the runner never crosses a seam between two
// floors (a capsule sliding over the joint of two boxes can catch on the
// second one's edge).
class StreetFloor : public engine::Component {
public:
    static constexpr float kLength = 2000.0f;
    // The floor is moved once the runner is this far from its middle.
    static constexpr float kRecentre = 400.0f;

    void Awake() override;
    void FixedUpdate() override;
};

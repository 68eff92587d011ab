/*
 * Lays one box collider whose top face is level with the object's origin, then recentres it on the
 * runner's z in FixedUpdate.
 */
#include "game/track/StreetFloor.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/track/RunConstants.h"
#include "game/track/TrackRun.h"

void StreetFloor::Awake() {
    auto* box = gameObject().AddComponent<engine::BoxCollider>();
    box->size = glm::vec3(5.0f * RunConstants::laneWidth, 1.0f, kLength);
    box->center = glm::vec3(0.0f, -0.5f, 0.0f);
}

void StreetFloor::FixedUpdate() {
    engine::GameObject* runner = TrackRun::currentRunner();
    if (!runner) return;
    const float z = runner->transform().position().z;
    glm::vec3 p = transform().position();
    // Half the length is 1000, so 600 units still lie ahead here.
    if (std::fabs(z - p.z) < kRecentre) return;
    p.z = z;
    transform().setPosition(p);
}

/*
 * Forwards ray casts to the one physics world, which normalises the direction and picks the
 * nearest hit.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/PhysicsWorld.h"

namespace engine {

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit* hit,
                      const Collider* ignore) {
    return PhysicsWorld::get().raycast(origin, direction, maxDistance, hit, ignore);
}

}  // namespace engine

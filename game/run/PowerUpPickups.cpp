/*
 * Hands a pickup's effect to the runner when the runner's collider enters its trigger. Start
 * caches the transform that Update turns, so it has to run first; OnTriggerEnter filters the
 * contact, calls the PlayerScript instance and then destroys the pickup. ScoreHead takes no
 * contacts and only moves around the runner's hair.
 */
#include "game/run/PowerUpPickups.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/DetMath.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/run/PlayerScript.h"

namespace {

// Multiplying on the right turns the object about its own axis, whatever way it already faces.
void turnLocal(engine::Transform& t, float degrees, const glm::vec3& axis) {
    t.setLocalRotation(t.localRotation() * engine::det::angleAxis(glm::radians(degrees), axis));
}

// The pickup is the parent of the trigger; a lone trigger removes itself.
void removePickup(engine::GameObject& trigger) {
    engine::GameObject* parent = trigger.parentObject();
    engine::Destroy(parent ? parent : &trigger);
}

// Checking the parent as well matters because removePickup destroys the parent: a further contact
// while removal is pending must not grant the pickup twice.
bool runnerEntered(engine::Collider& other, engine::GameObject& self) {
    return other.gameObject().CompareTag("Player") && !self.isDestroying() &&
           !(self.parentObject() && self.parentObject()->isDestroying());
}

}  // namespace

void PowerUpPickup::Start() {
    PUTransform = &transform();
}

void PowerUpPickup::Update() {
    turnLocal(*PUTransform, -3.0f, glm::vec3(0, 1, 0));
}

void PowerUpPickup::OnTriggerEnter(engine::Collider& other) {
    if (!runnerEntered(other, gameObject())) return;
    if (PlayerScript* p = PlayerScript::instance.get()) apply(*p);
    // The pickup goes even when there is no PlayerScript instance to receive it.
    removePickup(gameObject());
}

void Magnet::apply(PlayerScript& p) {
    p.StartMagnetPowerUp();
}
void DoubleScore::apply(PlayerScript& p) {
    p.StartDoubleScorePowerUp();
}
void SuperJump::apply(PlayerScript& p) {
    p.StartSuperJumpPowerUp();
}
void Fly::apply(PlayerScript& p) {
    p.StartFlyPowerUp();
}
void Shield::apply(PlayerScript& p) {
    p.StartShieldPowerUp();
}

void Akbil::Start() {
    akbilTransform = &transform();
}

void Akbil::Update() {
    turnLocal(*akbilTransform, -3.0f, glm::vec3(0, 0, 1));
}

void Akbil::OnTriggerEnter(engine::Collider& other) {
    if (!runnerEntered(other, gameObject())) return;
    if (PlayerScript* p = PlayerScript::instance.get()) p->AddAkbil();
    removePickup(gameObject());
}

void ScoreHead::Start() {
    starTransform = &transform();
}

void ScoreHead::Update() {
    PlayerScript* player = PlayerScript::instance.get();
    if (!player || !player->hair) return;
    // Round the head about the world's vertical through the hair, then spin.
    const glm::vec3 pivot = player->hair->transform().position();
    // Five degrees per update closes a circle in 72 updates. An offset of (1, 0, 0) from the hair
    // becomes about (0.996, 0, -0.087), so height and distance are kept.
    const glm::quat q = glm::angleAxis(glm::radians(5.0f), glm::vec3(0, 1, 0));
    starTransform->setPosition(pivot + q * (starTransform->position() - pivot));
    starTransform->setRotation(q * starTransform->rotation());
    turnLocal(*starTransform, 5.0f, glm::vec3(0, 1, 0));
}

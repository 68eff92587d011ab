/*
 * Spins a coin and hands it to the runner in one of two ways. Coming near, by distance or through
 * the larger super-jump trigger, only puts it on the runner's pull list; touching the runner
 * credits it and destroys it. The big coin shares this flow and overrides just the spin axis and
 * the credit call.
 */
#include "game/run/CoinScript.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/DetMath.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

namespace {

void addToPull(engine::GameObject* coin) {
    PlayerScript* player = PlayerScript::instance.get();
    if (!player || !coin) return;
    auto& list = player->coinsBeingPulled;
    // Update asks again on every frame the coin stays in range, so the list is searched first and
    // holds a coin once.
    if (std::none_of(list.begin(), list.end(), [&](const auto& c) { return c.get() == coin; }))
        list.emplace_back(coin);
}

void turnAbout(engine::Transform& t, float degrees, const glm::vec3& localAxis) {
    t.setLocalRotation(t.localRotation() *
                       engine::det::angleAxis(glm::radians(degrees), localAxis));
}

}  // namespace

void CoinScript::Start() {
    coinTransform = &transform();
    if (PlayerScript* p = PlayerScript::instance.get()) playerTransform = &p->transform();
    turn(static_cast<float>(engine::Random::global().range(0, 180)));
    // The coin's look may come first among its children: the reach goes by name.
    for (const auto& child : gameObject().children())
        if (child->name() == "SuperJumpCollider") superJumpCollider = child.get();
}

void CoinScript::turn(float degrees) {
    turnAbout(*coinTransform, degrees, glm::vec3(0, 1, 0));
}

void BigCoinScript::turn(float degrees) {
    turnAbout(*coinTransform, degrees, glm::vec3(1, 0, 0));
}

void CoinScript::Update() {
    turn(degreesPerFrame_);
    PlayerScript* player = PlayerScript::instance.get();
    if (!player) return;
    if (!playerTransform) playerTransform = &player->transform();
    const glm::vec3 p = coinTransform->position();
    const glm::vec3 r = playerTransform->position();
    // The z test is a cheap first cut: with a pull distance of 5, a coin at z 20 is dropped for a
    // runner at z 10 without measuring. Coins behind the runner pass it and are settled by the
    // full distance.
    if (p.z < r.z + player->coinPullDistance && glm::distance(p, r) < player->coinPullDistance)
        addToPull(&gameObject());
    if (superJumpCollider) {
        const bool on = player->superJumpEndTime > 0.0f;
        if (superJumpCollider->activeSelf() != on) superJumpCollider->SetActive(on);
    }
}

void CoinScript::OnTriggerEnter(engine::Collider& other) {
    // A further contact on a coin already being destroyed is ignored, so it is credited once.
    if (!other.gameObject().CompareTag("Player") || gameObject().isDestroying()) return;
    take();
    engine::Destroy(&gameObject());
}

void CoinScript::take() {
    if (Game::instance && PlayerScript::instance) PlayerScript::instance->AddCoin(&gameObject());
}

void BigCoinScript::take() {
    if (Game::instance && PlayerScript::instance) PlayerScript::instance->AddBigCoin(&gameObject());
}

void SuperJumpCollider::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    addToPull(gameObject().parentObject());
}

#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

// A track coin: spins, joins the pull list when the runner comes near, and is
// taken on touch. Its first child is the larger collider used during a super jump.
class CoinScript : public engine::Component {
public:
    engine::Transform* coinTransform = nullptr;
    engine::Transform* playerTransform = nullptr;
    engine::Ref<engine::GameObject> superJumpCollider;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

protected:
    virtual void turn(float degrees);
    virtual void take();
    float degreesPerFrame_ = 8.0f;
};

// A coin worth ten: spins about its x axis, slower.
class BigCoinScript : public CoinScript {
public:
    BigCoinScript() { degreesPerFrame_ = 4.0f; }

protected:
    void turn(float degrees) override;
    void take() override;
};

// The coin's larger trigger: during a super jump, touching it pulls the coin in.
class SuperJumpCollider : public engine::Component {
public:
    void OnTriggerEnter(engine::Collider& other) override;
};

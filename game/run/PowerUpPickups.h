#pragma once

#include "engine/core/Component.h"

namespace engine {
class Transform;
}

// The power-up pickups: each spins and, taken by the runner, starts its
// power-up and removes the pickup (the parent of the component's object).
class PowerUpPickup : public engine::Component {
public:
    engine::Transform* PUTransform = nullptr;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

protected:
    virtual void apply(class PlayerScript& player) = 0;
};

class Magnet : public PowerUpPickup {
protected:
    void apply(PlayerScript& player) override;
};
class DoubleScore : public PowerUpPickup {
protected:
    void apply(PlayerScript& player) override;
};
class SuperJump : public PowerUpPickup {
protected:
    void apply(PlayerScript& player) override;
};
class Fly : public PowerUpPickup {
protected:
    void apply(PlayerScript& player) override;
};
class Shield : public PowerUpPickup {
protected:
    void apply(PlayerScript& player) override;
};

// The akbil token: spins about its z axis; taken, it adds an akbil to the wallet.
class Akbil : public engine::Component {
public:
    engine::Transform* akbilTransform = nullptr;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

// The double-score star over the runner's head: circles the hair and spins.
class ScoreHead : public engine::Component {
public:
    engine::Transform* starTransform = nullptr;
    void Start() override;
    void Update() override;
};

#pragma once

#include "engine/core/Component.h"

// Trigger volumes placed with obstacles of the track.

// Behind a barrier: passing it counts a dodged barrier.
class Barrier : public engine::Component {
public:
    void OnTriggerEnter(engine::Collider& other) override;
};

// A springboard: launches the runner higher than a super jump.
class Jumper : public engine::Component {
public:
    void OnTriggerEnter(engine::Collider& other) override;
};

// The zone under a low obstacle, where the runner must stay sliding.
class TriggerSlide : public engine::Component {
public:
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};

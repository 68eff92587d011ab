#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"

namespace physics_test {

using namespace engine;

// Moves its controller by a fixed motion every physics step and keeps what
// the last Move reported.
class Mover : public Component {
public:
    glm::vec3 perStep{0.0f};
    bool active = true;
    CollisionFlags lastFlags = CollisionFlags::None;
    std::vector<ControllerColliderHit> hits;  // of the last step
    std::vector<glm::vec3> velocityAtHit;     // controller velocity seen in the callback
    std::vector<std::string> hitNames;        // every hit so far, by object name

    void FixedUpdate() override {
        if (!active) return;
        hits.clear();
        velocityAtHit.clear();
        lastFlags = GetComponent<CharacterController>()->Move(perStep);
    }
    void OnControllerColliderHit(const ControllerColliderHit& hit) override {
        hits.push_back(hit);
        velocityAtHit.push_back(hit.controller->velocity);
        hitNames.push_back(hit.gameObject->name());
    }
    const ControllerColliderHit* hitOn(const std::string& name) const {
        for (const auto& h : hits)
            if (h.gameObject->name() == name) return &h;
        return nullptr;
    }
};

// Writes every trigger callback it gets into a shared log as "Kind:self<-other".
class TriggerLog : public Component {
public:
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(Collider& other) override { write("Enter", other); }
    void OnTriggerStay(Collider& other) override { write("Stay", other); }
    void OnTriggerExit(Collider& other) override { write("Exit", other); }

private:
    void write(const char* kind, Collider& other) {
        if (log)
            log->push_back(std::string(kind) + ":" + gameObject().name() + "<-" +
                           other.gameObject().name());
    }
};

// A headless app stepping exactly one physics step per frame, with builders
// for the usual bodies.
class PhysicsScene {
public:
    PhysicsScene() : app_(HeadlessApp::Options{Time::kFixedDeltaTime, 1, 720, 1280}) {}

    void step(int frames = 1) { app_.step(frames); }

    BoxCollider* box(const std::string& name, glm::vec3 position, glm::vec3 size,
                     bool trigger = false) {
        GameObject* go = GameObject::Create(name);
        go->transform().setPosition(position);
        auto* c = go->AddComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return c;
    }
    // A long floor with its top at y = 0.
    BoxCollider* floor(float length = 400.0f) {
        return box("Floor", {0.0f, -0.5f, length * 0.5f - 20.0f}, {20.0f, 1.0f, length});
    }
    SphereCollider* sphere(const std::string& name, glm::vec3 position, float radius,
                           bool trigger = false) {
        GameObject* go = GameObject::Create(name);
        go->transform().setPosition(position);
        auto* c = go->AddComponent<SphereCollider>();
        c->radius = radius;
        c->isTrigger = trigger;
        return c;
    }
    // A standing runner capsule (height 2, centre (0, 1, 0)) whose feet are at `position`.
    CharacterController* runner(glm::vec3 position, glm::vec3 perStep = glm::vec3(0.0f),
                                const std::string& name = "Runner") {
        GameObject* go = GameObject::Create(name);
        go->setTag("Player");
        go->transform().setPosition(position);
        auto* cc = go->AddComponent<CharacterController>();
        cc->height = 2.0f;
        cc->center = {0.0f, 1.0f, 0.0f};
        auto* m = go->AddComponent<Mover>();
        m->perStep = perStep;
        return cc;
    }
    static Mover& mover(CharacterController* cc) { return *cc->GetComponent<Mover>(); }

    HeadlessApp& app() { return app_; }

private:
    HeadlessApp app_;
};

}  // namespace physics_test

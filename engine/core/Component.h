#pragma once

#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

namespace engine {

class GameObject;
class Transform;
class Collider;
struct ControllerColliderHit;

// Behaviour attached to a GameObject. The frame loop calls the virtual
// handlers; a handler a class does not override costs nothing per frame.
//
// Any handler may create, destroy (deferred to the end of the frame),
// re-parent, activate or add components; walks in progress see a snapshot.
// OnEnable and OnDisable come strictly in turn. A component leaves every
// frame list and its sequences stop when it is freed, whatever frees it.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Called once when the object is created (after its template is built).
    virtual void Awake() {}
    // Called once before the first frame or physics step that sees the component.
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnControllerColliderHit(const ControllerColliderHit&) {}
    // The app went to the background (true) or came back (false): on the
    // desktop the window losing or regaining focus, or being minimised and
    // restored. Only active and enabled components hear it.
    virtual void OnApplicationPause(bool /*paused*/) {}

    // Timed sequences owned by this component. Starting runs the sequence
    // at once up to its first wait. They stop when the component is destroyed
    // (however it goes) or its object is deactivated.
    SequenceHandle startSequence(Sequence sequence);
    void stopSequence(SequenceHandle handle);
    void stopAllSequences();
    bool isSequenceRunning(SequenceHandle handle) const;
    int runningSequenceCount() const;

    template <class T>
    T* GetComponent() const;

private:
    friend class GameObject;
    friend class World;

    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroying_ = false;
    bool enableSent_ = false;  // OnEnable delivered and no OnDisable since
    bool released_ = false;    // out of every frame list, sequences stopped
    bool hasSequences_ = false;
    bool wantsUpdate_ = false;
    bool wantsFixedUpdate_ = false;
    bool wantsLateUpdate_ = false;
    int32_t updateSlot_ = -1;
    int32_t fixedSlot_ = -1;
    int32_t lateSlot_ = -1;
};

}  // namespace engine

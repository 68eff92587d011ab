#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Component::~Component() {
    // Normally released by the destroy pass; this covers a component freed
    // any other way, so no frame list or sequence is left pointing at it.
    destroying_ = true;  // a sequence frame freed now cannot start another on it
    if (!released_) World::get().unregister(*this);
}

Transform& Component::transform() const {
    return owner_->transform();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    World::get().setComponentEnabled(*this, on);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy() && !destroying_;
}

SequenceHandle Component::startSequence(Sequence sequence) {
    return World::get().startSequence(*this, std::move(sequence));
}

void Component::stopSequence(SequenceHandle handle) {
    World::get().stopSequence(*this, handle);
}

void Component::stopAllSequences() {
    World::get().stopAllSequences(*this);
}

bool Component::isSequenceRunning(SequenceHandle handle) const {
    return World::get().isSequenceRunning(handle);
}

int Component::runningSequenceCount() const {
    return World::get().runningSequenceCount(*this);
}

}  // namespace engine

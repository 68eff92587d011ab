#include "engine/core/Templates.h"

#include <map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

namespace engine {
namespace {
struct Entry {
    Templates::Builder build;
    Templates::Builder look;
};
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}
std::vector<Templates::Listener>& listeners() {
    static std::vector<Templates::Listener> l;
    return l;
}
}  // namespace

void Templates::AddInstantiateListener(Listener listener) {
    listeners().push_back(std::move(listener));
}

void Templates::Register(const std::string& name, Builder build, Builder look) {
    registry()[name] = Entry{std::move(build), std::move(look)};
}

bool Templates::Has(const std::string& name) {
    return registry().count(name) > 0;
}

void Templates::Clear() {
    registry().clear();
}

namespace {
// Builds "<name>(Clone)" from the template; `place` runs after the build step
// and before the look step and the listeners see the object.
template <class Place>
GameObject* build(const std::string& name, Transform* parent, Place place) {
    auto it = registry().find(name);
    if (it == registry().end()) {
        Log::error("no template named '" + name + "'");
        return nullptr;
    }
    BuildScope scope;
    GameObject* go = GameObject::Create(name + "(Clone)", parent);
    // A copy: a step may register templates and so move the entry.
    const Entry entry = it->second;
    entry.build(*go);
    place(*go);
    if (entry.look && World::get().looks) entry.look(*go);
    // Index walk: a listener may instantiate, or add listeners.
    for (size_t i = 0; i < listeners().size(); ++i) listeners()[i](name, *go);
    return go;
}
}  // namespace

GameObject* Templates::Instantiate(const std::string& name, Transform* parent) {
    return build(name, parent, [](GameObject&) {});
}

GameObject* Templates::Instantiate(const std::string& name, const glm::vec3& position,
                                   const glm::quat& rotation, Transform* parent) {
    return build(name, parent, [&](GameObject& go) {
        go.transform().setPosition(position);
        go.transform().setRotation(rotation);
    });
}

}  // namespace engine

/*
 * Maintains the object tree: a parent, or a scene for roots, owns its objects through unique_ptr,
 * and back pointers lead upwards. World is told of new components, activation changes and destroy
 * requests, and it runs the handlers. Since handlers can change the tree, activation holds weak
 * Refs and rechecks them after every call out. Searches by name go down the tree from the scene
 * roots, while searches by tag filter World's object list.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
    // Children first, then our components, so handlers never see a half-gone parent.
    children_.clear();
    components_.clear();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    if (parent && parent->gameObject().destroying_) {
        // Under a dying parent it would be freed before it ever ran.
        Log::warning("'" + name + "' made at the scene root: its parent '" +
                     parent->gameObject().name() + "' is being destroyed");
        parent = nullptr;
    }
    // Plain new, because the constructor is private and make_unique could not reach it.
    auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = go.get();
    if (parent) {
        GameObject& p = parent->gameObject();
        raw->parent_ = &p;
        // Copied without an activation pass, as the object has no components to notify yet. Under
        // an inactive parent activeSelf_ is still true, so the object comes on together with the
        // parent.
        raw->activeInHierarchy_ = p.activeInHierarchy_;
        p.children_.push_back(std::move(go));
    } else {
        World& w = World::get();
        w.addRoot(std::move(go), w.activeScene());
    }
    return raw;
}

Scene* GameObject::scene() const {
    const GameObject* root = this;
    while (root->parent_) root = root->parent_;
    return root->scene_;
}

void GameObject::attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    // Taken before the move, which leaves c empty. The owner is set first so that registration can
    // already reach the object.
    Component& ref = *c;
    components_.push_back(std::move(c));
    World::get().registerComponent(ref);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    refreshActiveInHierarchy(parentActive);
}

void GameObject::refreshActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // An unchanged result also ends the descent, since children depend only on this value and
    // their own flag. Switching on a child of an inactive parent gives false && true = false: the
    // wish is stored in activeSelf_ and no handler runs.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    World& w = World::get();
    const Ref<GameObject> self(this);
    if (now)
        w.onActivated(*this);
    else
        w.onDeactivated(*this);
    if (!self || children_.empty()) return;
    // The handlers may add, move or free children: walk a snapshot, and hand
    // down the state as it is now (a handler may have flipped it back).
    auto snapshot = w.objectScratch().take();
    for (const auto& c : children_) snapshot.items.emplace_back(c.get());
    for (const Ref<GameObject>& r : snapshot.items) {
        // Tested on every turn, because a child's handlers can free this object too. The parent_
        // test below skips children that were moved elsewhere meanwhile.
        if (!self) return;
        GameObject* c = r.get();
        if (c && c->parent_ == this) c->refreshActiveInHierarchy(activeInHierarchy_);
    }
}

bool GameObject::walk(const std::function<bool(GameObject&)>& visit, bool includeInactive) {
    if (destroying_) return true;
    // True means carry on with the siblings; returning false here would end the whole walk instead
    // of skipping this branch.
    if (!includeInactive && !activeInHierarchy_) return true;
    if (!visit(*this)) return false;
    // Index loop: a visitor may add children.
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->walk(visit, includeInactive)) return false;
    return true;
}

// Depth-first per root, so a match deep under the first root wins over a second root with the same
// name.
GameObject* GameObject::Find(std::string_view name) {
    GameObject* found = nullptr;
    for (Scene* s : World::get().loadedScenes()) {
        for (size_t i = 0; i < s->roots().size() && !found; ++i) {
            s->roots()[i]->walk([&](GameObject& go) {
                if (go.name_ == name) found = &go;
                return !found;
            });
        }
        if (found) break;
    }
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    for (GameObject* go : World::get().allObjects(false))
        if (go->tag_ == tag) return go;
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (GameObject* go : World::get().allObjects(false))
        if (go->tag_ == tag) out.push_back(go);
    return out;
}

void Destroy(GameObject* object) {
    if (object) World::get().destroyLater(*object);
}

void Destroy(Component* component) {
    if (component) World::get().destroyLater(*component);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // Only roots belong to a scene, so passing a child moves its whole tree.
    GameObject* root = object;
    while (root->parentObject()) root = root->parentObject();
    World& w = World::get();
    if (root->scene() == &w.persistentScene()) return;
    auto owned = w.takeRoot(*root);
    if (owned) w.addRoot(std::move(owned), w.persistentScene());
}

}  // namespace engine

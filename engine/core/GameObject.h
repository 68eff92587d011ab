#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;

// A named, tagged node of the scene with a transform, children and components.
// Objects are owned by their parent, or by their scene when at the root.
class GameObject : public Object {
public:
    // New active object under `parent`, or at the root of the active scene.
    // A parent that is being destroyed is not taken: the object goes to the root.
    static GameObject* Create(std::string name, Transform* parent = nullptr);
    // First active object with this name in any loaded scene; null when none.
    static GameObject* Find(std::string_view name);
    // First active object with this tag; and all of them.
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Set by Destroy; the object goes away at the end of the frame.
    bool isDestroying() const { return destroying_; }
    Scene* scene() const;

    // A component added to an object that is being destroyed never wakes:
    // it goes with its object.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        raw->wantsUpdate_ = !std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>;
        raw->wantsFixedUpdate_ =
            !std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>;
        raw->wantsLateUpdate_ =
            !std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>;
        attach(std::move(c));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        T* found = nullptr;
        walk(
            [&](GameObject& go) {
                if (!found) found = go.GetComponent<T>();
                return !found;
            },
            includeInactive);
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        walk(
            [&](GameObject& go) {
                for (const auto& c : go.components_)
                    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
                return true;
            },
            includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() {
        for (GameObject* go = this; go; go = go->parent_)
            if (T* t = go->GetComponent<T>()) return t;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    GameObject* parentObject() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

    // Depth-first, this object first. The visitor returns false to stop the walk.
    // Inactive objects (and what lies beneath them) are skipped unless asked for.
    bool walk(const std::function<bool(GameObject&)>& visit, bool includeInactive = false);

private:
    friend class Transform;
    friend class World;
    friend class Scene;
    explicit GameObject(std::string name);
    void attach(std::unique_ptr<Component> c);
    void refreshActiveInHierarchy(bool parentActive);

    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots only
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
};

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

// Deferred destruction: the object and its whole subtree (or the component)
// go away at the end of the frame; Refs read null from then on.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Keeps a root object (and its sequences and tweens) across scene loads.
void DontDestroyOnLoad(GameObject* object);

}  // namespace engine

#pragma once

#include <functional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;
class Transform;

// Named object builders (the game's prefabs). Instantiate makes an object
// named "<name>(Clone)", runs the builder on it, then wakes its components.
class Templates {
public:
    using Builder = std::function<void(GameObject&)>;
    static void Register(const std::string& name, Builder builder);
    static bool Has(const std::string& name);
    static void Clear();
    // Called after every instantiation with the template's name (the renderer
    // dresses objects this way).
    using Listener = std::function<void(const std::string& templateName, GameObject& object)>;
    static void AddInstantiateListener(Listener listener);
    // Null (with an error line) when no such template is registered.
    static GameObject* Instantiate(const std::string& name, Transform* parent = nullptr);
    static GameObject* Instantiate(const std::string& name, const glm::vec3& position,
                                   const glm::quat& rotation, Transform* parent = nullptr);
};

}  // namespace engine

#pragma once

#include <functional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;
class Transform;

// Named object builders (the game's prefabs). A template has a build step,
// everything the game logic reads (components, triggers, tags, children it
// finds), and may have a look step: meshes, materials and motion that only
// show. Instantiate makes an object named "<name>(Clone)", runs the build
// step, places it, runs the look step when the world shows looks (see
// World::looks), then wakes its components. So a headless run builds the
// same behaviour as the window; only the look children differ.
class Templates {
public:
    using Builder = std::function<void(GameObject&)>;
    static void Register(const std::string& name, Builder build, Builder look = {});
    static bool Has(const std::string& name);
    static void Clear();
    // Called after every instantiation with the template's name (tools and
    // tests that watch what is placed).
    using Listener = std::function<void(const std::string& templateName, GameObject& object)>;
    static void AddInstantiateListener(Listener listener);
    // Null (with an error line) when no such template is registered.
    static GameObject* Instantiate(const std::string& name, Transform* parent = nullptr);
    static GameObject* Instantiate(const std::string& name, const glm::vec3& position,
                                   const glm::quat& rotation, Transform* parent = nullptr);
};

}  // namespace engine

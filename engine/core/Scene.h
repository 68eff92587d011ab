#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

// A loaded scene: the root objects it owns.
class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

private:
    friend class World;
    friend class GameObject;
    friend class Transform;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

// Progress of a background load. Progress runs 0..0.9 while loading and holds
// at 0.9 until activation is allowed; the scene then replaces the current one
// at the end of a frame and progress becomes 1.
struct AsyncOperation {
    float progress = 0.0f;
    bool allowSceneActivation = true;
    bool isDone = false;
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    // Builders create the scene's objects; they run with the new scene active.
    // The look step, if any, runs after them (and after their objects woke)
    // when the world shows looks (World::looks), before the objects start.
    static void RegisterScene(const std::string& name, Builder builder, Builder look = {});
    static bool HasScene(const std::string& name);
    // Replaces the active scene at the end of the current frame.
    static void LoadScene(const std::string& name);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    static const std::string& ActiveSceneName();
    // Scenes built so far in this process: a reload of the same scene counts too,
    // so it tells one build from the next where an address may be reused.
    static std::uint64_t LoadCount();
    // Called after a scene was built (before its objects start).
    static void AddSceneLoadedListener(std::function<void(const std::string&)> listener);
    // Called just before the old scene is torn down (stored settings flush here).
    static void AddSceneChangeListener(std::function<void()> listener);
};

// While alive, new components wait with Awake until the outermost scope
// closes, so template and scene builders can set fields first.
class BuildScope {
public:
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
};

}  // namespace engine

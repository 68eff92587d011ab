/*
 * A thin front over World, which holds the scene builders, listeners and load requests; loads are
 * only requested here and carried out by World. BuildScope keeps a nesting depth there to hold
 * back Awake.
 */
#include "engine/core/Scene.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Scene::Scene(std::string name) : name_(std::move(name)) {}
// Defined here, where GameObject is complete, as deleting the owned roots requires.
Scene::~Scene() = default;

// Registering a name again replaces both steps, so leaving out the look drops the earlier one.
void SceneManager::RegisterScene(const std::string& name, Builder builder, Builder look) {
    World::get().sceneBuilders[name] = std::move(builder);
    World::get().sceneLooks[name] = std::move(look);
}

bool SceneManager::HasScene(const std::string& name) {
    return World::get().sceneBuilders.count(name) > 0;
}

void SceneManager::LoadScene(const std::string& name) {
    World::get().requestLoad(name, nullptr);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    World::get().requestLoad(name, op);
    return op;
}

const std::string& SceneManager::ActiveSceneName() {
    return World::get().activeSceneName();
}

std::uint64_t SceneManager::LoadCount() {
    return World::get().scenesLoaded;
}

void SceneManager::AddSceneLoadedListener(std::function<void(const std::string&)> listener) {
    World::get().sceneLoadedListeners.push_back(std::move(listener));
}

void SceneManager::AddSceneChangeListener(std::function<void()> listener) {
    World::get().sceneChangeListeners.push_back(std::move(listener));
}

BuildScope::BuildScope() {
    ++World::get().buildDepth;
}

BuildScope::~BuildScope() {
    World& w = World::get();
    // Two nested scopes count 2, 1, 0, and only the last one flushes.
    if (--w.buildDepth == 0) w.flushAwakes();
}

}  // namespace engine

/*
 * Keeps the one live screen registry and makes screens from named templates. instance() creates
 * the registry when none is live, and Awake records it in mInstance and carries it across scene
 * changes. instantiateScreen finds the scene's canvas, then places and names the new object.
 */
#include "game/frontend/PrefabsCache.h"

#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/ui/RectTransform.h"

// Relies on Awake having filled mInstance by the time the object is made, which is what the check
// after setName tests. An object already being destroyed counts as none and is replaced.
PrefabsCache* PrefabsCache::instance() {
    if (!isLive(mInstance)) {
        mInstance.reset();
        engine::GameObject* go = engine::Templates::Has("PrefabsCache")
                                     ? engine::Templates::Instantiate("PrefabsCache")
                                     : nullptr;
        if (!go) {
            engine::Log::warning("no PrefabsCache template; using the default screen names");
            go = engine::GameObject::Create("PrefabsCache");
            go->AddComponent<PrefabsCache>();
        }
        go->setName("PrefabsCache");
        if (!mInstance) {
            // The template forgot the component: add it so the registry exists.
            go->AddComponent<PrefabsCache>();
        }
    }
    return mInstance.get();
}

void PrefabsCache::Awake() {
    // The this comparison lets the registered object pass; only a different one gives way.
    if (isLive(mInstance) && mInstance != this) {
        engine::Destroy(&gameObject());
        return;
    }
    mInstance = this;
    engine::DontDestroyOnLoad(&gameObject());
}

void PrefabsCache::waitOneFrame(std::function<void()> action) {
    // The lambda captures nothing and takes the action as a parameter, because a coroutine keeps
    // its parameters in its own frame, while captures would die with the lambda object when this
    // function returns.
    auto run = [](std::function<void()> a) -> engine::Sequence {
        co_await engine::EndOfFrame();
        if (a) a();
    };
    startSequence(run(std::move(action)));
}

engine::GameObject* PrefabsCache::canvas() {
    engine::GameObject* c = engine::GameObject::Find("Canvas");
    if (!c) engine::Log::error("the scene has no \"Canvas\": a screen cannot be placed");
    return c;
}

engine::GameObject* PrefabsCache::instantiateScreen(const std::string& templateName,
                                                    const std::string& objectName,
                                                    ScreenPlacement placement) {
    // NoParent skips the lookup, so it logs no error in a scene without a canvas.
    engine::GameObject* root = placement == ScreenPlacement::NoParent ? nullptr : canvas();
    engine::GameObject* go = nullptr;
    if (placement == ScreenPlacement::UnderCanvas && root) {
        go = engine::Templates::Instantiate(templateName, &root->transform());
    } else {
        go = engine::Templates::Instantiate(templateName);
        if (go && root && placement == ScreenPlacement::MovedUnderCanvas) {
            // Offsets and scale are set after the move, since they are relative to the new parent.
            go->transform().SetParent(&root->transform(), false);  // lands last: drawn on top
            if (auto* rt = go->GetComponent<engine::RectTransform>()) {
                rt->setAnchoredPosition({0.0f, 0.0f});
                rt->setSizeDelta({0.0f, 0.0f});
            }
            go->transform().setLocalScale({1.0f, 1.0f, 1.0f});
        }
    }
    if (go) go->setName(objectName);
    return go;
}

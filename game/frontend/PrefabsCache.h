#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"

// How a screen made from the registry is put into the scene's UI.
enum class ScreenPlacement {
    // Made on its own, then moved under "Canvas", last among its siblings,
    // anchored position and size offset 0 x 0, scale 1 (dialogs, settings).
    MovedUnderCanvas,
    // Made directly as the last child of "Canvas".
    UnderCanvas,
    // Made at the scene's root (the scene transition keeps itself alive).
    NoParent,
};

// The screen registry: the names of the screen templates (engine::Templates),
// kept on one object that lives across scene changes.
class PrefabsCache : public engine::Component {
public:
    static inline engine::WorldRef<PrefabsCache> mInstance;

    // The live registry, made from the "PrefabsCache" template on first use.
    static PrefabsCache* instance();
    static PrefabsCache* load() { return instance(); }

    std::string sceneTransitionPrefab = "SceneTransition";
    std::string messageDialogPrefab = "MessageDialog";
    std::string phoneDialogPrefab = "PhoneDialog";
    std::string settingsPrefab = "Settings";
    std::string missionsMenuPrefab = "MissionsMenu";
    std::string leaderboardPrefab = "Leaderboard";
    std::string storePrefab = "Store";
    std::string missionInfoPrefab = "MissionInfo";
    std::string dailyRewardsPrefab = "DailyRewards";
    std::string specialRewardPrefab = "SpecialReward";
    std::string netCheckerDialogPrefab = "NetCheckerDialog";
    std::string levelInfoDialogPrefab = "LevelInfoDialog";
    std::string levelResetDialogPrefab = "LevelResetDialog";
    std::string monthlyRewardsPrefab = "MonthlyRewards";

    // A second registry destroys itself; the first stays across scene changes.
    void Awake() override;

    // Runs `action` once at the end of the current frame.
    void waitOneFrame(std::function<void()> action);

    // The scene's UI root, the object named "Canvas"; null (with an error
    // line) when the scene has none.
    static engine::GameObject* canvas();

    // Makes a screen from a template and names it. Without a "Canvas" the
    // screen is made at the scene's root (not shown) so callers still get
    // their object. Null only when the template is missing.
    static engine::GameObject* instantiateScreen(const std::string& templateName,
                                                 const std::string& objectName,
                                                 ScreenPlacement placement);
    template <class T>
    static T* makeScreen(const std::string& templateName, const std::string& objectName,
                         ScreenPlacement placement) {
        engine::GameObject* go = instantiateScreen(templateName, objectName, placement);
        return go ? go->GetComponent<T>() : nullptr;
    }
    // The get-instance-on-first-use test: a screen whose object is gone or
    // on its way out counts as none.
    template <class T>
    static bool isLive(const engine::Ref<T>& screen) {
        return screen && !screen->gameObject().isDestroying();
    }
    template <class T>
    static bool isLive(const engine::WorldRef<T>& screen) {
        return isLive(screen.ref());
    }
};

// Holds one template name, set where the object is authored; nothing reads it.
class PrefabInstance : public engine::Component {
public:
    std::string prefab;
};

#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/profile/SceneNames.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

// A scene that shows every UI widget and a Turkish message dialog, to look
// at the UI kit in the window (velimo --ui-gallery).
class UiGallery : public engine::Component {
public:
    static constexpr const char* kSceneName = scene_name::kUiGallery;
    static void registerScene();
    // Builds the gallery into the active scene (the scene's builder).
    static void build();

    engine::Ref<engine::Image> timer;
    engine::Ref<engine::Text> counterText;
    int clicks = 0;

    void Start() override;
    void Update() override;
};

#pragma once

#include <functional>

#include "engine/core/Object.h"
#include "engine/platform/LocalAdNetworks.h"

namespace engine {
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

// The promotional clip the desktop's advertising networks play: a full-screen
// card in the game's art (its logo on a turning sunburst, pickups bobbing
// under a tagline), an "ad" badge, a countdown ring to the reward and a close
// button. It sits on a canvas of its own above every screen and takes every
// tap while it is up.
class AdClip : public engine::AdClipView {
public:
    // The name of the clip's root object ("AdClip") and of its close button.
    static constexpr const char* kObjectName = "AdClip";
    static constexpr const char* kCloseButton = "AdCloseButton";

    // Makes the local networks show this clip.
    static void install();

    ~AdClip() override;
    void open(const Clip& clip, std::function<void()> closeTapped) override;
    void progress(float secondsLeft) override;
    void finished() override;
    void close() override;

private:
    engine::Ref<engine::GameObject> root_;
    engine::Ref<engine::RectTransform> burst_;
    engine::Ref<engine::RectTransform> bobbers_[5];
    engine::Ref<engine::Image> ring_;
    engine::Ref<engine::Text> count_, caption_;
    float seconds_ = 5.0f;
    float elapsed_ = 0.0f;
};

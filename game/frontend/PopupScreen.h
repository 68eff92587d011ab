#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class Button;
class GameObject;
class Image;
class RectTransform;
struct UiPlace;
}  // namespace engine

// The opening and closing every slide-in screen shares: the backdrop fades
// from clear to black at half alpha while the panel comes down from y 2000
// with a back-out ease, and the reverse with a back-in ease. Both run on real
// time, so the screens work while the game is paused.
class PopupScreen : public engine::Component {
public:
    static constexpr float kHiddenY = 2000.0f;
    static constexpr float kBackdropAlpha = 0.5f;

    // Set in the template.
    engine::Ref<engine::Image> bgrImage;
    engine::Ref<engine::RectTransform> insideRect;
    float tweenDuration = 0.3f;
    // How dark the backdrop gets (a blocking screen covers what is behind).
    float backdropAlpha = kBackdropAlpha;
    // Where the panel comes to rest.
    float shownY = 0.0f;
    bool isHiding = false;

    // The opening tweens (isHiding is the caller's to clear).
    void playShow();
    // Sets isHiding and plays the closing tweens; `done` runs when the panel is
    // out, then the screen's object is destroyed. `done` may open another screen.
    void playHide(std::function<void()> done);

protected:
    engine::TweenHandle fadeTween_, slideTween_;
};

// Grows a pop-up's root on a screen turned sideways, where the canvas shrinks
// everything so that its long side fits the short one: the panel comes back
// toward its upright size as far as the screen's height allows.
class LandscapeFit : public engine::Component {
public:
    static constexpr float kFill = 0.94f;  // of the screen's height
    float panelHeight = 0.0f;

    void place();
    void Awake() override { place(); }
    void Update() override { place(); }
};

// Adds a LandscapeFit to a pop-up's full-screen root.
void fitToLandscape(engine::GameObject& root, float panelHeight);

// The full-screen backdrop and the centred panel of a slide-in screen built in
// code, fitted to a sideways screen; the panel is returned for the contents.
engine::GameObject* buildPopupFrame(engine::GameObject& root, PopupScreen& screen, float panelWidth,
                                    float panelHeight);

// The same backdrop and panel for a screen that lays itself out lying.
engine::GameObject* buildPopupPanel(engine::GameObject& root, PopupScreen& screen, float panelWidth,
                                    float panelHeight);

// Where a part of a pop-up goes on a screen turned sideways: its path under
// the pop-up's root, its anchored position and its size (zero: as upright).
struct LyingPlace {
    std::string path;
    glm::vec2 position;
    glm::vec2 size{0.0f};
};

// Lays a pop-up built with buildPopupPanel over an OrientationFrame, where
// its parts keep their upright size: lying, the parts take `places`; upright,
// each is where it was built. The sliding panel keeps its height, which the
// opening and closing move.
void orientPopup(engine::GameObject& root, PopupScreen& screen,
                 const std::vector<LyingPlace>& places);

// A dressed button whose caption object is named after its localisation
// label, so Lang::executeHierarchy gives it the current language.
engine::Button* makeLabelButton(engine::GameObject* parent, const std::string& label,
                                const engine::UiPlace& place, const glm::vec4& color, int fontSize);

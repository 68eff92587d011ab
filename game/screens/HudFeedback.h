#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/run/RunScreens.h"
#include "game/screens/PowerUpItem.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

// What the HUD shows for a moment when something happens on the street: a
// sparkle where a coin is taken and a coin flying to the counter, which bumps
// as it lands; "+N" under the counter for a big coin or a prize; a power-up's
// name; a flash over the street on a hit. Looks only: nothing is read back
// into the run. Every piece is made with the HUD and reused, so taking a coin
// makes no object, and the pieces at rest are only transparent.
class HudFeedback : public engine::Component {
public:
    static inline engine::Ref<HudFeedback> instance;

    static constexpr int kFlyers = 10;
    static constexpr int kPopups = 3;
    static constexpr float kFlySeconds = 0.45f;
    static constexpr float kSparkleSeconds = 0.3f;
    static constexpr float kBumpSeconds = 0.22f;
    static constexpr float kPopupSeconds = 1.1f;
    static constexpr float kNameSeconds = 1.5f;
    // Coins worth this much or more say so ("+20").
    static constexpr int kBigCoinValue = 20;

    using Flash = RunScreens::Flash;

    // The flash overlay, first under `hud` so the HUD's own widgets stay over it.
    static HudFeedback* attach(engine::GameObject& hud);
    // The pooled flyers and labels, over the rest of the HUD; coins fly to
    // `coinIcon`, the counter `coinPill` bumps and the "+N" hang under it.
    void build(engine::GameObject& coinPill, engine::RectTransform& coinIcon);

    // The run's hooks; nothing happens without a HUD.
    static void coinTaken(const glm::vec3& world, int value);
    static void prizeWon(int value);
    static void powerUpTaken(int type);
    // A letter of the word of the day taken: the letter itself, where the names show.
    static void letterTaken(const std::string& letter);
    static void hit(Flash kind);

    // The localisation key of a power-up's name; null for none.
    static const char* nameKey(int type);

    // What is on screen now (tests read these).
    int flyersInFlight() const;
    float counterScale() const;
    bool nameShown() const;
    const engine::Text* nameLabel() const { return name_.get(); }
    // How many "+N" labels are showing; label i of the pool, used in turn.
    int popupsShown() const;
    const engine::Text* popup(int i) const { return popups_[i].label.get(); }
    float flashAlpha() const;

    // The power-up name's place for the HUD's orientation.
    void layOut(bool landscape);

    void OnDestroy() override;
    void Update() override;

private:
    struct Flyer {
        engine::Ref<engine::Image> coin, glow;
        engine::Ref<engine::CanvasGroup> sparkle;  // a four-pointed twinkle of two flares
        glm::vec2 from{0.0f}, to{0.0f};
        float t = -1.0f;  // seconds into the flight; below 0 at rest
    };
    struct Popup {
        engine::Ref<engine::Text> label;
        float t = -1.0f;
    };

    void takeCoin(const glm::vec3& world, int value);
    void showName(const std::string& text, const glm::vec4& color);
    void showPopup(int value);
    void startFlash(Flash kind);
    void land();
    glm::vec2 counterPoint() const;
    // A point in canvas units in the HUD's units from its lower-left corner,
    // where the flyers are placed (the HUD is scaled when the screen lies).
    glm::vec2 toHud(glm::vec2 canvasPoint) const;

    std::array<Flyer, kFlyers> flyers_;
    std::array<Popup, kPopups> popups_;
    int nextPopup_ = 0;
    engine::Ref<engine::RectTransform> coinIcon_;
    engine::Ref<engine::GameObject> coinPill_;
    engine::Ref<engine::Text> name_;
    float nameT_ = -1.0f;
    float bumpT_ = -1.0f;
    engine::Ref<engine::Image> flash_;
    float flashT_ = -1.0f, flashSeconds_ = 0.0f, flashPeak_ = 0.0f;
};

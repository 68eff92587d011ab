#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/profile/StoredKeys.h"
#include "game/run/AutoplayBot.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

// The first run's teaching: as the first obstacle of each kind comes up in
// the runner's lane, a line says which swipe passes it (sideways for what is
// too tall to jump, up for what is low, down for an overhead bar) and an
// arrow moves the way to swipe. The game slows while the hint is up, until
// the runner makes that move (or the obstacle is behind him or out of his
// lane). Each hint is stored as seen when it shows, so it shows once per
// install.
class SwipeHints : public engine::Component {
public:
    enum Hint : std::uint8_t { Side = 1, Up = 2, Down = 4 };
    static constexpr const char* kSeenKey = stored_key::kSwipeHintsSeen;
    static constexpr float kAhead = 22.0f;  // units before the obstacle the hint comes
    // The game's speed while a hint waits for its move, and the real seconds
    // the change takes either way.
    static constexpr float kSlowFactor = 0.35f;
    static constexpr float kEaseSeconds = 0.3f;
    // A hint nobody answers lets go after this many real seconds.
    static constexpr float kMaxSeconds = 8.0f;

    engine::Ref<engine::Text> label;
    engine::Ref<engine::GameObject> plate;  // what shows and hides (the label's backing)
    engine::Ref<engine::Image> arrow;       // the gesture: it moves the way to swipe
    // The hint showing now (0: none).
    std::uint8_t showing() const { return showing_; }
    // What the game's speed is multiplied by now (1: not slowed).
    float slowFactor() const { return factor_; }

    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    void show(Hint hint, const AutoplayBot::Hazard& hazard, std::int32_t lane);
    void hide();
    void shown(bool on);
    bool answered() const;
    void moveArrow();
    std::uint8_t seen_ = 0;
    std::uint8_t showing_ = 0;
    float shownFor_ = 0.0f;  // real seconds
    float factor_ = 1.0f;
    std::int32_t laneAtShow_ = 0, hazardLane_ = 0;
    float hazardFar_ = 0.0f;
    glm::vec2 home_{0.0f};  // the arrow's place at rest
    std::vector<AutoplayBot::Hazard> hazards_;
};

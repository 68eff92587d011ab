#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/run/RunHints.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

// The first run's teaching on screen: the line saying which swipe passes
// the obstacle ahead and an arrow moving the way to swipe, while the run's
// RunHints waits for the move (it decides the hint and the slow-down).
class SwipeHints : public engine::Component {
public:
    using Hint = RunHints::Hint;
    static constexpr Hint Side = RunHints::Side, Up = RunHints::Up, Down = RunHints::Down;
    static constexpr const char* kSeenKey = RunHints::kSeenKey;
    static constexpr float kSlowFactor = RunHints::kSlowFactor;

    engine::Ref<engine::Text> label;
    engine::Ref<engine::GameObject> plate;  // what shows and hides (the label's backing)
    engine::Ref<engine::Image> arrow;       // the gesture: it moves the way to swipe
    // The hint showing now (0: none).
    std::uint8_t showing() const;
    // What the game's speed is multiplied by now (1: not slowed).
    float slowFactor() const;

    void Start() override;
    void Update() override;

private:
    void show(std::uint8_t hint);
    void hide();
    void shown(bool on);
    void moveArrow(float shownFor);
    std::uint8_t drawn_ = 0;
    glm::vec2 home_{0.0f};  // the arrow's place at rest
};

#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/profile/StoredKeys.h"
#include "game/run/AutoplayBot.h"

namespace engine {
class Text;
}

// The first run's teaching: as the first obstacle of each kind comes up in
// the runner's lane, a short line says which swipe passes it (sideways for
// what is too tall to jump, up for what is low, down for an overhead bar).
// Each hint is stored as seen when it shows, so it shows once per install.
// It only shows text: nothing of the run waits for it.
class SwipeHints : public engine::Component {
public:
    enum Hint : std::uint8_t { Side = 1, Up = 2, Down = 4 };
    static constexpr const char* kSeenKey = stored_key::kSwipeHintsSeen;
    static constexpr float kAhead = 22.0f;       // units before the obstacle the hint comes
    static constexpr float kShowSeconds = 2.2f;  // real seconds it stays

    engine::Ref<engine::Text> label;
    // The hint showing now (0: none).
    std::uint8_t showing() const { return showing_; }

    void Start() override;
    void Update() override;

private:
    void show(Hint hint);
    std::uint8_t seen_ = 0;
    std::uint8_t showing_ = 0;
    float left_ = 0.0f;
    std::vector<AutoplayBot::Hazard> hazards_;
};

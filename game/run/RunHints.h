#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/PerWorld.h"
#include "game/profile/StoredKeys.h"
#include "game/run/AutoplayBot.h"

// The first run's teaching, as the run sees it: as the first obstacle of
// each kind comes up in the runner's lane, a hint asks for the swipe that
// passes it (sideways for what is too tall to jump, up for what is low, down
// for an overhead bar), and the game slows while it waits, until the runner
// makes that move (or the obstacle is behind him or out of his lane). Each
// hint is stored as seen when it shows, so it shows once per install. The
// slow-down changes the run, so it lives with the run; the HUD's SwipeHints
// only draws what this decides.
class RunHints : public engine::Component {
public:
    static inline engine::WorldRef<RunHints> instance;

    enum Hint : std::uint8_t { Side = 1, Up = 2, Down = 4 };
    static constexpr const char* kSeenKey = stored_key::kSwipeHintsSeen;
    static constexpr float kAhead = 22.0f;  // units before the obstacle the hint comes
    // The game's speed while a hint waits for its move, and the real seconds
    // the change takes either way.
    static constexpr float kSlowFactor = 0.35f;
    static constexpr float kEaseSeconds = 0.3f;
    // A hint nobody answers lets go after this many real seconds.
    static constexpr float kMaxSeconds = 8.0f;

    // The hint showing now (0: none), and for how many real seconds.
    std::uint8_t showing() const { return showing_; }
    float shownFor() const { return shownFor_; }
    // What the game's speed is multiplied by now (1: not slowed).
    float slowFactor() const { return factor_; }

    void Awake() override { instance = this; }
    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    void show(Hint hint, const AutoplayBot::Hazard& hazard, std::int32_t lane);
    bool answered() const;
    std::uint8_t seen_ = 0;
    std::uint8_t showing_ = 0;
    float shownFor_ = 0.0f;  // real seconds
    float factor_ = 1.0f;
    std::int32_t laneAtShow_ = 0, hazardLane_ = 0;
    float hazardFar_ = 0.0f;
    std::vector<AutoplayBot::Hazard> hazards_;
};

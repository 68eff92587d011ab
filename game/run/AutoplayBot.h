#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/platform/Random.h"
#include "game/track/TrackContent.h"

class TrackPiece;

// A scripted input source that plays the run: it reads the placed blocks
// ahead of the runner and gives intents (with a finger's rhythm) to jump,
// slide or change lane.
class AutoplayBot : public engine::Component {
public:
    // Share of dodges missed on purpose, 0..1.
    float mistakes = 0.0f;
    // Where its draws come from. An input source has a stream of its own: the
    // run's numbers must not depend on who plays it, or a replay would differ.
    engine::Random* random = nullptr;
    // How far ahead the bot looks, in world units.
    float horizon = 45.0f;

    // What the bot decided last, for tests and logs.
    enum class Move : std::uint8_t { None, Left, Right, Up, Down };
    Move lastMove = Move::None;
    int swipes = 0;
    // Lane changes started on purpose into an obstacle right beside the runner.
    int sideMistakes = 0;

    void Update() override;

    // A hazard ahead in one lane, in world z.
    struct Hazard {
        TrackItemKind kind;
        std::int32_t lane;
        float zNear, zFar;
        float speed;  // towards the runner, traffic only
        TrackPiece* piece;
    };
    // The hazards of the placed blocks from just behind the runner to the horizon.
    void collectHazards(float runnerZ, std::vector<Hazard>& out) const {
        collectHazards(runnerZ, horizon, out);
    }
    // The same up to `ahead` units past the runner (the first-run hints look too).
    static void collectHazards(float runnerZ, float ahead, std::vector<Hazard>& out);

private:
    enum class Phase : std::uint8_t { Idle, Down, Move, Up };
    void startSwipe(Move move);
    void advanceSwipe();
    Move decide();
    // A deliberate side hit: a lane change into a solid obstacle alongside.
    Move sideMistake(int lane, float runnerZ, float lead);

    engine::Random& rng() { return random ? *random : ownRandom_; }

    engine::Random ownRandom_{engine::Random::kDefaultSeed};
    Phase phase_ = Phase::Idle;
    Move pending_ = Move::None;
    std::vector<Hazard> hazards_;
    // Hazards already decided on, so a deliberate miss stays a miss.
    std::vector<engine::Ref<engine::Object>> ignored_, handled_;
    // Obstacles alongside that already had their one draw for a side hit.
    std::vector<engine::Ref<engine::Object>> besideDrawn_;
};

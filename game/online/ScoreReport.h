#pragma once

#include <cstdint>

struct ServerResult;

// The end of a run reported: the best kept, the score sent to the game server
// and the games-services leaderboard.
class ScoreReport {
public:
    ScoreReport() = delete;

    // Keeps the best score, then (online, and only for a build the server
    // still accepts) reports the score.
    static void send(std::int32_t score, std::int32_t totalJumps, std::int32_t multiplier);
    // The server's answer to a score: its period and best score for the user.
    static void onResult(const ServerResult& result);

    // The best that stood when the run began (RunState::bestBeforeRun) is
    // noted at the run's first score submission, before the submission
    // overwrites the stored best.
    // This run beat the best that stood before it (decides the results scene).
    static bool beatBest();
};

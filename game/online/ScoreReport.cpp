#include "game/online/ScoreReport.h"
#include "game/missions/RunState.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Network.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Common.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "protocol/Endpoints.h"
#include "protocol/Messages.h"

namespace {

// --- seams ------------------------------------------------------------------------
// There is no games-services leaderboard on the desktop, so a report cannot succeed.
void reportToLeaderboard(std::int32_t score, const std::string& board) {
    (void)score;
    (void)board;
    engine::Log::warning("Failed to report score");
}

}  // namespace

bool ScoreReport::beatBest() {
    return RunState::current().score > static_cast<float>(RunState::current().bestBeforeRun);
}

void ScoreReport::send(std::int32_t score, std::int32_t totalJumps, std::int32_t multiplier) {
    // A revived run submits again at its next death; the best that counts is
    // the one before the run's first death, noted before the best below takes
    // this run's score.
    if (RunState::current().deaths <= 1) RunState::current().bestBeforeRun = Common::score();
    if (Common::requiredVersion() < RulesState::current().serverRequiredVersion) return;
    if (Common::score() < score) {
        Common::setScore(score);
        UserManager::refreshTexts();
    }
    if (!engine::Network::isReachable()) return;
    AnalyticsUtils::logSendScoreEvent(score, multiplier, totalJumps);
    DBManager::sendScore(score, multiplier, totalJumps, onResult);
    reportToLeaderboard(score, UserManager::leaderBoardID());
}

void ScoreReport::onResult(const ServerResult& result) {
    if (!result.state) return;
    protocol::SendScoreAnswer answer;
    if (!protocol::SendScoreAnswer::decode(result.json(), answer)) {
        engine::Log::warning(std::string(protocol::endpoint::kSendScore) +
                             ": the answer has no integer period");
        return;
    }
    const auto period = static_cast<std::int32_t>(answer.period);
    if (period == Common::scorePeriod()) {
        if (answer.score) {
            const auto serverBest = static_cast<std::int32_t>(*answer.score);
            if (serverBest < Common::score())
                DBManager::sendScore(Common::score(), -1, -1,
                                     nullptr);  // the server missed our best
            else if (Common::score() < serverBest)
                Common::setScore(serverBest);
        }
    } else {
        // The period change itself is the level reset dialog's to handle.
        Profile::current().serverPeriod = period;
    }
    UserManager::refreshTexts();
}

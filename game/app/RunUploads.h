#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/Replay.h"

// Sends the replay of each ended run that holds the player's best to the
// game server (sendReplay.php), after the run's score went with
// sendScore3.php at its death: the server ranks a best only once its replay
// re-played to it. The replays wait in memory until then.
class RunUploads {
public:
    // A run that ended: sent when it holds the best.
    void offer(protocol::Replay r);

    int sent() const { return sent_; }
    std::int64_t bestSent() const { return bestSent_; }
    int queued() const { return counts_->queued; }  // the server's "queued" answers
    int answered() const { return counts_->answered; }
    const std::string& lastRefusal() const { return counts_->lastRefusal; }

private:
    // Shared with the answers, which may come after this is gone.
    struct Counts {
        int queued = 0, answered = 0;
        std::string lastRefusal;
    };
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
    int sent_ = 0;
    std::int64_t bestSent_ = 0;
};

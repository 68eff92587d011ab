/*
 * Picks the ended runs worth ranking, serialises them and hands the bytes to DBManager, whose
 * callback tallies the answer later. Sends are counted on the object at once, answers in the
 * shared counts, so the two differ while a request is still out.
 */
#include "game/app/RunUploads.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/online/DBManager.h"
#include "game/profile/Common.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "protocol/Replay.h"

void RunUploads::offer(protocol::Replay r) {
    {
        // Only a run that holds the best can rank; an anonymous one never does.
        const std::string user = UserManager::userId();
        // A tie with the stored best passes: against a best of 500 a run of 500 goes and one of
        // 499 is dropped. A score of 0 is dropped even when the best is 0 too.
        if (r.claim.score <= 0 || r.claim.score < Common::score() || user.empty() || user == "none")
            return;
        // Replaces whatever name the recording carried, and must come before the bytes are
        // written.
        r.user = user.substr(0, protocol::kMaxUser);
        const std::vector<std::uint8_t> bytes = protocol::writeReplay(r);
        ++sent_;
        bestSent_ = std::max(bestSent_, r.claim.score);
        DBManager::sendReplay(std::string(bytes.begin(), bytes.end()),
                              [counts = counts_](const ServerResult& result) {
                                  // Counted before the state is looked at, so a failed request is
                                  // an answer too, though it leaves lastRefusal alone.
                                  ++counts->answered;
                                  if (!result.state) {
                                      engine::Log::warning("sendReplay: no answer");
                                      return;
                                  }
                                  const auto doc = result.json();
                                  // The type is checked first because get would throw on a value
                                  // that is not a string; anything else becomes an empty status,
                                  // which counts as a refusal.
                                  const std::string status = doc.is_object() &&
                                                                     doc.contains("status") &&
                                                                     doc["status"].is_string()
                                                                 ? doc["status"].get<std::string>()
                                                                 : std::string();
                                  if (status == "queued") {
                                      ++counts->queued;
                                  } else {
                                      // Without a reason in the answer the status itself stands
                                      // in, and that may be empty.
                                      counts->lastRefusal = doc.is_object() &&
                                                                    doc.contains("reason") &&
                                                                    doc["reason"].is_string()
                                                                ? doc["reason"].get<std::string>()
                                                                : status;
                                      engine::Log::info("sendReplay: " + counts->lastRefusal);
                                  }
                              });
    }
}

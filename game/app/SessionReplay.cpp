/*
 * Turns a session's input into a list of events stamped with their step, and plays such a list
 * back. The recorder reads the input layer after each frame and appends what it finds; finish
 * copies the list out with its claim and digests. The feeder walks the list with a cursor that
 * only moves forward and pushes each event into the same input layer before the frame it belongs
 * to. The digests let replayMismatch tell whether a replay can be reproduced here at all.
 */
#include "game/app/SessionReplay.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/input/Intents.h"
#include "engine/platform/BuildSettings.h"
#include "game/online/QuorRules.h"

using protocol::ReplayEvent;

namespace {

// Intents and event kinds are cast straight into each other below, so an intent added on one side
// only would take the number of Press.
static_assert(static_cast<int>(engine::Intent::Count) ==
                  static_cast<int>(ReplayEvent::Kind::Release) + 1,
              "the replay's first kinds are the input layer's intents");

// Positions are kept in quarter pixels: 100.3 becomes 401, read back as 100.25. Values below 0
// become 0, and those beyond 16383.75 are held there.
std::uint16_t quarters(float pixels) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(pixels * 4.0f), 0L, 65535L));
}

}  // namespace

ReplayRecorder::ReplayRecorder(std::uint64_t seed, int screenWidth, int screenHeight) {
    r_.seed = seed;
    r_.screenWidth = static_cast<std::uint16_t>(std::clamp(screenWidth, 0, 65535));
    r_.screenHeight = static_cast<std::uint16_t>(std::clamp(screenHeight, 0, 65535));
}

// Must run while the frame's intents and touches can still be read, once per step and in rising
// order, since events are appended as they come.
void ReplayRecorder::afterFrame(std::uint32_t step) {
    for (const engine::Intent i : engine::Intents::get().frame()) {
        ReplayEvent e;
        e.step = step;
        e.kind = static_cast<ReplayEvent::Kind>(i);
        r_.events.push_back(e);
    }
    // A finger the game does not see was taken by a screen: its press and its lift.
    const int gameTouches = engine::Input::touchCount();
    // GetTouch lists the touches left to the game, allTouches every one; a finger missing from the
    // first was taken by a screen.
    auto seenByGame = [&](int finger) {
        for (int k = 0; k < gameTouches; ++k)
            if (engine::Input::GetTouch(k).fingerId == finger) return true;
        return false;
    };
    for (const engine::Touch& t : engine::Input::get().allTouches()) {
        const bool down = t.phase == engine::TouchPhase::Began;
        const bool up =
            t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled;
        if (!down && !up) continue;
        const auto held = std::find(pressed_.begin(), pressed_.end(), t.fingerId);
        // The game's own touches are already recorded as intents; keeping the press too would feed
        // them twice.
        if (down && seenByGame(t.fingerId)) continue;
        // A lift is kept only if its press was, so the two stay paired.
        if (up && held == pressed_.end()) continue;
        // This may invalidate `held`, but only a lift uses it, and a touch has one phase at a
        // time.
        if (down) pressed_.push_back(t.fingerId);
        if (up) pressed_.erase(held);
        ReplayEvent e;
        e.step = step;
        e.kind = down ? ReplayEvent::Kind::Press : ReplayEvent::Kind::Lift;
        // Only the low four bits are kept, so finger 17 is stored as 1.
        e.finger = static_cast<std::uint8_t>(t.fingerId & 15);
        e.x4 = quarters(t.position.x);
        e.y4 = quarters(t.position.y);
        r_.events.push_back(e);
    }
}

void ReplayRecorder::revived(std::uint32_t step, bool byAd) {
    ReplayEvent e;
    e.step = step;
    e.kind = byAd ? ReplayEvent::Kind::ReviveAd : ReplayEvent::Kind::ReviveAkbil;
    r_.events.push_back(e);
}

protocol::Replay ReplayRecorder::finish(std::uint32_t steps, const protocol::ReplayClaim& claim,
                                        const std::string& user) const {
    // Works on a copy, so the recorder keeps its events and can go on recording.
    protocol::Replay r = r_;
    r.steps = steps;
    r.claim = claim;
    r.user = user.substr(0, protocol::kMaxUser);
    r.rulesDigest = currentRulesDigest();
    r.contentDigest = currentContentDigest();
    // Nothing past the last frame (a revive seen after it, say).
    std::erase_if(r.events, [steps](const ReplayEvent& e) { return e.step >= steps; });
    return r;
}

// Holds a reference, so the replay must outlive the feeder. The scale is taken once from the
// current screen: a recording 540 wide on a screen of 1080 gives 2. A recorded size of 0 leaves
// both scales at 1.
ReplayFeeder::ReplayFeeder(const protocol::Replay& replay) : r_(replay) {
    if (r_.screenWidth > 0 && r_.screenHeight > 0) {
        scaleX_ = static_cast<float>(engine::Screen::width()) / r_.screenWidth;
        scaleY_ = static_cast<float>(engine::Screen::height()) / r_.screenHeight;
    }
}

// Relies on the events being in step order. Those of steps already passed are skipped, not fed
// late.
void ReplayFeeder::beforeFrame(std::uint32_t step) {
    while (next_ < r_.events.size() && r_.events[next_].step < step) ++next_;
    for (; next_ < r_.events.size() && r_.events[next_].step == step; ++next_) {
        const ReplayEvent& e = r_.events[next_];
        // A stored 401 is 100.25 recorded pixels, or 200.5 at a scale of 2.
        const glm::vec2 at(e.x4 * 0.25f * scaleX_, e.y4 * 0.25f * scaleY_);
        // Fingers of the replay apart from any a window reports.
        const int finger = 100 + e.finger;
        switch (e.kind) {
            case ReplayEvent::Kind::Press:
                engine::Input::get().pushTouchDown(finger, at);
                break;
            case ReplayEvent::Kind::Lift:
                engine::Input::get().pushTouchUp(finger, at);
                break;
            // Named here so that a revive does not reach the default case and get cast to an
            // intent that does not exist.
            case ReplayEvent::Kind::ReviveAkbil:
            case ReplayEvent::Kind::ReviveAd:
                break;
            default:
                engine::Intents::get().push(static_cast<engine::Intent>(e.kind));
                break;
        }
    }
}

std::vector<ReplayEvent> revivesOf(const std::vector<ReplayEvent>& events) {
    std::vector<ReplayEvent> out;
    for (const ReplayEvent& e : events)
        if (e.kind == ReplayEvent::Kind::ReviveAkbil || e.kind == ReplayEvent::Kind::ReviveAd)
            out.push_back(e);
    return out;
}

// Computed anew at each call, so it follows the rules when they change during the session.
std::uint64_t currentRulesDigest() {
    return protocol::fnv1a64(QuorRules::json().dump());
}

std::uint64_t currentContentDigest() {
    // The track folder is digested once per process; a later change on disk goes unnoticed until a
    // restart.
    static const std::uint64_t digest = protocol::digestTree(engine::contentDirectory() / "track");
    return digest;
}

// Reports only the first difference found, with the simulation number ahead of the rest.
std::string replayMismatch(const protocol::Replay& r) {
    if (r.compat != protocol::kSimulationCompat)
        return "recorded on simulation " + std::to_string(r.compat) + ", this is " +
               std::to_string(protocol::kSimulationCompat);
    if (r.stepsPerSecond != 60) return "recorded at another step rate";
    if (r.rulesDigest != currentRulesDigest()) return "recorded on other rules";
    if (r.contentDigest != currentContentDigest()) return "recorded on other track content";
    return {};
}

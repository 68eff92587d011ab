/*
 * Turns raw touch and key events into per-frame state. The push methods queue touch events, and
 * beginFrame replays them in order onto the live fingers, then derives each touch's phase and
 * movement from those. Game code reads a filtered copy without claimed fingers, rebuilt each frame
 * and after each claim.
 */
#include "engine/input/Input.h"

#include <algorithm>

namespace engine {

void Input::pushTouchDown(int f, glm::vec2 p) {
    raw_.push_back({Raw::Down, f, p});
}
void Input::pushTouchMove(int f, glm::vec2 p) {
    raw_.push_back({Raw::Move, f, p});
}
void Input::pushTouchUp(int f, glm::vec2 p, bool canceled) {
    raw_.push_back({canceled ? Raw::Cancel : Raw::Up, f, p});
}

void Input::pushKey(Key k, bool down) {
    const int i = static_cast<int>(k);
    // Only a change from up to down counts, so repeated down events do not retrigger. A press
    // released before the next frame is still reported.
    if (down && !held_[i]) pendingDown_[i] = true;
    held_[i] = down;
}

void Input::claimFinger(int fingerId) {
    for (auto& l : live_)
        if (l.finger == fingerId) l.claimed = true;
    // Rebuilt at once so the game loses the finger within the current frame.
    rebuildGameTouches();
}

void Input::beginFrame() {
    // Touches that ended last frame are gone now.
    live_.erase(std::remove_if(live_.begin(), live_.end(), [](const Live& l) { return l.ending; }),
                live_.end());
    for (auto& l : live_) l.fresh = false;
    for (const Raw& r : raw_) {
        auto it = std::find_if(live_.begin(), live_.end(),
                               [&](const Live& l) { return l.finger == r.finger; });
        switch (r.kind) {
            case Raw::Down:
                // A second Down for a finger still tracked is ignored.
                if (it == live_.end())
                    live_.push_back({r.finger, r.pos, r.pos, false, false, false, true});
                break;
            case Raw::Move:
                if (it != live_.end()) it->pos = r.pos;
                break;
            case Raw::Up:
            case Raw::Cancel:
                if (it != live_.end()) {
                    it->pos = r.pos;
                    it->ending = true;
                    it->canceled = r.kind == Raw::Cancel;
                }
                break;
        }
    }
    // Must precede the loop below, which may queue an Up for the next frame.
    raw_.clear();
    touches_.clear();
    for (auto& l : live_) {
        Touch t;
        t.fingerId = l.finger;
        t.position = l.pos;
        // Several moves in one frame add up: last reported at x 100, then moved to 104 and 110,
        // gives 10.
        t.deltaPosition = l.fresh ? glm::vec2(0.0f) : l.pos - l.lastReported;
        if (l.fresh)
            t.phase = TouchPhase::Began;
        else if (l.ending)
            t.phase = l.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
        else
            t.phase =
                t.deltaPosition == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
        // A touch that began and ended between two frames still shows as began
        // this frame and ends the next.
        if (l.fresh && l.ending)
            l.ending = false, l.fresh = false, raw_.push_back({Raw::Up, l.finger, l.pos});
        l.lastReported = l.pos;
        touches_.push_back(t);
    }
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        down_[i] = pendingDown_[i];
        pendingDown_[i] = false;
    }
    rebuildGameTouches();
}

void Input::rebuildGameTouches() {
    gameTouches_.clear();
    for (const Touch& t : touches_) {
        bool claimed = false;
        // An ended finger stays in live_ until the next beginFrame, so its claim also hides the
        // final phase.
        for (const auto& l : live_)
            if (l.finger == t.fingerId) claimed = l.claimed;
        if (!claimed) gameTouches_.push_back(t);
    }
}

}  // namespace engine

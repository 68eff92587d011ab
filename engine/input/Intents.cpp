/*
 * Turns the first game finger and four direction keys into intents, once per frame. beginFrame
 * delivers what was pushed since the last frame, then appends recognised gestures, so pushed
 * intents come first. The finger, its start and its last direction persist between frames, letting
 * one gesture span several.
 */
#include "engine/input/Intents.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Screen.h"
#include "engine/input/Input.h"

namespace engine {

float Intents::swipePixels() {
    return kSwipeShare * static_cast<float>(std::min(Screen::width(), Screen::height()));
}

bool Intents::isTap(glm::vec2 from, glm::vec2 to) {
    return glm::distance(from, to) < swipePixels();
}

Intent Intents::classify(glm::vec2 from, glm::vec2 to) {
    const float threshold = swipePixels();
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    // With a 40-pixel threshold, (60, 45) is LaneRight, but (50, 50) fails the strict comparison
    // and falls through to Jump.
    if (std::fabs(dx) > threshold && std::fabs(dx) > std::fabs(dy))
        return dx > 0.0f ? Intent::LaneRight : Intent::LaneLeft;
    if (dy > threshold) return Intent::Jump;
    if (dy < -threshold) return Intent::Slide;
    return Intent::Tap;
}

bool Intents::has(Intent i) const {
    return std::find(frame_.begin(), frame_.end(), i) != frame_.end();
}

void Intents::beginFrame() {
    // The swap keeps both reserved buffers in use; the clear then drops the previous frame's
    // intents, now in pushed_.
    frame_.swap(pushed_);
    pushed_.clear();
    if (recognising_) recognise();
}

void Intents::recognise() {
    // The first game finger.
    if (Input::touchCount() > 0) {
        const Touch t = Input::GetTouch(0);
        switch (t.phase) {
            case TouchPhase::Began:
                tracking_ = true;
                last_ = Intent::Count;
                finger_ = t.fingerId;
                start_ = t.position;
                break;
            case TouchPhase::Moved:
                if (tracking_ && t.fingerId == finger_) {
                    const Intent i = classify(start_, t.position);
                    // Drifting back under the threshold leaves last_ alone: right, back, right
                    // again gives one LaneRight, while right then left gives both.
                    if (i != Intent::Tap && i != last_) {
                        frame_.push_back(i);
                        last_ = i;
                    }
                }
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                if (tracking_ && t.fingerId == finger_) {
                    // Any direction already given rules out a tap.
                    if (last_ == Intent::Count && t.phase == TouchPhase::Ended &&
                        isTap(start_, t.position))
                        frame_.push_back(Intent::Tap);
                    // Sent on cancel too, so readers waiting for the gesture's end are not left
                    // waiting.
                    frame_.push_back(Intent::Release);
                    tracking_ = false;
                }
                break;
            default:
                break;
        }
    }
    // A key is a whole gesture: its intent, then its release.
    const std::pair<Key, Intent> keys[] = {{Key::Left, Intent::LaneLeft},
                                           {Key::Right, Intent::LaneRight},
                                           {Key::Up, Intent::Jump},
                                           {Key::Down, Intent::Slide}};
    for (const auto& [key, intent] : keys)
        if (Input::GetKeyDown(key)) {
            frame_.push_back(intent);
            frame_.push_back(Intent::Release);
        }
}

}  // namespace engine

#pragma once

// What the player means, recognised once from touches, keys and the mouse (the
// window turns the mouse into finger 0), or pushed ready-made by an input source
// that decides in intents (the autoplay bot, a replay). The runner, the menus
// and the skins scene read intents, never raw swipes.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/World.h"

namespace engine {

// A touch gives a direction each time its move from where it began turns into
// another one past the threshold; readers that take one swipe per gesture wait
// for its Release (the finger lifted; a key press is a whole gesture).
enum class Intent : std::uint8_t { LaneLeft, LaneRight, Jump, Slide, Tap, Release, Count };

class Intents : public Service {
public:
    static Intents& get() { return World::get().service<Intents>(); }
    // Room for a busy frame's worth, so a steady frame allocates nothing.
    Intents() {
        frame_.reserve(16);
        pushed_.reserve(16);
    }

    // A swipe is a move of more than this share of the screen's short side (40
    // pixels on the 720-pixel headless screen), so it feels the same at every density.
    static constexpr float kSwipeShare = 1.0f / 18.0f;
    static float swipePixels();
    // The intent of a gesture from `from` to `to`: a direction past the
    // threshold (the larger axis wins, ties go up or down), else a tap.
    static Intent classify(glm::vec2 from, glm::vec2 to);
    // A press that ended this near where it began is a tap, not a swipe.
    static bool isTap(glm::vec2 from, glm::vec2 to);

    // This frame's intents on the game's side (fingers the UI took are not in it), in order.
    const std::vector<Intent>& frame() const { return frame_; }
    bool has(Intent i) const;

    // From an input source, between frames: delivered with the next frame.
    void push(Intent i) { pushed_.push_back(i); }
    // Touches and keys are not recognised while set (a replay feeds the intents).
    void setRecognising(bool on) { recognising_ = on; }

    void beginFrame() override;
    // After the input and the UI's claim on the fingers that began on it.
    int order() const override { return -80; }

private:
    void recognise();

    std::vector<Intent> frame_, pushed_;
    bool recognising_ = true;
    bool tracking_ = false;  // the first game finger is down
    // The direction it gave last: a new one only when it turns, so a swipe the
    // reader refused (at the edge lane) leaves the touch free for another.
    Intent last_ = Intent::Count;
    int finger_ = -1;
    glm::vec2 start_{0.0f};
};

}  // namespace engine

#pragma once

// Touches and keys of the current frame, fed by the window, tests or the autoplay bot.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/World.h"

namespace engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

// Screen positions in pixels, y up.
struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

enum class Key : uint8_t { Escape, Left, Right, Up, Down, Space, Return, Count };

// Touches and keys of the current frame. Backends (the window, scripted
// tests, the autoplay bot) push raw events; each frame turns them into
// touches with phases. The UI takes the fingers that began on it.
class Input : public Service {
public:
    static Input& get() { return World::get().service<Input>(); }

    // --- what game code reads ---------------------------------------------
    static int touchCount() { return static_cast<int>(get().gameTouches_.size()); }
    static Touch GetTouch(int index) { return get().gameTouches_.at(index); }
    static bool GetKeyDown(Key k) { return get().down_[static_cast<int>(k)]; }
    static bool GetKey(Key k) { return get().held_[static_cast<int>(k)]; }

    // Every touch of the frame, UI-owned ones included.
    const std::vector<Touch>& allTouches() const { return touches_; }
    // The UI owns this finger until it lifts: the game does not see it.
    void claimFinger(int fingerId);

    // --- what backends push, between frames ----------------------------------
    void pushTouchDown(int fingerId, glm::vec2 position);
    void pushTouchMove(int fingerId, glm::vec2 position);
    void pushTouchUp(int fingerId, glm::vec2 position, bool canceled = false);
    void pushKey(Key k, bool down);

    void beginFrame() override;
    int order() const override { return -100; }

private:
    struct Raw {
        enum Kind : uint8_t { Down, Move, Up, Cancel } kind;
        int finger;
        glm::vec2 pos;
    };
    struct Live {
        int finger;
        glm::vec2 pos;
        glm::vec2 lastReported;
        bool claimed;
        bool ending;
        bool canceled;
        bool fresh;
    };
    void rebuildGameTouches();

    std::vector<Raw> raw_;
    std::vector<Live> live_;
    std::vector<Touch> touches_;
    std::vector<Touch> gameTouches_;
    bool pendingDown_[static_cast<int>(Key::Count)] = {};
    bool down_[static_cast<int>(Key::Count)] = {};
    bool held_[static_cast<int>(Key::Count)] = {};
};

}  // namespace engine

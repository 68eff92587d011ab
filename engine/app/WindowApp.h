#pragma once

// The app in a real window: the frame loop on SDL2, OpenGL and OpenAL.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app/App.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

class GLRenderer;

// The app in a real window: SDL2 window and input, an OpenGL 3.3 core
// context (GLES 3 where that is what there is), the real clock capped at
// Screen::targetFrameRate, and the sound device.
class WindowApp : public App {
public:
    struct Options {
        int width = 540;  // portrait 9:16 by default; any size and landscape work
        int height = 960;
        std::string title = "Velimo";
        bool resizable = true;
        bool vsync = true;
        int multisample = 0;  // MSAA samples; 0 for none
        // Open an OpenAL device; without one (or when false) the null backend plays.
        bool audio = true;
    };

    WindowApp() : WindowApp(false) {}
    // With `ownWorld`, the window plays in a world of its own, as a headless
    // app with HeadlessApp::Options::ownWorld does.
    explicit WindowApp(bool ownWorld);
    ~WindowApp() override;

    // Opens SDL video, the window and the GL context and installs the GL
    // renderer and the sound device. False (see error()) when there is no
    // display or no usable GL; the app can then only run headless.
    bool open(const Options& options);
    const std::string& error() const { return error_; }
    bool isOpen() const { return window_ != nullptr; }

    // Reads events and runs one engine frame, then presents it. Sleeps until
    // the next frame is due at the target rate. False once the app should quit.
    bool frame();
    // Runs frames until quit.
    int run();

    // Called after each frame is drawn and before it is shown (screenshots).
    std::function<void()> beforePresent;
    // Called before each frame's engine step (a replay feeds its events there).
    std::function<void()> beforeFrame;
    // When set, each frame advances the game by exactly this much, whatever
    // the real time (a replay plays its recorded steps at their own rate).
    double fixedFrameTime = 0.0;
    // Called for every tap on the game (a finger lifted near where it went
    // down), after it reached the input; the menu seams use it.
    std::function<void(glm::vec2 pixels)> onTap;

    // Saves the frame drawn last as a PNG (call from beforePresent).
    bool saveScreenshot(const std::string& path);

    // While unfocused the game clock gets no time (the game pauses).
    void setFocus(bool focused) override;
    // When false, losing focus does not pause (unattended capture runs).
    bool pauseWhenUnfocused = true;

    SDL_Window* window() const { return window_; }
    GLRenderer* glRenderer() const { return gl_; }
    // The last frame's real length in seconds.
    double lastFrameSeconds() const { return lastDelta_; }

    // Turns one SDL event into engine input; public so tests can feed events.
    void handleEvent(const SDL_Event& e);

private:
    void updateScreenSize();
    glm::vec2 windowToPixels(float x, float y) const;
    int fingerFor(int64_t sdlFinger, bool create);
    void releaseFinger(int64_t sdlFinger);
    // Sleeps until this frame's deadline, `period` seconds after the last one.
    void waitForNextFrame(double period);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    GLRenderer* gl_ = nullptr;  // owned by the render service
    bool sdlStarted_ = false;
    std::string error_;
    uint64_t lastCounter_ = 0;
    uint64_t deadline_ = 0;  // performance counter at which the last frame was due
    bool vsync_ = false;
    double lastDelta_ = 0.0;
    bool mouseDown_ = false;
    int mouseFinger_ = -1;
    std::map<int64_t, int> fingers_;  // SDL finger id -> engine finger id
    struct Press {
        glm::vec2 start;
    };
    std::map<int, Press> presses_;
};

}  // namespace engine

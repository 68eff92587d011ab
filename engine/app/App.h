#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/World.h"

namespace engine {

// The main loop shared by the window and headless apps. One app at a time
// on the process's world: creating one starts a clean world, destroying it
// tears the world down. An app with a world of its own (`ownWorld`) may run
// beside others: its frames and calls make its world current first.
class App {
public:
    App() : App(false) {}
    explicit App(bool ownWorld);
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App* current() { return current_; }
    // This app and its world become current (its frames do this themselves).
    void makeCurrent();

    // One frame of the engine, in its fixed order, after `realDelta` seconds of real time.
    void runFrame(double realDelta);
    // Builds the named scene now (the first scene of a run).
    void loadScene(const std::string& name);

    // Asked by the game (back-key dialog) or the window being closed.
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // The app lost focus or went to the background: stored settings are
    // committed and the game clock pauses until focus returns. Each change
    // (a repeat of the current state is ignored) reaches the components'
    // OnApplicationPause; headless tests call this to stand for the phone
    // sending the game to the background and back.
    virtual void setFocus(bool focused);
    bool focused() const { return focused_; }

    // Called at the end of every frame (after destruction and scene loads).
    void addFrameEndHook(std::function<void()> hook);

    // Where the frame is (App::runFrame's order): what a player's action did
    // at one point of a frame, a replay does again at the same point.
    // Between: outside a frame (before the next one).
    enum class Phase : std::uint8_t { Input, Update, End, Between, Count };
    // The phase under way.
    Phase phase() const { return phase_; }
    // The real time the frame under way (or the last) was given.
    double frameDelta() const { return frameDelta_; }
    // Called as each phase ends: Input after the input and UI events, Update
    // after the updates and the game-time sequences, End after the
    // end-of-frame sequences (before destruction and scene loads); Between
    // as the next frame begins.
    void addPhaseHook(Phase after, std::function<void()> hook);

protected:
    bool focused_ = true;

private:
    static inline App* current_ = nullptr;
    std::unique_ptr<World> world_;  // null: the process's
    bool quitRequested_ = false;
    std::vector<std::function<void()>> frameEndHooks_;
    std::vector<std::function<void()>> phaseHooks_[static_cast<int>(Phase::Count)];
    Phase phase_ = Phase::Between;
    double frameDelta_ = 0.0;
    void endPhase(Phase p);
};

// Runs the real game code with a fixed real frame time and scripted input,
// with no window, renderer or sound device. Tests and tools use it.
class HeadlessApp : public App {
public:
    struct Options {
        double frameTime = 1.0 / 60.0;
        uint64_t seed = 1;
        int width = 720;
        int height = 1280;
        // A world of its own (fresh clocks, random numbers and contexts), so
        // that a second simulation can run in the process beside this one.
        bool ownWorld = false;
    };
    HeadlessApp();
    explicit HeadlessApp(Options options);

    const Options& options() const { return options_; }

    void step(int frames = 1);
    // Runs frames until `realSeconds` of real time passed.
    void runFor(double realSeconds);
    // Runs frames until pred holds; false if it did not within maxRealSeconds.
    bool runUntil(const std::function<bool()>& pred, double maxRealSeconds);

    // Scripted touches (pixels, y up). A tap is down on the next frame and up on the one after.
    void tap(glm::vec2 position, int fingerId = 0);
    // Presses at `from`, moves to `to` over `frames` frames, lifts.
    void drag(glm::vec2 from, glm::vec2 to, int frames = 3, int fingerId = 0);
    void pressKey(int key);

private:
    Options options_;
};

}  // namespace engine

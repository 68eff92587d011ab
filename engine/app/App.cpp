/*
 * Runs the game one frame at a time, either for a real front end or headless with a fixed frame
 * length and scripted touches. World, Time and the stored settings are reached through globals, so
 * an App first makes its own world current and then works on them. runFrame keeps one order:
 * input, fixed steps, update, late update, render, destroys, scene load, settings commit. The
 * headless helpers queue input and let runFrame consume it.
 */
#include "engine/app/App.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/Intents.h"
#include "engine/platform/Random.h"
#include "engine/platform/StoredSettings.h"

namespace engine {

namespace {
// Stored settings are committed in groups; these are the moments a phone app
// may be killed without warning, so they commit at once.
void flushStoredSettings() {
    if (StoredSettings* s = StoredSettings::existingInstance()) s->flushForLifecycle();
}
// A scene change hands the changes to the writer without waiting for the disk.
void handOverStoredSettings() {
    if (StoredSettings* s = StoredSettings::existingInstance()) s->handOver();
}
}  // namespace

App::App(bool ownWorld) : world_(ownWorld ? World::create() : nullptr) {
    // Only two apps on the process's world clash, since the reset below clears the state they
    // share.
    if (!ownWorld && current_ && !current_->world_)
        Log::error("a second app was created while one is running");
    makeCurrent();
    World::get().reset();
    Time::reset();
    // Once per process, on the process's world (a world of its own copies it).
    static const bool listening = [] {
        World::process().sceneChangeListeners.push_back(handOverStoredSettings);
        return true;
    }();
    (void)listening;
    // The own world was made in the initialiser list, before the registration above, so the
    // process's first app may have copied an empty list.
    if (ownWorld && World::get().sceneChangeListeners.empty())
        SceneManager::AddSceneChangeListener(handOverStoredSettings);
}

App::~App() {
    makeCurrent();
    // Tear-down comes before the flush, so settings written during it are committed too.
    World::get().reset();
    flushStoredSettings();
    Time::reset();
    if (world_) {
        world_.reset();  // leaves the process's world current
    } else {
        World::makeCurrent(nullptr);
    }
    current_ = nullptr;
}

void App::makeCurrent() {
    current_ = this;
    // Null when the app shares the process's world, which makes that one current.
    World::makeCurrent(world_.get());
}

void App::addFrameEndHook(std::function<void()> hook) {
    frameEndHooks_.push_back(std::move(hook));
}

void App::addPhaseHook(Phase after, std::function<void()> hook) {
    phaseHooks_[static_cast<int>(after)].push_back(std::move(hook));
}

void App::endPhase(Phase p) {
    auto& hooks = phaseHooks_[static_cast<int>(p)];
    for (size_t i = 0; i < hooks.size(); ++i) hooks[i]();
}

void App::setFocus(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (!focused) flushStoredSettings();
    World::get().broadcastApplicationPause(!focused);
}

void App::loadScene(const std::string& name) {
    makeCurrent();
    World::get().loadSceneNow(name);
}

void App::runFrame(double realDelta) {
    makeCurrent();
    frameDelta_ = realDelta;
    // These hooks run before Time::beginFrame, so they still see the previous frame's clock.
    endPhase(Phase::Between);
    World& w = World::get();
    const int steps = Time::beginFrame(realDelta);
    // The recogniser follows every touch from its start, whoever reads intents later.
    Intents::get();
    phase_ = Phase::Input;
    w.beginFrame();
    endPhase(Phase::Input);
    phase_ = Phase::Update;
    // With 0 steps this is skipped, yet update below still runs once.
    for (int i = 0; i < steps; ++i) {
        Time::beginFixedStep();
        w.fixedStep();
        Time::endFixedStep();
    }
    w.update();
    // Sequences resume twice a frame: with false here, so late update and render see their
    // changes, and with true once render has returned.
    w.resumeSequences(false);
    w.afterSequences();
    endPhase(Phase::Update);
    phase_ = Phase::End;
    w.lateUpdate();
    w.render();
    w.resumeSequences(true);
    endPhase(Phase::End);
    w.processDestroys();
    w.processSceneLoad();
    w.frameEnd();
    // Real time, so a paused or slowed game does not hold back the group commit.
    if (StoredSettings* s = StoredSettings::existingInstance())
        s->frameEnd(Time::realtimeSinceStartup());
    // Index walk: a hook may add hooks.
    for (size_t i = 0; i < frameEndHooks_.size(); ++i) frameEndHooks_[i]();
    phase_ = Phase::Between;
}

HeadlessApp::HeadlessApp() : HeadlessApp(Options{}) {}

HeadlessApp::HeadlessApp(Options options) : App(options.ownWorld), options_(options) {
    Screen::setSize(options_.width, options_.height);
    Random::global().seed(options_.seed);
}

void HeadlessApp::step(int frames) {
    for (int i = 0; i < frames; ++i) runFrame(options_.frameTime);
}

void HeadlessApp::runFor(double realSeconds) {
    // Rounds to the nearest frame: 0.11 s at 0.03 s a frame gives 3.67, plus 0.5 is 4.17, cut to
    // 4.
    const auto frames = static_cast<long long>(realSeconds / options_.frameTime + 0.5);
    for (long long i = 0; i < frames; ++i) runFrame(options_.frameTime);
}

bool HeadlessApp::runUntil(const std::function<bool()>& pred, double maxRealSeconds) {
    double t = 0.0;
    // Tested before each frame and once more after the last: a limit of 0.05 s at 0.02 s a frame
    // runs at most three frames, and none if the condition already holds.
    while (!pred()) {
        if (t >= maxRealSeconds) return false;
        runFrame(options_.frameTime);
        t += options_.frameTime;
    }
    return true;
}

void HeadlessApp::tap(glm::vec2 position, int fingerId) {
    makeCurrent();
    Input& in = Input::get();
    in.pushTouchDown(fingerId, position);
    step();
    // The release is only queued: it takes effect in the next frame the caller runs. drag ends the
    // same way.
    in.pushTouchUp(fingerId, position);
}

void HeadlessApp::drag(glm::vec2 from, glm::vec2 to, int frames, int fingerId) {
    makeCurrent();
    Input& in = Input::get();
    in.pushTouchDown(fingerId, from);
    step();
    for (int i = 1; i <= frames; ++i) {
        in.pushTouchMove(fingerId, from + (to - from) * (static_cast<float>(i) / frames));
        step();
    }
    in.pushTouchUp(fingerId, to);
}

void HeadlessApp::pressKey(int key) {
    makeCurrent();
    // Press and release are queued together, so one following frame receives both.
    Input::get().pushKey(static_cast<Key>(key), true);
    Input::get().pushKey(static_cast<Key>(key), false);
}

}  // namespace engine

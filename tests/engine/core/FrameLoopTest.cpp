/*
 * Advances a headless app by frames or seconds and checks what components, sequences, objects,
 * scenes and services did in that time. The small components count callbacks and sequence steps or
 * log their names; a test builds objects, starts sequences through the owning component, advances
 * the app and reads the counters back. Edits made between two advances happen outside a frame, so
 * effects deferred to the end of a frame show only after the next step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

struct StepCounter : Component {
    int fixedSteps = 0;
    int frames = 0;
    void FixedUpdate() override { ++fixedSteps; }
    void Update() override { ++frames; }
};

struct Waiter : Component {
    bool done = false;
    // Stays at -1 until the wait is over, so an unfinished wait can't pass for one that ended at
    // time 0.
    double doneAtReal = -1.0;
    Sequence waitGame(double s) {
        co_await Wait(s);
        done = true;
        doneAtReal = Time::realtimeSinceStartup();
    }
    Sequence waitReal(double s) {
        co_await WaitReal(s);
        done = true;
        doneAtReal = Time::realtimeSinceStartup();
    }
};

struct Ticker : Component {
    int ticks = 0;
    // Never returns by itself: it ends only when it is stopped or its owner goes. The count rises
    // after the wait, so ticks is the number of waits completed.
    Sequence tick(double every) {
        for (;;) {
            co_await Wait(every);
            ++ticks;
        }
    }
    // Stops itself in the middle of a step. The first resume takes ticks to 1, the stop lets the
    // step go on to 2, and the next co_await is never resumed.
    Sequence tickThenStopAll() {
        for (;;) {
            co_await NextFrame();
            ++ticks;
            stopAllSequences();
            ++ticks;  // the current step runs to its next suspension
        }
    }
};

struct Lifecycle : Component {
    // Awake writes through this pointer, so it must be set before Awake runs: inside a BuildScope
    // or in a template's builder.
    std::vector<std::string>* log = nullptr;
    std::string name;
    void Awake() override { log->push_back(name + ".Awake"); }
    void Start() override { log->push_back(name + ".Start"); }
    void Update() override {
        if (!updated) log->push_back(name + ".Update");
        updated = true;
    }
    void OnDestroy() override { log->push_back(name + ".OnDestroy"); }
    // Limits the log to the first Update, so the expected list doesn't depend on how many frames
    // run.
    bool updated = false;
};

}  // namespace

TEST(FrameLoop, FixedStepsPerRealSecondScaleWithTimeScale) {
    struct Case {
        float scale;
        int expectedSteps;  // over one real second at 60 fps
    };
    // Fixed steps follow game time at 50 per game second, so one real second at scale 0.5 gives
    // 0.5 * 50 = 25.
    const Case cases[] = {{1.0f, 50}, {2.0f, 100}, {0.5f, 25}, {0.0f, 0}};
    for (const auto& c : cases) {
        HeadlessApp app;
        auto* counter = GameObject::Create("counter")->AddComponent<StepCounter>();
        Time::setTimeScale(c.scale);
        app.runFor(1.0);
        // The last step may fall just before or just after the end of the second, hence the
        // tolerance of one.
        EXPECT_NEAR(counter->fixedSteps, c.expectedSteps, 1) << "scale " << c.scale;
        // Updates follow real frames, not game time: 60 of them even at scale 0.
        EXPECT_EQ(counter->frames, 60);
    }
}

TEST(FrameLoop, GameTimeWaitsFreezeAtZeroScaleRealTimeWaitsDoNot) {
    HeadlessApp app;
    auto* game = GameObject::Create("g")->AddComponent<Waiter>();
    auto* real = GameObject::Create("r")->AddComponent<Waiter>();
    game->startSequence(game->waitGame(0.5));
    real->startSequence(real->waitReal(0.5));
    Time::setTimeScale(0.0f);
    app.runFor(2.0);
    EXPECT_FALSE(game->done);
    EXPECT_TRUE(real->done);
    // A wait can end only on a frame, so it may be up to one frame late; the 1e-9 absorbs
    // rounding.
    EXPECT_NEAR(real->doneAtReal, 0.5, 1.0 / 60 + 1e-9);
    Time::setTimeScale(1.0f);
    // The frozen seconds used up none of the 0.5 s game wait, so the whole of it has to fit in
    // these 0.6 s.
    app.runFor(0.6);
    EXPECT_TRUE(game->done);
}

TEST(FrameLoop, RepeatedWaitsDoNotDrift) {
    // 100 one-second waits in 100 s of game time, whatever the frame length.
    for (double frame : {1.0 / 60, 1.0 / 45, 1.0 / 30}) {
        HeadlessApp app(HeadlessApp::Options{.frameTime = frame});
        auto* t = GameObject::Create("t")->AddComponent<Ticker>();
        t->startSequence(t->tick(1.0));
        // A scale of 0.9 keeps frames from dividing a second evenly. At 1/60 a frame is 0.015 game
        // seconds; a wait counted anew from each late resume would take 67 frames, or 1.005 s, and
        // only 99 would fit in 100 s.
        Time::setTimeScale(0.9f);
        // 100 game seconds take 100 / 0.9 real ones. The extra half frame keeps rounding from
        // cutting off the frame in which the last wait falls due.
        app.runFor(100.0 / 0.9 + frame / 2);
        EXPECT_EQ(t->ticks, 100) << frame;
    }
}

TEST(FrameLoop, StopAllOfOneComponentLeavesOthersRunning) {
    HeadlessApp app;
    auto* a = GameObject::Create("a")->AddComponent<Ticker>();
    auto* b = GameObject::Create("b")->AddComponent<Ticker>();
    a->startSequence(a->tick(0.1));
    a->startSequence(a->tick(0.2));
    b->startSequence(b->tick(0.1));
    app.runFor(0.5);
    a->stopAllSequences();
    const int aTicks = a->ticks, bTicks = b->ticks;
    // Both of a's sequences must be gone, not just the one started last.
    EXPECT_EQ(a->runningSequenceCount(), 0);
    app.runFor(0.5);
    EXPECT_EQ(a->ticks, aTicks);
    EXPECT_GT(b->ticks, bTicks);
}

TEST(FrameLoop, StopAllFromInsideFinishesTheCurrentStep) {
    HeadlessApp app;
    auto* t = GameObject::Create("t")->AddComponent<Ticker>();
    auto h = t->startSequence(t->tickThenStopAll());
    // More frames than needed: a sequence that survived its own stop would count past 2.
    app.step(5);
    EXPECT_EQ(t->ticks, 2);
    EXPECT_FALSE(t->isSequenceRunning(h));
}

TEST(FrameLoop, DeactivatingAnObjectStopsItsSequences) {
    HeadlessApp app;
    auto* go = GameObject::Create("t");
    auto* t = go->AddComponent<Ticker>();
    t->startSequence(t->tick(0.1));
    app.runFor(0.25);
    go->SetActive(false);
    const int ticks = t->ticks;
    // Active again before time moves on, so a sequence that was merely paused would resume and
    // raise the count.
    go->SetActive(true);
    app.runFor(0.5);
    EXPECT_EQ(t->ticks, ticks);
}

TEST(Objects, DeferredDestroyOfSubtreeAndRefsGoNull) {
    std::vector<std::string> log;  // outlives the app: OnDestroy writes to it at teardown
    HeadlessApp app;
    GameObject* root;
    GameObject* child;
    Lifecycle* lc;
    {
        BuildScope building;  // fields are set before Awake
        root = GameObject::Create("root");
        child = GameObject::Create("child", &root->transform());
        lc = child->AddComponent<Lifecycle>();
        lc->log = &log;
        lc->name = "child";
    }
    Ref<GameObject> rootRef(root), childRef(child);
    Ref<Lifecycle> compRef(lc);
    app.step();
    Destroy(root);
    EXPECT_TRUE(rootRef);  // still there until the frame ends
    // The whole subtree is marked as soon as Destroy is called on its root, though the memory is
    // freed later.
    EXPECT_TRUE(child->isDestroying());
    app.step();
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(log.back(), "child.OnDestroy");
    EXPECT_EQ(GameObject::Find("child"), nullptr);
}

TEST(Objects, AwakeAfterTemplateBuildStartBeforeFirstUpdate) {
    std::vector<std::string> log;  // outlives the app: OnDestroy writes to it at teardown
    HeadlessApp app;
    Templates::Register("Thing", [&](GameObject& go) {
        auto* c = go.AddComponent<Lifecycle>();
        c->log = &log;  // set before Awake runs
        c->name = "thing";
        // Logged after the component was added, so "built" ahead of "thing.Awake" shows that Awake
        // waits for the builder to finish.
        log.push_back("built");
    });
    // glm::quat takes w first, so this is the identity rotation.
    GameObject* go = Templates::Instantiate("Thing", glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->name(), "Thing(Clone)");
    EXPECT_EQ(go->transform().position(), glm::vec3(1, 2, 3));
    app.step();
    const std::vector<std::string> expected = {"built", "thing.Awake", "thing.Start",
                                               "thing.Update"};
    EXPECT_EQ(log, expected);
    // The builder captures the local log by reference, so it must not stay registered after this
    // test.
    Templates::Clear();
}

TEST(Objects, FindSkipsInactiveAndFindsChildPaths) {
    HeadlessApp app;
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b", &a->transform());
    GameObject::Create("c", &b->transform());
    EXPECT_EQ(GameObject::Find("c")->name(), "c");
    EXPECT_EQ(a->transform().Find("b/c")->gameObject().name(), "c");
    // The path starts at direct children, and c is a grandchild: only "b/c" reaches it.
    EXPECT_EQ(a->transform().Find("c"), nullptr);
    // c keeps its own active flag and becomes inactive only through its parent, which is enough
    // for Find to skip it.
    b->SetActive(false);
    EXPECT_EQ(GameObject::Find("c"), nullptr);
    EXPECT_FALSE(GameObject::Find("c"));
    int all = 0, active = 0;
    // The comma operator counts the object and then returns true. With true as the last argument
    // the walk visits a, b and c; with false it visits only a, since b is inactive and c lies
    // below it.
    a->walk([&](GameObject&) { return ++all, true; }, true);
    a->walk([&](GameObject&) { return ++active, true; }, false);
    EXPECT_EQ(all, 3);
    EXPECT_EQ(active, 1);
}

TEST(Scenes, SurvivorKeepsItsSequenceAcrossALoad) {
    HeadlessApp app;
    SceneManager::RegisterScene("One", [] { GameObject::Create("inOne"); });
    SceneManager::RegisterScene("Two", [] { GameObject::Create("inTwo"); });
    app.loadScene("One");
    GameObject* keeper = GameObject::Create("keeper");
    DontDestroyOnLoad(keeper);
    auto* t = keeper->AddComponent<Ticker>();
    t->startSequence(t->tick(0.1));
    app.runFor(0.35);
    const int before = t->ticks;
    SceneManager::LoadScene("Two");
    EXPECT_EQ(SceneManager::ActiveSceneName(), "One");  // replaced at the end of the frame
    app.step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Two");
    EXPECT_EQ(GameObject::Find("inOne"), nullptr);
    EXPECT_NE(GameObject::Find("inTwo"), nullptr);
    app.runFor(0.5);
    // 0.5 s holds about five waits of 0.1 s; asking for more than three leaves room for where the
    // frames fall.
    EXPECT_GT(t->ticks, before + 3);
}

TEST(Scenes, BackgroundLoadHoldsAtNinetyPercentUntilAllowed) {
    HeadlessApp app;
    SceneManager::RegisterScene("A", [] {});
    SceneManager::RegisterScene("B", [] { GameObject::Create("inB"); });
    app.loadScene("A");
    auto op = SceneManager::LoadSceneAsync("B");
    // Must be cleared before the first step, or the load could finish and activate the scene.
    op->allowSceneActivation = false;
    // Below any real progress, so the first comparison holds and the later ones check that
    // progress never falls.
    float last = -1.0f;
    for (int i = 0; i < 10; ++i) {
        app.step();
        EXPECT_GE(op->progress, last);
        EXPECT_LE(op->progress, 0.9f);
        last = op->progress;
    }
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    op->allowSceneActivation = true;
    app.step();
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
}

TEST(TransformTest, EulerDegreesRoundTripInZeroTo360) {
    struct Case {
        glm::vec3 in, out;
    };
    const Case cases[] = {
        {{0, 270, 0}, {0, 270, 0}}, {{0, -90, 0}, {0, 270, 0}},   {{12, 68, 0}, {12, 68, 0}},
        {{-10, 0, 0}, {350, 0, 0}}, {{30, 40, 50}, {30, 40, 50}}, {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The angles pass through a quaternion, which doesn't keep the way they were written, so
        // -90 about y comes back as 270.
        glm::vec3 e = Transform::toEuler(Transform::fromEuler(c.in));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.out[i], 1e-3) << c.in.x << "," << c.in.y;
    }
    // +90 about y turns forward (+z) to the right (+x).
    glm::vec3 f = Transform::fromEuler({0, 90, 0}) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(f.x, 1.0f, 1e-6);
}

TEST(TransformTest, WorldPlacementFollowsParent) {
    HeadlessApp app;
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c", &parent->transform());
    child->transform().setLocalPosition({0, 0, 2});
    parent->transform().setPosition({1, 0, 0});
    parent->transform().setEulerAngles({0, 90, 0});
    // The child sits 2 along the parent's z axis. Turned +90 about y that axis points along +x, so
    // the world x is 1 + 2 = 3 and z is 0.
    glm::vec3 p = child->transform().position();
    EXPECT_NEAR(p.x, 3.0f, 1e-5);
    EXPECT_NEAR(p.z, 0.0f, 1e-5);
    // Detaching keeps the world placement, so x stays 3 although the local position was set to (0,
    // 0, 2).
    child->transform().SetParent(nullptr);
    EXPECT_NEAR(child->transform().position().x, 3.0f, 1e-5);
    EXPECT_EQ(child->transform().parent(), nullptr);
}

namespace {
struct LateService : Service {
    int frames = 0;
    void beginFrame() override { ++frames; }
};
struct EagerService : Service {
    // Asking for a service that doesn't exist yet creates it, so the set of services grows while
    // beginFrame is being run on it.
    void beginFrame() override { World::get().service<LateService>(); }
    int order() const override { return -1000; }
};
}  // namespace

TEST(FrameLoop, ServiceCreatedInsideAPhaseJoinsAfterIt) {
    HeadlessApp app;
    World::get().service<EagerService>();
    app.step();
    auto* late = World::get().findService<LateService>();
    ASSERT_NE(late, nullptr);
    // Only these two frames are required to reach the new service; the frame that created it may
    // count or not.
    app.step(2);
    EXPECT_GE(late->frames, 2);
}

namespace {
struct PredicateWaiter : Component {
    bool done = false;
    Sequence waitForFlag(std::shared_ptr<bool> flag) {
        auto ready = WaitUntil([flag] { return *flag; });  // named: see WaitUntil
        co_await ready;
        done = true;
    }
};
}  // namespace

TEST(FrameLoop, WaitUntilWithACapturingPredicate) {
    HeadlessApp app;
    auto* w = GameObject::Create("w")->AddComponent<PredicateWaiter>();
    auto flag = std::make_shared<bool>(false);
    w->startSequence(w->waitForFlag(flag));
    app.step(3);
    EXPECT_FALSE(w->done);
    *flag = true;
    app.step();
    EXPECT_TRUE(w->done);
    // Only the test's own pointer is left: the finished sequence has released its parameter as
    // well as the predicate's capture.
    EXPECT_EQ(flag.use_count(), 1);  // the predicate let go of its copy
}

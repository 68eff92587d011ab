/*
 * Runs whole scenes to pin down the trigger pass and the collider bookkeeping of the physics
 * world. The trigger tests step a scene and compare the logged callbacks line by line, so both the
 * set of events and their order are fixed, also when a callback destroys objects or replaces the
 * scene. The world tests compare area queries with a plain search over the colliders and count
 * what a sync refreshes. The world is reached through one global accessor, so its counts cover the
 * scene that is alive at that moment.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/platform/Random.h"
#include "support/PhysicsTestSupport.h"

namespace physics_test {
namespace {

// Logs trigger callbacks on both sides, keyed by physics step.
struct TriggerScene : PhysicsScene {
    // One list takes the lines of the zones and the runner, so the order between the two sides can
    // be checked too.
    std::vector<std::string> log;

    BoxCollider* zone(const std::string& name, glm::vec3 position, glm::vec3 size) {
        BoxCollider* b = box(name, position, size, true);
        b->gameObject().AddComponent<TriggerLog>()->log = &log;
        return b;
    }
    CharacterController* loggedRunner(glm::vec3 position, glm::vec3 perStep) {
        CharacterController* cc = runner(position, perStep);
        cc->gameObject().AddComponent<TriggerLog>()->log = &log;
        return cc;
    }
    // Steps once and returns what the pass logged.
    std::vector<std::string> stepLog() {
        log.clear();
        step();
        return log;
    }
};

using Lines = std::vector<std::string>;

TEST(TriggerPass, EnterStayExitAsTheRunnerPassesThrough) {
    TriggerScene s;
    s.floor();
    // The runner's front reaches the zone (z 3..4) in step 4, its back leaves it in step 10.
    s.zone("Coin", {0, 1, 3.5f}, {1, 1, 1});
    s.loggedRunner({0, 0, 1.85f}, {0, -0.002f, 0.3f});
    std::vector<Lines> steps;
    for (int i = 0; i < 12; ++i) steps.push_back(s.stepLog());
    // The step of entry is searched for rather than fixed, so the test rests on the sequence of
    // events and not on the exact frame.
    int enter = -1;
    for (int i = 0; i < 12 && enter < 0; ++i)
        if (!steps[i].empty()) enter = i;
    // Must stop the test on failure, as the value indexes the list below.
    ASSERT_GE(enter, 0);
    EXPECT_EQ(steps[enter], (Lines{"Enter:Coin<-Runner", "Enter:Runner<-Coin"}));
    // Walks over the run of Stay steps and ends on the first step that looks different, which has
    // to be the exit.
    int i = enter + 1;
    for (; i < 12 && steps[i].size() == 2 && steps[i][0] == "Stay:Coin<-Runner"; ++i)
        EXPECT_EQ(steps[i][1], "Stay:Runner<-Coin");
    // The difference counts the steps strictly between entry and exit.
    EXPECT_GE(i - enter - 1, 3);  // 1.5 units of overlap at 0.3 a step
    ASSERT_LT(i, 12);
    EXPECT_EQ(steps[i], (Lines{"Exit:Coin<-Runner", "Exit:Runner<-Coin"}));
    for (++i; i < 12; ++i) EXPECT_TRUE(steps[i].empty());
}

TEST(TriggerPass, OrderFollowsRegistrationAndExitsComeFirst) {
    TriggerScene s;
    s.floor();
    // A covers z -1.1 to 1.1, while C and B both cover 2.1 to 3.1. C is registered before B and
    // shares its place, so neither names nor positions could produce the expected order by
    // accident.
    s.zone("A", {0, 1, 0}, {2, 2, 2.2f});
    s.zone("C", {0, 1, 2.6f}, {2, 2, 1});
    s.zone("B", {0, 1, 2.6f}, {2, 2, 1});
    CharacterController* cc = s.loggedRunner({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(s.stepLog(), (Lines{"Enter:A<-Runner", "Enter:Runner<-A"}));
    // With a radius of 0.5 the runner now covers z 1.4 to 2.4, clear of A and inside the other
    // two.
    cc->transform().setPosition({0, 0, 1.9f});  // leaves A, reaches C and B
    EXPECT_EQ(s.stepLog(), (Lines{"Exit:A<-Runner", "Exit:Runner<-A", "Enter:C<-Runner",
                                  "Enter:Runner<-C", "Enter:B<-Runner", "Enter:Runner<-B"}));
    EXPECT_EQ(s.stepLog(),
              (Lines{"Stay:C<-Runner", "Stay:Runner<-C", "Stay:B<-Runner", "Stay:Runner<-B"}));
}

// Both ways of switching a zone off must end the visit, and switching it on again must start a new
// one although nothing has moved.
TEST(TriggerPass, SwitchedOnWhileOverlappingEntersOnTheNextPass) {
    struct Case {
        const char* name;
        void (*off)(BoxCollider&);
        void (*on)(BoxCollider&);
        // A deactivated object no longer hears its own exit, so only the runner's line appears.
        // With just the collider disabled the object is still active and both sides are told.
        Lines exitLog;  // what the pass after switching off reports
    };
    const Case cases[] = {
        {"object deactivated", [](BoxCollider& b) { b.gameObject().SetActive(false); },
         [](BoxCollider& b) { b.gameObject().SetActive(true); }, Lines{"Exit:Runner<-Zone"}},
        {"collider disabled", [](BoxCollider& b) { b.setEnabled(false); },
         [](BoxCollider& b) { b.setEnabled(true); },
         Lines{"Exit:Zone<-Runner", "Exit:Runner<-Zone"}},
    };
    for (const auto& c : cases) {
        TriggerScene s;
        s.floor();
        BoxCollider* zone = s.zone("Zone", {0, 1, 0}, {2, 2, 2});
        s.loggedRunner({0, 0, 0}, {0, -0.002f, 0});
        EXPECT_EQ(s.stepLog().size(), 2u) << c.name;
        c.off(*zone);
        EXPECT_EQ(s.stepLog(), c.exitLog) << c.name;
        // The exit is reported once; a zone that stays off is silent.
        EXPECT_TRUE(s.stepLog().empty()) << c.name;
        c.on(*zone);
        EXPECT_EQ(s.stepLog(), (Lines{"Enter:Zone<-Runner", "Enter:Runner<-Zone"})) << c.name;
        // Off and on again between two passes still counts as a new visit.
        c.off(*zone);
        c.on(*zone);
        // The zone is active again by the time the pass runs, so both sides hear the exit in the
        // deactivated case too, unlike in exitLog.
        EXPECT_EQ(s.stepLog(), (Lines{"Exit:Zone<-Runner", "Exit:Runner<-Zone",
                                      "Enter:Zone<-Runner", "Enter:Runner<-Zone"}))
            << c.name;
    }
}

// A coin: destroys itself when the runner enters it.
class SelfDestroyingPickup : public Component {
public:
    int taken = 0;
    void OnTriggerEnter(Collider& other) override {
        // Compares the tag on the other object, so anything not tagged "Player" leaves the pickup
        // in place.
        if (!other.gameObject().CompareTag("Player")) return;
        ++taken;
        Destroy(&gameObject());
    }
    void OnTriggerStay(Collider&) override { ADD_FAILURE() << "stay on a taken pickup"; }
    void OnTriggerExit(Collider&) override { ADD_FAILURE() << "exit on a taken pickup"; }
};

TEST(TriggerPass, PickupDestroyedInItsCallbackIsNotCalledAgain) {
    TriggerScene s;
    s.floor();
    BoxCollider* coin = s.box("Coin", {0, 1, 2}, {1, 1, 1}, true);
    auto* pickup = coin->gameObject().AddComponent<SelfDestroyingPickup>();
    // The raw pointer can't be asked whether its object still exists; this reference turns false
    // once the pickup is gone.
    const Ref<SelfDestroyingPickup> alive(pickup);
    s.loggedRunner({0, 0, 0}, {0, -0.002f, 0.1f});
    Time::setTimeScale(4.0f);  // several passes in the frame that takes it
    // Ends as soon as the pickup is gone; the count of 10 keeps a pickup that is never reached
    // from looping forever.
    for (int i = 0; i < 10 && alive; ++i) s.step();
    EXPECT_FALSE(alive);
    // The coin has no logger, so its own side leaves no line. The runner is still told of the
    // entry, although the coin asked for its destruction in its own callback just before.
    EXPECT_EQ(s.log, (Lines{"Enter:Runner<-Coin"}));
    s.step(10);
    EXPECT_EQ(s.log, (Lines{"Enter:Runner<-Coin"}));  // and no exit either
}

// On the first zone it enters, destroys every zone.
class ZoneBreaker : public Component {
public:
    void OnTriggerEnter(Collider&) override {
        // The lookup may find nothing for a name, hence the check before destroying.
        for (const char* name : {"Zone0", "Zone1", "Zone2"})
            if (GameObject* go = GameObject::Find(name)) Destroy(go);
    }
};

TEST(TriggerPass, DestroyingOtherTriggersDuringCallbacksIsSafe) {
    TriggerScene s;
    s.floor();
    // The zones are centred at z 0, 0.5 and 1 and reach 1 unit each way, so a runner standing at 0
    // overlaps all three and each would enter if left alone.
    for (int i = 0; i < 3; ++i) s.zone("Zone" + std::to_string(i), {0, 1, 0.5f * i}, {2, 2, 2});
    CharacterController* cc = s.loggedRunner({0, 0, 0}, {0, -0.002f, 0});
    // Added after the logger, so the runner's line for Zone0 is written as well.
    cc->gameObject().AddComponent<ZoneBreaker>();
    s.step();
    // The zones destroyed before their turn never enter, and nothing exits.
    EXPECT_EQ(s.log, (Lines{"Enter:Zone0<-Runner", "Enter:Runner<-Zone0"}));
    s.log.clear();
    s.step(3);
    EXPECT_TRUE(s.log.empty());
    // No pair may be remembered for a destroyed zone, or a later pass would work on a dead
    // collider.
    EXPECT_EQ(PhysicsWorld::get().triggerPairCount(), 0u);
}

// Builds an empty scene on the spot from inside a callback.
class SceneSwitcher : public Component {
public:
    void OnTriggerEnter(Collider&) override { App::current()->loadScene("Empty"); }
};

TEST(TriggerPass, ObjectsTornDownInsideACallbackAreNotTouchedAgain) {
    TriggerScene s;
    // The builder does nothing, so any collider counted after the switch would be a leftover of
    // the old scene.
    SceneManager::RegisterScene("Empty", [] {});
    s.floor();
    BoxCollider* a = s.zone("A", {0, 1, 0}, {2, 2, 2});
    a->gameObject().AddComponent<SceneSwitcher>();
    a->gameObject().AddComponent<TriggerLog>()->log = &s.log;  // after the switcher: never called
    // Lies in the same place as A and comes after it, so its entry would be next in the pass that
    // A's callback cuts short.
    s.zone("B", {0, 1, 0}, {2, 2, 2});
    CharacterController* cc = s.loggedRunner({0, 0, 0}, {0, 0, 0});
    PhysicsScene::mover(cc).active = false;  // the runner goes with the scene
    s.step(3);
    // The single line comes from the logger that zone() adds, which sits before the switcher. The
    // logger after it would write the same line a second time, and the runner's side and B would
    // add theirs.
    EXPECT_EQ(s.log, (Lines{"Enter:A<-Runner"}));
    EXPECT_EQ(PhysicsWorld::get().colliderCount(), 0u);
    EXPECT_EQ(PhysicsWorld::get().triggerPairCount(), 0u);
}

TEST(TriggerPass, TriggerMovedOntoTheRunnerEnters) {
    // A coin pulled by code to the runner, as the magnet does.
    TriggerScene s;
    s.floor();
    // The near side starts at z = 4.75 and moves 0.4 a frame. The runner's front is at 0.5, so 11
    // moves bring it to 0.35 and make contact, well within the limit of 30.
    BoxCollider* coin = s.zone("Coin", {0, 1, 5}, {0.5f, 0.5f, 0.5f});
    s.loggedRunner({0, 0, 0}, {0, -0.002f, 0});
    int frames = 0;
    // Stops at the first logged step, so no Stay lines mix into the comparison.
    while (s.log.empty() && frames++ < 30) {
        coin->transform().Translate({0, 0, -0.4f});
        s.step();
    }
    EXPECT_EQ(s.log, (Lines{"Enter:Coin<-Runner", "Enter:Runner<-Coin"}));
}

TEST(TriggerPass, OnlyControllersAndOptedInCollidersDetectTriggers) {
    for (bool optIn : {false, true}) {
        TriggerScene s;
        s.zone("Zone", {0, 1, 0}, {2, 2, 2});
        s.zone("Overlapping", {0, 1, 3}, {2, 2, 2});
        // Moving 20 times by 0.5, the car goes from z = 6 to -4 and crosses both zones. No
        // controller is in this scene, so detection hangs on the flag alone.
        BoxCollider* car = s.box("Car", {0, 1, 6}, {1, 1, 1});
        car->detectTriggers = optIn;
        s.box("Parked", {0, 1, 3}, {1, 1, 1});  // static and inside a zone from the start
        s.step();
        for (int i = 0; i < 20; ++i) {
            car->transform().Translate({0, 0, -0.5f});
            s.step();
        }
        // Asks for exactly one entry, so a repeated one fails the case with the flag set.
        const bool entered = std::count(s.log.begin(), s.log.end(), "Enter:Zone<-Car") == 1;
        EXPECT_EQ(entered, optIn);
        EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "Enter:Overlapping<-Parked"), 0);
    }
}

// The z-sorted broad phase must find exactly what a brute-force search finds,
// for short and long colliders, after moves and removals.
TEST(PhysicsWorld, BroadPhaseMatchesBruteForce) {
    PhysicsScene scene;
    Random rng(7);
    auto r = [&](float lo, float hi) { return lo + (hi - lo) * rng.value(); };
    std::vector<Collider*> all;
    // Carriers whose moves move the colliders parented to them.
    std::vector<GameObject*> carriers;
    for (int i = 0; i < 4; ++i) carriers.push_back(GameObject::Create("Carrier"));
    for (int i = 0; i < 300; ++i) {
        // Every 25th box is long, 12 of the 300: those at multiples of 50 span 200 to 900 units,
        // the others 20 to 120. A search that looked only at boxes starting near the area would
        // miss them.
        const bool isLong = i % 25 == 0;
        const float span = isLong ? (i % 50 == 0 ? r(200, 900) : r(20, 120)) : r(0.2f, 6);
        BoxCollider* b = scene.box("B", {r(-6, 6), r(-1, 3), r(0, 600)},
                                   {r(0.2f, 3), r(0.2f, 3), span}, i % 3 == 0);
        if (i % 7 == 0) b->transform().setEulerAngles({0, r(0, 360), 0});
        if (i % 11 == 0) b->transform().SetParent(&carriers[i % 4]->transform());
        all.push_back(b);
    }
    scene.step();
    PhysicsWorld& world = PhysicsWorld::get();
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 40; ++k) {  // some move, some get long or switch kind
            Collider* c = all[static_cast<size_t>(rng.range(0, 300))];
            // Entries of destroyed boxes are null and stay in the list, so indices keep their
            // meaning across rounds.
            if (!c) continue;
            c->transform().Translate({0, 0, r(-50, 50)});
            // Switching between solid and trigger changes which of the two queries must return the
            // collider.
            if (k % 10 == 0) c->isTrigger = !c->isTrigger;
            if (k % 8 == 0) c->center = {0, 0, r(-20, 20)};
            // The cast holds because the list is filled with boxes alone.
            if (k % 9 == 0) static_cast<BoxCollider*>(c)->size = {1, 1, r(0.5f, 300)};
        }
        for (GameObject* carrier : carriers) carrier->transform().Translate({0, 0, r(-80, 80)});
        for (int k = 0; k < 5; ++k) {
            const size_t idx = static_cast<size_t>(rng.range(0, 300));
            if (all[idx]) Destroy(&all[idx]->gameObject());
            // Cleared at once, since the same index may be drawn again in this loop or in a later
            // round.
            all[idx] = nullptr;
        }
        scene.step();
        world.sync();
        for (int q = 0; q < 50; ++q) {
            const glm::vec3 c(r(-6, 6), r(-1, 3), r(-50, 650));
            const glm::vec3 e(r(0.5f, 3), r(0.5f, 3), r(0.5f, 30));
            const Bounds area{c - e, c + e};
            std::vector<Collider*> got;
            world.querySolids(area, got);
            // Both queries append to the same list, so together they must give solids and triggers
            // alike.
            world.queryTriggers(area, got);
            std::set<Collider*> expected;
            for (Collider* col : all)
                if (col && col->bounds().Intersects(area)) expected.insert(col);
            EXPECT_EQ(std::set<Collider*>(got.begin(), got.end()), expected) << round << "/" << q;
            // The set hides duplicates; comparing the sizes catches a collider that was returned
            // twice.
            EXPECT_EQ(got.size(), expected.size());
        }
    }
}

TEST(PhysicsWorld, OnlyWhatMovedOrChangedIsRefreshed) {
    PhysicsScene scene;
    scene.floor();
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 50; ++i)
        boxes.push_back(scene.box("B", {2, 0.5f, 4.0f * i}, {1, 1, 1}, i % 2 == 0));
    scene.step();
    PhysicsWorld& world = PhysicsWorld::get();
    world.sync();
    // The step has already taken the new boxes in, and nothing changed since, so a further sync
    // has no work.
    EXPECT_EQ(world.refreshedInLastSync(), 0u);
    boxes[3]->transform().setPosition({2, 0.5f, 500});
    boxes[7]->size = {2, 2, 2};
    boxes[7]->size = {2, 2, 2};  // the same value again is no edit
    world.sync();
    // One box was moved and one resized. Giving the size twice must not raise the count to 3.
    EXPECT_EQ(world.refreshedInLastSync(), 2u);
    std::vector<Collider*> found;
    world.querySolids({{1, 0, 499}, {3, 1, 501}}, found);
    world.queryTriggers({{1, 0, 499}, {3, 1, 501}}, found);
    // The other boxes end at z = 196, so only the moved one can be here. Finding it shows that the
    // search order was updated with its bounds.
    EXPECT_EQ(found, std::vector<Collider*>{boxes[3]});
    world.sync();
    EXPECT_EQ(world.refreshedInLastSync(), 0u);
}

TEST(PhysicsWorld, CollidersLeaveOnDisableDeactivateAndDestroy) {
    PhysicsScene scene;
    BoxCollider* a = scene.box("A", {0, 0, 0}, {1, 1, 1});
    BoxCollider* b = scene.box("B", {0, 0, 0}, {1, 1, 1});
    BoxCollider* c = scene.box("C", {0, 0, 0}, {1, 1, 1});
    PhysicsWorld& world = PhysicsWorld::get();
    // Colliders count as soon as they are made, without a step or a sync.
    EXPECT_EQ(world.colliderCount(), 3u);
    a->setEnabled(false);
    b->gameObject().SetActive(false);
    Destroy(&c->gameObject());
    world.sync();
    std::vector<Collider*> found;
    world.querySolids({{-1, -1, -1}, {1, 1, 1}}, found);
    EXPECT_TRUE(found.empty());  // the destroyed one takes no part at once
    scene.step();
    EXPECT_EQ(world.colliderCount(), 0u);
    b->gameObject().SetActive(true);
    // Reactivation registers the collider again at once, while the disabled and the destroyed one
    // stay out.
    EXPECT_EQ(world.colliderCount(), 1u);
}

}  // namespace
}  // namespace physics_test

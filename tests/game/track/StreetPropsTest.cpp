// The street's props and traffic: when they move, what a pause stops, the
// day/night change, and the authored dressing the loader accepts.

#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/app/App.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/Random.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "game/run/AutoplayBot.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/track/MovingObstacle.h"
#include "game/track/StreetProps.h"
#include "game/track/TrackContent.h"
#include "game/track/TrackRun.h"
#include "support/GameSceneFixture.h"

using engine::GameObject;
using nlohmann::json;

namespace {

// A world with a runner at the origin and a run controller whose running
// flag the test sets; the track's hooks are put back afterwards.
struct PropScene {
    // The world in app is a member, so it is already up when this body creates the runner. The
    // three hooks are global and capture this, so a scene has to stay where it was built and only
    // one can be in use at a time.
    PropScene() {
        runner = GameObject::Create("Runner");
        runner->setTag("Player");
        TrackRun::runner = [this] { return runner; };
        TrackRun::exists = [] { return true; };
        TrackRun::isRunning = [this] { return running; };
    }
    // This body runs before app is torn down, so the hooks are emptied before the runner they hand
    // out goes away, and the next test can't call into a dead scene.
    ~PropScene() {
        TrackRun::runner = {};
        TrackRun::exists = {};
        TrackRun::isRunning = {};
    }
    engine::HeadlessApp app;
    GameObject* runner;
    // The isRunning hook reads this at each call, so a test pauses or resumes the run just by
    // writing it; the next step sees the change.
    bool running = true;
};

// Local yaw in degrees, without the parent's turn. A small negative turn reads as just under 360:
// -5 comes back as 355.
float yAngle(const GameObject& go) {
    return go.transform().localEulerAngles().y;
}

}  // namespace

// The runner stands at z 0, so a car's z is also its distance. At 43.9 a car sets off and at 50 it
// waits, which puts the starting distance somewhere between the two.
TEST(StreetProps, OncomingTrafficStartsNearAndHoldsWhilePaused) {
    PropScene scene;
    // A velocity of -6 along z brings the car towards the runner. The volume is set apart from the
    // source's own, so the 0.5 read later shows that the obstacle passed it on.
    auto obstacle = [](float z) {
        GameObject* car = GameObject::Create("Car");
        car->transform().setPosition({0, 0, z});
        car->AddComponent<engine::AudioSource>();
        car->AddComponent<MovingObstacle>()->vec = {0, 0, -6};
        car->GetComponent<MovingObstacle>()->volume = 0.5f;
        return car;
    };
    GameObject* far = obstacle(50.0f);
    GameObject* near = obstacle(43.9f);
    scene.app.step(2);
    EXPECT_FLOAT_EQ(far->transform().position().z, 50.0f);
    EXPECT_LT(near->transform().position().z, 43.9f);
    EXPECT_FLOAT_EQ(near->GetComponent<engine::AudioSource>()->volume(), 0.5f);

    scene.running = false;
    // One paused step goes by before the position is noted, so the ten steps that follow are
    // compared with a car already at rest.
    scene.app.step();
    const float held = near->transform().position().z;
    scene.app.step(10);
    EXPECT_FLOAT_EQ(near->transform().position().z, held);
    EXPECT_FLOAT_EQ(near->GetComponent<engine::AudioSource>()->volume(), 0.0f);
    // The far car has not moved yet, but a pause has to leave its source at zero as well.
    EXPECT_FLOAT_EQ(far->GetComponent<engine::AudioSource>()->volume(), 0.0f);

    // The runner closes in: the far one starts too once the run goes on.
    scene.running = true;
    // The gap shrinks to 50 - 10 = 40, less than the 43.9 at which the near car started.
    scene.runner->transform().setPosition({0, 0, 10});
    scene.app.step();
    EXPECT_LT(far->transform().position().z, 50.0f);
}

// The truck is yawed by 90 degrees so that moving along its own axis and moving along the world's
// z give different results. The wheels are its children and are measured locally, so that yaw
// stays out of their angles.
TEST(StreetProps, PausedRunStopsWheelsAndTrucks) {
    PropScene scene;
    GameObject* truck = GameObject::Create("Truck");
    truck->transform().setEulerAngles({0, 90, 0});
    truck->AddComponent<TruckScript>()->speed = {0, 0, 3};
    GameObject* left = GameObject::Create("WheelL", &truck->transform());
    left->AddComponent<LeftWheelScript>();
    GameObject* right = GameObject::Create("WheelR", &truck->transform());
    right->AddComponent<RightWheelScript>();

    scene.app.step(60);
    // A second of running: 3 units along its own forward (world +x), the wheels 5 degrees.
    EXPECT_NEAR(truck->transform().position().x, 3.0f, 0.1f);
    // A truck that applied its speed in world space would end up near z 3 instead.
    EXPECT_NEAR(truck->transform().position().z, 0.0f, 1e-3f);
    EXPECT_NEAR(yAngle(*left), 5.0f, 0.2f);
    // The right wheel turns the opposite way to the left one: -5 degrees, read as 355.
    EXPECT_NEAR(yAngle(*right), 355.0f, 0.2f);

    scene.running = false;
    // No paused step comes before these readings, so the pause must hold from the very next frame;
    // a single frame of movement would break the exact comparison.
    const glm::vec3 at = truck->transform().position();
    const float l = yAngle(*left), r = yAngle(*right);
    scene.app.step(30);
    EXPECT_EQ(truck->transform().position(), at);
    EXPECT_FLOAT_EQ(yAngle(*left), l);
    EXPECT_FLOAT_EQ(yAngle(*right), r);
}

// The run is stopped from the start, and both objects must turn all the same. Ten steps give 10 x
// 2 = 20 degrees for the sign and 10 x 1 = 10 for the beam. The tight tolerance means that each
// step counts, including the first.
TEST(StreetProps, PerFrameTurnsIgnoreTheRun) {
    PropScene scene;
    scene.running = false;
    GameObject* sign = GameObject::Create("Sign");
    sign->AddComponent<RotateScript>()->rotationVector = {0, 2, 0};
    GameObject* beam = GameObject::Create("Beam");
    beam->AddComponent<Ray>();
    scene.app.step(10);
    EXPECT_NEAR(yAngle(*sign), 20.0f, 1e-3f);
    EXPECT_NEAR(yAngle(*beam), 10.0f, 1e-3f);
}

// The night part has to run first: it leaves the light at 0, the fog black and the sky removed,
// and the day part starts from exactly that state.
TEST(StreetProps, NightTriggerRemovesTheSkyAndFadesToBlack) {
    PropScene scene;
    GameObject* sun = GameObject::Create("Directional Light");
    auto* light = sun->AddComponent<engine::Light>();
    auto daySky = std::make_shared<engine::Material>();
    engine::RenderSettings::skybox = daySky;
    engine::RenderSettings::fogColor = {0.664f, 0.887f, 0.922f, 1.0f};

    GameObject* night = GameObject::Create("Night");
    auto* box = night->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    auto* trigger = night->AddComponent<SkyboxTrigger>();
    trigger->triggerIndex = 0;
    // The test never assigns dirLight; the trigger finds the light itself during this step, so the
    // step must come before the first OnTriggerEnter.
    scene.app.step();
    EXPECT_EQ(trigger->dirLight.get(), light);

    // Only the runner sets it off.
    GameObject* other = GameObject::Create("Pedestrian");
    // The callback is called by hand with the collider that enters, so nothing has to overlap and
    // the result depends only on whose collider it is.
    trigger->OnTriggerEnter(*other->AddComponent<engine::BoxCollider>());
    EXPECT_FALSE(trigger->changingFogColor);
    trigger->OnTriggerEnter(*scene.runner->AddComponent<engine::BoxCollider>());
    EXPECT_TRUE(trigger->changingFogColor);

    int frames = 0;
    float lastIntensity = 1.0f;
    bool falling = true;
    // The cap of 1000 frames ends the loop if the fade never finishes; the frame count checked
    // below then fails instead of the test hanging.
    while (trigger->changingFogColor && frames < 1000) {
        scene.app.step();
        ++frames;
        // The sky must be gone from the first frame of the fade, not just at its end.
        EXPECT_EQ(engine::RenderSettings::skybox, nullptr);
        // Once false, this stays false, so a single rise in brightness anywhere in the fade is
        // remembered. Equal values are allowed.
        falling = falling && light->intensity <= lastIntensity;
        lastIntensity = light->intensity;
    }
    EXPECT_TRUE(falling);
    // About 334 frames from full light to none is a change of roughly 0.003 a frame.
    EXPECT_NEAR(frames, 334, 1);
    EXPECT_FLOAT_EQ(light->intensity, 0.0f);
    // Only red, green and blue are compared; alpha is left out. The comparison is exact, so the
    // fade has to land on zero and not merely near it.
    EXPECT_EQ(glm::vec3(engine::RenderSettings::fogColor), glm::vec3(0.0f));

    // The way back: a day trigger without a sky of its own brings back the one taken.
    GameObject* day = GameObject::Create("Day");
    auto* dawn = day->AddComponent<SkyboxTrigger>();
    dawn->triggerIndex = 1;
    scene.app.step();
    dawn->OnTriggerEnter(*scene.runner->GetComponent<engine::BoxCollider>());
    scene.app.step();
    EXPECT_EQ(engine::RenderSettings::skybox, daySky);
    // The light was at 0, so after one frame it holds exactly one step.
    EXPECT_NEAR(light->intensity, SkyboxTrigger::kStep, 1e-6f);
    // 400 frames are more than the roughly 333 still needed, so the fade is over and further
    // frames must not push the light past 1.
    scene.app.step(400);
    EXPECT_FALSE(dawn->changingFogColor);
    EXPECT_FLOAT_EQ(light->intensity, 1.0f);
    EXPECT_NEAR(engine::RenderSettings::fogColor.b, 0.922f, 1e-3f);
    // These settings are static and PropScene's destructor doesn't put them back, so the test does
    // it before the next one reads them.
    engine::RenderSettings::reset();
}

// The generator is copied before and after the random picks, and the next number of each copy is
// compared. Equal numbers mean that nothing in between drew from the global one. Drawing from
// copies keeps the check itself from advancing it.
TEST(StreetProps, RandomPicksUseTheirOwnGenerator) {
    PropScene scene;
    engine::Templates::Register("TestVan", [](GameObject& root) { root.setTag("Van"); });
    engine::Templates::Register("TestTaxi", [](GameObject& root) { root.setTag("Taxi"); });
    const engine::Random before = engine::Random::global();

    GameObject* spot = GameObject::Create("RandomCar");
    // The Ref reads null once its object is destroyed, which is how the test sees the placeholder
    // go.
    engine::Ref<GameObject> placeholder = GameObject::Create("Placeholder", &spot->transform());
    spot->AddComponent<RandomCar>()->carPrefabs = {"TestVan", "TestTaxi"};
    auto* woman = GameObject::Create("Woman")->AddComponent<Woman01Script>();
    for (int i = 0; i < Woman01Script::kHairstyles; ++i)
        woman->hairList.emplace_back(GameObject::Create("Hair", &woman->transform()));
    scene.app.step(2);

    EXPECT_EQ(placeholder.get(), nullptr) << "the placeholder goes";
    ASSERT_EQ(spot->transform().childCount(), 1);
    const GameObject& car = spot->transform().child(0)->gameObject();
    // The pick is random, so either template is accepted; the tags set at registration tell that
    // the car came from one of them.
    EXPECT_TRUE(car.CompareTag("Van") || car.CompareTag("Taxi"));
    EXPECT_EQ(car.transform().localPosition(), glm::vec3(0.0f));
    int shown = 0;
    for (const auto& hair : woman->hairList) shown += hair->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    // Together with the count of one, this ties shownHair to the hairstyle that is really visible.
    EXPECT_TRUE(woman->hairList[static_cast<std::size_t>(woman->shownHair)]->activeSelf());

    engine::Random after = engine::Random::global();
    engine::Random expected = before;
    EXPECT_EQ(after.nextU32(), expected.nextU32()) << "the game's sequence is untouched";
}

TEST(StreetProps, ScrollingTextureFollowsTheFrameTime) {
    PropScene scene;
    GameObject* board = GameObject::Create("Ticker");
    auto* r = board->AddComponent<engine::MeshRenderer>();
    r->material = std::make_shared<engine::Material>();
    auto* scroll = board->AddComponent<ScrollingUVs>();
    scroll->uvAnimationRate = {0.5f, -0.25f};
    scene.app.step(60);
    EXPECT_NEAR(scroll->uvOffset.x, 0.5f, 0.01f);
    EXPECT_NEAR(scroll->uvOffset.y, -0.25f, 0.01f);
    EXPECT_EQ(r->material->textureOffset, scroll->uvOffset);

    // Hidden: it keeps counting but leaves the material alone.
    r->setEnabled(false);
    // Half a second more takes the counter to about 0.75 in x, while the material keeps the 0.5 or
    // so from its last visible frame.
    scene.app.step(30);
    EXPECT_GT(scroll->uvOffset.x, r->material->textureOffset.x);
}

TEST(StreetProps, DressingLimitsNameTheFileAndField) {
    // Each pair is one prop and the path its error has to name. The enclosing block has maxZ 40,
    // which is why z 41 is refused.
    const char* cases[][2] = {
        {R"({"kind": "blimp", "z": 1})", "props[0].kind"},
        {R"({"kind": "pedestrian"})", "props[0].z"},
        {R"({"kind": "pedestrian", "z": 41})", "props[0].z"},
        {R"({"kind": "pedestrian", "z": 1, "side": 0})", "props[0].side"},
        {R"({"kind": "skyTrigger", "z": 1, "index": 2})", "props[0].index"},
        {R"({"kind": "skyTrigger", "z": 1})", "props[0].index"},
        {R"({"kind": "parkedCar", "z": 1, "cars": ["Vehicle_Tank"]})", "props[0].cars[0]"},
        {R"({"kind": "spinner", "z": 1, "rotation": [0, 90, 0]})", "props[0].rotation[1]"},
        {R"({"kind": "ticker", "z": 1, "rate": [1]})", "props[0].rate"},
        {R"({"kind": "truck", "z": 1, "speed": -2})", "props[0].speed"},
    };
    for (const auto& c : cases) {
        const std::string doc =
            std::string(R"({"maxZ": 40, "items": [], "props": [)") + c[0] + "]}";
        std::string error;
        EXPECT_FALSE(TrackContent::parseBlock(json::parse(doc), "blocks/b.json", error)) << doc;
        // Searching with rfind from position 0 can match only at the very start, so this is a
        // prefix check. The colon closes the path: an error on rate[0] would not pass for one on
        // rate.
        EXPECT_EQ(error.rfind(std::string("blocks/b.json: ") + c[1] + ":", 0), 0u)
            << doc << " -> " << error;
    }
    std::string error;
    // A stage reports its errors the same way, with a dotted path into the nested dressing object;
    // nine pedestrians are refused.
    const json stage = json::parse(R"({"startPattern": "a", "startDistance": 0,
        "startPatternCount": 1, "patterns": ["a", "b"], "dressing": {"pedestrians": 9}})");
    EXPECT_FALSE(TrackContent::parseStage(stage, "stages/s.json", error));
    EXPECT_EQ(error.rfind("stages/s.json: dressing.pedestrians:", 0), 0u) << error;
}

TEST(StreetProps, AuthoredTrackHasANightStretchAndDressedStages) {
    const TrackDef track = TrackContent::load(engine::contentDirectory() / "track");
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(track.errors.empty()) << track.errors.front();
    // In run order: a stage opening on a night trigger, and a later one on a day trigger.
    int nightAt = -1, dayAt = -1;
    // Equal tints collapse in the set, so its size is the number of different looks and not the
    // number of stages.
    std::set<std::tuple<float, float, float>> tints;
    for (std::size_t i = 0; i < track.stages.size(); ++i) {
        const StageDef& s = track.stages[i];
        tints.insert({s.dressing.facadeTint.x, s.dressing.facadeTint.y, s.dressing.facadeTint.z});
        // Only the props of each stage's start pattern are searched. A later match overwrites an
        // earlier one, so nightAt and dayAt end up as the last stage of each kind, or -1 if there
        // is none.
        for (const PropDef& p : track.block(s.startPattern)->props)
            if (p.kind == PropKind::SkyTrigger)
                (p.index == 0 ? nightAt : dayAt) = static_cast<int>(i);
    }
    EXPECT_GE(nightAt, 0);
    // With no day trigger dayAt is still -1, and this fails as well.
    EXPECT_GT(dayAt, nightAt);
    EXPECT_GE(tints.size(), 5u) << "the stages look different";
}

TEST(StreetProps, SeatedDriverSwitchesBetweenHisTwoIdles) {
    PropScene scene;
    auto* animator = GameObject::Create("Sofor")->AddComponent<engine::Animator>();
    animator->addState("SittingIdle", 2.0f, true);
    animator->addState("SittingDisapprove", 2.0f);
    animator->addState("SittingAngry", 2.0f);
    auto* sofor = animator->gameObject().AddComponent<SoforAnimationScript>();
    sofor->soforAnimator = animator;
    // The authored event at the end of the idle asks for the next one.
    animator->addEvent("SittingIdle", 0.99f, [sofor] { sofor->ChangeSitAnim(); });
    // The exact comparison at the end needs both moods to turn up, hence 40 rounds of a random
    // choice, and it allows no round that is still in the idle.
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        animator->Play("SittingIdle");
        // 125 frames are about 2.08 seconds. The event comes at 0.99 of the two-second idle, about
        // 1.98 seconds in, so the sample falls just after the switch, while the mood is still
        // playing.
        scene.app.step(125);
        seen.insert(animator->currentStateName());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"SittingDisapprove", "SittingAngry"}));
}

// The first change of scenery (night falling) comes within the first three
// minutes of a run on the authored street.
TEST(StreetProps, NightFallsWithinThreeMinutesOfARun) {
    velimo_test::GameSceneFixture::Options o;
    o.track = velimo_test::GameSceneFixture::Track::Authored;
    o.looks = true;  // the sky is part of the look
    velimo_test::GameSceneFixture run(o);
    run.frames(2);
    GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
    run.game().OnStartButtonClicked();
    ASSERT_TRUE(run.until([&] { return run.game().isGameRunning; }, 60 * 6));
    // Without a sky at the start the loop below would end at once and nightfall would seem to have
    // come.
    ASSERT_NE(engine::RenderSettings::skybox, nullptr) << "the run starts by day";
    int frames = 0;
    // Leaving this loop means either that night fell or that 10800 frames, three minutes, are used
    // up; the check after it tells which.
    while (engine::RenderSettings::skybox && frames < 60 * 180) {
        run.frames(1);
        ++frames;
        // A run that ends early would never reach the night trigger, so the test stops here and
        // reports the frame.
        ASSERT_TRUE(run.game().isGameRunning) << "the bot died at " << frames;
    }
    EXPECT_EQ(engine::RenderSettings::skybox, nullptr) << "still day after three minutes";
    EXPECT_GT(frames, 60 * 30) << "not at once either";
}

// The street's oncoming vehicles carry their engine's sound: it plays from
// where they start moving, at the moving rule's volume while the run is
// under way and silent while it is paused; far ones keep quiet.
TEST(StreetProps, OncomingTrafficIsHeardNearTheRunner) {
    velimo_test::GameSceneFixture::Options o;
    o.track = velimo_test::GameSceneFixture::Track::Authored;
    velimo_test::GameSceneFixture run(o);
    run.frames(2);
    GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
    run.game().OnStartButtonClicked();
    // Returns the first vehicle with a source less than 40 units ahead, checking those it passes
    // on the way. Vehicles from 40 to 60 units ahead are left unjudged, because they may or may
    // not have started moving yet.
    const auto heardCar = [&]() -> MovingObstacle* {
        const float z = run.player().transform().position().z;
        for (GameObject* go : engine::World::get().allObjects(false))
            if (auto* car = go->GetComponent<MovingObstacle>()) {
                // A fatal assertion can't be used in a lambda that returns a value, so the search
                // goes on after a failure; this is why the conditions below test audioSrc again.
                EXPECT_NE(car->audioSrc.get(), nullptr) << "every vehicle has its sound";
                const float dz = go->transform().position().z - z;
                if (car->audioSrc && dz > 0.0f && dz < 40.0f) return car;
                if (car->audioSrc && dz > 60.0f) {
                    EXPECT_FALSE(car->audioSrc->isPlaying());
                }
            }
        return nullptr;
    };
    MovingObstacle* car = nullptr;
    for (int i = 0; i < 60 * 150 && !car; ++i) {
        run.frames(1);
        // The search waits for the run to be under way, since the sound is silent before that by
        // the same rule as in a pause.
        if (run.game().isGameRunning) car = heardCar();
    }
    ASSERT_NE(car, nullptr) << "no oncoming vehicle in two and a half minutes";
    run.frames(1);
    EXPECT_TRUE(car->audioSrc->isPlaying());
    EXPECT_FLOAT_EQ(car->audioSrc->volume(), car->volume);
    // A vehicle with volume 0 would pass the comparison above while silent, and the silence after
    // the pause would then prove nothing.
    EXPECT_GT(car->volume, 0.0f);

    run.game().pauseTime(true);
    run.frames(2);
    EXPECT_FLOAT_EQ(car->audioSrc->volume(), 0.0f);
}

// In the game scene the seated driver waiting in the menu turns to one of his
// moods at the end of each idle, and back.
TEST(StreetProps, TheSeatedDriverInTheMenuShowsHisMoods) {
    velimo_test::GameSceneFixture run;
    run.frames(2);
    engine::Animator* driver = run.player().pursuerAnimator.get();
    ASSERT_NE(driver, nullptr);
    std::set<std::string> seen;
    // The state is noted on every frame for eight seconds, so a mood is caught however briefly it
    // shows.
    for (int i = 0; i < 60 * 8; ++i) {
        run.frames(1);
        seen.insert(driver->currentStateName());
    }
    EXPECT_TRUE(seen.count("Sitting"));
    // The mood is picked at random and few idles fit into eight seconds, so one of the two is
    // enough here.
    EXPECT_TRUE(seen.count("SittingDisapprove") || seen.count("SittingAngry"));
}

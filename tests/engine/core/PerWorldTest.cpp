// Apps with worlds of their own: each frame runs on its app's world, with
// that world's clocks, random numbers, contexts, instance Refs and per-world
// statics, and the process's world is back when they are gone.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Random.h"

namespace {

// Kept as a world's context; a world that has not written to it reads 0.
struct Counter {
    int value = 0;
};

class Marker : public engine::Component {
public:
    static inline engine::WorldRef<Marker> instance;
    static inline std::string label = "fresh";
    // This initialiser registers label before any test runs. It stands after label so that the
    // string is already built by then.
    static inline const bool perWorld_ = engine::perWorld(label);
};

// The two apps of the first test differ only in frame time, so equal random numbers there cannot
// depend on the clock.
engine::HeadlessApp::Options own(std::uint64_t seed, double frameTime) {
    engine::HeadlessApp::Options o;
    o.seed = seed;
    o.frameTime = frameTime;
    o.ownWorld = true;
    return o;
}

// Constructing an app makes its world current, so the order matters: what is written before b
// exists lands in a's world, and what follows lands in b's.
TEST(PerWorld, InterleavedAppsKeepTheirOwnWorlds) {
    engine::World& process = engine::World::process();
    engine::HeadlessApp a(own(7, 0.02));
    Marker::instance = engine::GameObject::Create("A")->AddComponent<Marker>();
    Marker::label = "a";
    engine::World::get().context<Counter>().value = 1;
    engine::HeadlessApp b(own(7, 0.05));
    EXPECT_FALSE(Marker::instance) << "b's world starts with no marker";
    EXPECT_EQ(Marker::label, "fresh");
    EXPECT_EQ(engine::World::get().context<Counter>().value, 0);
    Marker::instance = engine::GameObject::Create("B")->AddComponent<Marker>();
    Marker::label = "b";

    float fromA = 0.0f, fromB = 0.0f;
    for (int i = 0; i < 10; ++i) {
        a.step();
        // Drawn right after a's step, while a's world is current. With one shared generator, a and
        // b would take successive numbers and the comparison would fail.
        fromA = engine::Random::global().value();
        b.step();
        fromB = engine::Random::global().value();
        EXPECT_EQ(fromA, fromB) << "same seed, same sequence, in step " << i;
    }
    b.makeCurrent();
    // Ten steps of 0.05 s make 0.5 s here, and ten of 0.02 s make 0.2 s for a; a shared clock
    // would show the sum.
    EXPECT_NEAR(engine::Time::time(), 0.5, 1e-9);
    EXPECT_EQ(Marker::instance->gameObject().name(), "B");
    EXPECT_EQ(Marker::label, "b");
    a.makeCurrent();
    EXPECT_NEAR(engine::Time::time(), 0.2, 1e-9);
    EXPECT_EQ(Marker::instance->gameObject().name(), "A");
    EXPECT_EQ(Marker::label, "a");
    EXPECT_EQ(engine::World::get().context<Counter>().value, 1);
    EXPECT_NE(&engine::World::get(), &process);
}

TEST(PerWorld, TheProcessWorldIsCurrentAgainWhenTheAppsAreGone) {
    Marker::label = "process";
    {
        engine::HeadlessApp a(own(1, 0.02));
        a.step(3);
        // Written in a's world, so it must not replace "process" once the block ends and the app
        // is destroyed.
        Marker::label = "a";
    }
    EXPECT_EQ(&engine::World::get(), &engine::World::process());
    EXPECT_EQ(Marker::label, "process");
    // The process's world outlives this test, so the label goes back to its initial value for
    // whatever runs next.
    Marker::label = "fresh";
}

}  // namespace

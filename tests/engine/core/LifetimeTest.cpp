/*
 * Edits the world from inside its own callbacks and checks that objects, components, sequences and
 * references still agree afterwards. A probe makes one chosen edit from one chosen handler, and
 * every pairing runs through the same script of running, deactivating, reactivating and
 * destroying, with the hierarchy checked after each stage. The other tests take narrower cases:
 * nested sequences whose owner dies, checked casts of references, game time under a step cap, and
 * objects made or moved during a destruction. Counts go through pointers to locals of the test,
 * because the components may be gone when they are read.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace {

// Keeps count of its handlers and runs a sequence while enabled, so it sits
// in every list the frame loop keeps.
struct Counting : Component {
    int enables = 0, disables = 0, updates = 0, ticks = 0;
    // Deactivation stops the running sequence, so each enable has to start a new one.
    void OnEnable() override {
        ++enables;
        startSequence(tick());
    }
    void OnDisable() override { ++disables; }
    void Update() override { ++updates; }
    void FixedUpdate() override {}
    void LateUpdate() override {}
    Sequence tick() {
        for (;;) {
            co_await Wait(0.05);
            ++ticks;
        }
    }
};

enum class When { Awake, OnEnable, OnDisable, Start, Update, TriggerEnter, OnDestroy };
enum class What {
    CreateChild,
    CreateSibling,
    InstantiateChild,
    DestroySelf,
    DestroySibling,
    ReparentSelfToRoot,
    ReparentSiblingUnderSelf,
    AddComponentToSelf,
    AddComponentToSibling,
};

// Indexed by the enumerator's value: the entries must keep the order of When, and a new enumerator
// needs its name at the same place, or this reads the wrong entry or past the end.
const char* name(When w) {
    constexpr const char* names[] = {"Awake",  "OnEnable",     "OnDisable", "Start",
                                     "Update", "TriggerEnter", "OnDestroy"};
    return names[static_cast<int>(w)];
}
// Bound to the order of What in the same way. The names also become part of the test names, so
// they may hold only letters, digits and underscores.
const char* name(What w) {
    constexpr const char* names[] = {"CreateChild",
                                     "CreateSibling",
                                     "InstantiateChild",
                                     "DestroySelf",
                                     "DestroySibling",
                                     "ReparentSelfToRoot",
                                     "ReparentSiblingUnderSelf",
                                     "AddComponentToSelf",
                                     "AddComponentToSibling"};
    return names[static_cast<int>(w)];
}

// Does `what` from every handler of kind `when` it receives.
struct Probe : Component {
    When when = When::Awake;
    What what = What::CreateChild;
    GameObject* sibling = nullptr;  // read through a Ref: it may be gone
    // Reads null once the sibling is destroyed. An Update probe acts again on later frames, when
    // an earlier edit may already have removed it.
    Ref<GameObject> siblingRef;
    int* fired = nullptr;

    void Awake() override { act(When::Awake); }
    void OnEnable() override { act(When::OnEnable); }
    void OnDisable() override { act(When::OnDisable); }
    void Start() override { act(When::Start); }
    void Update() override { act(When::Update); }
    void OnTriggerEnter(Collider&) override { act(When::TriggerEnter); }
    void OnDestroy() override { act(When::OnDestroy); }

    // All handlers come through here and only the chosen kind goes on. The edit repeats with each
    // call of that handler, so an Update probe creates or moves something every frame.
    void act(When w) {
        if (w != when) return;
        // Counted before the edit, so the count says that the handler ran, not that the edit found
        // anything to do.
        ++*fired;
        GameObject& self = gameObject();
        GameObject* sib = siblingRef.get();
        switch (what) {
            case What::CreateChild:
                GameObject::Create("made", &self.transform())->AddComponent<Counting>();
                break;
            case What::CreateSibling:
                // An object at the root has no parent to hold a sibling, so nothing is made there.
                if (GameObject* p = self.parentObject())
                    GameObject::Create("made", &p->transform())->AddComponent<Counting>();
                break;
            case What::InstantiateChild:
                Templates::Instantiate("Counted", &self.transform());
                break;
            case What::DestroySelf:
                // Only marks the object; it stays valid while the rest of this handler runs.
                Destroy(&self);
                break;
            case What::DestroySibling:
                if (sib) Destroy(sib);
                break;
            case What::ReparentSelfToRoot:
                self.transform().SetParent(nullptr);
                break;
            case What::ReparentSiblingUnderSelf:
                // Takes the sibling out of the parent's list of children and puts it under this
                // object, possibly while that list is being walked to run the handlers.
                if (sib) sib->transform().SetParent(&self.transform());
                break;
            case What::AddComponentToSelf:
                self.AddComponent<Counting>();
                break;
            case What::AddComponentToSibling:
                if (sib) sib->AddComponent<Counting>();
                break;
        }
    }
};

// The hierarchy agrees with itself, nothing outlives a finished destruction
// and every component heard OnEnable and OnDisable in turn.
void expectConsistentWorld(const std::string& where) {
    for (GameObject* go : World::get().allObjects(true)) {
        // Called between frames, when pending destructions should be finished, so an object still
        // marked here was left behind.
        EXPECT_FALSE(go->isDestroying())
            << where << ": '" << go->name() << "' outlived its Destroy";
        const GameObject* parent = go->parentObject();
        // A root object counts as having an active parent, so its own flag alone decides.
        const bool parentActive = parent ? parent->activeInHierarchy() : true;
        EXPECT_EQ(go->activeInHierarchy(), parentActive && go->activeSelf())
            << where << ": '" << go->name() << "'";
        for (const auto& child : go->children())
            EXPECT_EQ(child->parentObject(), go) << where << ": '" << child->name() << "'";
        for (const auto& c : go->components()) {
            auto* counted = dynamic_cast<Counting*>(c.get());
            if (!counted) continue;
            // Enables and disables must alternate, so the difference is 1 while active and 0
            // otherwise: enabled, disabled and enabled again gives 2 - 1 = 1. A repeated enable
            // would give 2, a stray disable -1.
            const int open = counted->enables - counted->disables;
            EXPECT_EQ(open, counted->isActiveAndEnabled() ? 1 : 0)
                << where << ": '" << go->name() << "' enables " << counted->enables << " disables "
                << counted->disables;
        }
    }
}

}  // namespace

// From every kind of handler, every kind of edit to the world: the frame loop
// and the walks that run the handlers stay sound (run under the sanitizers).
class EveryHandler : public ::testing::TestWithParam<std::tuple<When, What>> {};

TEST_P(EveryHandler, MayEditTheWorld) {
    const auto [when, what] = GetParam();
    const std::string where = std::string(name(when)) + "/" + name(what);
    // Declared outside the app's block, because probes that outlive the script may still write to
    // it while the app is torn down.
    int fired = 0;
    {
        HeadlessApp app;
        Templates::Register("Counted", [](GameObject& go) { go.AddComponent<Counting>(); });
        GameObject* host;
        {
            // host > a (the probe, a trigger), b, c; a detector overlaps a.
            BuildScope building;
            host = GameObject::Create("host");
            host->AddComponent<Counting>();
            GameObject* a = GameObject::Create("a", &host->transform());
            GameObject* b = GameObject::Create("b", &host->transform());
            GameObject* c = GameObject::Create("c", &host->transform());
            b->AddComponent<Counting>();
            c->AddComponent<Counting>();
            // One Counting goes in before the probe and another after it, so the edit happens with
            // neighbours on both sides in the component list.
            a->AddComponent<Counting>();
            auto* probe = a->AddComponent<Probe>();
            probe->when = when;
            probe->what = what;
            probe->siblingRef = Ref<GameObject>(b);
            probe->fired = &fired;
            a->AddComponent<Counting>();
            a->AddComponent<BoxCollider>()->isTrigger = true;
            // Sits at the root, so deactivating or destroying the host leaves it in place.
            GameObject* detector = GameObject::Create("detector");
            detector->AddComponent<BoxCollider>()->detectTriggers = true;
        }
        Ref<GameObject> hostRef(host);
        app.step(3);
        expectConsistentWorld(where + " running");
        // This is what makes the OnDisable probes fire; reactivating below gives the OnEnable
        // probes a further call.
        if (hostRef) hostRef->SetActive(false);
        app.step();
        expectConsistentWorld(where + " inactive");
        if (hostRef) hostRef->SetActive(true);
        app.step(3);
        expectConsistentWorld(where + " active again");
        // Takes the probe along if it is still under the host. A probe that moved itself to the
        // root stays, and the last check covers it too.
        if (hostRef) Destroy(hostRef.get());
        app.step(3);
        EXPECT_FALSE(hostRef);
        expectConsistentWorld(where + " destroyed");
        Templates::Clear();
    }
    // Without this a pairing whose handler was never called would pass with nothing tested.
    EXPECT_GT(fired, 0) << "the handler never ran";
}

// Seven handlers times nine edits give 63 tests.
INSTANTIATE_TEST_SUITE_P(
    Lifetimes, EveryHandler,
    ::testing::Combine(::testing::Values(When::Awake, When::OnEnable, When::OnDisable, When::Start,
                                         When::Update, When::TriggerEnter, When::OnDestroy),
                       ::testing::Values(What::CreateChild, What::CreateSibling,
                                         What::InstantiateChild, What::DestroySelf,
                                         What::DestroySibling, What::ReparentSelfToRoot,
                                         What::ReparentSiblingUnderSelf, What::AddComponentToSelf,
                                         What::AddComponentToSibling)),
    [](const auto& info) {
        // The test framework needs unique names of letters, digits and underscores; the first
        // pairing becomes "Awake_CreateChild".
        return std::string(name(std::get<0>(info.param))) + "_" + name(std::get<1>(info.param));
    });

namespace {
// Counts the sequence frames alive: a frame freed on a stop takes its guard with it.
struct Alive {
    int* count;
    // Keeps the pointer to the counter and not the component, so the destructor works even when
    // the component was freed first.
    explicit Alive(int* c) : count(c) { ++*count; }
    ~Alive() { --*count; }
    // A copy would lower the count once more than it was raised.
    Alive(const Alive&) = delete;
    Alive& operator=(const Alive&) = delete;
};

enum class Death { DestroyedBetweenFrames, DestroysItselfInside, SceneLoadedInside };

struct Nester : Component {
    Death death = Death::DestroyedBetweenFrames;
    int* frames = nullptr;  // sequence frames alive
    int* innerSteps = nullptr;
    int* outerAfter = nullptr;

    // Runs until its owner dies, which two of the cases bring about from inside the third step.
    Sequence inner() {
        Alive guard(frames);
        for (;;) {
            co_await Wait(0.1);
            if (++*innerSteps == 3) {
                // Deferred to the end of the frame: the loop goes back to its wait and is never
                // resumed, so the count stays at 3.
                if (death == Death::DestroysItselfInside) Destroy(&gameObject());
                if (death == Death::SceneLoadedInside) {
                    // Frees this component at once: touch nothing of it afterwards.
                    int* steps = innerSteps;
                    App::current()->loadScene("Elsewhere");
                    // Raises the count from 3 to 4, which shows that the running step went on
                    // after its component was freed. The sequence then ends at its next
                    // suspension.
                    ++*steps;
                }
            }
        }
    }
    // Never finishes, so its frame can be freed only together with the owner.
    Sequence sideline() {
        Alive guard(frames);
        for (;;) co_await NextFrame();
    }
    Sequence outer() {
        Alive guard(frames);
        startSequence(sideline());  // a sibling sequence started from inside
        // inner never returns, so the line below runs only if its end is wrongly taken for a
        // normal finish.
        co_await inner();
        ++*outerAfter;
    }
};
}  // namespace

TEST(Lifetimes, NestedSequencesEndWithTheirOwner) {
    struct Case {
        Death death;
        const char* name;
        int innerSteps;  // how many the inner one took before it ended
    };
    const Case cases[] = {
        {Death::DestroyedBetweenFrames, "destroyed between frames", 3},
        {Death::DestroysItselfInside, "destroys itself inside", 3},
        {Death::SceneLoadedInside, "scene loaded inside", 4},
    };
    for (const Case& c : cases) {
        int frames = 0, innerSteps = 0, outerAfter = 0;
        {
            HeadlessApp app;
            SceneManager::RegisterScene("Here", [] {});
            SceneManager::RegisterScene("Elsewhere", [] {});
            app.loadScene("Here");
            auto* n = GameObject::Create("nester")->AddComponent<Nester>();
            n->death = c.death;
            n->frames = &frames;
            n->innerSteps = &innerSteps;
            n->outerAfter = &outerAfter;
            Ref<Nester> ref(n);
            const SequenceHandle h = n->startSequence(n->outer());
            // Starting a sequence runs it at once to its first suspension, so the guards of outer,
            // sideline and inner are all in place before any frame has passed.
            EXPECT_EQ(frames, 3) << c.name;
            // The third step is due after about 0.3 s; the 2 s are only a limit that keeps a
            // broken run from hanging.
            app.runUntil([&] { return innerSteps >= 3; }, 2.0);
            // Only in this case is n still certain to be valid; the other two have already
            // destroyed it or marked it, so from here on the Ref is asked.
            if (c.death == Death::DestroyedBetweenFrames) Destroy(&n->gameObject());
            app.step();
            EXPECT_FALSE(ref) << c.name;
            EXPECT_EQ(frames, 0) << c.name << ": a sequence frame outlived its owner";
            // Asked of the world, since the component that started the sequence no longer exists.
            EXPECT_FALSE(World::get().isSequenceRunning(h)) << c.name;
            // Time for some ten more inner steps, so a sequence still alive would show in the
            // counts.
            app.runFor(1.0);
            EXPECT_EQ(innerSteps, c.innerSteps) << c.name;
            EXPECT_EQ(outerAfter, 0) << c.name;
        }
        // Checked again after teardown: a frame freed twice would take the count below zero.
        EXPECT_EQ(frames, 0) << c.name;
    }
}

namespace {
struct Base : Component {};
struct Derived : Base {};
struct Other : Component {};
}  // namespace

TEST(Lifetimes, RefConvertsUpImplicitlyAndDownOnlyWhenChecked) {
    static_assert(std::is_convertible_v<Ref<Derived>, Ref<Component>>);
    static_assert(!std::is_convertible_v<Ref<Component>, Ref<Derived>>);
    // Even an explicit construction is refused, so going down the hierarchy has to pass through as
    // or ref_cast.
    static_assert(!std::is_constructible_v<Ref<Derived>, Ref<Base>>);
    static_assert(!std::is_constructible_v<Ref<Other>, Ref<Derived>>);
    static_assert(!std::is_convertible_v<Component*, Ref<Derived>>);

    HeadlessApp app;
    GameObject* go = GameObject::Create("holder");
    // Held as Ref<Component>, so the casts below must look at the object itself and not at the
    // static type.
    const Ref<Component> derived(go->AddComponent<Derived>());
    const Ref<Component> other(go->AddComponent<Other>());
    EXPECT_TRUE(derived.as<Derived>());
    EXPECT_TRUE(ref_cast<Base>(derived));
    EXPECT_EQ(derived.as<Derived>().get(), derived.get());
    // A cast to the wrong type gives a null reference, not an error.
    EXPECT_FALSE(other.as<Derived>());
    EXPECT_FALSE(ref_cast<Base>(other));
    const Ref<Base> up = derived.as<Derived>();  // up again, implicitly
    EXPECT_TRUE(up);
    Destroy(go);
    app.step();
    EXPECT_FALSE(derived.as<Derived>());  // gone reads null whatever the type
}

namespace {
struct PhysicsTimer : Component {
    double startedAt = -1.0, firedAt = -1.0;
    void FixedUpdate() override {
        // The sequence sets startedAt before its first suspension, that is, inside this call, so
        // later fixed steps can't start a second one.
        if (startedAt < 0.0) startSequence(waitOneSecond());
    }
    Sequence waitOneSecond() {
        startedAt = Time::time();
        co_await Wait(1.0);
        firedAt = Time::time();
    }
};
}  // namespace

// Frames longer than the physics steps can cover (a high time scale here)
// advance game time only as far as the steps go, so the two clocks agree.
TEST(Lifetimes, StepCapHoldsGameTimeToTheFixedClock) {
    // At 60 fps a scale of 100 asks for 1.67 game seconds a frame, or about 83 fixed steps of 0.02
    // s; a scale of 1 needs less than one.
    for (float scale : {1.0f, 12.0f, 20.0f, 100.0f}) {
        HeadlessApp app;
        auto* timer = GameObject::Create("timer")->AddComponent<PhysicsTimer>();
        Time::setTimeScale(scale);
        // Bounded so that a timer that never fires ends in the assertion below and not in an
        // endless loop.
        for (int frame = 0; frame < 600 && timer->firedAt < 0.0; ++frame) {
            app.step();
            // Game time may run ahead of the fixed clock only by the part of a step not yet
            // simulated: never negative, and less than one step.
            const double lead = Time::time() - Time::fixedTime();
            ASSERT_GE(lead, -1e-6) << "scale " << scale << " frame " << frame;
            ASSERT_LT(lead, Time::kFixedDeltaTime + 1e-6)
                << "scale " << scale << " frame " << frame;
        }
        ASSERT_GE(timer->firedAt, 0.0) << "scale " << scale;
        const double waited = timer->firedAt - timer->startedAt;
        // Due at the first frame that reaches the target: within one frame of game time.
        EXPECT_GE(waited, 1.0 - 1e-6) << "scale " << scale;
        // One frame advances game time by at most the capped number of steps, so the wait can
        // overshoot by no more than that.
        EXPECT_LE(waited, 1.0 + Time::kMaxStepsPerFrame * Time::kFixedDeltaTime + 1e-6)
            << "scale " << scale;
    }
}

namespace {
// From OnDestroy: a child made under itself, a component added to itself and
// a survivor moved under itself.
struct Bequeather : Component {
    Ref<GameObject> survivor;
    int* lateEnables = nullptr;
    void OnDestroy() override {
        GameObject::Create("made", &transform())->AddComponent<Counting>();
        *lateEnables = gameObject().AddComponent<Counting>()->enables;  // never woke
        // Must have no effect: a survivor taken in by a dying parent would be freed with it.
        if (survivor) survivor->transform().SetParent(&transform());
    }
};
}  // namespace

TEST(Lifetimes, NothingNewHangsOnADyingObject) {
    HeadlessApp app;
    GameObject* dying = GameObject::Create("dying");
    auto* b = dying->AddComponent<Bequeather>();
    GameObject* survivor = GameObject::Create("survivor");
    b->survivor = Ref<GameObject>(survivor);
    // Starts at -1, so a 0 afterwards proves two things: OnDestroy ran, and the component added
    // there was never enabled.
    int lateEnables = -1;
    b->lateEnables = &lateEnables;
    const Ref<GameObject> survivorRef(survivor);
    // One frame first, so that the object is already running when it is destroyed.
    app.step();
    Destroy(dying);
    app.step();
    EXPECT_EQ(lateEnables, 0);
    ASSERT_TRUE(survivorRef);
    EXPECT_EQ(survivor->parentObject(), nullptr);
    EXPECT_FALSE(survivor->isDestroying());
    GameObject* made = GameObject::Find("made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parentObject(), nullptr);  // at the root, not freed with its parent
    app.step(2);
    // The new object must have joined the frame loop, not merely survived: its component gets
    // updates.
    EXPECT_GT(made->GetComponent<Counting>()->updates, 0);
}

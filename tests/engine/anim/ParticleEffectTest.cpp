/*
 * Checks when a ParticleEffect counts as playing: through its duration, while looping, after a
 * restart, and across deactivation of its object. Time moves only through the headless app, at 60
 * frames a second.
 */
#include "engine/anim/ParticleEffect.h"

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"

using namespace engine;

TEST(ParticleEffect, PlaysForItsDurationUnlessLooping) {
    HeadlessApp app;
    auto* once = GameObject::Create("coinEffect")->AddComponent<ParticleEffect>();
    auto* loop = GameObject::Create("flyEffect")->AddComponent<ParticleEffect>();
    once->duration = 0.5f;
    loop->duration = 0.5f;
    loop->looping = true;
    EXPECT_FALSE(once->isPlaying());
    once->Play();
    loop->Play();
    // 29 frames are about 0.483 s, just short of the 0.5 s duration; the 30th reaches it.
    app.step(29);
    EXPECT_TRUE(once->isPlaying());
    app.step(1);
    EXPECT_FALSE(once->isPlaying());
    app.runFor(3.0);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_LT(loop->time(), 0.5f);
    loop->Stop();
    EXPECT_FALSE(loop->isPlaying());

    // Play while playing starts over; time scale 0 holds it.
    once->Play();
    app.step(20);
    once->Play();
    // The replay has set the time back to 0 and no scaled time passes afterwards, so an exact
    // comparison with 0 holds.
    Time::setTimeScale(0.0f);
    app.step(60);
    EXPECT_TRUE(once->isPlaying());
    EXPECT_EQ(once->time(), 0.0f);
}

TEST(ParticleEffect, PlayOnAwakeAndDeactivation) {
    HeadlessApp app;
    Templates::Register("fightEffect", [](GameObject& go) {
        auto* p = go.AddComponent<ParticleEffect>();
        p->looping = true;
        p->playOnAwake = true;
    });
    // No frame is stepped in this test: playOnAwake must act within Instantiate, and again within
    // SetActive(true).
    GameObject* go = Templates::Instantiate("fightEffect");
    auto* p = go->GetComponent<ParticleEffect>();
    EXPECT_TRUE(p->isPlaying());
    go->SetActive(false);
    EXPECT_FALSE(p->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(p->isPlaying());
}

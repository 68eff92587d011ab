/*
 * Checks the sound board and its clips with no sound device: a headless app creates the board, a
 * test calls its operations, moves time on by frames or seconds and reads the audio sources back.
 * Pitch, volume and playing state stand in for what would be heard. Voice and effect names are
 * expanded from the game's own macro lists, so an entry added there is tested without a change
 * here. The SoundSynth tests use no app and compare clip lengths and samples directly.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/audio/AudioService.h"
#include "engine/core/GameObject.h"
#include "game/run/SoundFX.h"
#include "game/run/SoundSynth.h"
#include "support/TempDataDir.h"

using engine::AudioSource;

namespace {

// A headless app (null sound backend) with a sound board in its scene.
struct BoardFixture {
    // Declared before the app, so the directory exists before the app starts and outlives it on
    // the way down.
    velimo_test::TempDataDir data;
    engine::HeadlessApp app;
    SoundFX* fx = nullptr;
    BoardFixture() {
        fx = createSoundBoard(*engine::GameObject::Create("SoundFX"));
        app.step();
    }
    AudioSource& src(SoundFX::Player& p) { return *p.get(); }
};

// Turns the (name, op) pairs of the voice list into strings; the op half is used only where the
// lines are played.
std::vector<std::string> voiceNames() {
    return {
#define VELIMO_TEST_NAME(name, op) #name,
        VELIMO_SOUNDFX_VOICES(VELIMO_TEST_NAME)
#undef VELIMO_TEST_NAME
    };
}

std::vector<std::string> effectNames() {
    return {
#define VELIMO_TEST_NAME(name) #name,
        VELIMO_SOUNDFX_EFFECTS(VELIMO_TEST_NAME)
#undef VELIMO_TEST_NAME
    };
}

}  // namespace

TEST(SoundFX, InstanceIsSetAtCreationAndClearedWithTheBoard) {
    BoardFixture f;
    EXPECT_EQ(SoundFX::instance.get(), f.fx);
    engine::Destroy(&f.fx->gameObject());
    f.app.step();
    EXPECT_FALSE(SoundFX::instance);
}

TEST(SoundFX, CoinStreakRaisesThePitchAndFallsBackAfterAPause) {
    BoardFixture f;
    AudioSource& coin = f.src(f.fx->coin);
    // The 0.1 s between coins is well inside the 0.75 s window, so the streak holds: 1.01 after
    // the first coin, 1.10 after the tenth.
    for (int i = 1; i <= 10; ++i) {
        f.fx->collectCoin();
        EXPECT_TRUE(coin.isPlaying());
        EXPECT_NEAR(coin.pitch(), 1.0f + 0.01f * static_cast<float>(i), 1e-4f) << "coin " << i;
        f.app.runFor(0.1);
    }
    // 0.1 s of the 0.75 s already passed after the last coin; most of the rest still holds.
    f.app.runFor(0.55);
    EXPECT_NEAR(coin.pitch(), 1.10f, 1e-4f);
    // The frame that finds the time used up resets it.
    f.app.runFor(0.1 + 2.0 / 60.0);
    // About 0.78 s have now passed since the tenth coin (0.1 + 0.55 + 0.1 + two frames), just over
    // the 0.75 s.
    EXPECT_FLOAT_EQ(coin.pitch(), 1.0f);
    f.fx->collectCoin();
    EXPECT_NEAR(coin.pitch(), 1.01f, 1e-4f);
}

TEST(SoundFX, FlightLoopFadesByFramesInsteadOfCutting) {
    BoardFixture f;
    AudioSource& fly = f.src(f.fx->flying);
    f.fx->StartFlying();
    EXPECT_TRUE(fly.loop());
    f.fx->StopFlying();
    // Fades out by 0.02 a frame: still audible for about 50 frames, then stopped at volume 0.
    float last = fly.volume();
    // From full volume 45 frames take off 0.9, so the loop must still play; the ten frames after
    // them pass the 50 that silence needs.
    for (int frame = 1; frame <= 45; ++frame) {
        f.app.step();
        ASSERT_TRUE(fly.isPlaying()) << "cut at frame " << frame;
        EXPECT_LT(fly.volume(), last);
        last = fly.volume();
    }
    f.app.step(10);
    EXPECT_FALSE(fly.isPlaying());
    EXPECT_FLOAT_EQ(fly.volume(), 0.0f);

    // Starting again fades in from silence.
    f.fx->StartFlying();
    // 25 frames at 0.02 give 0.5, and the tolerance allows for one frame more or less. With 40
    // more the sum would be 1.3, so the last check also proves the stop at 1.0.
    f.app.step(25);
    EXPECT_TRUE(fly.isPlaying());
    EXPECT_NEAR(fly.volume(), 0.5f, 0.03f);
    f.app.step(40);
    EXPECT_FLOAT_EQ(fly.volume(), 1.0f);
}

TEST(SoundFX, MovesStopTheSlideAndVaryTheirPitch) {
    BoardFixture f;
    // Pairs a board operation with the player it must start, both as member pointers, so one loop
    // body serves the whole table.
    struct Case {
        const char* name;
        void (SoundFX::*op)();
        SoundFX::Player SoundFX::*player;
        bool stopsSlide;
    };
    const Case cases[] = {
        {"jumped", &SoundFX::jumped, &SoundFX::jump, true},
        {"superJumped", &SoundFX::superJumped, &SoundFX::superJump, true},
        {"hitObstacle", &SoundFX::hitObstacle, &SoundFX::obstacle, true},
        {"changeLane", &SoundFX::changeLane, &SoundFX::lane, false},
        {"HitGround", &SoundFX::HitGround, &SoundFX::thump, false},
    };
    for (const Case& c : cases) {
        f.fx->slid();
        ASSERT_TRUE(f.src(f.fx->slide).isPlaying());
        (f.fx->*c.op)();
        AudioSource& played = f.src(f.fx->*c.player);
        EXPECT_TRUE(played.isPlaying()) << c.name;
        EXPECT_GE(played.pitch(), 0.9f) << c.name;
        EXPECT_LE(played.pitch(), 1.1f) << c.name;
        EXPECT_EQ(f.src(f.fx->slide).isPlaying(), !c.stopsSlide) << c.name;
        // The lane change and the landing leave the slide playing; stopped here, it must be
        // started afresh by the next round's slid().
        f.fx->slide->Stop();
    }
}

TEST(SoundFX, StopAllVoicesSilencesEveryLineAndThePunchesOnly) {
    BoardFixture f;
    f.fx->PlayBGM();
    f.fx->PlayIntroBGM();
    f.fx->collectCoin();
    f.fx->StartFlying();
    f.fx->slid();
    f.fx->PlayMissionCompleted();
    f.fx->PlayPunches();
// Pastes the op half onto Play, so the board's own operation is called for each listed line, not
// the player directly.
#define VELIMO_TEST_PLAY(name, op) f.fx->Play##op();
    VELIMO_SOUNDFX_VOICES(VELIMO_TEST_PLAY)
#undef VELIMO_TEST_PLAY
    int voices = 0;
    for (const std::string& n : voiceNames()) {
        ASSERT_NE(f.fx->voicePlayer(n), nullptr) << n;
        EXPECT_TRUE((*f.fx->voicePlayer(n))->isPlaying())
            << n << " was not played by its operation";
        ++voices;
    }
    // The one player beyond the listed lines is the punches, which StopAllVoices silences as well.
    EXPECT_EQ(voices + 1, SoundFX::kVoicePlayerCount);

    f.fx->StopAllVoices();
    for (const std::string& n : voiceNames())
        EXPECT_FALSE((*f.fx->voicePlayer(n))->isPlaying()) << n;
    EXPECT_FALSE(f.fx->punches->isPlaying());
    for (auto p : {&SoundFX::bgm, &SoundFX::introbgm, &SoundFX::coin, &SoundFX::flying,
                   &SoundFX::slide, &SoundFX::missionCompleted})
        EXPECT_TRUE((f.fx->*p)->isPlaying());
}

TEST(SoundFX, MusicFadesOnTheTweenClock) {
    BoardFixture f;
    AudioSource& bgm = f.src(f.fx->bgm);
    f.fx->PlayBGM();
    f.app.runFor(0.5);
    f.fx->PauseBGM();
    EXPECT_TRUE(bgm.isPaused());
    EXPECT_FLOAT_EQ(bgm.volume(), 0.0f);
    // The position is taken while paused, to prove later that the music resumed and did not start
    // over.
    const float at = bgm.time();

    f.fx->UnPauseBGM();
    EXPECT_TRUE(bgm.isPlaying());
    // Halfway through the fade the volume must lie strictly between silence and the final 0.8; a
    // jump to either end fails.
    f.app.runFor(0.75);
    EXPECT_GT(bgm.volume(), 0.05f);
    EXPECT_LT(bgm.volume(), 0.75f);
    EXPECT_GT(bgm.time(), at);  // goes on from where it was paused
    f.app.runFor(0.8);
    EXPECT_FLOAT_EQ(bgm.volume(), 0.8f);

    AudioSource& intro = f.src(f.fx->introbgm);
    EXPECT_TRUE(intro.isPlaying());  // starts with the scene
    f.fx->FadeOutIntroBGM();
    f.app.runFor(0.5);
    EXPECT_TRUE(intro.isPlaying());
    EXPECT_LT(intro.volume(), 0.7f);
    f.app.runFor(0.6);
    EXPECT_FALSE(intro.isPlaying());
}

// A board no one hears gets its clips without samples: their lengths must be
// the made clips' to the sample, or voices would end at other moments.
TEST(SoundSynth, SilentClipsLastAsLongAsTheMadeOnes) {
    std::vector<std::string> names = effectNames();
    for (const std::string& v : voiceNames()) names.push_back(v);
    for (const std::string& n : names) {
        const auto silent = SoundSynth::silentClipFor(n);
        EXPECT_TRUE(silent->samples.empty()) << n;
        // Compared with EXPECT_EQ and no tolerance, since a difference of a single sample already
        // counts.
        EXPECT_EQ(silent->length, SoundSynth::clipFor(n)->length) << n;
    }
}

TEST(SoundSynth, EveryVoiceLineSoundsApart) {
    std::set<std::vector<float>> seen;
    for (const std::string& n : voiceNames()) {
        auto clip = SoundSynth::clipFor(n);
        ASSERT_GT(clip->samples.size(), 0u) << n;
        EXPECT_GT(clip->length, 0.2f) << n;
        EXPECT_LT(clip->length, 2.0f) << n;
        // The set holds whole sample vectors, so insert() reports false only when two lines are
        // identical sample for sample.
        EXPECT_TRUE(seen.insert(clip->samples).second) << n << " sounds like another line";
    }
    // Clips are made once and shared.
    EXPECT_EQ(SoundSynth::clipFor("coin").get(), SoundSynth::clipFor("coin").get());
    for (float s : SoundSynth::clipFor("bgm")->samples) ASSERT_LE(std::abs(s), 1.0f);
}

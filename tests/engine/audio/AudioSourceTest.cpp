/*
 * Checks AudioSource against the null backend, with no sound device needed: how long a clip plays,
 * how pause, stop and loop move its position, and how source and listener settings combine into
 * the audible gain. Frames are a sixtieth of a second, so the expected times follow from the frame
 * counts. The last tests cover what outlives an app run or an object.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioService.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

// The app is declared first because members are initialised in order: the object and the audio
// service are both reached through the world it sets up. It is also destroyed last.
struct AudioFixture {
    HeadlessApp app;
    AudioSource* src = GameObject::Create("sound")->AddComponent<AudioSource>();
    NullAudioBackend& device = *World::get().service<AudioService>().nullBackend();
    AudioFixture() { src->setClip(AudioClip::make("coin", 1.0f)); }
};

}  // namespace

TEST(AudioSource, PlaysForTheLengthOfItsClip) {
    AudioFixture f;
    EXPECT_FALSE(f.src->isPlaying());
    f.src->Play();
    EXPECT_TRUE(f.src->isPlaying());
    // One frame short of the 1 s clip; the next frame ends it and the position returns to 0.
    f.app.step(59);
    EXPECT_TRUE(f.src->isPlaying());
    EXPECT_NEAR(f.src->time(), 59.0f / 60.0f, 1e-4f);
    f.app.step(1);
    EXPECT_FALSE(f.src->isPlaying());
    EXPECT_EQ(f.src->time(), 0.0f);

    // Sound runs on real time: time scale 0 does not hold it; pitch speeds it up.
    Time::setTimeScale(0.0f);
    // At pitch 2 the 1 s clip lasts 0.5 s, which is 30 frames, although the time scale is still 0.
    f.src->setPitch(2.0f);
    f.src->Play();
    f.app.step(29);
    EXPECT_TRUE(f.src->isPlaying());
    f.app.step(1);
    EXPECT_FALSE(f.src->isPlaying());
}

TEST(AudioSource, PauseHoldsThePlaceAndStopRewinds) {
    AudioFixture f;
    f.src->Play();
    f.app.step(30);
    f.src->Pause();
    EXPECT_FALSE(f.src->isPlaying());
    EXPECT_TRUE(f.src->isPaused());
    // Two seconds, longer than the whole clip, so a pause that let time run on would show.
    f.app.step(120);
    EXPECT_NEAR(f.src->time(), 0.5f, 1e-4f);
    f.src->UnPause();
    EXPECT_TRUE(f.src->isPlaying());
    // 30 frames were played before the pause, so these 29 make 59 and the next one completes the
    // clip.
    f.app.step(29);
    EXPECT_TRUE(f.src->isPlaying());
    f.app.step(1);
    EXPECT_FALSE(f.src->isPlaying());

    f.src->Play();
    f.app.step(10);
    f.src->Stop();
    EXPECT_FALSE(f.src->isPlaying());
    EXPECT_EQ(f.src->time(), 0.0f);
    f.src->UnPause();  // nothing to go on with after a stop
    EXPECT_FALSE(f.src->isPlaying());

    // Play restarts a clip that is playing; without a clip nothing plays.
    f.src->Play();
    f.app.step(30);
    f.src->Play();
    EXPECT_EQ(f.src->time(), 0.0f);
    f.src->setClip(nullptr);
    EXPECT_FALSE(f.src->isPlaying());
    f.src->Play();
    EXPECT_FALSE(f.src->isPlaying());
}

TEST(AudioSource, LoopKeepsPlaying) {
    AudioFixture f;
    f.src->setClip(AudioClip::make("flying", 0.5f));
    f.src->setLoop(true);
    f.src->Play();
    // 3.25 s is six full loops of 0.5 s and 0.25 s of the seventh.
    f.app.runFor(3.25);
    EXPECT_TRUE(f.src->isPlaying());
    EXPECT_NEAR(f.src->time(), 0.25f, 1e-3f);
    // Turning the loop off does not cut the sound: the pass under way plays its remaining 0.25 s,
    // then the source stops.
    f.src->setLoop(false);
    f.app.runFor(0.25);
    EXPECT_FALSE(f.src->isPlaying());
}

TEST(AudioSource, ListenerVolumeMuteAndPause) {
    AudioFixture f;
    f.src->setVolume(0.8f);
    f.src->Play();
    // The gain heard combines the source's volume, its mute and the listener's volume, so the
    // steps below change one at a time. Muting leaves the volume untouched, which is why 0.8 comes
    // back.
    EXPECT_FLOAT_EQ(f.device.audibleGain(f.src->voice()), 0.8f);
    AudioListener::setVolume(0.0f);
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_EQ(f.device.audibleGain(f.src->voice()), 0.0f);
    // Listener volume is capped at 1; further down, a negative source volume becomes 0.
    AudioListener::setVolume(3.0f);
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    f.src->setMute(true);
    EXPECT_EQ(f.device.audibleGain(f.src->voice()), 0.0f);
    f.src->setMute(false);
    EXPECT_FLOAT_EQ(f.device.audibleGain(f.src->voice()), 0.8f);
    f.src->setVolume(-1.0f);
    EXPECT_EQ(f.src->volume(), 0.0f);

    // The listener pause holds every source where it is, still playing.
    AudioListener::setPause(true);
    f.app.step(120);
    EXPECT_TRUE(f.src->isPlaying());
    // No frame has run between Play and the listener's pause, so the held position is exactly 0.
    EXPECT_EQ(f.src->time(), 0.0f);
    AudioListener::setPause(false);
    f.app.step(30);
    EXPECT_NEAR(f.src->time(), 0.5f, 1e-4f);
}

TEST(AudioSource, ListenerStateIsPerAppRun) {
    {
        // The inner scope ends the first app before the second starts; the listener's static
        // settings must not carry over.
        HeadlessApp app;
        AudioListener::setVolume(0.0f);
        AudioListener::setPause(true);
    }
    HeadlessApp app;
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    EXPECT_FALSE(AudioListener::pause());
}

TEST(AudioSource, PlayOnAwakeDeactivationAndDestruction) {
    HeadlessApp app;
    // 22050 samples at 44100 per second give the 0.5 s length.
    auto clip = AudioClip::fromSamples("thump", std::vector<float>(22050, 0.0f), 44100);
    EXPECT_FLOAT_EQ(clip->length, 0.5f);
    Templates::Register("audioTestMusic", [clip](GameObject& go) {
        auto* s = go.AddComponent<AudioSource>();
        s->setClip(clip);
        s->setLoop(true);
        s->playOnAwake = true;
    });
    GameObject* go = Templates::Instantiate("audioTestMusic");
    auto* s = go->GetComponent<AudioSource>();
    EXPECT_TRUE(s->isPlaying());
    go->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());

    NullAudioBackend& device = *World::get().service<AudioService>().nullBackend();
    // Still one voice after deactivating and reactivating, so the restart has not left the earlier
    // voice behind.
    EXPECT_EQ(device.voiceCount(), 1);
    Destroy(go);
    // The voice count is read after a frame has run, giving the destruction time to take effect.
    app.step(1);
    EXPECT_EQ(device.voiceCount(), 0);
}

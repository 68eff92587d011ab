#pragma once

#include <memory>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

// A sound player on an object: one clip with its own volume, pitch, loop
// and play state. Deactivating the object stops it; activating it again
// plays again when playOnAwake is set.
class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
    // Stops what is playing and takes the new clip.
    void setClip(std::shared_ptr<const AudioClip> clip);

    // Volume in [0, 1].
    float volume() const { return volume_; }
    void setVolume(float v);
    float pitch() const { return pitch_; }
    void setPitch(float p);
    bool loop() const { return loop_; }
    void setLoop(bool l);
    bool mute() const { return mute_; }
    void setMute(bool m);
    bool playOnAwake = false;

    // From the start (also when already playing). Nothing without a clip.
    void Play();
    void Pause();
    // Goes on from where Pause left it.
    void UnPause();
    void Stop();
    bool isPlaying() const;
    bool isPaused() const;
    // Playback position in seconds.
    float time() const;
    void setTime(float seconds);

    VoiceId voice() const { return voice_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    AudioBackend* backend() const;
    void applyGain();

    std::shared_ptr<const AudioClip> clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    VoiceId voice_ = 0;
};

}  // namespace engine

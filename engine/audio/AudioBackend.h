#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

// One voice per sound source. 0 is never a voice.
using VoiceId = uint32_t;

// What the sound sources need of a sound device. The device plays; the
// sources keep the state the game sees. All calls come from the main loop.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual VoiceId createVoice() = 0;
    virtual void destroyVoice(VoiceId v) = 0;
    // Stops the voice and sets what it plays (null: nothing).
    virtual void setClip(VoiceId v, std::shared_ptr<const AudioClip> clip) = 0;
    // Plays from the voice's current position (0 after stop or a new clip).
    virtual void play(VoiceId v) = 0;
    virtual void pause(VoiceId v) = 0;
    // Stops and rewinds to 0.
    virtual void stop(VoiceId v) = 0;
    virtual void setGain(VoiceId v, float gain) = 0;
    virtual void setPitch(VoiceId v, float pitch) = 0;
    virtual void setLoop(VoiceId v, bool loop) = 0;
    // Playing (a voice held by the listener pause still counts as playing);
    // false once a clip that does not loop reached its end.
    virtual bool isPlaying(VoiceId v) const = 0;
    virtual bool isPaused(VoiceId v) const = 0;
    // Playback position in seconds.
    virtual float time(VoiceId v) const = 0;
    virtual void setTime(VoiceId v, float seconds) = 0;

    // Master gain over every voice.
    virtual void setListenerGain(float gain) = 0;
    // Holds every voice where it is, or lets them go on.
    virtual void setListenerPaused(bool paused) = 0;

    // Once per frame with the real seconds since the last frame.
    virtual void update(double realSeconds) = 0;
};

// No device: keeps each voice's position by the clock, so playback ends
// when a clip's length has passed (times its pitch) as it would on a device.
class NullAudioBackend : public AudioBackend {
public:
    VoiceId createVoice() override;
    void destroyVoice(VoiceId v) override;
    void setClip(VoiceId v, std::shared_ptr<const AudioClip> clip) override;
    void play(VoiceId v) override;
    void pause(VoiceId v) override;
    void stop(VoiceId v) override;
    void setGain(VoiceId v, float gain) override;
    void setPitch(VoiceId v, float pitch) override;
    void setLoop(VoiceId v, bool loop) override;
    bool isPlaying(VoiceId v) const override;
    bool isPaused(VoiceId v) const override;
    float time(VoiceId v) const override;
    void setTime(VoiceId v, float seconds) override;
    void setListenerGain(float gain) override { listenerGain_ = gain; }
    void setListenerPaused(bool paused) override { listenerPaused_ = paused; }
    void update(double realSeconds) override;

    // What a device would hear from the voice: its gain times the master gain
    // (0 when it is not playing or held by the listener pause).
    float audibleGain(VoiceId v) const;
    float listenerGain() const { return listenerGain_; }
    int voiceCount() const;

private:
    enum class State : uint8_t { Stopped, Playing, Paused };
    struct Voice {
        bool used = false;
        std::shared_ptr<const AudioClip> clip;
        State state = State::Stopped;
        double position = 0.0;
        float gain = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
    };
    Voice* voice(VoiceId v);
    const Voice* voice(VoiceId v) const;

    std::vector<Voice> voices_;  // voice id = index + 1
    std::vector<VoiceId> free_;
    float listenerGain_ = 1.0f;
    bool listenerPaused_ = false;
};

}  // namespace engine

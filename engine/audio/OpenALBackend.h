#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

// The sound device through OpenAL Soft: one AL source per voice, one AL
// buffer per clip (shared by every voice that plays it).
class OpenALBackend : public AudioBackend {
public:
    // Opens the default device; null when there is none (no sound card, CI).
    static std::unique_ptr<OpenALBackend> open();
    ~OpenALBackend() override;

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
    void setListenerGain(float gain) override;
    void setListenerPaused(bool paused) override;
    void update(double realSeconds) override;

    const char* deviceName() const;

private:
    OpenALBackend(void* device, void* context);
    struct Voice {
        bool used = false;
        unsigned source = 0;
        std::shared_ptr<const AudioClip> clip;
        bool held = false;  // playing, but held by the listener pause
    };
    Voice* voice(VoiceId v);
    const Voice* voice(VoiceId v) const;
    unsigned buffer(const std::shared_ptr<const AudioClip>& clip);

    void* device_;
    void* context_;
    std::vector<Voice> voices_;
    std::vector<VoiceId> free_;
    struct Buffer {
        unsigned id = 0;
        std::weak_ptr<const AudioClip> clip;
    };
    std::unordered_map<const AudioClip*, Buffer> buffers_;
    bool listenerPaused_ = false;
    double sinceSweep_ = 0.0;
};

}  // namespace engine

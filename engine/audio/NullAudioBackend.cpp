/*
 * Simulates playback without a device. Voices sit in a vector addressed by id, and ids of
 * destroyed voices are reused. The calls only change a voice's state and position; update() alone
 * moves time on and ends or wraps clips, so nothing finishes unless it is called.
 */
#include <algorithm>
#include <cmath>

#include "engine/audio/AudioBackend.h"

namespace engine {

// Gives null for 0, an unknown id or a destroyed voice, which the callers treat as nothing to do.
// The pointer holds only until createVoice grows the vector.
NullAudioBackend::Voice* NullAudioBackend::voice(VoiceId v) {
    if (v == 0 || v > voices_.size() || !voices_[v - 1].used) return nullptr;
    return &voices_[v - 1];
}

const NullAudioBackend::Voice* NullAudioBackend::voice(VoiceId v) const {
    if (v == 0 || v > voices_.size() || !voices_[v - 1].used) return nullptr;
    return &voices_[v - 1];
}

VoiceId NullAudioBackend::createVoice() {
    VoiceId id;
    if (!free_.empty()) {
        // The id freed last is reused first: after creating 1, 2 and 3 and destroying 2, the next
        // voice is 2 again.
        id = free_.back();
        free_.pop_back();
    } else {
        voices_.emplace_back();
        id = static_cast<VoiceId>(voices_.size());
    }
    voices_[id - 1] = Voice{};
    voices_[id - 1].used = true;
    return id;
}

void NullAudioBackend::destroyVoice(VoiceId v) {
    // A second destroy finds no used voice, so an id cannot enter free_ twice.
    if (Voice* x = voice(v)) {
        *x = Voice{};
        free_.push_back(v);
    }
}

void NullAudioBackend::setClip(VoiceId v, std::shared_ptr<const AudioClip> clip) {
    if (Voice* x = voice(v)) {
        x->clip = std::move(clip);
        x->state = State::Stopped;
        x->position = 0.0;
    }
}

void NullAudioBackend::play(VoiceId v) {
    if (Voice* x = voice(v); x && x->clip) x->state = State::Playing;
}

void NullAudioBackend::pause(VoiceId v) {
    if (Voice* x = voice(v); x && x->state == State::Playing) x->state = State::Paused;
}

void NullAudioBackend::stop(VoiceId v) {
    if (Voice* x = voice(v)) {
        x->state = State::Stopped;
        x->position = 0.0;
    }
}

void NullAudioBackend::setGain(VoiceId v, float gain) {
    if (Voice* x = voice(v)) x->gain = gain;
}

void NullAudioBackend::setPitch(VoiceId v, float pitch) {
    if (Voice* x = voice(v)) x->pitch = pitch;
}

void NullAudioBackend::setLoop(VoiceId v, bool loop) {
    if (Voice* x = voice(v)) x->loop = loop;
}

bool NullAudioBackend::isPlaying(VoiceId v) const {
    const Voice* x = voice(v);
    return x && x->state == State::Playing;
}

bool NullAudioBackend::isPaused(VoiceId v) const {
    const Voice* x = voice(v);
    return x && x->state == State::Paused;
}

float NullAudioBackend::time(VoiceId v) const {
    const Voice* x = voice(v);
    return x ? static_cast<float>(x->position) : 0.0f;
}

void NullAudioBackend::setTime(VoiceId v, float seconds) {
    if (Voice* x = voice(v); x && x->clip)
        x->position =
            std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(x->clip->length));
}

void NullAudioBackend::update(double realSeconds) {
    if (listenerPaused_ || realSeconds <= 0.0) return;
    for (Voice& x : voices_) {
        if (!x.used || x.state != State::Playing) continue;
        const double length = x.clip ? x.clip->length : 0.0;
        // A negative pitch counts as 0 and holds the position; playback never runs backwards.
        x.position += realSeconds * std::max(0.0f, x.pitch);
        if (x.position < length) continue;
        // Wrapping keeps the overshoot: in a 2 s clip, 1.5 s plus a 1 s step gives 2.5 and wraps
        // to 0.5. A clip of length 0 stops even when looping, as fmod by 0 gives no number.
        if (x.loop && length > 0.0) {
            x.position = std::fmod(x.position, length);
        } else {
            x.state = State::Stopped;
            x.position = 0.0;
        }
    }
}

float NullAudioBackend::audibleGain(VoiceId v) const {
    const Voice* x = voice(v);
    if (!x || x->state != State::Playing || listenerPaused_) return 0.0f;
    return x->gain * listenerGain_;
}

int NullAudioBackend::voiceCount() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& x) { return x.used; }));
}

}  // namespace engine

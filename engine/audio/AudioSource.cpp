/*
 * Ties one sound source to one backend voice, held from constructor to destructor. Clip, volume,
 * pitch, loop and mute are kept here and pushed to the voice when they change, while play state
 * and position are asked of the backend each time.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioService.h"

namespace engine {

AudioSource::AudioSource() {
    AudioBackend& b = World::get().service<AudioService>().backend();
    voice_ = b.createVoice();
    b.setGain(voice_, volume_);
    b.setPitch(voice_, pitch_);
    b.setLoop(voice_, loop_);
}

AudioSource::~AudioSource() {
    if (AudioBackend* b = backend()) b->destroyVoice(voice_);
}

// Looks the service up on every call and gives null when there is none, which turns the callers
// into no-ops.
AudioBackend* AudioSource::backend() const {
    AudioService* s = World::get().findService<AudioService>();
    return s ? &s->backend() : nullptr;
}

void AudioSource::setClip(std::shared_ptr<const AudioClip> clip) {
    clip_ = std::move(clip);
    if (AudioBackend* b = backend()) b->setClip(voice_, clip_);
}

// Mute leaves volume_ alone: at volume 0.6, muting sends 0 and unmuting sends 0.6 again.
void AudioSource::applyGain() {
    if (AudioBackend* b = backend()) b->setGain(voice_, mute_ ? 0.0f : volume_);
}

void AudioSource::setVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    applyGain();
}

void AudioSource::setPitch(float p) {
    pitch_ = p;
    if (AudioBackend* b = backend()) b->setPitch(voice_, pitch_);
}

void AudioSource::setLoop(bool l) {
    loop_ = l;
    if (AudioBackend* b = backend()) b->setLoop(voice_, loop_);
}

void AudioSource::setMute(bool m) {
    mute_ = m;
    applyGain();
}

void AudioSource::Play() {
    AudioBackend* b = backend();
    if (!b || !clip_) return;
    // The backend's play goes on from the current position, so stop has to rewind it first.
    b->stop(voice_);
    b->play(voice_);
}

void AudioSource::Pause() {
    if (AudioBackend* b = backend()) b->pause(voice_);
}

void AudioSource::UnPause() {
    // A stopped voice must not start here, so only a paused one is played.
    if (AudioBackend* b = backend(); b && b->isPaused(voice_)) b->play(voice_);
}

void AudioSource::Stop() {
    if (AudioBackend* b = backend()) b->stop(voice_);
}

bool AudioSource::isPlaying() const {
    AudioBackend* b = backend();
    return b && b->isPlaying(voice_);
}

bool AudioSource::isPaused() const {
    AudioBackend* b = backend();
    return b && b->isPaused(voice_);
}

float AudioSource::time() const {
    AudioBackend* b = backend();
    return b ? b->time(voice_) : 0.0f;
}

void AudioSource::setTime(float seconds) {
    if (AudioBackend* b = backend()) b->setTime(voice_, seconds);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

}  // namespace engine

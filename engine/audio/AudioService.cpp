/*
 * Keeps the master volume and pause beside the backend that applies them, so both outlast a change
 * of backend. Each setter stores its value and passes it on at once.
 */
#include "engine/audio/AudioService.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace engine {

AudioService::AudioService() : backend_(std::make_unique<NullAudioBackend>()) {}

AudioService::~AudioService() = default;

void AudioService::beginFrame() {
    backend_->update(Time::unscaledDeltaTime());
}

NullAudioBackend* AudioService::nullBackend() {
    return dynamic_cast<NullAudioBackend*>(backend_.get());
}

void AudioService::setBackend(std::unique_ptr<AudioBackend> backend) {
    if (!backend) backend = std::make_unique<NullAudioBackend>();
    backend_ = std::move(backend);
    // A new backend knows nothing of the master values set earlier, so they are sent to it here.
    backend_->setListenerGain(volume_);
    backend_->setListenerPaused(paused_);
}

void AudioService::setListenerVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    backend_->setListenerGain(volume_);
}

void AudioService::setListenerPaused(bool p) {
    paused_ = p;
    backend_->setListenerPaused(p);
}

}  // namespace engine

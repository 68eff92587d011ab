/*
 * Forwards the static master controls to the AudioService of the current World, which stores both
 * values, so the class adds no state of its own.
 */
#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioService.h"

namespace engine {

float AudioListener::volume() {
    return World::get().service<AudioService>().listenerVolume();
}

void AudioListener::setVolume(float v) {
    World::get().service<AudioService>().setListenerVolume(v);
}

bool AudioListener::pause() {
    return World::get().service<AudioService>().listenerPaused();
}

void AudioListener::setPause(bool paused) {
    World::get().service<AudioService>().setListenerPaused(paused);
}

}  // namespace engine

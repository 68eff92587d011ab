#pragma once

#include <memory>

#include "engine/audio/AudioBackend.h"
#include "engine/core/World.h"

namespace engine {

// Owns the sound backend for one app run (the null backend unless the app
// installs a device) and the listener's master volume and pause. Advances
// the backend at the start of each frame by real time, so sound carries on
// at time scale 0.
class AudioService : public Service {
public:
    AudioService();
    ~AudioService() override;

    void beginFrame() override;

    AudioBackend& backend() { return *backend_; }
    // The null backend when that is the one installed, else null.
    NullAudioBackend* nullBackend();
    // Replaces the backend. Call before any sound source exists.
    void setBackend(std::unique_ptr<AudioBackend> backend);

    float listenerVolume() const { return volume_; }
    void setListenerVolume(float v);
    bool listenerPaused() const { return paused_; }
    void setListenerPaused(bool p);

private:
    std::unique_ptr<AudioBackend> backend_;
    float volume_ = 1.0f;
    bool paused_ = false;
};

}  // namespace engine

#pragma once

#include "engine/core/Component.h"

namespace engine {

// The ear of the scene. Its statics are the master controls of all sound
// for the app run: the volume (0 mutes the game) and the pause.
class AudioListener : public Component {
public:
    // Master volume in [0, 1]; 1 when an app starts.
    static float volume();
    static void setVolume(float v);
    // While paused every source holds its place; UnPause lets them go on.
    static bool pause();
    static void setPause(bool paused);
};

}  // namespace engine

#pragma once

#include <glm/glm.hpp>

namespace engine {
class GameObject;
}

// The looks of the run's short effects: soft sprites that the effect's
// EffectParticles turns to the camera and fades, one material per effect so
// each fades on its own.
namespace EffectLooks {

enum class Kind {
    Smoke,  // a grey-white puff with a soft, lumpy edge
    Spark,  // a bright core with a short glow (the impact of a crash)
};

// `count` particles named `name` under `root`, `size` world units across at
// the effect's size factor 1.
void softParticles(engine::GameObject& root, const char* name, int count, Kind kind,
                   const glm::vec4& color, float size);

}  // namespace EffectLooks

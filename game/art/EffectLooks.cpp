/*
 * Paints two small sprites by formula and hangs quads that show them under an effect's root. Both
 * textures are made on first use and shared by every effect, while each call to softParticles
 * makes one new material that all its quads share. Colour therefore belongs to the effect and
 * shape to the texture.
 */
#include "game/art/EffectLooks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/run/RunEffects.h"

namespace {

constexpr int kTextureSize = 64;

// Alpha of a soft round sprite: full in the middle, nothing at the rim.
// `lumps` ruffles the edge (smoke); a spark keeps a hot core.
std::shared_ptr<const engine::Texture> spriteTexture(EffectLooks::Kind kind) {
    auto t = engine::Texture::generate(kTextureSize, kTextureSize, [kind](int x, int y) {
        const float h = 0.5f * static_cast<float>(kTextureSize);
        // Pixel centres map to -1..1, so r is 1 at the middle of each side and larger in the
        // corners, where the clamps below give alpha 0.
        const glm::vec2 d((static_cast<float>(x) + 0.5f - h) / h,
                          (static_cast<float>(y) + 0.5f - h) / h);
        const float r = glm::length(d);
        if (kind == EffectLooks::Kind::Spark) {
            const float core = std::clamp(1.0f - r / 0.35f, 0.0f, 1.0f);
            const float glow = std::clamp(1.0f - r, 0.0f, 1.0f);
            // In the middle the sum is 1.55 and is capped at 1; at r = 0.35 the core has ended and
            // the glow alone leaves about 0.23.
            return glm::vec4(1.0f, 1.0f, 1.0f, std::min(1.0f, core + 0.55f * glow * glow));
        }
        const float a = std::atan2(d.y, d.x);
        // The rim stays between 0.62 and 0.94, inside the texture. The factors 5 and 9 must be
        // whole numbers, or the outline would show a step where atan2 jumps from pi to -pi.
        const float edge = 0.78f + 0.1f * std::sin(5.0f * a) + 0.06f * std::sin(9.0f * a + 1.3f);
        const float soft = std::clamp(1.0f - r / edge, 0.0f, 1.0f);
        // Lighter towards the middle, so overlapping puffs read as volume.
        const float shade = 0.86f + 0.14f * soft;
        return glm::vec4(shade, shade, shade, soft * soft * (3.0f - 2.0f * soft));
    });
    t->repeat = false;
    return t;
}

const std::shared_ptr<const engine::Texture>& textureOf(EffectLooks::Kind kind) {
    static const auto smoke = spriteTexture(EffectLooks::Kind::Smoke);
    static const auto spark = spriteTexture(EffectLooks::Kind::Spark);
    return kind == EffectLooks::Kind::Spark ? spark : smoke;
}

}  // namespace

namespace EffectLooks {

void softParticles(engine::GameObject& root, const char* name, int count, Kind kind,
                   const glm::vec4& color, float size) {
    auto look = engine::Material::make(color);
    look->texture = textureOf(kind);
    look->transparent = true;
    look->unlit = true;
    for (int i = 0; i < count; ++i) {
        engine::GameObject* p = engine::GameObject::Create(name, &root.transform());
        auto* r = p->AddComponent<engine::MeshRenderer>(engine::Mesh::unitQuad(), look);
        r->batchable = false;
    }
    // The size is applied only if root already has its EffectParticles, so add that component
    // before calling softParticles.
    if (auto* effect = root.GetComponent<EffectParticles>()) effect->particleScale = size;
}

}  // namespace EffectLooks

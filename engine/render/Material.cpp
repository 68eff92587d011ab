/*
 * Holds surface settings and gives each texture and material a process-wide id. lookKey()
 * condenses the fields that sameLook() compares into one number, so renderers can be grouped
 * without comparing materials pair by pair. Named floats and offsets sit in small vectors searched
 * linearly, where setting a known name overwrites its entry.
 */
#include "engine/render/Material.h"

#include <atomic>
#include <cstring>

namespace engine {

namespace {
// Counting starts at 1, which leaves 0 free to mean "no texture" in lookKey(). Atomic, so objects
// made on different threads get distinct ids.
std::atomic<uint64_t> nextTextureId{1};
std::atomic<uint64_t> nextMaterialId{1};

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
uint64_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
}  // namespace

Texture::Texture() : id_(nextTextureId++) {}

Material::Material() : id_(nextMaterialId++) {}

// The mixing depends on order, so swapping scale x and y changes the key. Colour is left out on
// purpose. Different looks may still collide, so only sameLook() proves a match.
uint64_t Material::lookKey() const {
    uint64_t h = texture ? texture->id() : 0;
    h = mix(h, bits(textureScale.x));
    h = mix(h, bits(textureScale.y));
    h = mix(h, bits(textureOffset.x));
    h = mix(h, bits(textureOffset.y));
    // Both flags share one value: unlit alone is 1, transparent alone 2, both 3.
    h = mix(h, (unlit ? 1u : 0u) | (transparent ? 2u : 0u));
    h = mix(h, bits(specular));
    h = mix(h, bits(shininess));
    h = mix(h, bits(emission));
    return h;
}

void Material::SetTextureOffset(const std::string& textureName, const glm::vec2& offset) {
    if (textureName.empty() || textureName == "_MainTex") {
        textureOffset = offset;
        return;
    }
    for (auto& [name, v] : offsets_)
        if (name == textureName) {
            v = offset;
            return;
        }
    offsets_.emplace_back(textureName, offset);
}

glm::vec2 Material::GetTextureOffset(const std::string& textureName) const {
    if (textureName.empty() || textureName == "_MainTex") return textureOffset;
    for (const auto& [name, v] : offsets_)
        if (name == textureName) return v;
    return glm::vec2(0.0f);
}

void Material::SetFloat(const std::string& property, float value) {
    for (auto& [name, v] : floats_)
        if (name == property) {
            v = value;
            return;
        }
    floats_.emplace_back(property, value);
}

float Material::GetFloat(const std::string& property) const {
    for (const auto& [name, v] : floats_)
        if (name == property) return v;
    return 0.0f;
}

std::shared_ptr<Material> Material::make(const glm::vec4& color) {
    return std::make_shared<Material>(color);
}

// Built on the first call and then shared, so an edit through the pointer shows on everything that
// uses it.
const std::shared_ptr<Material>& Material::defaultMaterial() {
    static const std::shared_ptr<Material> m = [] {
        auto d = std::make_shared<Material>(glm::vec4(0.8f, 0.8f, 0.8f, 1.0f));
        d->name = "Default";
        return d;
    }();
    return m;
}

}  // namespace engine

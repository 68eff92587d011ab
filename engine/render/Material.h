#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// An RGBA8 picture made at run time (the game draws its own patterns).
struct Texture {
    Texture();
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, first row at the bottom
    bool repeat = true;
    bool smooth = true;

    uint64_t id() const { return id_; }

    // A texture of the given size filled by fn(x, y) -> colour in [0, 1].
    template <class Fn>
    static std::shared_ptr<Texture> generate(int w, int h, Fn&& fn) {
        auto t = std::make_shared<Texture>();
        t->width = w;
        t->height = h;
        t->rgba.resize(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const glm::vec4 c = glm::clamp(fn(x, y), glm::vec4(0.0f), glm::vec4(1.0f));
                uint8_t* p = &t->rgba[(static_cast<size_t>(y) * w + x) * 4];
                for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(c[i] * 255.0f + 0.5f);
            }
        return t;
    }

private:
    uint64_t id_;
};

// How a surface is shaded. Renderers sharing a material's look (everything
// but the colour) can be drawn together: the colour travels per instance or
// is baked into merged vertices.
class Material {
public:
    Material();
    explicit Material(const glm::vec4& color) : Material() { this->color = color; }

    std::string name;
    glm::vec4 color{1.0f};
    std::shared_ptr<const Texture> texture;
    glm::vec2 textureScale{1.0f};
    glm::vec2 textureOffset{0.0f};
    // Not lit by the sun (signs, lamps, the sky).
    bool unlit = false;
    // Drawn after the opaque surfaces with alpha blending (blob shadows, glass).
    bool transparent = false;
    // Highlight strength and tightness: gold coins shine, asphalt does not.
    float specular = 0.0f;
    float shininess = 24.0f;
    // Added light in the material's colour (a glow that does not fade at night).
    float emission = 0.0f;
    // Sky materials: the horizon colour (`color` is the zenith).
    glm::vec4 gradientColor{1.0f};

    // Named shader values the game sets by name (a sky's "_Rotation").
    void SetFloat(const std::string& property, float value);
    float GetFloat(const std::string& property) const;  // 0 when unset
    // Texture offsets by texture name: "_MainTex" (or the empty name) is `texture`'s;
    // the others are kept for whoever reads them.
    void SetTextureOffset(const std::string& textureName, const glm::vec2& offset);
    glm::vec2 GetTextureOffset(const std::string& textureName) const;

    uint64_t id() const { return id_; }

    // Same look except for the colour (so the two can share a draw).
    bool sameLook(const Material& o) const {
        return texture == o.texture && textureScale == o.textureScale &&
               textureOffset == o.textureOffset && unlit == o.unlit &&
               transparent == o.transparent && specular == o.specular && shininess == o.shininess &&
               emission == o.emission;
    }
    // A key that is equal for materials of the same look.
    uint64_t lookKey() const;

    static std::shared_ptr<Material> make(const glm::vec4& color);
    // The material of renderers that have none.
    static const std::shared_ptr<Material>& defaultMaterial();

private:
    uint64_t id_;
    std::vector<std::pair<std::string, float>> floats_;
    std::vector<std::pair<std::string, glm::vec2>> offsets_;
};

}  // namespace engine

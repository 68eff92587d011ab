#pragma once

// Triangle meshes and the procedural shapes (box, cylinder, sphere, capsule, merged).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"

namespace engine {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};  // multiplied with the material colour
};

// Triangles in the object's local space. Shared between renderers; the GPU
// copy is refreshed when `version` changes. Triangles wind clockwise seen
// from the front (the world is left-handed).
class Mesh {
public:
    Mesh();
    explicit Mesh(std::string name);

    std::string name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    // Skinned meshes only: per vertex the bone that moves it (full weight), and
    // per bone the matrix from the mesh's space into the bone's.
    std::vector<uint32_t> boneIndices;
    std::vector<glm::mat4> bindPoses;

    // Unique for the life of the process; GPU caches key on it.
    uint64_t id() const { return id_; }
    uint64_t version() const { return version_; }
    // Call after editing vertices or indices.
    void changed();

    const Bounds& bounds() const { return bounds_; }
    void recalculateBounds();
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }

    // Appends another mesh moved by `transform`, its vertex colours times `tint`.
    void append(const Mesh& other, const glm::mat4& transform,
                const glm::vec4& tint = glm::vec4(1.0f));

    // --- shared unit primitives, centred on the origin (scale them by the transform)
    // Cube of side 1.
    static std::shared_ptr<const Mesh> unitBox();
    // Radius 0.5, height 1, axis y.
    static std::shared_ptr<const Mesh> unitCylinder();
    // Radius 0.5.
    static std::shared_ptr<const Mesh> unitSphere();
    // Radius 0.5, few faces: foliage and distant things.
    static std::shared_ptr<const Mesh> unitSphereLow();
    // Flat square of side 1 in the xz plane, facing up.
    static std::shared_ptr<const Mesh> unitQuad();

    // --- built to measure ------------------------------------------------------------
    // UVs in world units (u along x or z, v along y) so a texture tiles by size.
    static std::shared_ptr<Mesh> box(const glm::vec3& size,
                                     const glm::vec4& color = glm::vec4(1.0f),
                                     bool worldUV = false);
    static std::shared_ptr<Mesh> cylinder(float radius, float height, int segments = 16,
                                          const glm::vec4& color = glm::vec4(1.0f));
    static std::shared_ptr<Mesh> sphere(float radius, int rings = 8, int segments = 14,
                                        const glm::vec4& color = glm::vec4(1.0f));
    // Total height `height` (caps included), axis y, centred.
    static std::shared_ptr<Mesh> capsule(float radius, float height, int rings = 4,
                                         int segments = 14,
                                         const glm::vec4& color = glm::vec4(1.0f));
    // A ramp rising along +z from height 0 to `size.y`.
    static std::shared_ptr<Mesh> wedge(const glm::vec3& size,
                                       const glm::vec4& color = glm::vec4(1.0f));

private:
    uint64_t id_;
    uint64_t version_ = 1;
    Bounds bounds_;
};

// Appends primitives to one mesh: a model made of many parts drawn as one.
class MeshBuilder {
public:
    MeshBuilder() : mesh_(std::make_shared<Mesh>()) {}
    explicit MeshBuilder(std::string name) : mesh_(std::make_shared<Mesh>(std::move(name))) {}

    // Box centred at `center`, rotated by Euler degrees (Z, X, Y).
    MeshBuilder& box(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color,
                     const glm::vec3& eulerDegrees = glm::vec3(0.0f));
    MeshBuilder& cylinder(const glm::vec3& center, float radius, float height,
                          const glm::vec4& color, const glm::vec3& eulerDegrees = glm::vec3(0.0f),
                          int segments = 14);
    MeshBuilder& sphere(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color,
                        bool lowPoly = false);
    // A flat rectangle facing up (markings, slabs): two triangles.
    MeshBuilder& quadUp(const glm::vec3& center, const glm::vec2& sizeXZ, const glm::vec4& color);
    MeshBuilder& wedge(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color,
                       const glm::vec3& eulerDegrees = glm::vec3(0.0f));
    MeshBuilder& add(const Mesh& mesh, const glm::mat4& transform,
                     const glm::vec4& tint = glm::vec4(1.0f));

    std::shared_ptr<Mesh> build();

private:
    std::shared_ptr<Mesh> mesh_;
};

}  // namespace engine

/*
 * Builds triangle meshes for simple solids and merges parts into larger models. The shape helpers
 * push vertices through vert() and triangles through tri(), which picks the winding from the
 * normals, so a shape comes out right only if its normals point outward. The public makers wrap a
 * helper, raise too small segment and ring counts, and compute the bounds. MeshBuilder sends its
 * parts through Mesh::append, which transforms the vertices and shifts the indices. Neither the
 * helpers nor append refresh bounds or version, so changed() or recalculateBounds() has to follow
 * them.
 */
#include "engine/render/Mesh.h"

#include <atomic>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"

namespace engine {

namespace {

std::atomic<uint64_t> nextMeshId{1};
constexpr float kPi = 3.14159265358979f;

// Adds a triangle wound so that its geometric normal agrees with the
// vertices' normals: generators need not care about the order they list.
void tri(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    const glm::vec3 pa = m.vertices[a].position, pb = m.vertices[b].position,
                    pc = m.vertices[c].position;
    // The summed normals tell which side is the front. For unitQuad's first triangle the edges are
    // (1,0,0) and (1,0,1), their cross product is (0,-1,0), and its dot product with the summed
    // normal (0,3,0) is -3, so b and c trade places. A triangle without area gives 0 and keeps its
    // order.
    const glm::vec3 n = m.vertices[a].normal + m.vertices[b].normal + m.vertices[c].normal;
    if (glm::dot(glm::cross(pb - pa, pc - pa), n) < 0.0f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

uint32_t vert(Mesh& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv, const glm::vec4& color) {
    m.vertices.push_back(Vertex{p, n, uv, color});
    return static_cast<uint32_t>(m.vertices.size() - 1);
}

// Corners must run around the rim, because the split follows the a-c diagonal. Texture coordinates
// start at a, with u growing towards b and v towards d. The four vertices belong to this face
// alone, which keeps the edges between faces hard.
void quad(Mesh& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n,
          glm::vec2 uvSize, const glm::vec4& color) {
    const uint32_t i0 = vert(m, a, n, {0, 0}, color);
    const uint32_t i1 = vert(m, b, n, {uvSize.x, 0}, color);
    const uint32_t i2 = vert(m, c, n, {uvSize.x, uvSize.y}, color);
    const uint32_t i3 = vert(m, d, n, {0, uvSize.y}, color);
    tri(m, i0, i1, i2);
    tri(m, i0, i2, i3);
}

void addBox(Mesh& m, const glm::vec3& size, const glm::vec4& color, bool worldUV) {
    const glm::vec3 h = size * 0.5f;
    // With worldUV a box of size (4,2,6) gets 6 by 2 on its x faces, 4 by 6 on top and bottom, and
    // 4 by 2 on its z faces. Without it each face spans 0 to 1.
    const auto uv = [&](float u, float v) { return worldUV ? glm::vec2(u, v) : glm::vec2(1.0f); };
    // +x, -x
    quad(m, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {1, 0, 0},
         uv(size.z, size.y), color);
    quad(m, {-h.x, -h.y, h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}, {-1, 0, 0},
         uv(size.z, size.y), color);
    // +y, -y
    quad(m, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, {0, 1, 0},
         uv(size.x, size.z), color);
    quad(m, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {0, -1, 0},
         uv(size.x, size.z), color);
    // +z, -z
    quad(m, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {0, 0, 1},
         uv(size.x, size.y), color);
    quad(m, {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {0, 0, -1},
         uv(size.x, size.y), color);
}

void addCylinder(Mesh& m, float r, float height, int segments, const glm::vec4& color) {
    const float hy = height * 0.5f;
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    // One column more than there are segments: the last lies on the first but has u = 1 instead of
    // 0, so a texture closes at the seam instead of running backwards over the final segment.
    for (int i = 0; i <= segments; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const glm::vec3 n(std::sin(a), 0.0f, std::cos(a));
        const float u = static_cast<float>(i) / static_cast<float>(segments);
        vert(m, {n.x * r, -hy, n.z * r}, n, {u, 0}, color);
        vert(m, {n.x * r, hy, n.z * r}, n, {u, 1}, color);
    }
    for (int i = 0; i < segments; ++i) {
        // Vertices alternate bottom and top, so a and a + 1 are this column's pair and a + 2 and a
        // + 3 the next column's.
        const uint32_t a = base + 2 * i;
        tri(m, a, a + 2, a + 3);
        tri(m, a, a + 3, a + 1);
    }
    // Caps get their own rim vertices, since their normals point along y while those of the side
    // point outward. Each cap is a fan: the centre, then segments + 1 rim points directly after
    // it, which is what the index arithmetic below relies on.
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap ? hy : -hy;
        const glm::vec3 n(0.0f, cap ? 1.0f : -1.0f, 0.0f);
        const uint32_t centre = vert(m, {0, y, 0}, n, {0.5f, 0.5f}, color);
        for (int i = 0; i <= segments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            vert(m, {std::sin(a) * r, y, std::cos(a) * r}, n,
                 {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)}, color);
        }
        for (int i = 0; i < segments; ++i) tri(m, centre, centre + 1 + i, centre + 2 + i);
    }
}

// A sphere stretched along y by `stretch` between its two halves (capsule).
void addRoundBody(Mesh& m, float r, float stretch, int rings, int segments,
                  const glm::vec4& color) {
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    // rings per hemisphere; the two equator rows coincide in position when stretch is 0.
    const int rows = 2 * rings + 2;
    for (int row = 0; row < rows; ++row) {
        const bool upper = row > rings;
        // The equator is emitted twice, once for each half. With rings = 2 there are 6 rows and k
        // runs 0, 1, 2, 2, 3, 4, so phi is -90, -45, 0, 0, 45 and 90 degrees.
        const int k = upper ? row - 1 : row;  // 0..2*rings
        const float phi = kPi * static_cast<float>(k) / static_cast<float>(2 * rings) - kPi * 0.5f;
        // The halves move apart by half the stretch each. The band between the two equator rows
        // then becomes the straight side of a capsule, or has no area when stretch is 0.
        const float y = std::sin(phi) * r + (upper ? stretch * 0.5f : -stretch * 0.5f);
        const float ring = std::cos(phi) * r;
        for (int i = 0; i <= segments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const glm::vec3 n(std::cos(phi) * std::sin(a), std::sin(phi),
                              std::cos(phi) * std::cos(a));
            // v follows the row number, not the height, so the straight side of a capsule gets the
            // same share of the texture as any other band.
            vert(m, {std::sin(a) * ring, y, std::cos(a) * ring}, n,
                 {static_cast<float>(i) / segments, static_cast<float>(row) / (rows - 1)}, color);
        }
    }
    // Vertices per row, including the duplicate seam column; adding it to an index moves one row
    // up.
    const uint32_t stride = static_cast<uint32_t>(segments + 1);
    for (int row = 0; row + 1 < rows; ++row) {
        for (int i = 0; i < segments; ++i) {
            const uint32_t a = base + row * stride + i, b = a + stride;
            if (row != 0) tri(m, a, b, a + 1);  // the pole rows collapse to points
            // In the last band b and b + 1 both lie on the top pole, so this triangle would have
            // no area, just as the other one would in the first band.
            if (row + 2 != rows) tri(m, a + 1, b, b + 1);
        }
    }
}

void addWedge(Mesh& m, const glm::vec3& s, const glm::vec4& color) {
    // The low end at -z has no height, so five faces close the shape: slope, bottom, the wall at
    // +z and two triangular sides.
    const glm::vec3 h = s * 0.5f;
    // Bottom at -h.y, rising along +z to +h.y at the far end.
    const glm::vec3 slope = glm::normalize(glm::vec3(0.0f, s.z, -s.y));
    // The slope normal is perpendicular to the ramp direction (0, s.y, s.z). For size (2,3,4) it
    // is (0,4,-3) / 5 = (0, 0.8, -0.6), pointing up and back over the low end.
    quad(m, {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, slope, {1, 1},
         color);
    quad(m, {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {0, -1, 0},
         {1, 1}, color);
    quad(m, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, {0, 0, 1},
         {1, 1}, color);
    for (int side = 0; side < 2; ++side) {
        const float x = side ? h.x : -h.x;
        const glm::vec3 n(side ? 1.0f : -1.0f, 0.0f, 0.0f);
        const uint32_t a = vert(m, {x, -h.y, -h.z}, n, {0, 0}, color);
        const uint32_t b = vert(m, {x, -h.y, h.z}, n, {1, 0}, color);
        const uint32_t c = vert(m, {x, h.y, h.z}, n, {1, 1}, color);
        tri(m, a, b, c);
    }
}

// The helpers write straight into the vertex array, so the bounds are still the default ones here.
// The version stays at 1, as the mesh has not been handed out yet.
std::shared_ptr<Mesh> finished(std::shared_ptr<Mesh> m) {
    m->recalculateBounds();
    return m;
}

}  // namespace

Mesh::Mesh() : id_(nextMeshId++) {}
Mesh::Mesh(std::string n) : name(std::move(n)), id_(nextMeshId++) {}

// The new version makes GPU copies refresh, while the bounds follow the edited positions. Skipping
// this call after an edit leaves both stale.
void Mesh::changed() {
    ++version_;
    recalculateBounds();
}

void Mesh::recalculateBounds() {
    if (vertices.empty()) {
        bounds_ = Bounds{};
        return;
    }
    // Starting from a real vertex instead of zero keeps the origin out of the box of a mesh that
    // lies away from it. Vertices that no triangle uses count too.
    bounds_.min = bounds_.max = vertices[0].position;
    for (const Vertex& v : vertices) {
        bounds_.min = glm::min(bounds_.min, v.position);
        bounds_.max = glm::max(bounds_.max, v.position);
    }
}

// Bounds and version are left alone so that many parts can be appended cheaply; the caller
// finishes with changed(). Bone indices and bind poses are not carried over.
void Mesh::append(const Mesh& other, const glm::mat4& t, const glm::vec4& tint) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    // Normals follow the inverse transpose so scaled boxes keep their lighting.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(t)));
    // A negative determinant, as from a scale of (-1,1,1), turns triangles inside out. Swapping
    // two corners below restores their winding.
    const bool mirrored = glm::determinant(glm::mat3(t)) < 0.0f;
    vertices.reserve(vertices.size() + other.vertices.size());
    for (const Vertex& v : other.vertices) {
        Vertex w = v;
        w.position = glm::vec3(t * glm::vec4(v.position, 1.0f));
        // Under a scale of (2,1,1) a normal along (1,1,0) becomes (0.5,1,0), still perpendicular
        // to the stretched surface, whose direction (1,-1,0) became (2,-1,0). Multiplying by t
        // itself would tilt it the wrong way.
        const glm::vec3 n = nm * v.normal;
        const float len = glm::length(n);
        // A normal of zero length cannot be normalised, so the source's own is kept.
        w.normal = len > 0.0f ? n / len : v.normal;
        w.color = v.color * tint;
        vertices.push_back(w);
    }
    indices.reserve(indices.size() + other.indices.size());
    // Indices move up by the vertices already present: with 24 of them, triangle 0, 1, 2 becomes
    // 24, 25, 26. One or two leftover indices at the end are dropped.
    for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        uint32_t a = other.indices[i] + base, b = other.indices[i + 1] + base,
                 c = other.indices[i + 2] + base;
        if (mirrored) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
}

// Built once on the first call and shared from then on, like the other unit shapes. It is handed
// out as const because an edit would show in every user.
std::shared_ptr<const Mesh> Mesh::unitBox() {
    static const std::shared_ptr<const Mesh> m = [] {
        auto b = box(glm::vec3(1.0f));
        b->name = "Cube";
        return b;
    }();
    return m;
}

std::shared_ptr<const Mesh> Mesh::unitCylinder() {
    static const std::shared_ptr<const Mesh> m = [] {
        auto c = cylinder(0.5f, 1.0f, 16);
        c->name = "Cylinder";
        return c;
    }();
    return m;
}

std::shared_ptr<const Mesh> Mesh::unitSphere() {
    static const std::shared_ptr<const Mesh> m = [] {
        auto s = sphere(0.5f, 8, 14);
        s->name = "Sphere";
        return s;
    }();
    return m;
}

std::shared_ptr<const Mesh> Mesh::unitSphereLow() {
    static const std::shared_ptr<const Mesh> m = [] {
        auto s = std::make_shared<Mesh>("SphereLow");
        // Three rings per hemisphere and 8 segments give 96 triangles, against 224 for
        // unitSphere().
        addRoundBody(*s, 0.5f, 0.0f, 3, 8, glm::vec4(1.0f));
        return finished(s);
    }();
    return m;
}

std::shared_ptr<const Mesh> Mesh::unitQuad() {
    static const std::shared_ptr<const Mesh> m = [] {
        auto q = std::make_shared<Mesh>("Quad");
        quad(*q, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0},
             {1, 1}, glm::vec4(1.0f));
        return finished(q);
    }();
    return m;
}

std::shared_ptr<Mesh> Mesh::box(const glm::vec3& size, const glm::vec4& color, bool worldUV) {
    auto m = std::make_shared<Mesh>("Box");
    addBox(*m, size, color, worldUV);
    return finished(m);
}

// Fewer than 3 segments would enclose no volume, so the count is raised to 3.
std::shared_ptr<Mesh> Mesh::cylinder(float radius, float height, int segments,
                                     const glm::vec4& color) {
    auto m = std::make_shared<Mesh>("Cylinder");
    addCylinder(*m, radius, height, segments < 3 ? 3 : segments, color);
    return finished(m);
}

// Here `rings` counts pole to pole and is halved for the helper: 8 becomes 4 per hemisphere, 7
// becomes 3, and anything below 4 becomes 2.
std::shared_ptr<Mesh> Mesh::sphere(float radius, int rings, int segments, const glm::vec4& color) {
    auto m = std::make_shared<Mesh>("Sphere");
    addRoundBody(*m, radius, 0.0f, rings < 4 ? 2 : rings / 2, segments < 3 ? 3 : segments, color);
    return finished(m);
}

std::shared_ptr<Mesh> Mesh::capsule(float radius, float height, int rings, int segments,
                                    const glm::vec4& color) {
    auto m = std::make_shared<Mesh>("Capsule");
    // Height includes both caps: radius 0.5 and height 2 leave a stretch of 1, so the poles land
    // at y = -1 and 1. A height below the diameter gives a plain sphere of that radius. Unlike in
    // sphere(), `rings` counts per hemisphere.
    const float stretch = height > 2.0f * radius ? height - 2.0f * radius : 0.0f;
    addRoundBody(*m, radius, stretch, rings < 2 ? 2 : rings, segments < 3 ? 3 : segments, color);
    return finished(m);
}

std::shared_ptr<Mesh> Mesh::wedge(const glm::vec3& size, const glm::vec4& color) {
    auto m = std::make_shared<Mesh>("Wedge");
    addWedge(*m, size, color);
    return finished(m);
}

// --- MeshBuilder ---------------------------------------------------------------------

namespace {
// Applied to a point from right to left: scale, then rotation, then translation. Sizes are
// therefore measured along the part's own axes, before it is turned.
glm::mat4 place(const glm::vec3& center, const glm::vec3& euler, const glm::vec3& scale) {
    glm::mat4 t = glm::translate(glm::mat4(1.0f), center);
    t *= glm::mat4_cast(Transform::fromEuler(euler));
    return glm::scale(t, scale);
}
}  // namespace

// The unit box has side 1 and white vertices, so the scale is the size and the tint is the final
// colour.
MeshBuilder& MeshBuilder::box(const glm::vec3& center, const glm::vec3& size,
                              const glm::vec4& color, const glm::vec3& euler) {
    mesh_->append(*Mesh::unitBox(), place(center, euler, size), color);
    return *this;
}

MeshBuilder& MeshBuilder::cylinder(const glm::vec3& center, float radius, float height,
                                   const glm::vec4& color, const glm::vec3& euler, int segments) {
    // Made to measure, with the colour already in its vertices. The tint therefore stays white;
    // passing the colour again would multiply it twice, turning 0.5 into 0.25.
    const auto c = Mesh::cylinder(radius, height, segments, color);
    mesh_->append(*c, place(center, euler, glm::vec3(1.0f)));
    return *this;
}

MeshBuilder& MeshBuilder::sphere(const glm::vec3& center, const glm::vec3& size,
                                 const glm::vec4& color, bool lowPoly) {
    // `size` holds diameters, as the unit spheres have radius 0.5: (2,1,2) gives a flattened ball
    // with radii 1, 0.5 and 1.
    mesh_->append(lowPoly ? *Mesh::unitSphereLow() : *Mesh::unitSphere(),
                  place(center, glm::vec3(0.0f), size), color);
    return *this;
}

MeshBuilder& MeshBuilder::quadUp(const glm::vec3& c, const glm::vec2& s, const glm::vec4& color) {
    // s.y is the extent along z. The y scale is 1 and not 0 because append() inverts the matrix
    // for the normals, and a flattened one has no inverse.
    mesh_->append(*Mesh::unitQuad(), place(c, glm::vec3(0.0f), glm::vec3(s.x, 1.0f, s.y)), color);
    return *this;
}

MeshBuilder& MeshBuilder::wedge(const glm::vec3& center, const glm::vec3& size,
                                const glm::vec4& color, const glm::vec3& euler) {
    const auto w = Mesh::wedge(size, color);
    mesh_->append(*w, place(center, euler, glm::vec3(1.0f)));
    return *this;
}

MeshBuilder& MeshBuilder::add(const Mesh& mesh, const glm::mat4& transform, const glm::vec4& tint) {
    mesh_->append(mesh, transform, tint);
    return *this;
}

// Appending left the bounds out of date, so they are brought up to date before the mesh is handed
// over.
std::shared_ptr<Mesh> MeshBuilder::build() {
    mesh_->changed();
    auto out = std::move(mesh_);
    // A fresh mesh of the same name, with its own id, takes over. Parts added later start a new
    // model and leave the returned one untouched.
    mesh_ = std::make_shared<Mesh>(out->name);
    return out;
}

}  // namespace engine

/*
 * Checks the geometry of the built-in meshes and of meshes merged with append. A shared helper
 * compares each triangle's winding with its vertex normals, and the tests add checks on index
 * ranges and bounds. Merged meshes call changed() after the last append, before their bounds are
 * read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Mesh.h"

using engine::Mesh;

namespace {

// Every triangle faces where its vertices' normals point: what the
// renderer's back-face culling relies on.
int misWound(const Mesh& m) {
    int bad = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const auto& a = m.vertices[m.indices[i]];
        const auto& b = m.vertices[m.indices[i + 1]];
        const auto& c = m.vertices[m.indices[i + 2]];
        // The cross product follows the order of the corners, so swapping two of them flips its
        // sign and makes the dot product below negative.
        const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::length(n) < 1e-9f) continue;  // collapsed at a pole
        if (glm::dot(n, a.normal + b.normal + c.normal) <= 0.0f) ++bad;
    }
    return bad;
}

}  // namespace

TEST(Mesh, PrimitivesAreClosedOutwardAndSized) {
    struct Case {
        std::string name;
        std::shared_ptr<const Mesh> mesh;
        glm::vec3 size;
    };
    const Case cases[] = {
        {"unit box", Mesh::unitBox(), {1, 1, 1}},
        {"unit cylinder", Mesh::unitCylinder(), {1, 1, 1}},
        {"unit sphere", Mesh::unitSphere(), {1, 1, 1}},
        {"low sphere", Mesh::unitSphereLow(), {1, 1, 1}},
        {"box", Mesh::box({2, 3, 4}), {2, 3, 4}},
        {"capsule", Mesh::capsule(0.4f, 2.0f), {0.8f, 2.0f, 0.8f}},
        {"wedge", Mesh::wedge({1.6f, 0.4f, 1.0f}), {1.6f, 0.4f, 1.0f}},
        {"quad", Mesh::unitQuad(), {1, 0, 1}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.mesh->indices.empty()) << c.name;
        EXPECT_EQ(c.mesh->indices.size() % 3, 0u) << c.name;
        // Stops the test on a bad index, because misWound uses these indices to read the vertices
        // unchecked.
        for (uint32_t i : c.mesh->indices) ASSERT_LT(i, c.mesh->vertices.size()) << c.name;
        EXPECT_EQ(misWound(*c.mesh), 0) << c.name;
        const glm::vec3 size = c.mesh->bounds().size();
        // Round shapes are polygons: a few per cent narrower across their flats.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(size[k], c.size[k], 0.04f * c.size[k] + 1e-4f) << c.name << " axis " << k;
    }
}

TEST(Mesh, AppendMovesTintsAndKeepsWindingUnderMirroring) {
    Mesh merged;
    merged.append(*Mesh::unitBox(), glm::translate(glm::mat4(1.0f), {10, 0, 0}), {1, 0, 0, 1});
    // A mirrored copy must still face outwards.
    merged.append(*Mesh::unitBox(), glm::scale(glm::mat4(1.0f), {-2, 1, 1}));
    merged.changed();
    EXPECT_EQ(merged.vertices.size(), 2 * Mesh::unitBox()->vertices.size());
    EXPECT_EQ(merged.indices.size(), 2 * Mesh::unitBox()->indices.size());
    EXPECT_EQ(misWound(merged), 0);
    // The moved box spans 9.5 to 10.5 in x and the mirrored one, scaled by -2, spans -1 to 1, so
    // the merged bounds run from -1 to 10.5.
    EXPECT_FLOAT_EQ(merged.bounds().max.x, 10.5f);
    EXPECT_FLOAT_EQ(merged.bounds().min.x, -1.0f);
    EXPECT_EQ(merged.vertices.front().color, glm::vec4(1, 0, 0, 1));
    // The second copy's indices point past the first copy's vertices.
    EXPECT_GE(merged.indices[Mesh::unitBox()->indices.size()], Mesh::unitBox()->vertices.size());
    // Each changed() must raise the version, even when the geometry is the same, so that a holder
    // of an older number can tell.
    const uint64_t v = merged.version();
    merged.changed();
    EXPECT_GT(merged.version(), v);
}

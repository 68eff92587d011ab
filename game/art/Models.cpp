/*
 * Makes the run's materials and meshes in code and moves the figures and small effects. A mesh
 * function builds its model on the first call and hands out the same shared mesh afterwards, with
 * a slot per variant, length or character where the shape differs. Colours sit in the vertices and
 * most materials are plain white, so few materials serve many models; parts that must glow are
 * separate meshes drawn unlit. dressFigure puts meshes on a figure's placeholder parts, adds limbs
 * and a FigurePose, and that component then turns the animator's state and phase into joint angles
 * each LateUpdate.
 */
#include "game/art/Models.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Random.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "game/track/TrackContent.h"

using engine::GameObject;
using engine::Mesh;
using engine::MeshBuilder;
using engine::MeshRenderer;
using glm::vec3;
using glm::vec4;

namespace Models {

namespace {

constexpr float kPi = 3.14159265358979f;

// Takes 0xRRGGBB and scales each byte to 0..1: 0xf6c430 becomes 246/255, 196/255 and 48/255, about
// 0.96, 0.77 and 0.19. Alpha is not part of the number and comes in separately.
vec4 hex(uint32_t rgb, float a = 1.0f) {
    return vec4(static_cast<float>((rgb >> 16) & 255) / 255.0f,
                static_cast<float>((rgb >> 8) & 255) / 255.0f,
                static_cast<float>(rgb & 255) / 255.0f, a);
}

// Alpha is kept. There is no clamp, so a factor above 1 relies on the colour having room: the
// brightest channel of a wall, 0xf2, reaches 0.996 at the 1.05 used for the cornice.
vec4 shade(const vec4& c, float k) {
    return vec4(glm::vec3(c) * k, c.a);
}

// --- raw geometry the builder does not have ------------------------------------------

void tri(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    // Callers may give the corners in either order. The cross product shows which way the triangle
    // faces as listed, and if that disagrees with the sum of the three vertex normals, two corners
    // are swapped. The normals must therefore be set and point outwards before this is called.
    const vec3 pa = m.vertices[a].position, pb = m.vertices[b].position,
               pc = m.vertices[c].position;
    const vec3 n = m.vertices[a].normal + m.vertices[b].normal + m.vertices[c].normal;
    if (glm::dot(glm::cross(pb - pa, pc - pa), n) < 0.0f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// Returns the new vertex's index for use in tri. Faces do not share vertices here: each corner is
// added again for each face, so that edges stay hard and each face has its own colour.
uint32_t vert(Mesh& m, vec3 p, vec3 n, const vec4& c) {
    m.vertices.push_back(engine::Vertex{p, n, glm::vec2(0.0f), c});
    return static_cast<uint32_t>(m.vertices.size() - 1);
}

// A prism from a star-shaped outline in the xz plane (fanned from the centre), depth along y.
std::shared_ptr<Mesh> extrude(const std::vector<glm::vec2>& outline, float depth, const vec4& face,
                              const vec4& side) {
    // The outline is centred on the origin, and each of its points must be visible from there,
    // since both caps are fans from the centre. Neighbouring points must differ, as the sides
    // normalise the step from one to the next.
    auto m = std::make_shared<Mesh>("Extruded");
    const float h = depth * 0.5f;
    for (int s = 0; s < 2; ++s) {
        const float y = s ? h : -h;
        const vec3 n(0, s ? 1.0f : -1.0f, 0);
        const uint32_t c = vert(*m, {0, y, 0}, n, face);
        for (const auto& p : outline) vert(*m, {p.x, y, p.y}, n, face);
        const uint32_t count = static_cast<uint32_t>(outline.size());
        // The centre is vertex c and the ring follows it; the modulo closes the fan. With the ten
        // points of a star the last triangle is c, c + 10, c + 1.
        for (uint32_t i = 0; i < count; ++i) tri(*m, c, c + 1 + i, c + 1 + (i + 1) % count);
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        const glm::vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        const glm::vec2 d = glm::normalize(b - a);
        const vec3 n(d.y, 0, -d.x);
        // a + b is twice the edge's midpoint and so points away from the centre. A side normal
        // that points against it is turned round, which lets the outline run either way.
        const vec3 nn = glm::dot(n, vec3(a.x + b.x, 0, a.y + b.y)) < 0 ? -n : n;
        const uint32_t v0 = vert(*m, {a.x, -h, a.y}, nn, side),
                       v1 = vert(*m, {b.x, -h, b.y}, nn, side);
        const uint32_t v2 = vert(*m, {b.x, h, b.y}, nn, side),
                       v3 = vert(*m, {a.x, h, a.y}, nn, side);
        tri(*m, v0, v1, v2);
        tri(*m, v0, v2, v3);
    }
    // Called once, when the vertex and index arrays filled by hand above are complete.
    m->changed();
    return m;
}

// Gives two points per tip, alternating between the outer and the inner radius, the first tip at
// (0, outer). Five tips make ten points 36 degrees apart. `inner` has to stay above zero for
// extrude's fan to work.
std::vector<glm::vec2> starOutline(float outer, float inner, int points = 5) {
    std::vector<glm::vec2> o;
    for (int i = 0; i < points * 2; ++i) {
        const float a = kPi * static_cast<float>(i) / static_cast<float>(points);
        const float r = i % 2 ? inner : outer;
        o.push_back({std::sin(a) * r, std::cos(a) * r});
    }
    return o;
}

// A flat quad a-b-c-d facing `n`.
void quad(Mesh& m, vec3 a, vec3 b, vec3 c, vec3 d, vec3 n, const vec4& col) {
    // The corners go round the quad in order, as it is cut along a-c. Which way round does not
    // matter, because tri settles the winding from `n`.
    const uint32_t i = vert(m, a, n, col), j = vert(m, b, n, col), k = vert(m, c, n, col),
                   l = vert(m, d, n, col);
    tri(m, i, j, k);
    tri(m, i, k, l);
}

// Warning stripes on a band `w` by `h` in the xy plane facing +z, `count`
// stripes across, leaning by `lean` (x per unit of y). With `chevron` the
// right half is mirrored onto the left, so the stripes meet in a V that
// points down (and the band reads "under here").
std::shared_ptr<Mesh> stripes(float w, float h, int count, float lean, const vec4& a, const vec4& b,
                              bool chevron = false) {
    auto m = std::make_shared<Mesh>("Stripes");
    // A chevron is worked out on the right half alone, so `count` is then the number of stripes
    // per half: 1.76 wide with 6 stripes gives a pitch of 0.88 / 6, about 0.147.
    const float x0 = chevron ? 0.0f : -0.5f * w, x1 = 0.5f * w, y = 0.5f * h;
    const float pitch = (x1 - x0) / static_cast<float>(count);
    const auto clampX = [&](float x) { return std::clamp(x, x0, x1); };
    // Leaning stripes enter the band from outside its ends, so some are started beyond both. With
    // lean 0.55, height 0.34 and pitch 0.147 the slant covers 1.28 pitches, which rounds up to 2,
    // plus 1 makes 3 more on each side.
    const int extra = static_cast<int>(std::ceil(std::fabs(lean) * h / pitch)) + 1;
    for (int k = -extra; k < count + extra; ++k) {
        // The stripe between the lines through (e, 0) and (e + pitch, 0).
        const float e0 = x0 + pitch * static_cast<float>(k), e1 = e0 + pitch;
        // Corners beyond the band are pulled to its edge. Neighbouring stripes compute their
        // common line from the same value, so they still meet without a gap after the clamp.
        const float b0 = clampX(e0 - lean * y), b1 = clampX(e1 - lean * y);
        const float t0 = clampX(e0 + lean * y), t1 = clampX(e1 + lean * y);
        // A stripe whose top and bottom were both clamped to nothing lies outside the band and
        // would add empty triangles.
        if (b1 - b0 < 1e-4f && t1 - t0 < 1e-4f) continue;
        // k starts below zero, where % gives negative results; adding 2 brings them back to 0 or
        // 1. So -3 takes b, -2 takes a, and the colours alternate straight through zero.
        const vec4& col = (k % 2 + 2) % 2 ? b : a;
        quad(*m, {b0, -y, 0}, {b1, -y, 0}, {t1, y, 0}, {t0, y, 0}, {0, 0, 1}, col);
        // Mirroring x reverses the order of the corners, which tri puts right from the normal.
        if (chevron) quad(*m, {-b0, -y, 0}, {-b1, -y, 0}, {-t1, y, 0}, {-t0, y, 0}, {0, 0, 1}, col);
    }
    m->changed();
    return m;
}

// A triangle facing +z (arrow heads on signs).
std::shared_ptr<Mesh> flatTriangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, const vec4& col) {
    auto m = std::make_shared<Mesh>("Triangle");
    const vec3 n(0, 0, 1);
    // C++ leaves open in which order the three vert calls run, so the indices may come out in any
    // order. That does no harm, since tri fixes the winding afterwards.
    tri(*m, vert(*m, {a, 0}, n, col), vert(*m, {b, 0}, n, col), vert(*m, {c, 0}, n, col));
    m->changed();
    return m;
}

// A point is scaled first, then turned, then moved, so `p` is in the parent's units and is not
// affected by the scale. Angles are in degrees.
glm::mat4 at(const vec3& p, const vec3& euler = vec3(0.0f), const vec3& scale = vec3(1.0f)) {
    glm::mat4 t = glm::translate(glm::mat4(1.0f), p);
    t *= glm::mat4_cast(engine::Transform::fromEuler(euler));
    return glm::scale(t, scale);
}

// `batchable` is true for the street's meshes, which stay where they are, and false for limbs,
// which FigurePose turns every frame.
GameObject* child(GameObject& parent, const char* name, const vec3& pos, MeshPtr mesh,
                  const MaterialPtr& mat, bool batchable) {
    GameObject* go = GameObject::Create(name, &parent.transform());
    go->transform().setLocalPosition(pos);
    auto* r = go->AddComponent<MeshRenderer>(std::move(mesh), mat);
    r->batchable = batchable;
    return go;
}

// Gives a placeholder part its model: the part keeps its place, so the game
// still shows and hides it as before.
void dressPart(GameObject* part, MeshPtr mesh) {
    // A figure may lack a part, so null is accepted and skipped. Batching is switched off on both
    // paths because the parts move with the pose.
    if (!part) return;
    if (auto* r = part->GetComponent<MeshRenderer>()) {
        r->mesh = std::move(mesh);
        r->material = looks().figure;
        r->batchable = false;
    } else {
        part->AddComponent<MeshRenderer>(std::move(mesh), looks().figure)->batchable = false;
    }
}

GameObject* find(GameObject& root, const char* name) {
    engine::Transform* t = root.transform().Find(name);
    return t ? &t->gameObject() : nullptr;
}

// --- palettes ----------------------------------------------------------------------------

const vec4 kWhite = hex(0xf4f1ea), kBlack = hex(0x1c1c22), kGlass = hex(0x2a3a4c),
           kChrome = hex(0xc8ccd2);
const vec4 kRubber = hex(0x26262a), kRed = hex(0xd8342c), kYellow = hex(0xf6c430),
           kGold = hex(0xffc21a);

// building() picks from this table with range(0, 10) and from the awnings with range(0, 5). Those
// bounds are written out there, so a change in a table's length must be made in both places.
const vec4 kBuildingColours[] = {hex(0xefe1c4), hex(0xd98c5f), hex(0xe8b65c), hex(0x9fc3d6),
                                 hex(0xa8d5b9), hex(0xeab3b8), hex(0xc9c4bd), hex(0xf2d7a0),
                                 hex(0xb9a6d6), hex(0xe6e1d8)};
const vec4 kAwnings[] = {hex(0xc8372d), hex(0x2f7d4e), hex(0x2b5c9e), hex(0xe39b1b), hex(0x7b3f8c)};
// The car functions wrap their variant to 0..4, the length of this table. trafficCar paints
// variant 0 as the yellow taxi, so the first colour is used by smallCar alone.
const vec4 kCarColours[] = {hex(0xd8342c), hex(0x2f6fc4), hex(0x3fa36b), hex(0xf1f1ee),
                            hex(0x8a4fb8)};

}  // namespace

// --- looks -----------------------------------------------------------------------------------

const Looks& looks() {
    // Built on the first call and shared from then on. A change to one of these materials shows on
    // everything drawn with it.
    static const Looks l = [] {
        Looks k;
        k.plain = engine::Material::make(vec4(1.0f));
        k.plain->name = "Plain";
        k.paint = engine::Material::make(vec4(1.0f));
        k.paint->name = "Paint";
        k.paint->specular = 0.35f;
        k.paint->shininess = 32.0f;
        k.gold = engine::Material::make(vec4(1.0f));
        k.gold->name = "Gold";
        k.gold->specular = 0.9f;
        k.gold->shininess = 20.0f;
        k.gold->emission = 0.25f;
        k.shiny = engine::Material::make(vec4(1.0f));
        k.shiny->name = "Shiny";
        k.shiny->specular = 0.7f;
        k.shiny->emission = 0.2f;
        k.figure = engine::Material::make(vec4(1.0f));
        k.figure->name = "Figure";
        k.glow = engine::Material::make(vec4(1.0f));
        k.glow->name = "Glow";
        // Unlit, so lamps and signs keep their full colour when the sun is out in the night scene.
        k.glow->unlit = true;
        k.shadow = engine::Material::make(vec4(0.0f, 0.0f, 0.02f, 1.0f));
        k.shadow->name = "Shadow";
        // Has to be transparent, because blobShadow makes its soft edge from the alpha of its
        // vertices.
        k.shadow->transparent = true;
        k.shadow->unlit = true;
        k.sky = engine::Material::make(hex(0x4f8fe0));
        k.sky->gradientColor = hex(0xcfe6f0);
        k.sky->name = "DaySky";

        // A window cell: wall, a sill, a frame and the pane with a pale glint.
        auto windows = engine::Texture::generate(64, 64, [](int x, int y) {
            const bool frame = x >= 14 && x < 50 && y >= 14 && y < 54;
            const bool pane = x >= 17 && x < 47 && y >= 17 && y < 51;
            const bool sill = x >= 11 && x < 53 && y >= 10 && y < 14;
            // The rectangles lie inside one another, so the innermost is tested first. The pane
            // covers x 17 to 46 and the frame 14 to 49, which leaves a border of 3 texels; columns
            // 31 and 32 are the middle of the pane.
            if (pane) {
                // The glint is the corner of the pane where the two offsets add up to less than
                // 16, so it has a slanted edge.
                const float glint = (x - 17) + (y - 17) < 16 ? 0.12f : 0.0f;
                const bool mullion = x == 31 || x == 32;
                return mullion ? vec4(0.8f, 0.8f, 0.8f, 1.0f)
                               : vec4(0.22f + glint, 0.27f + glint, 0.34f + glint, 1.0f);
            }
            if (frame) return vec4(0.97f, 0.97f, 0.97f, 1.0f);
            if (sill) return vec4(0.78f, 0.78f, 0.78f, 1.0f);
            return vec4(0.9f, 0.9f, 0.9f, 1.0f);
        });
        k.facade = engine::Material::make(vec4(1.0f));
        k.facade->name = "Facade";
        k.facade->texture = windows;
        // One window cell per 2.6 units of width and 3.0 of height. buildStreetside makes its
        // buildings from multiples of the same two numbers, so a change here needs the same change
        // there.
        k.facade->textureScale = glm::vec2(1.0f / 2.6f, 1.0f / 3.0f);
        return k;
    }();
    return l;
}

// --- street ------------------------------------------------------------------------------

namespace {

// One building on the side `side` (-1 left, +1 right), front at |x| = front.
void building(MeshBuilder& facade, MeshBuilder& plain, MeshBuilder& glow, float side, float front,
              float z0, float width, float height, engine::Random& r) {
    const float depth = 9.0f;
    const vec4 wall = kBuildingColours[r.range(0, 10)];
    // `side` mirrors the building: its front stays at `front` from the middle of the road and its
    // depth always goes away from the road.
    const float cx = side * (front + depth * 0.5f);
    const float cz = z0 + width * 0.5f;
    // The windowed body starts above the shop floor.
    const float shop = 3.2f;
    // Whole window cells along the street, so no window is cut at a corner.
    facade.add(*Mesh::box(vec3(depth, height - shop, width - 0.02f), wall, true),
               at(vec3(cx, shop + (height - shop) * 0.5f, cz)));
    // Shop floor, cornice, roof.
    const vec4 base = shade(wall, 0.82f);
    // The walls are 0.02 shorter than the plot, so the end walls of two neighbours do not lie in
    // the same plane.
    plain.box(vec3(cx, shop * 0.5f, cz), vec3(depth, shop, width - 0.02f), base);
    plain.box(vec3(side * (front - 0.1f), shop - 0.1f, cz), vec3(0.35f, 0.25f, width),
              shade(wall, 1.05f));
    plain.box(vec3(side * (front - 0.15f), height + 0.15f, cz), vec3(0.5f, 0.3f, width + 0.1f),
              shade(wall, 0.7f));
    plain.box(vec3(cx, height + 0.05f, cz), vec3(depth, 0.1f, width), hex(0x8d8a86));
    // Shop window and door on the street face.
    const float fx = side * (front - 0.02f);
    // Leaves 1.0 before the window and 2.2 after it for the door: a plot 7.8 wide gets a window of
    // 4.6. The lower limit matters for a last plot that was cut short.
    const float winW = std::max(1.0f, width - 3.2f);
    plain.box(vec3(fx, 1.45f, z0 + 1.0f + winW * 0.5f), vec3(0.06f, 1.9f, winW), kGlass);
    plain.box(vec3(fx, 1.2f, z0 + width - 1.2f), vec3(0.08f, 2.3f, 1.1f), hex(0x5b3a24));
    // A striped awning over the shop window.
    const vec4 awning = kAwnings[r.range(0, 5)];
    // Stripes are about 0.9 wide and fill the window exactly: 4.6 / 0.9 gives 5 stripes of 0.92.
    // At least two are made, so both colours show.
    const int stripes = std::max(2, static_cast<int>(winW / 0.9f));
    for (int i = 0; i < stripes; ++i) {
        const float sz =
            z0 + 1.0f + (static_cast<float>(i) + 0.5f) * winW / static_cast<float>(stripes);
        // The tilt changes sign with the side, so on both sides the awning is high at the wall and
        // low over the pavement.
        plain.box(vec3(side * (front - 0.55f), 2.75f, sz), vec3(1.1f, 0.08f, winW / stripes),
                  i % 2 ? kWhite : awning, vec3(0, 0, side * 18.0f));
    }
    // A lit sign over some shops.
    if (r.value() < 0.5f) {
        // This draw is made just for shops that have a sign. The number of draws per building
        // therefore varies, but it is the same each time for the same seed.
        const vec4 sign = r.value() < 0.5f ? hex(0xffe27a) : hex(0x9ef0ff);
        glow.box(vec3(side * (front - 0.08f), 3.05f, z0 + 1.0f + winW * 0.5f),
                 vec3(0.1f, 0.3f, winW * 0.7f), sign);
    }
    // Rooftop clutter: a water tank or an aerial.
    if (r.value() < 0.6f) {
        plain.cylinder(vec3(cx + side * 1.5f, height + 0.6f, cz), 0.6f, 1.0f, hex(0xb5b1ab),
                       vec3(0.0f), 8);
    } else {
        plain.box(vec3(cx, height + 0.9f, cz), vec3(0.06f, 1.8f, 0.06f), hex(0x555555));
    }
}

void lamp(MeshBuilder& plain, MeshBuilder& glow, float x, float z, float side) {
    // The arm and the head go from the pole towards the road, hence the minus before `side`: a
    // pole at x 4 has its head at 3.15. The glowing part ends at 4.67, exactly where the head's
    // underside is, and goes into the unlit mesh.
    const vec4 pole = hex(0x2e4a3c);
    plain.cylinder(vec3(x, 0.1f + 2.4f, z), 0.07f, 4.8f, pole, vec3(0.0f), 6);
    plain.box(vec3(x - side * 0.45f, 4.85f, z), vec3(0.9f, 0.08f, 0.08f), pole);
    plain.box(vec3(x - side * 0.85f, 4.75f, z), vec3(0.36f, 0.16f, 0.26f), pole);
    glow.box(vec3(x - side * 0.85f, 4.64f, z), vec3(0.3f, 0.06f, 0.2f), hex(0xfff2c0));
}

void tree(MeshBuilder& plain, float x, float z, engine::Random& r) {
    plain.box(vec3(x, 0.2f, z), vec3(0.9f, 0.2f, 0.9f), hex(0x7c6a58));
    plain.cylinder(vec3(x, 1.3f, z), 0.11f, 2.4f, hex(0x6b4a2f), vec3(0.0f), 6);
    const vec4 leaf = r.value() < 0.5f ? hex(0x4f9a48) : hex(0x3d8a52);
    plain.sphere(vec3(x, 3.1f, z), vec3(1.9f, 1.7f, 1.9f), leaf, true);
    plain.sphere(vec3(x + 0.3f, 3.75f, z - 0.1f), vec3(1.2f), shade(leaf, 1.12f), true);
}

}  // namespace

void buildStreetside(GameObject& parent, float z0, float length, uint32_t seed) {
    // One generator serves the whole stretch, so equal arguments give an equal street. The order
    // of the draws is part of the result: an extra draw in building() or tree() changes everything
    // that is made after it.
    engine::Random r(seed);
    // One builder per material. However many houses and lamps the stretch has, it ends up as three
    // meshes.
    MeshBuilder plain("Street"), facade("Facades"), glow("Lights");

    // Lane markings: dashes between the lanes, solid lines at the edges.
    for (float z = z0 + 1.0f; z + 2.0f <= z0 + length; z += 5.0f)
        for (float x : {-1.0f, 1.0f})
            plain.quadUp(vec3(x, 0.012f, z + 1.0f), {0.14f, 2.0f}, kWhite);
    // The paint lies 0.012 above the road at y 0, so that the two surfaces do not flicker through
    // each other.
    for (float x : {-3.2f, 3.2f})
        plain.quadUp(vec3(x, 0.012f, z0 + length * 0.5f), {0.12f, length}, hex(0xf2d25a));
    // Kerbs, and a line of paving slabs along the pavement.
    for (float side : {-1.0f, 1.0f}) {
        plain.box(vec3(side * 3.6f, 0.13f, z0 + length * 0.5f), vec3(0.22f, 0.06f, length),
                  hex(0xb9b6b0));
        // Slabs are 1.9 long and 2.0 apart, which leaves a joint of 0.1 between them.
        for (float z = z0 + 1.0f; z < z0 + length; z += 2.0f)
            plain.quadUp(vec3(side * 5.6f, 0.102f, z), {1.6f, 1.9f}, hex(0xa9a49b));
    }
    // Buildings, shoulder to shoulder along both sides.
    for (float side : {-1.0f, 1.0f}) {
        float z = z0;
        // A rest shorter than 0.5 is left open rather than filled with a sliver of a house.
        while (z < z0 + length - 0.5f) {
            // range leaves out its upper bound, as its use as an index into the colour table
            // shows. Widths are thus 5.2, 7.8 or 10.4, and with 2 to 6 floors the houses are 9.2
            // to 21.2 high.
            float width = 2.6f * static_cast<float>(r.range(2, 5));
            // The last house is cut to what is left, so that the row ends with the stretch and
            // does not run into the next one.
            width = std::min(width, z0 + length - z);
            const float floors = static_cast<float>(r.range(2, 7));
            building(facade, plain, glow, side, 6.6f, z, width, 3.2f + floors * 3.0f, r);
            z += width;
        }
    }
    // Lamps and trees on the pavements.
    for (float side : {-1.0f, 1.0f}) {
        // The right side starts 6 later, half the spacing, so lamps alternate: 4, 16, 28 on the
        // left and 10, 22, 34 on the right, counted from z0.
        for (float z = z0 + 4.0f + (side > 0 ? 6.0f : 0.0f); z < z0 + length - 1.0f; z += 12.0f) {
            lamp(plain, glow, side * 4.0f, z, side);
            // A tree stands halfway between two lamps. The space is tested before the draw, so no
            // random number is used up where a tree would not fit.
            if (z + 6.0f < z0 + length - 1.0f && r.value() < 0.7f)
                tree(plain, side * 5.6f, z + 6.0f, r);
        }
    }
    const auto& l = looks();
    // The vertices already contain z0, so the children sit at the parent's origin; an offset here
    // would count it twice.
    child(parent, "Streetside", vec3(0.0f), plain.build(), l.plain, true);
    child(parent, "Facades", vec3(0.0f), facade.build(), l.facade, true);
    child(parent, "StreetLights", vec3(0.0f), glow.build(), l.glow, true);
}

// --- vehicles and obstacles ------------------------------------------------------------------

namespace {

const vec4 kTail = hex(0xff2a1a), kHeadLamp = hex(0xfff4c8), kAmber = hex(0xffa41c),
           kPlate = hex(0xf7f4e8), kFrame = hex(0x24262b), kHub = hex(0x55585e);

// Tyres with a rim, a hub and a cross of spokes, so a wheel reads as one from the side.
// Wheels standing on y = `ground` (a mesh centred on its middle passes its floor).
void wheels(MeshBuilder& b, float halfWidth, float radius, std::initializer_list<float> zs,
            float ground = 0.0f) {
    // `ground` is the height the tyres stand on, so the axle is one radius above it. introBus
    // passes -1.5, because its mesh is centred on the middle of the bus.
    const float y = ground + radius;
    for (float z : zs)
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * halfWidth;
            b.cylinder(vec3(x, y, z), radius, 0.22f, kRubber, vec3(0, 0, 90));
            // Each layer reaches a little further out than the one below, or it would be hidden:
            // the tyre ends 0.11 from its middle, the rim at 0.115, the spokes at 0.124 and the
            // hub at 0.132. The turn of 90 degrees lays the cylinder's axis along x.
            b.cylinder(vec3(x + side * 0.105f, y, z), radius * 0.62f, 0.02f, kChrome,
                       vec3(0, 0, 90), 12);
            b.box(vec3(x + side * 0.118f, y, z), vec3(0.012f, radius * 1.1f, radius * 0.14f), kHub);
            b.box(vec3(x + side * 0.118f, y, z), vec3(0.012f, radius * 0.14f, radius * 1.1f), kHub);
            b.cylinder(vec3(x + side * 0.122f, y, z), radius * 0.22f, 0.02f, kHub, vec3(0, 0, 90),
                       8);
        }
}

// A pair of lamps of the lights meshes (drawn unlit, so they glow at night),
// at `c` and mirrored to -x.
void lamps(MeshBuilder& b, vec3 c, glm::vec2 size, const vec4& colour) {
    // Callers choose c.z so that the lamp stands in front of its dark housing in the body mesh. On
    // the small car the housing ends at z -0.015 and the lamp at -0.03.
    for (float side : {-1.0f, 1.0f}) b.box(vec3(side * c.x, c.y, c.z), vec3(size, 0.02f), colour);
}

}  // namespace

void numberPlate(MeshBuilder& b, const vec3& c, float facing) {
    b.box(c, vec3(0.46f, 0.13f, 0.02f), kBlack);
    // `facing` is -1 for a plate seen from -z and +1 for one seen from +z; it moves the plate and
    // the marks out in front of the black border on that side.
    b.box(c + vec3(0, 0, facing * 0.006f), vec3(0.43f, 0.105f, 0.02f), kPlate);
    // Six places 0.064 apart, with the third left empty, so five marks stand in groups of two and
    // three.
    for (int i = 0; i < 6; ++i)
        if (i != 2)
            b.box(c + vec3(-0.16f + 0.064f * static_cast<float>(i), 0, facing * 0.012f),
                  vec3(0.036f, 0.065f, 0.02f), kBlack);
}

// The mesh stands on y 0, is centred on x and runs from z 0 to 2, with the rear at z 0.
// smallCarLights uses the same origin, so both are placed at the same point.
MeshPtr smallCar(int variant) {
    static std::shared_ptr<const Mesh> cache[5];
    // The double modulo also wraps negative variants: 7 becomes 2 and -1 becomes 4. `slot` refers
    // into the cache, so the assignment at the end of the function is what later calls find.
    auto& slot = cache[((variant % 5) + 5) % 5];
    if (slot) return slot;
    const vec4 body = kCarColours[((variant % 5) + 5) % 5];
    MeshBuilder b("SmallCar");
    wheels(b, 0.68f, 0.2f, {0.4f, 1.6f});
    b.box(vec3(0, 0.4f, 1.0f), vec3(1.6f, 0.42f, 2.0f), body);
    // The cabin: glass all round, the roof, and the pillars between the windows.
    b.box(vec3(0, 0.76f, 0.85f), vec3(1.36f, 0.3f, 1.1f), kGlass);
    b.box(vec3(0, 0.92f, 0.85f), vec3(1.3f, 0.04f, 1.0f), body);
    for (float side : {-1.0f, 1.0f})
        for (float z : {0.32f, 1.38f})
            b.box(vec3(side * 0.65f, 0.76f, z), vec3(0.07f, 0.3f, 0.06f), body);
    // One box through the whole cabin makes the middle pillars on both sides: it is 0.02 wider
    // than the glass and shows just where it sticks out.
    b.box(vec3(0, 0.76f, 0.85f), vec3(1.38f, 0.3f, 0.06f), body);
    b.box(vec3(0.1f, 0.66f, 0.29f), vec3(0.34f, 0.015f, 0.01f), kBlack, vec3(0, 0, 10));
    // The rear towards the runner: boot line, lamp housings, plate, bumper.
    b.box(vec3(0, 0.58f, -0.005f), vec3(1.5f, 0.015f, 0.02f), shade(body, 0.6f));
    for (float side : {-1.0f, 1.0f}) {
        b.box(vec3(side * 0.6f, 0.47f, -0.005f), vec3(0.34f, 0.16f, 0.02f), kBlack);
        b.box(vec3(side * 0.6f, 0.47f, 2.005f), vec3(0.32f, 0.16f, 0.02f), kBlack);
        b.box(vec3(side * 0.801f, 0.42f, 1.0f), vec3(0.01f, 0.36f, 0.015f), shade(body, 0.6f));
        b.box(vec3(side * 0.86f, 0.66f, 1.34f), vec3(0.12f, 0.07f, 0.09f), body);
    }
    numberPlate(b, vec3(0, 0.42f, -0.02f), -1.0f);
    b.box(vec3(0, 0.25f, -0.04f), vec3(1.64f, 0.13f, 0.1f), kFrame);
    b.box(vec3(0, 0.25f, 2.04f), vec3(1.64f, 0.13f, 0.1f), kFrame);
    b.box(vec3(0, 0.44f, 2.005f), vec3(0.6f, 0.1f, 0.02f), kFrame);  // grille
    slot = b.build();
    return slot;
}

MeshPtr smallCarLights() {
    static const MeshPtr m = [] {
        MeshBuilder b("SmallCarLights");
        // The lamps have to fit the housings in smallCar, which cover x 0.43 to 0.77: red fills
        // 0.45 to 0.69 and amber 0.70 to 0.77. All variants share this mesh, since just their
        // colour differs.
        lamps(b, vec3(0.57f, 0.47f, -0.02f), {0.24f, 0.12f}, kTail);
        lamps(b, vec3(0.735f, 0.47f, -0.02f), {0.07f, 0.12f}, kAmber);
        lamps(b, vec3(0.6f, 0.47f, 2.02f), {0.28f, 0.12f}, kHeadLamp);
        return b.build();
    }();
    return m;
}

MeshPtr trafficCar(int variant) {
    static std::shared_ptr<const Mesh> cache[5];
    const int v = ((variant % 5) + 5) % 5;
    auto& slot = cache[v];
    if (slot) return slot;
    // The first is a city taxi; the rest plain cars. Front at z 0, towards the runner.
    const vec4 body = v == 0 ? kYellow : kCarColours[v];
    MeshBuilder b("TrafficCar");
    wheels(b, 0.7f, 0.3f, {0.75f, 2.75f});
    b.box(vec3(0, 0.6f, 1.75f), vec3(1.6f, 0.55f, 3.5f), body);
    b.box(vec3(0, 1.06f, 1.95f), vec3(1.4f, 0.4f, 1.8f), kGlass);
    b.box(vec3(0, 1.29f, 1.95f), vec3(1.42f, 0.06f, 1.7f), body);
    for (float side : {-1.0f, 1.0f}) {
        // Pillars between the windows, and the windscreen's frame seen head on.
        for (float z : {1.08f, 1.95f, 2.82f})
            b.box(vec3(side * 0.705f, 1.06f, z), vec3(0.04f, 0.4f, 0.08f), body);
        b.box(vec3(side * 0.66f, 1.06f, 1.04f), vec3(0.1f, 0.4f, 0.04f), body);
        // Door lines, handles, a mirror.
        b.box(vec3(side * 0.801f, 0.6f, 1.95f), vec3(0.01f, 0.45f, 0.015f), shade(body, 0.6f));
        for (float z : {1.6f, 2.45f})
            b.box(vec3(side * 0.805f, 0.78f, z), vec3(0.01f, 0.03f, 0.14f), kChrome);
        b.box(vec3(side * 0.87f, 0.92f, 1.15f), vec3(0.14f, 0.08f, 0.1f), body);
        // Lamp housings front and back.
        b.box(vec3(side * 0.56f, 0.66f, -0.01f), vec3(0.36f, 0.18f, 0.02f), kBlack);
        b.box(vec3(side * 0.6f, 0.7f, 3.505f), vec3(0.34f, 0.16f, 0.02f), kBlack);
    }
    b.box(vec3(0.15f, 0.9f, 1.035f), vec3(0.45f, 0.02f, 0.02f), kBlack, vec3(0, 0, 8));  // wiper
    // The face towards the runner: grille with slats, bumper, plate.
    b.box(vec3(0, 0.62f, -0.01f), vec3(0.62f, 0.2f, 0.02f), kBlack);
    // Slats at y 0.56, 0.62 and 0.68, inside the black grille that spans 0.52 to 0.72.
    for (int i = 0; i < 3; ++i)
        b.box(vec3(0, 0.56f + 0.06f * static_cast<float>(i), -0.025f), vec3(0.58f, 0.02f, 0.02f),
              kChrome);
    b.box(vec3(0, 0.36f, -0.03f), vec3(1.64f, 0.16f, 0.12f), kFrame);
    numberPlate(b, vec3(0, 0.36f, -0.1f), -1.0f);
    b.box(vec3(0, 0.36f, 3.53f), vec3(1.64f, 0.16f, 0.12f), kFrame);
    if (v == 0) {
        // The taxi's roof sign and checkered band.
        b.box(vec3(0, 1.39f, 1.95f), vec3(0.5f, 0.14f, 0.22f), kWhite);
        b.box(vec3(0, 1.39f, 1.835f), vec3(0.36f, 0.06f, 0.01f), kBlack);
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < 6; ++i)
                b.box(vec3(side * 0.81f, 0.55f + (i % 2) * 0.06f, 0.8f + (i / 2) * 0.5f + 0.12f),
                      vec3(0.02f, 0.06f, 0.25f), kBlack);
    }
    slot = b.build();
    return slot;
}

MeshPtr trafficCarLights() {
    static const MeshPtr m = [] {
        MeshBuilder b("TrafficCarLights");
        // This car drives towards the runner, so the headlamps are at z 0 and the tail lamps at
        // the far end, the reverse of smallCarLights.
        lamps(b, vec3(0.52f, 0.66f, -0.025f), {0.26f, 0.14f}, kHeadLamp);
        lamps(b, vec3(0.705f, 0.66f, -0.025f), {0.07f, 0.14f}, kAmber);
        lamps(b, vec3(0.6f, 0.7f, 3.52f), {0.3f, 0.12f}, kTail);
        return b.build();
    }();
    return m;
}

MeshPtr cityBus(float length) {
    static std::vector<std::pair<float, std::shared_ptr<const Mesh>>> cache;
    // One mesh is kept per length, compared exactly, so callers should pass the same few values:
    // 8.0 and 8.001 would be two buses. The result is a shared pointer returned by copy, so it
    // stays valid when the vector grows.
    for (auto& [l, m] : cache)
        if (l == length) return m;
    const vec4 body = hex(0xf3efe6), band = hex(0xd9402b);
    MeshBuilder b("Bus");
    // The axles keep their distance from the two ends, and the body between them stretches with
    // the length. At length 8 they are at z 1.4 and 6.4.
    wheels(b, 0.82f, 0.45f, {1.4f, length - 1.6f});
    for (float z : {1.4f, length - 1.6f})
        for (float side : {-1.0f, 1.0f})
            b.box(vec3(side * 0.905f, 0.72f, z), vec3(0.02f, 0.56f, 1.15f), kFrame);
    b.box(vec3(0, 1.1f, length * 0.5f), vec3(1.8f, 1.3f, length), body);
    // The band wraps round both ends.
    b.box(vec3(0, 0.75f, length * 0.5f), vec3(1.82f, 0.25f, length + 0.02f), band);
    b.box(vec3(0, 0.36f, length * 0.5f), vec3(1.76f, 0.18f, length - 0.2f), kFrame);
    b.box(vec3(0, 2.3f, length * 0.5f), vec3(1.82f, 1.1f, length - 0.3f), kGlass);
    // Pillars stand 1.6 apart and 0.01 proud of the glass on each side. A bus of length 8 gets
    // five, at 0.3, 1.9, 3.5, 5.1 and 6.7.
    for (float z = 0.3f; z < length - 0.2f; z += 1.6f)
        b.box(vec3(0, 2.3f, z), vec3(1.84f, 1.1f, 0.12f), body);
    b.box(vec3(0, 3.1f, length * 0.5f), vec3(1.8f, 0.5f, length), body);
    b.box(vec3(0, 3.38f, length * 0.5f), vec3(1.2f, 0.12f, length * 0.6f), hex(0xbdbab4));
    // The rear, towards the runner: the wall round the back window, the
    // window in its frame, the route display, the engine grille, lamp
    // housings, the plate and a bumper with hazard chevrons.
    b.box(vec3(0, 2.3f, 0.08f), vec3(1.8f, 1.1f, 0.16f), body);
    b.box(vec3(0, 2.32f, -0.01f), vec3(1.56f, 0.96f, 0.02f), kFrame);
    b.box(vec3(0, 2.32f, -0.02f), vec3(1.44f, 0.84f, 0.02f), kGlass);
    b.box(vec3(-0.35f, 2.36f, -0.032f), vec3(0.09f, 0.8f, 0.005f), hex(0x5d7690), vec3(0, 0, -25));
    b.box(vec3(-0.18f, 2.36f, -0.032f), vec3(0.04f, 0.8f, 0.005f), hex(0x5d7690), vec3(0, 0, -25));
    b.box(vec3(0, 3.08f, -0.01f), vec3(1.3f, 0.3f, 0.02f), kFrame);
    b.box(vec3(0, 1.3f, -0.01f), vec3(1.0f, 0.52f, 0.02f), hex(0x8e8c88));
    for (int i = 0; i < 5; ++i)
        b.box(vec3(0, 1.1f + 0.1f * static_cast<float>(i), -0.025f), vec3(0.94f, 0.035f, 0.02f),
              kFrame);
    for (float side : {-1.0f, 1.0f}) {
        b.box(vec3(side * 0.74f, 1.25f, -0.01f), vec3(0.24f, 0.78f, 0.02f), kFrame);
        b.box(vec3(side * 0.6f, 0.95f, length + 0.01f), vec3(0.34f, 0.2f, 0.02f), kFrame);
    }
    numberPlate(b, vec3(0, 0.66f, -0.02f), -1.0f);
    b.box(vec3(0, 0.38f, -0.06f), vec3(1.86f, 0.26f, 0.12f), kFrame);
    // stripes() makes a band that faces +z, so it is turned half round to face the runner. At z
    // -0.125 it lies just outside the bumper, whose face is at -0.12.
    b.add(*stripes(1.8f, 0.2f, 8, 0.6f, kYellow, kBlack, true),
          at(vec3(0, 0.38f, -0.125f), vec3(0, 180, 0)));
    auto m = b.build();
    cache.emplace_back(length, m);
    return m;
}

MeshPtr cityBusLights(float length) {
    static std::vector<std::pair<float, std::shared_ptr<const Mesh>>> cache;
    for (auto& [l, m] : cache)
        if (l == length) return m;
    MeshBuilder b("BusLights");
    // Both rear lamps share one housing in cityBus, which spans y 0.86 to 1.64: red takes 1.16 to
    // 1.60 and amber 0.96 to 1.10.
    lamps(b, vec3(0.74f, 1.38f, -0.03f), {0.18f, 0.44f}, kTail);
    lamps(b, vec3(0.74f, 1.03f, -0.03f), {0.18f, 0.14f}, kAmber);
    lamps(b, vec3(0.6f, 0.95f, length + 0.03f), {0.3f, 0.16f}, kHeadLamp);
    // The route on its display, front and back.
    const vec4 led = hex(0xffb020);
    for (float end : {-0.025f, length + 0.025f}) {
        // cityBus makes the display's dark frame at the rear and none at the front, so the front
        // one is added here. It must lie behind the marks, which reach further out.
        if (end > 0.0f) b.box(vec3(0, 3.08f, length + 0.01f), vec3(1.3f, 0.3f, 0.02f), kFrame);
        b.box(vec3(-0.48f, 3.08f, end), vec3(0.2f, 0.2f, 0.02f), led);
        for (int i = 0; i < 6; ++i)
            b.box(vec3(-0.24f + 0.13f * static_cast<float>(i), 3.08f, end),
                  vec3(0.09f, i % 3 == 1 ? 0.1f : 0.16f, 0.02f), led);
    }
    auto m = b.build();
    cache.emplace_back(length, m);
    return m;
}

MeshPtr introBus() {
    static const MeshPtr m = [] {
        // Centred (the scene's bus body sits 1.5 up): x -1.1..1.1, y -1.5..1.5, z -5..5.
        // The side towards the street (-x) has its door open at z 0..1.2 and see-through
        // windows, so the driver shows inside.
        const vec4 body = hex(0xf3efe6), band = hex(0x2f8f5b), seat = hex(0x3a5f9a);
        MeshBuilder b("IntroBus");
        // The height of the street below the mesh's middle. The parts are written as y0 plus their
        // height above the street, so 0.95 comes out at -0.55.
        const float y0 = -1.5f;
        wheels(b, 1.0f, 0.45f, {-3.4f, 3.3f}, y0);
        // Lower panels, leaving the door open on the street side.
        b.box(vec3(1.05f, y0 + 0.95f, 0), vec3(0.1f, 1.1f, 10.0f), body);
        b.box(vec3(-1.05f, y0 + 0.95f, -2.6f), vec3(0.1f, 1.1f, 4.8f), body);
        b.box(vec3(-1.05f, y0 + 0.95f, 3.1f), vec3(0.1f, 1.1f, 3.8f), body);
        b.box(vec3(-1.08f, y0 + 0.75f, -2.6f), vec3(0.09f, 0.25f, 4.8f), band);
        b.box(vec3(-1.08f, y0 + 0.75f, 3.1f), vec3(0.09f, 0.25f, 3.8f), band);
        b.box(vec3(1.08f, y0 + 0.75f, 0), vec3(0.09f, 0.25f, 10.0f), band);
        // Floor, step, roof, ends.
        b.box(vec3(0, y0 + 0.45f, 0), vec3(2.1f, 0.1f, 10.0f), hex(0x4a4a50));
        b.box(vec3(-1.05f, y0 + 0.5f, 0.6f), vec3(0.7f, 0.1f, 1.2f), hex(0x6a6a70));
        b.box(vec3(0, y0 + 2.85f, 0), vec3(2.2f, 0.3f, 10.0f), body);
        b.box(vec3(0, y0 + 1.9f, 4.95f), vec3(2.2f, 2.8f, 0.1f), body);
        b.box(vec3(0, y0 + 1.9f, -4.95f), vec3(2.2f, 2.8f, 0.1f), body);
        b.box(vec3(0, y0 + 2.55f, 5.02f), vec3(1.4f, 0.3f, 0.06f),
              hex(0xffb347));  // destination sign
        for (float side : {-1.0f, 1.0f}) {
            b.box(vec3(side * 0.75f, y0 + 0.8f, 5.02f), vec3(0.3f, 0.2f, 0.06f), hex(0xfffbe0));
            b.box(vec3(side * 0.75f, y0 + 0.9f, -5.02f), vec3(0.25f, 0.3f, 0.06f), kRed);
        }
        // Window pillars on both sides and the door frame.
        for (float side : {-1.0f, 1.0f})
            for (float z = -4.9f; z <= 4.95f; z += 1.4f)
                b.box(vec3(side * 1.05f, y0 + 2.1f, z), vec3(0.1f, 1.2f, 0.12f), body);
        b.box(vec3(-1.05f, y0 + 1.6f, -0.05f), vec3(0.1f, 2.3f, 0.1f), hex(0x999999));
        b.box(vec3(-1.05f, y0 + 1.6f, 1.25f), vec3(0.1f, 2.3f, 0.1f), hex(0x999999));
        // Seats inside.
        for (float z = -4.0f; z < 4.5f; z += 1.2f)
            if (z < -0.3f || z > 1.6f)
                for (float side : {-1.0f, 1.0f}) {
                    // Rows start at z -4 and are 1.2 apart; the row at 0.8 is left out because it
                    // would stand in the doorway. The backrest is on the -z side, so the seats
                    // look towards the steering wheel.
                    b.box(vec3(side * 0.55f, y0 + 0.8f, z), vec3(0.8f, 0.12f, 0.5f), seat);
                    b.box(vec3(side * 0.55f, y0 + 1.1f, z - 0.22f), vec3(0.8f, 0.6f, 0.08f), seat);
                }
        // Steering wheel by the driver.
        b.cylinder(vec3(-0.5f, y0 + 1.45f, 4.3f), 0.22f, 0.05f, kBlack, vec3(60, 0, 0));
        return b.build();
    }();
    return m;
}

MeshPtr roadBarrier() {
    static const MeshPtr m = [] {
        MeshBuilder b("Barrier");
        for (float side : {-1.0f, 1.0f}) {
            // This leg and the next lean 18 degrees in opposite directions and cross, forming the
            // trestle.
            b.box(vec3(side * 0.8f, 0.3f, 0.2f), vec3(0.08f, 0.6f, 0.08f), hex(0x777777),
                  vec3(18, 0, 0));
            b.box(vec3(side * 0.8f, 0.3f, 0.2f), vec3(0.08f, 0.6f, 0.08f), hex(0x777777),
                  vec3(-18, 0, 0));
            b.box(vec3(side * 0.8f, 0.03f, 0.2f), vec3(0.2f, 0.06f, 0.4f), kBlack);
            b.box(vec3(side * 0.75f, 0.585f, 0.2f), vec3(0.1f, 0.05f, 0.1f), kBlack);
        }
        // Six pieces, each 0.3 wide and 0.3 apart, touch one another and cover x -0.9 to 0.9 in
        // alternating colours.
        for (int i = 0; i < 6; ++i)
            b.box(vec3(-0.75f + 0.3f * i, 0.45f, 0.2f), vec3(0.3f, 0.22f, 0.06f),
                  i % 2 ? kWhite : kRed);
        b.box(vec3(0, 0.2f, 0.2f), vec3(1.5f, 0.08f, 0.05f), kWhite);
        return b.build();
    }();
    return m;
}

MeshPtr roadBarrierLights() {
    static const MeshPtr m = [] {
        MeshBuilder b("BarrierLights");
        for (float side : {-1.0f, 1.0f})
            b.cylinder(vec3(side * 0.75f, 0.64f, 0.2f), 0.06f, 0.08f, kAmber, vec3(0), 10);
        return b.build();
    }();
    return m;
}

MeshPtr overheadBar() {
    static const MeshPtr m = [] {
        MeshBuilder b("OverheadBar");
        const vec4 steel = hex(0x55585f);
        // The posts, banded where a runner passes them, on their footings.
        for (float side : {-1.0f, 1.0f}) {
            b.box(vec3(side * 0.86f, 1.5f, 0.3f), vec3(0.1f, 3.0f, 0.1f), steel);
            // Four bands of 0.225 cover the post from the ground to 0.9, starting with yellow.
            // They are 0.01 thicker than the post, so they show around it.
            for (int i = 0; i < 4; ++i)
                b.box(vec3(side * 0.86f, 0.1125f + 0.225f * static_cast<float>(i), 0.3f),
                      vec3(0.11f, 0.225f, 0.11f), i % 2 ? kBlack : kYellow);
            b.box(vec3(side * 0.86f, 0.05f, 0.3f), vec3(0.26f, 0.1f, 0.3f), kBlack);
        }
        // The bar a standing runner's head would hit: its underside at the
        // clearance (its chevrons and the sign are in the lights).
        const float clearance = trackKindInfo(TrackItemKind::Low).bottom;
        // The centre is half the bar's height of 0.4 above the clearance, which puts the underside
        // exactly at the value from the track's table. If that value changes, bar and chevrons
        // move with it.
        b.box(vec3(0, clearance + 0.2f, 0.3f), vec3(1.8f, 0.4f, 0.36f), kBlack);
        for (float side : {-1.0f, 1.0f})
            b.box(vec3(side * 0.5f, 1.46f, 0.3f), vec3(0.05f, 0.34f, 0.05f), steel);
        b.box(vec3(0, 2.1f, 0.3f), vec3(1.66f, 1.01f, 0.06f), steel);
        // The beam across the top.
        b.box(vec3(0, 2.85f, 0.3f), vec3(1.84f, 0.3f, 0.2f), steel);
        return b.build();
    }();
    return m;
}

MeshPtr overheadBarLights() {
    static const MeshPtr m = [] {
        // What must read from far down the street, by day and by night (unlit):
        // chevrons pointing down on the bar, the sign, the lamps.
        MeshBuilder b("OverheadBarLights");
        const float clearance = trackKindInfo(TrackItemKind::Low).bottom;
        const auto chevrons = stripes(1.76f, 0.34f, 6, 0.55f, kYellow, kBlack, true);
        // The bar reaches from z 0.12 to 0.48, so the bands at 0.115 and 0.485 lie 0.005 in front
        // of its two faces. The same mesh serves both, and the half turn makes the first one face
        // the runner.
        b.add(*chevrons, at(vec3(0, clearance + 0.2f, 0.115f), vec3(0, 180, 0)));
        b.add(*chevrons, at(vec3(0, clearance + 0.2f, 0.485f)));
        // The sign: a figure sliding under a bar between two arrows pointing
        // down, white on orange in a white border, on both faces.
        for (float face : {-1.0f, 1.0f}) {
            // The sign is drawn once facing +z from z 0 and then set on each face of the board.
            // Its layers end at 0.01, 0.015 and 0.025, so the border, the orange field and the
            // white marks each cover the one below.
            MeshBuilder s;
            s.box(vec3(0, 2.1f, 0.005f), vec3(1.66f, 1.01f, 0.01f), kWhite);
            s.box(vec3(0, 2.1f, 0.01f), vec3(1.56f, 0.91f, 0.01f), hex(0xf07c1a));
            // The bar, and the figure under it on his back, feet first.
            s.box(vec3(0, 2.44f, 0.02f), vec3(0.84f, 0.09f, 0.01f), kWhite);
            s.cylinder(vec3(-0.27f, 2.2f, 0.02f), 0.085f, 0.01f, kWhite, vec3(90, 0, 0), 12);
            s.box(vec3(-0.08f, 2.08f, 0.02f), vec3(0.36f, 0.13f, 0.01f), kWhite, vec3(0, 0, -28));
            s.box(vec3(0.24f, 1.94f, 0.02f), vec3(0.36f, 0.1f, 0.01f), kWhite, vec3(0, 0, -6));
            s.box(vec3(-0.02f, 1.95f, 0.02f), vec3(0.26f, 0.07f, 0.01f), kWhite, vec3(0, 0, 20));
            s.box(vec3(0, 1.84f, 0.02f), vec3(0.9f, 0.03f, 0.01f), kWhite);
            for (float x : {-0.6f, 0.6f}) {
                s.box(vec3(x, 2.3f, 0.02f), vec3(0.09f, 0.3f, 0.01f), kWhite);
                s.add(*flatTriangle({x - 0.14f, 2.16f}, {x + 0.14f, 2.16f}, {x, 1.9f}, kWhite),
                      at(vec3(0, 0, 0.025f)));
            }
            // From the board's faces (0.27 and 0.33) outwards.
            const float z = face < 0 ? 0.27f : 0.33f;
            // The board's back is turned half round rather than mirrored, so the figure reads the
            // same way from both directions.
            b.add(*s.build(), at(vec3(0, 0, z), vec3(0, face < 0 ? 180.0f : 0.0f, 0)));
        }
        for (float z : {0.19f, 0.41f})
            for (float x : {-0.6f, 0.0f, 0.6f}) b.box(vec3(x, 2.85f, z), vec3(0.14f), kAmber);
        for (float side : {-1.0f, 1.0f})
            b.box(vec3(side * 0.82f, clearance + 0.2f, 0.09f), vec3(0.1f, 0.1f, 0.04f), kTail);
        return b.build();
    }();
    return m;
}

MeshPtr springboard() {
    static const MeshPtr m = [] {
        MeshBuilder b("Springboard");
        b.wedge(vec3(0, 0.225f, 0.5f), vec3(1.6f, 0.45f, 1.0f), kYellow);
        // The wedge rises 0.45 over a length of 1.0, a slope of about 24 degrees. The strips have
        // that tilt and climb 0.13 for each 0.3 of depth, so they lie along the surface.
        for (int i = 0; i < 3; ++i)
            b.box(vec3(0, 0.08f + 0.13f * i, 0.18f + 0.3f * i), vec3(1.0f, 0.02f, 0.08f), kBlack,
                  vec3(-24, 0, 0));
        b.box(vec3(0, 0.45f, 1.0f), vec3(1.6f, 0.06f, 0.06f), kRed);
        for (float side : {-1.0f, 1.0f})
            b.cylinder(vec3(side * 0.5f, 0.2f, 0.85f), 0.1f, 0.4f, kChrome);
        return b.build();
    }();
    return m;
}

MeshPtr bench() {
    static const MeshPtr m = [] {
        MeshBuilder b("Bench");
        const vec4 wood = hex(0xa8683a), iron = hex(0x2c2c30);
        for (int i = 0; i < 3; ++i)
            b.box(vec3(0, 0.45f, -0.16f + 0.16f * i), vec3(1.8f, 0.05f, 0.13f), wood);
        for (int i = 0; i < 2; ++i)
            b.box(vec3(0, 0.65f + 0.18f * i, 0.25f), vec3(1.8f, 0.12f, 0.04f), wood);
        for (float side : {-1.0f, 1.0f}) {
            b.box(vec3(side * 0.8f, 0.22f, 0), vec3(0.06f, 0.44f, 0.5f), iron);
            b.box(vec3(side * 0.8f, 0.65f, 0.26f), vec3(0.06f, 0.5f, 0.05f), iron);
        }
        return b.build();
    }();
    return m;
}

MeshPtr coin() {
    static const MeshPtr m = [] {
        MeshBuilder b("Coin");
        b.cylinder(vec3(0), 0.4f, 0.08f, kGold, vec3(0), 12);
        // Each layer is thicker than the last, 0.08, 0.1 and 0.12, so the inner disc and the star
        // stand out by 0.01 on both faces. The disc lies flat, its axis along y; the object that
        // carries it sets it upright.
        b.cylinder(vec3(0), 0.32f, 0.1f, hex(0xf0a800), vec3(0), 12);
        auto s = extrude(starOutline(0.22f, 0.1f), 0.12f, hex(0xfff1a0), hex(0xffd040));
        b.add(*s, glm::mat4(1.0f));
        return b.build();
    }();
    return m;
}

MeshPtr coinFar() {
    static const MeshPtr m = [] {
        MeshBuilder b("CoinFar");
        // The same radius and thickness as coin(), so the outline keeps its size when one replaces
        // the other, but with 8 sides and neither inner disc nor star.
        b.cylinder(vec3(0), 0.4f, 0.08f, kGold, vec3(0), 8);
        return b.build();
    }();
    return m;
}

MeshPtr bigCoin() {
    static const MeshPtr m = [] {
        MeshBuilder b("BigCoin");
        b.add(*coin(), glm::scale(glm::mat4(1.0f), vec3(1.6f)));
        return b.build();
    }();
    return m;
}

MeshPtr akbil() {
    static const MeshPtr m = [] {
        // The transit token: a rounded blue tag with a brass button and a key ring.
        MeshBuilder b("Akbil");
        b.cylinder(vec3(0), 0.3f, 0.12f, hex(0x1f74c9), vec3(0), 16);
        b.box(vec3(0, 0, 0.28f), vec3(0.26f, 0.12f, 0.26f), hex(0x1f74c9));
        b.cylinder(vec3(0, 0.07f, 0), 0.14f, 0.06f, hex(0xd9a441), vec3(0), 14);
        b.cylinder(vec3(0, 0, 0.46f), 0.1f, 0.03f, kChrome, vec3(0), 10);
        return b.build();
    }();
    return m;
}

MeshPtr mysteryBox() {
    static const MeshPtr m = [] {
        MeshBuilder b("MysteryBox");
        b.box(vec3(0), vec3(0.6f), hex(0xf08a24));
        for (float s : {-1.0f, 1.0f})
            for (float t : {-1.0f, 1.0f}) {
                // Two signs for three directions give the box's twelve edges. The strips reach out
                // to 0.32 and so stand 0.02 proud of the faces at 0.3.
                b.box(vec3(s * 0.29f, 0, t * 0.29f), vec3(0.06f, 0.62f, 0.06f), hex(0xffd27a));
                b.box(vec3(s * 0.29f, t * 0.29f, 0), vec3(0.06f, 0.06f, 0.62f), hex(0xffd27a));
                b.box(vec3(0, s * 0.29f, t * 0.29f), vec3(0.62f, 0.06f, 0.06f), hex(0xffd27a));
            }
        // A question mark on the four sides.
        for (int k = 0; k < 4; ++k) {
            const float yaw = 90.0f * k;
            // The mark is drawn for the +z face and turned by 0, 90, 180 and 270 degrees about y,
            // which leaves the top and bottom plain.
            const glm::mat4 face = at(vec3(0), vec3(0, yaw, 0));
            MeshBuilder q;
            q.box(vec3(0, 0.13f, 0.31f), vec3(0.2f, 0.05f, 0.02f), kWhite);
            q.box(vec3(0.08f, 0.07f, 0.31f), vec3(0.05f, 0.12f, 0.02f), kWhite);
            q.box(vec3(0.0f, 0.0f, 0.31f), vec3(0.05f, 0.08f, 0.02f), kWhite);
            q.box(vec3(0.0f, -0.12f, 0.31f), vec3(0.05f, 0.05f, 0.02f), kWhite);
            b.add(*q.build(), face);
        }
        return b.build();
    }();
    return m;
}

MeshPtr letterTile() {
    static const MeshPtr m = [] {
        MeshBuilder b("Letter");
        b.box(vec3(0), vec3(0.7f, 0.7f, 0.14f), hex(0x8e44ad));
        b.box(vec3(0), vec3(0.56f, 0.56f, 0.16f), hex(0xc07de0));
        return b.build();
    }();
    return m;
}

MeshPtr magnetPickup() {
    static const MeshPtr m = [] {
        // A horseshoe magnet: red arms joined by an arch, silver tips.
        MeshBuilder b("Magnet");
        // Seven blocks follow a half circle of radius 0.22, from (0.22, 0) through (0, -0.22) to
        // (-0.22, 0), each turned to follow the curve. The arms below continue upwards from its
        // two ends.
        for (int i = 0; i <= 6; ++i) {
            const float a = kPi * static_cast<float>(i) / 6.0f;
            b.box(vec3(std::cos(a) * 0.22f, -std::sin(a) * 0.22f, 0), vec3(0.14f, 0.14f, 0.14f),
                  kRed, vec3(0, 0, -glm::degrees(a)));
        }
        for (float s : {-1.0f, 1.0f}) {
            b.box(vec3(s * 0.22f, 0.1f, 0), vec3(0.14f, 0.22f, 0.14f), kRed);
            b.box(vec3(s * 0.22f, 0.26f, 0), vec3(0.15f, 0.1f, 0.15f), kChrome);
        }
        return b.build();
    }();
    return m;
}

MeshPtr doubleScorePickup() {
    static const MeshPtr m = [] {
        MeshBuilder b("DoubleScore");
        b.cylinder(vec3(0), 0.34f, 0.1f, hex(0x7a3fc0), vec3(90, 0, 0), 18);
        // The star is 0.16 deep and the disc 0.1, so it stands out 0.03 on both faces. Both are
        // turned 90 degrees to face along z.
        auto s = extrude(starOutline(0.28f, 0.12f), 0.16f, kYellow, hex(0xe0a000));
        b.add(*s, at(vec3(0), vec3(90, 0, 0)));
        return b.build();
    }();
    return m;
}

MeshPtr superJumpPickup() {
    static const MeshPtr m = [] {
        MeshBuilder b("SuperJump");
        // Takes the finished boot, so changes to springBoot show here too. Models may use one
        // another in this way as long as they do not form a circle: a static that is needed during
        // its own initialisation is undefined behaviour.
        b.add(*springBoot(), glm::scale(glm::mat4(1.0f), vec3(1.4f)));
        return b.build();
    }();
    return m;
}

MeshPtr flightPickup() {
    static const MeshPtr m = [] {
        // The cape with a star on both faces and a pair of white wings, so it
        // reads as flight from either side as it turns.
        MeshBuilder b("Flight");
        b.add(*cape(), at(vec3(0, 0, 0), vec3(0, 0, 0), vec3(0.8f)));
        b.sphere(vec3(0, 0.38f, 0.04f), vec3(0.12f), kGold);
        // The cape brings its own star on the -z side, and this one is for the other face.
        b.add(*star(), at(vec3(0, 0.02f, 0.045f), vec3(0), vec3(1.3f)));
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < 3; ++i) {
                const float k = static_cast<float>(i);
                // From the top feather to the lowest, the length goes from 0.34 to 0.20 and the
                // tilt from 25 degrees to 1, while each starts 0.05 further out.
                b.box(vec3(side * (0.36f + 0.05f * k), 0.22f - 0.09f * k, -0.02f),
                      vec3(0.34f - 0.07f * k, 0.07f, 0.03f), kWhite,
                      vec3(0, 0, side * (25.0f - 12.0f * k)));
            }
        return b.build();
    }();
    return m;
}

MeshPtr shieldPickup() {
    static const MeshPtr m = [] {
        MeshBuilder b("Shield");
        b.add(*helmet(), glm::scale(glm::mat4(1.0f), vec3(1.4f)));
        return b.build();
    }();
    return m;
}

MeshPtr puff() {
    static const MeshPtr m = [] {
        MeshBuilder b("Puff");
        b.sphere(vec3(0), vec3(1.0f), vec4(1.0f));
        b.sphere(vec3(0.45f, 0.2f, 0.1f), vec3(0.7f), vec4(0.95f, 0.95f, 0.95f, 1.0f));
        b.sphere(vec3(-0.4f, 0.25f, -0.1f), vec3(0.75f), vec4(0.92f, 0.92f, 0.92f, 1.0f));
        b.sphere(vec3(0.05f, 0.5f, 0.2f), vec3(0.6f), vec4(1.0f));
        return b.build();
    }();
    return m;
}

MeshPtr blobShadow() {
    static const MeshPtr m = [] {
        auto s = std::make_shared<Mesh>("BlobShadow");
        const vec3 up(0, 1, 0);
        const uint32_t c = vert(*s, vec3(0), up, vec4(1, 1, 1, 0.45f));
        const int n = 20;
        // The alpha falls from 0.45 in the centre to 0.3 at radius 0.3 and to 0 at radius 0.5,
        // which gives the soft edge. The whole disc is 1 across, so GroundShadow's scale is its
        // diameter.
        for (int ring = 1; ring <= 2; ++ring) {
            const float r = ring == 1 ? 0.3f : 0.5f;
            const float a = ring == 1 ? 0.3f : 0.0f;
            for (int i = 0; i < n; ++i) {
                const float t = 2.0f * kPi * static_cast<float>(i) / n;
                vert(*s, vec3(std::sin(t) * r, 0, std::cos(t) * r), up, vec4(1, 1, 1, a));
            }
        }
        for (int i = 0; i < n; ++i) {
            // Vertex 0 is the centre, 1 to 20 the inner ring and 21 to 40 the outer one, so a + n
            // is the point straight outwards from a. At i = 19 the modulo leads b back to vertex
            // 1.
            const uint32_t a = c + 1 + i, b = c + 1 + (i + 1) % n;
            tri(*s, c, a, b);
            tri(*s, a, a + n, b + n);
            tri(*s, a, b + n, b);
        }
        s->changed();
        return s;
    }();
    return m;
}

// --- characters ------------------------------------------------------------------------------

namespace {

// outfit() fills this by position, so the order of the fields must not change without changing
// each of its lists. Sleeves are short unless a list ends with true.
struct Outfit {
    vec4 shirt, accent, trousers, shoes, skin, hair;
    bool longSleeves = false;
};

Outfit outfit(Character who) {
    switch (who) {
        case Character::Runner:
            return {hex(0xf28c1e), hex(0x2b8fd6), hex(0x3556a0),
                    hex(0xe8e8e8), hex(0xf0c29b), hex(0x4a2a14)};
        case Character::OldMan:
            return {hex(0xc9b28a), hex(0x7b5e3c), hex(0x6a5a4a), hex(0x3b2a1e),
                    hex(0xe8b896), hex(0xd8d8d8), true};
        case Character::Driver:
            return {hex(0x9cc3e8), hex(0x1d2f55), hex(0x1d2f55),
                    hex(0x1a1a1a), hex(0xdca57f), hex(0x2a2a2a)};
        case Character::Thug:
            return {hex(0x26262c), hex(0xf2f2f2), hex(0x3a3a44), hex(0xf4f4f4),
                    hex(0xc98f68), hex(0x111111), true};
        case Character::Panda:
            return {hex(0xf4f4f0), hex(0x1e1e22), hex(0x1e1e22), hex(0x1e1e22),
                    hex(0xf4f4f0), hex(0x1e1e22), true};
    }
    return {};
}

MeshPtr torso(Character who) {
    static std::shared_ptr<const Mesh> cache[kCharacterCount];
    // The character's number is the index, so the enum has to count up from 0 without gaps and
    // kCharacterCount must cover it. The other part functions use their caches in the same way.
    auto& slot = cache[static_cast<int>(who)];
    if (slot) return slot;
    const Outfit o = outfit(who);
    MeshBuilder b("Torso");
    b.box(vec3(0, -0.08f, 0), vec3(0.42f, 0.2f, 0.26f), o.trousers);
    const bool belly = who == Character::Driver;
    b.box(vec3(0, 0.18f, 0), vec3(0.5f, 0.48f, 0.28f), o.shirt);
    if (belly) b.sphere(vec3(0, 0.08f, 0.08f), vec3(0.5f, 0.42f, 0.34f), o.shirt);
    for (float s : {-1.0f, 1.0f})
        b.sphere(vec3(s * 0.24f, 0.38f, 0), vec3(0.22f, 0.2f, 0.26f), o.shirt);
    b.cylinder(vec3(0, 0.47f, 0), 0.075f, 0.12f, o.skin);
    switch (who) {
        case Character::Runner:
            // A stripe across the shirt and a school backpack.
            b.box(vec3(0, 0.2f, 0), vec3(0.51f, 0.07f, 0.29f), o.accent);
            b.box(vec3(0, 0.17f, -0.22f), vec3(0.38f, 0.42f, 0.16f), o.accent);
            b.box(vec3(0, 0.08f, -0.31f), vec3(0.26f, 0.14f, 0.04f), shade(o.accent, 0.8f));
            for (float s : {-1.0f, 1.0f})
                b.box(vec3(s * 0.14f, 0.28f, 0.0f), vec3(0.05f, 0.36f, 0.3f),
                      shade(o.accent, 0.7f));
            break;
        case Character::OldMan:
            // Cardigan buttons and a pocket.
            for (int i = 0; i < 3; ++i)
                b.box(vec3(0, 0.05f + 0.12f * i, 0.145f), vec3(0.04f, 0.04f, 0.02f), o.accent);
            b.box(vec3(0.13f, 0.27f, 0.145f), vec3(0.12f, 0.1f, 0.01f), shade(o.shirt, 0.85f));
            break;
        case Character::Driver:
            // Collar, tie and a badge.
            b.box(vec3(0, 0.4f, 0.12f), vec3(0.24f, 0.06f, 0.06f), kWhite);
            // The driver's belly pushes forward beyond the flat shirt front at z 0.14, so the tie
            // is placed at 0.2 to stay in front of it.
            b.box(vec3(0, 0.24f, 0.2f), vec3(0.06f, 0.3f, 0.03f), o.accent);
            b.box(vec3(-0.14f, 0.3f, 0.15f), vec3(0.08f, 0.08f, 0.02f), kGold);
            break;
        case Character::Thug:
            // An open jacket over a white vest, and a chain.
            b.box(vec3(0, 0.16f, 0.1f), vec3(0.2f, 0.42f, 0.1f), o.accent);
            b.box(vec3(0, 0.3f, 0.155f), vec3(0.14f, 0.03f, 0.01f), kGold);
            break;
        case Character::Panda:
            // Black shoulders over the white belly, and a scowl-red scarf.
            b.box(vec3(0, 0.36f, 0), vec3(0.52f, 0.14f, 0.3f), o.accent);
            b.box(vec3(0, 0.44f, 0.02f), vec3(0.3f, 0.06f, 0.3f), kRed);
            break;
    }
    slot = b.build();
    return slot;
}

MeshPtr arm(Character who) {
    static std::shared_ptr<const Mesh> cache[kCharacterCount];
    auto& slot = cache[static_cast<int>(who)];
    if (slot) return slot;
    const Outfit o = outfit(who);
    MeshBuilder b("Arm");
    // The origin is the shoulder and the arm hangs down from it, so turning the object swings the
    // whole arm. The upper part ends at -0.29 and the lower one starts at -0.28, which closes the
    // joint.
    b.cylinder(vec3(0, -0.14f, 0), 0.075f, 0.3f, o.shirt, vec3(0.0f), 8);
    b.cylinder(vec3(0, -0.41f, 0), 0.062f, 0.26f, o.longSleeves ? o.shirt : o.skin, vec3(0.0f), 8);
    b.sphere(vec3(0, -0.57f, 0.01f), vec3(0.13f, 0.14f, 0.12f), o.skin, true);
    slot = b.build();
    return slot;
}

MeshPtr leg(Character who) {
    static std::shared_ptr<const Mesh> cache[kCharacterCount];
    auto& slot = cache[static_cast<int>(who)];
    if (slot) return slot;
    const Outfit o = outfit(who);
    MeshBuilder b("Leg");
    // The origin is the hip. The shoe ends at about -0.87, and FigurePose puts the power-up boots
    // 0.82 below the hip, so a longer or shorter leg means changing that number as well.
    b.cylinder(vec3(0, -0.38f, 0), 0.095f, 0.74f, o.trousers, vec3(0.0f), 10);
    b.box(vec3(0, -0.78f, 0.06f), vec3(0.16f, 0.12f, 0.3f), o.shoes);
    b.box(vec3(0, -0.85f, 0.06f), vec3(0.17f, 0.04f, 0.31f),
          who == Character::Runner ? kRed : kBlack);
    slot = b.build();
    return slot;
}

MeshPtr head(Character who) {
    static std::shared_ptr<const Mesh> cache[kCharacterCount];
    auto& slot = cache[static_cast<int>(who)];
    if (slot) return slot;
    const Outfit o = outfit(who);
    MeshBuilder b("Head");
    b.sphere(vec3(0, 0.02f, 0), vec3(0.4f, 0.44f, 0.4f), o.skin);
    for (float s : {-1.0f, 1.0f})
        b.sphere(vec3(s * 0.2f, 0.0f, 0), vec3(0.07f, 0.11f, 0.06f), shade(o.skin, 0.95f), true);
    b.sphere(vec3(0, -0.03f, 0.2f), vec3(0.08f, 0.09f, 0.08f), shade(o.skin, 0.92f), true);
    b.box(vec3(0, -0.12f, 0.185f), vec3(0.12f, 0.025f, 0.02f), hex(0x9c3b32));
    if (who == Character::Driver || who == Character::OldMan)
        b.box(vec3(0, -0.085f, 0.2f), vec3(0.2f, 0.05f, 0.04f), o.hair);
    // Brows.
    for (float s : {-1.0f, 1.0f})
        b.box(vec3(s * 0.085f, 0.11f, 0.19f), vec3(0.09f, 0.025f, 0.02f),
              who == Character::OldMan ? kWhite : shade(o.hair, 0.8f));
    slot = b.build();
    return slot;
}

MeshPtr hair(Character who) {
    static std::shared_ptr<const Mesh> cache[kCharacterCount];
    auto& slot = cache[static_cast<int>(who)];
    if (slot) return slot;
    const Outfit o = outfit(who);
    MeshBuilder b("Hair");
    // The part sits 0.23 above the head's centre.
    switch (who) {
        case Character::Runner:
            b.sphere(vec3(0, -0.07f, -0.01f), vec3(0.43f, 0.26f, 0.43f), o.hair);
            for (int i = 0; i < 6; ++i) {
                // The tufts lean from -50 to 50 degrees in steps of 20 and fan out from the
                // middle; every second one sits 0.02 further forward so that they do not form a
                // straight ridge.
                const float a = -50.0f + 20.0f * i;
                b.box(vec3(std::sin(glm::radians(a)) * 0.12f, 0.04f, -0.04f + 0.02f * (i % 2)),
                      vec3(0.08f, 0.16f, 0.12f), o.hair, vec3(-20, 0, -a * 0.6f));
            }
            b.box(vec3(0, -0.1f, 0.18f), vec3(0.34f, 0.08f, 0.07f), o.hair, vec3(-15, 0, 0));
            b.sphere(vec3(0, -0.16f, -0.09f), vec3(0.41f, 0.3f, 0.3f), o.hair);
            break;
        case Character::OldMan:
            // A flat cap over grey sides.
            b.sphere(vec3(0, -0.06f, 0.02f), vec3(0.45f, 0.18f, 0.48f), hex(0x6b5a48));
            b.box(vec3(0, -0.1f, 0.22f), vec3(0.36f, 0.03f, 0.14f), hex(0x5a4a3a));
            for (float s : {-1.0f, 1.0f})
                b.box(vec3(s * 0.19f, -0.2f, -0.04f), vec3(0.05f, 0.1f, 0.26f), o.hair);
            break;
        case Character::Driver:
            // The driver's peaked cap with its badge.
            b.cylinder(vec3(0, -0.03f, 0), 0.23f, 0.14f, o.accent, vec3(0), 16);
            b.cylinder(vec3(0, 0.05f, 0.01f), 0.25f, 0.04f, o.accent, vec3(0), 16);
            b.box(vec3(0, -0.1f, 0.23f), vec3(0.3f, 0.03f, 0.14f), kBlack, vec3(12, 0, 0));
            b.box(vec3(0, -0.02f, 0.235f), vec3(0.08f, 0.06f, 0.02f), kGold);
            break;
        case Character::Thug:
            b.sphere(vec3(0, -0.08f, -0.02f), vec3(0.43f, 0.24f, 0.45f), o.hair);
            b.box(vec3(0, 0.0f, 0.13f), vec3(0.3f, 0.1f, 0.16f), o.hair, vec3(-25, 0, 0));
            break;
        case Character::Panda:
            // Round black ears.
            for (float s : {-1.0f, 1.0f})
                b.sphere(vec3(s * 0.17f, 0.0f, -0.02f), vec3(0.16f, 0.16f, 0.1f), o.hair);
            break;
    }
    slot = b.build();
    return slot;
}

MeshPtr eye(Character who) {
    static std::shared_ptr<const Mesh> cache[kCharacterCount];
    auto& slot = cache[static_cast<int>(who)];
    if (slot) return slot;
    MeshBuilder b("Eye");
    if (who == Character::Panda) {
        // The dark patch, with a small angry eye in it.
        b.sphere(vec3(0, -0.01f, -0.01f), vec3(0.13f, 0.15f, 0.06f), kBlack, true);
        b.box(vec3(0, 0.0f, 0.025f), vec3(0.05f, 0.03f, 0.02f), kWhite);
        b.box(vec3(0, 0.05f, 0.03f), vec3(0.09f, 0.02f, 0.02f), kBlack, vec3(0, 0, 15));
    } else if (who == Character::Thug) {
        b.box(vec3(0, 0, 0.01f), vec3(0.13f, 0.07f, 0.03f), kBlack);
        b.box(vec3(0, 0.04f, 0.01f), vec3(0.15f, 0.02f, 0.03f), kGold);
    } else {
        b.sphere(vec3(0, 0, -0.005f), vec3(0.085f, 0.09f, 0.06f), kWhite, true);
        // The pupil's front is at z 0.032 and the white's at 0.025, so it shows. The same mesh is
        // used for the left and the right eye.
        b.sphere(vec3(0, -0.005f, 0.022f), vec3(0.045f, 0.05f, 0.02f), hex(0x1a1410), true);
        if (who == Character::OldMan)
            b.cylinder(vec3(0, 0, 0.03f), 0.06f, 0.01f, hex(0x8a6a30), vec3(90, 0, 0), 12);
    }
    slot = b.build();
    return slot;
}

}  // namespace

void dressFigure(GameObject& figure, Character who) {
    // Parts are found by name, and a missing one is skipped. Call this once per figure: a second
    // call would add another set of limbs and another FigurePose.
    GameObject* body = find(figure, "Body");
    dressPart(body, torso(who));
    dressPart(find(figure, "Head"), head(who));
    dressPart(find(figure, "Hair"), hair(who));
    dressPart(find(figure, "EyeL"), eye(who));
    dressPart(find(figure, "EyeR"), eye(who));
    // The placeholder legs are one block that cannot swing. It is made invisible, and the two
    // jointed legs below take its place.
    if (GameObject* legs = find(figure, "Legs"))
        if (auto* r = legs->GetComponent<MeshRenderer>()) r->visible = false;
    if (!body) return;
    // Limbs hang from the body, so hiding the body hides them too.
    const auto& l = looks();
    auto* pose = figure.AddComponent<FigurePose>();
    pose->body = body;
    // Rest positions are read at this moment and each later pose starts from them, so the figure
    // must be in its standing layout when it is dressed.
    pose->bodyRest = body->transform().localPosition();
    // The head's parts are beside the body in the tree and not below it, so they would stay behind
    // when it leans. The pose keeps their rest positions and moves them along itself.
    for (const char* name : {"Head", "Hair", "EyeL", "EyeR"})
        if (GameObject* part = find(figure, name))
            pose->carried.push_back({part, part->transform().localPosition()});
    // Shoulders are at x 0.34 and hips at 0.12, 0.1 below the body's origin.
    // FigurePose::LateUpdate repeats the hip's numbers to place the boots, so the two must agree.
    pose->armL = child(*body, "ArmL", vec3(-0.34f, 0.4f, 0), arm(who), l.figure, false);
    pose->armR = child(*body, "ArmR", vec3(0.34f, 0.4f, 0), arm(who), l.figure, false);
    pose->legL = child(*body, "LegL", vec3(-0.12f, -0.1f, 0), leg(who), l.figure, false);
    pose->legR = child(*body, "LegR", vec3(0.12f, -0.1f, 0), leg(who), l.figure, false);
    // The shoes belong to the figure's parent. Without a parent, or without shoes, the references
    // stay empty and the pose leaves the boots out.
    if (GameObject* owner = figure.parentObject()) {
        pose->bootL = find(*owner, "LeftShoe");
        pose->bootR = find(*owner, "RightShoe");
    }
}

MeshPtr smashedRunner() {
    static const MeshPtr m = [] {
        // Flat against the glass, arms and legs spread, facing the camera (-z).
        const Outfit o = outfit(Character::Runner);
        MeshBuilder b("Smashed");
        b.box(vec3(0, 0.1f, 0), vec3(0.62f, 0.7f, 0.03f), o.shirt);
        b.box(vec3(0, 0.15f, -0.001f), vec3(0.63f, 0.08f, 0.03f), o.accent);
        b.sphere(vec3(0, 0.72f, 0), vec3(0.5f, 0.52f, 0.04f), o.skin);
        b.sphere(vec3(0, 0.9f, 0.005f), vec3(0.52f, 0.22f, 0.04f), o.hair);
        for (float s : {-1.0f, 1.0f}) {
            b.box(vec3(s * 0.55f, 0.42f, 0), vec3(0.55f, 0.14f, 0.03f), o.shirt,
                  vec3(0, 0, s * 25.0f));
            b.sphere(vec3(s * 0.84f, 0.58f, 0), vec3(0.16f, 0.16f, 0.04f), o.skin);
            b.box(vec3(s * 0.22f, -0.55f, 0), vec3(0.18f, 0.7f, 0.03f), o.trousers,
                  vec3(0, 0, s * 12.0f));
            b.box(vec3(s * 0.3f, -0.92f, 0), vec3(0.22f, 0.14f, 0.03f), o.shoes);
            // Eyes squeezed shut.
            b.box(vec3(s * 0.1f, 0.75f, -0.03f), vec3(0.1f, 0.02f, 0.01f), kBlack,
                  vec3(0, 0, s * 15.0f));
        }
        b.box(vec3(0, 0.6f, -0.03f), vec3(0.16f, 0.05f, 0.01f), hex(0x9c3b32));
        return b.build();
    }();
    return m;
}

MeshPtr springBoot() {
    static const MeshPtr m = [] {
        // A chunky red boot, bigger than the shoe it goes over, with a
        // yellow flash on each side and a chrome spring under the heel.
        // The spring hangs below the sole: it shows as the feet leave the ground.
        MeshBuilder b;
        const vec4 boot = hex(0xe0262b), toe = hex(0xf04a3a), flash = hex(0xffd21f);
        b.box(vec3(0, 0.03f, 0.05f), vec3(0.27f, 0.06f, 0.44f), kBlack);
        b.box(vec3(0, 0.13f, 0.03f), vec3(0.25f, 0.15f, 0.38f), boot);
        b.sphere(vec3(0, 0.12f, 0.2f), vec3(0.25f, 0.17f, 0.18f), toe);
        b.box(vec3(0, 0.26f, -0.05f), vec3(0.23f, 0.16f, 0.22f), boot);
        b.box(vec3(0, 0.35f, -0.05f), vec3(0.25f, 0.05f, 0.24f), kWhite);
        b.box(vec3(0, 0.2f, 0.12f), vec3(0.2f, 0.04f, 0.1f), kWhite, vec3(-20, 0, 0));  // laces
        for (float side : {-1.0f, 1.0f}) {
            // The flash: a zig-zag down the side.
            const float x = side * 0.127f;
            b.box(vec3(x, 0.27f, -0.06f), vec3(0.01f, 0.05f, 0.14f), flash, vec3(-35, 0, 0));
            b.box(vec3(x, 0.22f, 0.02f), vec3(0.01f, 0.05f, 0.18f), flash, vec3(25, 0, 0));
            b.box(vec3(x, 0.15f, 0.1f), vec3(0.01f, 0.04f, 0.14f), flash, vec3(-35, 0, 0));
            // A small fin at the heel.
            b.box(vec3(x, 0.3f, -0.17f), vec3(0.02f, 0.1f, 0.08f), flash, vec3(30, 0, 0));
        }
        // The spring: chrome coils round a dark core, a rubber pad below.
        b.cylinder(vec3(0, -0.06f, -0.03f), 0.045f, 0.12f, kFrame, vec3(0), 8);
        // Four flat rings 0.035 apart, tilted 6 degrees one way and then the other, look like the
        // turns of one spring.
        for (int i = 0; i < 4; ++i)
            b.cylinder(vec3(0, -0.005f - 0.035f * static_cast<float>(i), -0.03f), 0.085f, 0.018f,
                       kChrome, vec3(0, 0, i % 2 ? 6.0f : -6.0f), 12);
        b.cylinder(vec3(0, -0.14f, -0.03f), 0.1f, 0.03f, kRubber, vec3(0), 12);
        // The heel the camera behind the runner sees: a yellow counter.
        b.box(vec3(0, 0.22f, -0.165f), vec3(0.15f, 0.16f, 0.02f), flash);
        // A size up from the shoe, so the boots read at the figure's size.
        MeshBuilder sized("SpringBoot");
        // The scale is applied to the finished boot, so the numbers above are those of the
        // unscaled one. superJumpPickup enlarges it again by 1.4, which makes 1.57 in all.
        sized.add(*b.build(), glm::scale(glm::mat4(1.0f), vec3(1.12f)));
        return sized.build();
    }();
    return m;
}

MeshPtr magnetAccessory() {
    static const MeshPtr m = [] {
        // Drawn on the runner's back, where the camera behind him sees it: the
        // accessory's object stays at the chest, where the coins are pulled to.
        MeshBuilder b("MagnetAccessory");
        b.add(*magnetPickup(), at(vec3(0, 0.1f, -0.56f), vec3(0.0f), vec3(0.7f)));
        return b.build();
    }();
    return m;
}

MeshPtr helmet() {
    static const MeshPtr m = [] {
        MeshBuilder b("Helmet");
        b.sphere(vec3(0, 0.04f, 0), vec3(0.5f, 0.44f, 0.52f), hex(0x2f6fd6));
        b.box(vec3(0, 0.2f, 0), vec3(0.08f, 0.08f, 0.5f), kWhite);
        b.box(vec3(0, -0.02f, 0.22f), vec3(0.36f, 0.1f, 0.08f), hex(0x9ad7ff), vec3(-10, 0, 0));
        return b.build();
    }();
    return m;
}

MeshPtr cape() {
    static const MeshPtr m = [] {
        MeshBuilder b("Cape");
        const vec4 red = hex(0xd0242c);
        // Three panels widen from 0.55 to 0.75 and lean further back towards the hem, so the stiff
        // boxes look like falling cloth.
        b.box(vec3(0, 0.3f, 0), vec3(0.55f, 0.3f, 0.04f), red);
        b.box(vec3(0, -0.05f, -0.02f), vec3(0.65f, 0.42f, 0.04f), red, vec3(-6, 0, 0));
        b.box(vec3(0, -0.38f, -0.05f), vec3(0.75f, 0.3f, 0.04f), shade(red, 0.9f), vec3(-10, 0, 0));
        b.box(vec3(0, 0.44f, 0.02f), vec3(0.5f, 0.06f, 0.06f), kGold);
        // A gold star on the back, where the camera sees it in flight.
        b.add(*star(), at(vec3(0, 0.02f, -0.075f), vec3(-6, 0, 0), vec3(1.5f)));
        // A gold hem.
        b.box(vec3(0, -0.52f, -0.07f), vec3(0.75f, 0.04f, 0.05f), kGold, vec3(-10, 0, 0));
        return b.build();
    }();
    return m;
}

MeshPtr star() {
    static const MeshPtr m = [] {
        MeshBuilder b("Star");
        auto s = extrude(starOutline(0.16f, 0.07f), 0.06f, kGold, hex(0xe8a400));
        // extrude makes the star lying flat with its depth along y; the turn stands it up so that
        // its faces look along z.
        b.add(*s, at(vec3(0), vec3(90, 0, 0)));
        return b.build();
    }();
    return m;
}

// --- behaviours ------------------------------------------------------------------------------

void FigurePose::Start() {
    // The animator may be several levels up: in the gallery it is on the runner's root, two above
    // the figure. If there is none, LateUpdate returns at once and the figure keeps its rest pose.
    animator_ = gameObject().GetComponentInParent<engine::Animator>();
}

void FigurePose::LateUpdate() {
    if (!animator_) return;
    const std::string* shown = &animator_->currentStateName();
    // startPose replaces the animator's first state by another pose. The first state seen is
    // remembered, and as soon as the animator leaves it startPose is cleared for good, so coming
    // back to that state later shows the state's own pose.
    if (!startPose.empty()) {
        if (first_.empty()) first_ = *shown;
        if (*shown == first_)
            shown = &startPose;
        else
            startPose.clear();
    }
    const std::string& state = *shown;
    const float phase = animator_->phase();
    // One full swing per unit of phase. One-off moves below use sin(pi * phase) instead, which
    // rises from 0 to 1 and returns to 0, and they cap the phase at 1 so that the pose holds at
    // its end.
    const float s = std::sin(2.0f * kPi * phase);
    // `arm` and `leg` swing left and right in opposite directions, while armOut and legBend act on
    // both sides alike. Angles are in degrees and a negative one brings a limb forward; a positive
    // pitch leans the body forward. `lift` is in the figure's units.
    float arm = 0, leg = 0, pitch = 0, lift = 0, roll = 0, armOut = 6.0f, legSplay = 0;
    float legBend = 0;  // both legs forward (sitting, tucking)
    if (state == "Run") {
        // At phase 0.25 the left arm is 40 degrees forward and the left leg 38 degrees back, with
        // the right side reversed, as in a real stride. The body is highest at 0 and 0.5, when the
        // legs pass each other.
        arm = 40.0f * s;
        leg = 38.0f * s;
        pitch = 8.0f;
        lift = 0.06f * std::fabs(std::cos(2.0f * kPi * phase));
    } else if (state == "Jump1" || state == "JumpDown") {
        // Knees up at the top of the jump, arms thrown up.
        const float k = std::sin(kPi * std::min(phase, 1.0f));
        legBend = -55.0f * k;
        arm = -20.0f;
        armOut = 35.0f * k + 10.0f;
        pitch = 5.0f;
    } else if (state == "Slide") {
        // Leaning back on the slide, legs out front.
        pitch = -58.0f * std::sin(kPi * std::min(phase * 1.2f, 1.0f));
        legBend = pitch * 0.9f;
        arm = -30.0f;
        armOut = 25.0f;
        lift = -0.35f * std::sin(kPi * std::min(phase * 1.2f, 1.0f));
    } else if (state == "SidestepLeft" || state == "SidestepRight") {
        const float k = std::sin(kPi * std::min(phase, 1.0f));
        roll = (state == "SidestepLeft" ? 14.0f : -14.0f) * k;
        arm = 25.0f * s;
        leg = 25.0f * s;
        armOut = 15.0f + 20.0f * k;
        pitch = 6.0f;
    } else if (state == "Fly") {
        pitch = 65.0f;
        arm = -160.0f;
        armOut = 8.0f;
        leg = 6.0f * s;
        lift = 0.4f;
    } else if (state == "Sitting") {
        legBend = -85.0f;
        lift = -0.45f;
        arm = -35.0f;
    } else if (state == "SittingDisapprove") {
        // Seated, shaking his head, one hand waving it off.
        legBend = -85.0f;
        lift = -0.45f;
        // The seated gestures swing a whole number of times per unit of phase, here three, so they
        // end where they began and repeat without a jump.
        roll = 7.0f * std::sin(6.0f * kPi * phase);
        arm = -60.0f + 25.0f * std::sin(4.0f * kPi * phase);
        armOut = 20.0f;
    } else if (state == "SittingAngry") {
        // Seated, leaning in and shaking his fists.
        legBend = -85.0f;
        lift = -0.45f;
        pitch = 10.0f;
        arm = -115.0f + 30.0f * std::sin(8.0f * kPi * phase);
        armOut = 25.0f;
    } else if (state == "Caught" || state == "Smashed") {
        arm = -150.0f + 15.0f * s;
        armOut = 30.0f;
        leg = 20.0f * s;
    } else if (state == "StandUp") {
        // Starts from the bend and height of the sitting poses and brings both to zero, so the
        // change from sitting shows no jump. Halfway the legs are bent 42.5 degrees and the body
        // is 0.225 low.
        const float k = std::min(phase, 1.0f);
        legBend = -85.0f * (1.0f - k);
        lift = -0.45f * (1.0f - k);
    } else if (state == "bored") {
        // Slumped, arms hanging, a slow sigh.
        const float k = std::sin(kPi * std::min(phase, 1.0f));
        pitch = 14.0f * k;
        lift = -0.04f * k;
        arm = 3.0f * s;
        armOut = 2.0f;
    } else if (state == "sinek") {
        // Swatting a fly round the head.
        arm = -110.0f + 40.0f * std::sin(6.0f * kPi * phase);
        armOut = 30.0f + 25.0f * std::fabs(std::sin(6.0f * kPi * phase));
        roll = 6.0f * std::sin(4.0f * kPi * phase);
    } else if (state == "happy2") {
        // Two little hops with the arms up.
        lift = 0.22f * std::fabs(std::sin(2.0f * kPi * phase));
        armOut = 150.0f;
        legBend = -20.0f * std::fabs(std::sin(2.0f * kPi * phase));
    } else if (state == "lookaround1" || state == "lookaround2") {
        // Leaning one way, then the other, peering about.
        roll = (state == "lookaround1" ? 10.0f : -10.0f) * s;
        pitch = 4.0f;
        arm = -15.0f;
        armOut = 12.0f;
    } else if (state == "prepare") {
        // Crouched and ready to run.
        const float k = std::sin(kPi * std::min(phase, 1.0f));
        legBend = -35.0f * k;
        lift = -0.16f * k;
        pitch = 22.0f * k;
        arm = 35.0f * k;
        armOut = 10.0f;
    } else if (state == "lookbehind") {
        const float k = std::sin(kPi * std::min(phase, 1.0f));
        pitch = -10.0f * k;
        roll = 12.0f * k;
        arm = -10.0f * k;
    } else if (state == "shrug") {
        const float k = std::sin(kPi * std::min(phase, 1.0f));
        arm = -35.0f * k;
        armOut = 6.0f + 40.0f * k;
        lift = 0.04f * k;
    } else {
        // Idle: a breath, the weight shifting from foot to foot, arms swinging a little.
        arm = 9.0f * s;
        armOut = 8.0f + 4.0f * std::fabs(s);
        lift = 0.025f * std::fabs(s);
        roll = 4.0f * s;
        pitch = 2.0f * std::cos(2.0f * kPi * phase);
    }
    // Ease out of the last state over a few frames instead of snapping.
    if (state != last_) {
        // When the state changes, the last values become the start of the blend. For the first
        // state there is nothing to ease from. Arm, leg, pitch and lift are eased; roll, armOut
        // and legBend take the new state's values at once.
        if (!last_.empty()) {
            prevArm_ = arm_;
            prevLeg_ = leg_;
            prevPitch_ = pitch_;
            prevLift_ = lift_;
            blend_ = 0.0f;
        }
        last_ = state;
    }
    // The new pose gains a fifth per frame and is complete after five, whatever the frame time.
    // From a run's pitch of 8 to the 65 of flight, the first frame shows 65 * 0.2 + 8 * 0.8 = 19.4
    // and the second 30.8.
    blend_ = std::min(1.0f, blend_ + 0.2f);
    const float b = blend_;
    pitch_ = pitch * b + prevPitch_ * (1 - b);
    lift_ = lift * b + prevLift_ * (1 - b);
    arm_ = arm;
    leg_ = leg;

    const auto rot = [](engine::Ref<GameObject>& go, const vec3& e) {
        if (go) go->transform().setLocalRotation(engine::Transform::fromEuler(e));
    };
    // The left arm gets both angles with the opposite sign: the swing, so that the arms alternate,
    // and armOut, so that both rise away from the body.
    rot(armL, vec3(-arm * b - prevArm_ * (1 - b), 0, -armOut));
    rot(armR, vec3(arm * b + prevArm_ * (1 - b), 0, armOut));
    // legBend is added after the mirrored swing and with the same sign on both sides, so it moves
    // the legs together. The two sums are used again for the boots below.
    const float swingL = leg * b + prevLeg_ * (1 - b) + legBend;
    const float swingR = -leg * b - prevLeg_ * (1 - b) + legBend;
    rot(legL, vec3(swingL, 0, -legSplay));
    rot(legR, vec3(swingR, 0, legSplay));
    if (body) {
        const glm::quat lean = engine::Transform::fromEuler(vec3(pitch_, 0, roll));
        // Counted from the stored rest position and not from the current one, so the lift does not
        // add up from frame to frame.
        const vec3 at = bodyRest + vec3(0, lift_, 0);
        body->transform().setLocalPosition(at);
        body->transform().setLocalRotation(lean);
        for (Carried& c : carried)
            if (c.part) {
                // The part's offset from the body is turned with the body. In flight a head
                // resting 0.7 above a body at 0.95 comes out at 1.35 + 0.7 * cos 65, about 1.65
                // high, and 0.63 forward.
                c.part->transform().setLocalPosition(at + lean * (c.rest - bodyRest));
                c.part->transform().setLocalRotation(lean);
            }
    }
    // Power-up boots on the feet: the foot is 0.8 below the hip along the leg.
    const auto boot = [&](engine::Ref<GameObject>& go, float hipX, float angle) {
        if (!go || !body) return;
        // The boots are not children of the legs, so their place is worked out in world space.
        // This must come after the body was posed above, or they would trail it by a frame.
        const glm::mat4& m = body->transform().localToWorldMatrix();
        const glm::quat legRot = engine::Transform::fromEuler(vec3(angle, 0, 0));
        // From the hip, along the turned leg, to the foot. With the leg straight the point is 0.92
        // below the body's origin; the body's matrix then applies the lean and the figure's scale.
        const vec3 foot = vec3(hipX, -0.1f, 0) + legRot * vec3(0, -0.82f, 0.02f);
        const vec3 world = vec3(m * glm::vec4(foot, 1.0f));
        go->transform().setPosition(world);
        go->transform().setRotation(body->transform().rotation() * legRot);
    };
    boot(bootL, -0.12f, swingL);
    boot(bootR, 0.12f, swingR);
}

void Spinner::Start() {
    // The tilt and place the object was set up with are kept here. LateUpdate builds each frame
    // from them, so they must be in place before Start runs.
    rest_ = transform().localRotation();
    restPos_ = transform().localPosition();
    // Neighbours start at different angles so a row of coins is not a wall.
    const glm::vec3 p = transform().position();
    // The angle depends on the place alone: along z it changes by 23 degrees per unit, so coins 2
    // apart are 46 degrees apart. The bobbing is shifted along the row in the same way.
    angle_ = std::fmod(p.z * 23.0f + p.x * 7.0f, 360.0f);
    t_ = p.z * 0.7f;
}

void Spinner::LateUpdate() {
    const float dt = engine::Time::deltaTime();
    // Wrapped at 360, so the angle stays small and exact however long the object turns.
    angle_ = std::fmod(angle_ + degreesPerSecond * dt, 360.0f);
    t_ += dt;
    // Turned about the parent's vertical, after the object's own tilt.
    const glm::quat spin = glm::angleAxis(glm::radians(angle_), vec3(0, 1, 0));
    transform().setLocalRotation(spin * rest_);
    // With bob at 0 the position is left alone, so other code may move the object. Otherwise it is
    // set from the stored rest position each frame and would undo such a move.
    if (bob != 0.0f) transform().setLocalPosition(restPos_ + vec3(0, bob * std::sin(t_ * 3.0f), 0));
}

void GroundShadow::LateUpdate() {
    GameObject* parent = gameObject().parentObject();
    if (!parent) return;
    const vec3 p = parent->transform().position();
    // On whatever is below (the street, a car roof); higher up it shrinks.
    float ground = 0.0f;
    engine::RaycastHit hit;
    // The ray starts 0.3 above the parent, so that a parent standing exactly on a surface, or
    // slightly in it, still finds it. If nothing is hit within 30 units the street's height of 0
    // is used.
    if (engine::Physics::Raycast(p + vec3(0, 0.3f, 0), vec3(0, -1, 0), 30.0f, &hit))
        ground = hit.point.y;
    const float h = std::max(0.0f, p.y - ground);
    // The shadow loses 12 percent of its size per unit of height: 2 up leaves 0.76, and from about
    // 5.4 up it stays at 0.35.
    const float k = std::clamp(1.0f - h * 0.12f, 0.35f, 1.0f);
    // The place is set in world space each frame, so the shadow stays on the ground while its
    // parent jumps. The extra 0.03 keeps it from flickering into the surface.
    transform().setPosition(vec3(p.x, ground + 0.03f, p.z));
    transform().setLocalScale(vec3(size * k, 1.0f, size * k));
}

void BendDrift::LateUpdate() {
    const float z = transform().position().z;
    // The sideways bend depends on z alone, so a given place always bends the same way; one full
    // swing takes about 1047 units. The factor z / 80 brings it in gently: at z 40 it is 0.24 *
    // 0.5, about 0.12 of `swing`. The setting is global and is overwritten every frame.
    engine::RenderSettings::bendAmount = {swing * std::sin(z * 0.006f) * std::min(1.0f, z / 80.0f),
                                          drop};
}

}  // namespace Models

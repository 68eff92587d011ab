/*
 * Builds the street's vehicles, pedestrians, signs, beacons and tickers from coloured boxes,
 * cylinders and spheres, and tints each stage and its night. addLooks hands out builders that
 * dress a template's root when they run; dressBlock walks a placed block, giving prop pieces their
 * meshes and swapping road, pavement and facade materials for tinted copies; dressScene adds the
 * turning sky and NightAmbient. Meshes and tinted materials sit in function-level static caches,
 * so equal pieces share one object. NightAmbient writes the global ambient light and the shared
 * figure material, working from the values its Start saved.
 */
#include "game/art/PropLooks.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "game/art/Models.h"
#include "game/track/StreetProps.h"
#include "game/track/TrackDressing.h"

using engine::GameObject;
using engine::MeshBuilder;
using engine::MeshRenderer;
using glm::vec3;
using glm::vec4;

namespace {

using MeshPtr = std::shared_ptr<const engine::Mesh>;

// Unpacks 0xRRGGBB into channels from 0 to 1 with alpha 1: 0xf6c430 gives 246/255, 196/255 and
// 48/255, about 0.96, 0.77 and 0.19.
vec4 rgb(unsigned v) {
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, 1.0f};
}

// Scales the colour channels only; alpha stays as it was.
vec4 darker(const vec4& c, float k) {
    return {vec3(c) * k, c.a};
}

// Every renderer added here comes through this function and is marked not batchable, so parts that
// move, such as wheels and turning signs, keep a renderer of their own.
MeshRenderer* draw(GameObject& go, MeshPtr mesh, std::shared_ptr<engine::Material> look) {
    auto* r = go.AddComponent<MeshRenderer>(std::move(mesh), std::move(look));
    r->batchable = false;
    return r;
}

GameObject* part(GameObject& parent, const char* name, MeshPtr mesh,
                 std::shared_ptr<engine::Material> look, vec3 at = vec3(0.0f)) {
    GameObject* go = GameObject::Create(name, &parent.transform());
    go->transform().setLocalPosition(at);
    draw(*go, std::move(mesh), std::move(look));
    return go;
}

// The values index the four-slot cache in vehicleBody, so a new kind needs a larger array there as
// well as its own case.
enum class Vehicle { Sedan, Taxi, Van, Truck };

// Bodies face +z from z 0; the wheels are their own objects.
MeshPtr vehicleBody(Vehicle v) {
    static MeshPtr cache[4];
    // A reference into the cache: the assignment at the end of the function fills it, and later
    // calls return the same mesh at once.
    MeshPtr& slot = cache[static_cast<int>(v)];
    if (slot) return slot;
    const vec4 glass = rgb(0x2a3a4c), lamp = rgb(0xfff2c0), rear = rgb(0xd8342c),
               amber = rgb(0xffa41c), dark = rgb(0x24262b), black = rgb(0x1c1c22),
               chrome = rgb(0xc8ccd2);
    MeshBuilder b("Vehicle");
    // These defaults fit the sedan and taxi; the van and truck overwrite them. The lamps, bumpers
    // and plates after the switch are placed from them, so front must match the z where the body's
    // nose ends.
    float front = 3.3f, lampY = 0.65f, halfWidth = 0.8f;
    switch (v) {
        case Vehicle::Sedan:
        case Vehicle::Taxi: {
            const vec4 paint = v == Vehicle::Taxi ? rgb(0xf6c430) : rgb(0x3f6fb5);
            b.box({0, 0.55f, 1.65f}, {1.6f, 0.55f, 3.3f}, paint);
            b.box({0, 1.05f, 1.5f}, {1.4f, 0.5f, 1.7f}, paint);
            // The glass is 0.02 wider than the cabin, so it stands 0.01 proud on each flank; in
            // the same plane the two surfaces would flicker. Trim elsewhere uses the same small
            // steps.
            b.box({0, 1.05f, 1.5f}, {1.42f, 0.36f, 1.5f}, glass);
            // Pillars between the windows and round the windscreen.
            for (float z : {0.78f, 1.5f, 2.22f}) b.box({0, 1.05f, z}, {1.44f, 0.36f, 0.07f}, paint);
            for (float side : {-1.0f, 1.0f}) {
                b.box({side * 0.66f, 1.05f, 2.255f}, {0.1f, 0.36f, 0.02f}, paint);
                b.box({side * 0.66f, 1.05f, 0.745f}, {0.1f, 0.36f, 0.02f}, paint);
                // Door lines, handles and a mirror.
                for (float z : {1.5f, 2.3f})
                    b.box({side * 0.801f, 0.55f, z}, {0.01f, 0.5f, 0.015f}, darker(paint, 0.6f));
                for (float z : {1.25f, 2.05f})
                    b.box({side * 0.805f, 0.72f, z}, {0.01f, 0.03f, 0.14f}, chrome);
                b.box({side * 0.86f, 0.9f, 2.3f}, {0.12f, 0.08f, 0.1f}, paint);
            }
            if (v == Vehicle::Taxi) {
                b.box({0, 1.4f, 1.5f}, {0.5f, 0.2f, 0.25f}, rgb(0xf4f1ea));
                b.box({0, 1.4f, 1.5f}, {0.52f, 0.06f, 0.2f}, black);
                // i % 2 picks the row and i / 2 the place along the side, so 0 and 1 share z 0.9,
                // 2 and 3 share z 1.12. Each pair stacks into a block 0.12 high, four to a side
                // with gaps of 0.11.
                for (float side : {-1.0f, 1.0f})
                    for (int i = 0; i < 8; ++i)
                        b.box({side * 0.805f, 0.62f + (i % 2) * 0.06f, 0.9f + 0.22f * (i / 2)},
                              {0.01f, 0.06f, 0.11f}, black);
            }
            b.box({0, 0.62f, front + 0.01f}, {0.7f, 0.2f, 0.02f}, black);  // grille
            break;
        }
        case Vehicle::Van: {
            const vec4 paint = rgb(0xe8e6e0), stripe = rgb(0x2f8f5a);
            front = 4.0f;
            halfWidth = 0.85f;
            b.box({0, 1.05f, 2.0f}, {1.7f, 1.5f, 4.0f}, paint);
            // Larger than the body by 0.02 in width and length, so the stripe shows all the way
            // round.
            b.box({0, 0.9f, 2.0f}, {1.72f, 0.18f, 4.02f}, stripe);
            // The cab's windscreen and door windows, the load space's round logo.
            b.box({0, 1.4f, 3.9f}, {1.5f, 0.5f, 0.22f}, glass);
            for (float side : {-1.0f, 1.0f}) {
                b.box({side * 0.855f, 1.4f, 3.4f}, {0.02f, 0.45f, 0.7f}, glass);
                b.box({side * 0.855f, 1.05f, 2.95f}, {0.02f, 1.2f, 0.02f}, darker(paint, 0.6f));
                b.box({side * 0.855f, 1.05f, 1.3f}, {0.02f, 1.1f, 0.02f}, darker(paint, 0.6f));
                // Cylinders stand along y, so the 90 degree turn about z lays these discs flat
                // against the side. The smaller one sits 0.006 further out and covers the middle,
                // leaving a ring 0.1 wide.
                b.cylinder({side * 0.862f, 1.35f, 1.9f}, 0.32f, 0.01f, stripe, {0, 0, 90}, 16);
                b.cylinder({side * 0.868f, 1.35f, 1.9f}, 0.22f, 0.01f, paint, {0, 0, 90}, 16);
                b.box({side * 0.92f, 1.35f, 3.65f}, {0.12f, 0.12f, 0.1f}, black);
            }
            // Rear doors: their windows and the line between them.
            for (float side : {-1.0f, 1.0f})
                b.box({side * 0.4f, 1.45f, -0.01f}, {0.6f, 0.4f, 0.02f}, glass);
            b.box({0, 1.05f, -0.015f}, {0.03f, 1.4f, 0.02f}, darker(paint, 0.6f));
            b.box({0, 0.62f, front + 0.01f}, {0.8f, 0.2f, 0.02f}, black);
            break;
        }
        case Vehicle::Truck: {
            const vec4 cab = rgb(0xc8453a), box = rgb(0xd9d4c6);
            // The load box fills z 0 to 3.8 and the cab 3.8 to 5.4, which puts the nose at 5.4.
            front = 5.4f;
            lampY = 0.75f;
            halfWidth = 0.95f;
            b.box({0, 1.25f, 4.6f}, {1.8f, 1.7f, 1.6f}, cab);
            b.box({0, 1.55f, 5.38f}, {1.6f, 0.7f, 0.06f}, glass);
            for (float side : {-1.0f, 1.0f}) {
                b.box({side * 0.905f, 1.6f, 4.75f}, {0.02f, 0.6f, 0.8f}, glass);
                b.box({side * 0.905f, 1.0f, 4.3f}, {0.02f, 0.9f, 0.02f}, darker(cab, 0.6f));
                b.box({side * 1.0f, 1.7f, 5.25f}, {0.1f, 0.3f, 0.06f}, black);  // mirror
                // The box's ribs and a reflective stripe along the bottom.
                for (float z = 0.2f; z < 3.8f; z += 0.6f)
                    b.box({side * 0.955f, 1.65f, z}, {0.02f, 2.3f, 0.06f}, darker(box, 0.82f));
                // Twelve pieces 0.3 long laid end to end, centred from z 0.16 to 3.46, cover 0.01
                // to 3.61 of the 3.8 long box. Even ones are red, odd ones white.
                for (int i = 0; i < 12; ++i)
                    b.box({side * 0.958f, 0.62f, 0.16f + 0.3f * static_cast<float>(i)},
                          {0.01f, 0.08f, 0.3f}, i % 2 ? rgb(0xf4f1ea) : rear);
            }
            b.box({0, 1.65f, 1.9f}, {1.9f, 2.3f, 3.8f}, box);
            b.box({0, 0.5f, 2.9f}, {1.2f, 0.25f, 5.4f}, rgb(0x3a3a40));
            // Rear doors: the split, handles, a hazard band along the bottom.
            b.box({0, 1.65f, -0.015f}, {0.03f, 2.2f, 0.02f}, darker(box, 0.7f));
            for (float side : {-1.0f, 1.0f})
                b.box({side * 0.12f, 1.5f, -0.02f}, {0.04f, 0.9f, 0.03f}, chrome);
            // Eight pieces of 0.237 make 1.896, just inside the box's width of 1.9; the first
            // centre, -0.83, starts the band at its edge.
            for (int i = 0; i < 8; ++i)
                b.box({-0.83f + 0.237f * static_cast<float>(i), 0.6f, -0.025f},
                      {0.237f, 0.12f, 0.02f}, i % 2 ? rgb(0xf4f1ea) : rear);
            b.box({0, 0.95f, front + 0.01f}, {1.1f, 0.4f, 0.02f}, chrome);  // grille
            // The bars lie at y 0.81, 0.90, 0.99 and 1.08, within the grille's span of 0.75 to
            // 1.15 and slightly in front of it.
            for (int i = 0; i < 4; ++i)
                b.box({0, 0.81f + 0.09f * static_cast<float>(i), front + 0.025f},
                      {1.06f, 0.03f, 0.02f}, dark);
            break;
        }
    }
    // Common to all kinds. The amber lamps keep 0.1 in from the side, so they sit at x 0.7 on a
    // sedan and 0.85 on the truck.
    for (float s : {-1.0f, 1.0f}) {
        b.box({s * 0.55f, lampY, front + 0.01f}, {0.3f, 0.14f, 0.04f}, lamp);
        b.box({s * (halfWidth - 0.1f), lampY, front + 0.01f}, {0.08f, 0.14f, 0.04f}, amber);
        b.box({s * 0.6f, lampY, -0.01f}, {0.25f, 0.14f, 0.04f}, rear);
        b.box({s * (halfWidth - 0.1f), lampY, -0.01f}, {0.08f, 0.14f, 0.04f}, amber);
    }
    // Bumpers and plates at both ends.
    b.box({0, 0.32f, front + 0.04f}, {2.0f * halfWidth + 0.02f, 0.16f, 0.1f}, dark);
    b.box({0, 0.32f, -0.04f}, {2.0f * halfWidth + 0.02f, 0.16f, 0.1f}, dark);
    // The bumper reaches front + 0.09, so a plate at front + 0.1 clears it. The last argument is 1
    // at the nose and -1 at the tail.
    Models::numberPlate(b, {0, 0.32f, front + 0.1f}, 1.0f);
    Models::numberPlate(b, {0, 0.32f, -0.1f}, -1.0f);
    slot = b.build();
    return slot;
}

MeshPtr wheel(float radius) {
    static std::map<float, MeshPtr> cache;
    // A new radius makes an empty entry, which the check below fills. Keys compare exactly, so
    // pass the same constant each time (0.34 or 0.45 here); a computed radius that differs in its
    // last bits would build another mesh.
    MeshPtr& slot = cache[radius];
    if (!slot) {
        MeshBuilder b("Wheel");
        // The cylinder runs along y, so the wheel lies flat in its own space and its object's
        // rotation has to stand it up. The tyre ends at y 0.12; rim, spoke and hub reach 0.135,
        // 0.14 and 0.145, so each shows above the one before.
        b.cylinder(vec3(0.0f), radius, 0.24f, rgb(0x26262a));
        // A rim, a hub and a spoke on both faces, so the turning shows from either side.
        for (float face : {-1.0f, 1.0f}) {
            b.cylinder(vec3(0, face * 0.125f, 0), radius * 0.6f, 0.02f, rgb(0xc8ccd2), vec3(0), 12);
            b.box(vec3(0, face * 0.13f, 0), {radius * 1.1f, 0.02f, 0.08f}, rgb(0x6a6d74));
            b.cylinder(vec3(0, face * 0.135f, 0), radius * 0.2f, 0.02f, rgb(0x55585e), vec3(0), 8);
        }
        slot = b.build();
    }
    return slot;
}

// The builder keeps its own copy of v because it is stored and run later. It finds the wheels by
// the exact names WheelL and WheelR, so renaming those children leaves them without a mesh.
engine::Templates::Builder vehicleLook(Vehicle v) {
    return [v](GameObject& root) {
        const auto& l = Models::looks();
        part(root, "Body", vehicleBody(v), l.paint);
        const float r = v == Vehicle::Truck ? 0.45f : 0.34f;
        // draw adds components, not children, so walking the live list is fine here; the Body
        // child was added before the loop began.
        for (const auto& c : root.children())
            if (c->name() == "WheelL" || c->name() == "WheelR") draw(*c, wheel(r), l.plain);
    };
}

// Fourteen hairstyles: seven cuts in two colours.
MeshPtr hairstyle(int i) {
    // i must lie from 0 to kHairstyles - 1. It indexes the array directly, and pedestrianLook
    // keeps the bound.
    static MeshPtr cache[Woman01Script::kHairstyles];
    MeshPtr& slot = cache[i];
    if (slot) return slot;
    const vec4 colour = i % 2 == 0 ? rgb(0x3b2416) : rgb(0xc9a25a);
    MeshBuilder b("Hair");
    b.sphere({0, 0.12f, -0.02f}, {0.36f, 0.22f, 0.36f}, colour);
    // i / 2 picks the cut and i % 2 the colour: 7 is the ponytail in the lighter colour, while 12
    // and 13 reach the default. The cap of hair above is common to all cuts.
    switch (i / 2) {
        case 0:
            b.sphere({0, 0.3f, -0.1f}, {0.2f, 0.2f, 0.2f}, colour);
            break;  // bun
        case 1:
            b.box({0, -0.08f, -0.12f}, {0.38f, 0.3f, 0.16f}, colour);
            break;  // bob
        case 2:
            b.box({0, -0.3f, -0.14f}, {0.34f, 0.7f, 0.1f}, colour);
            break;  // long
        case 3:
            b.cylinder({0, -0.2f, -0.22f}, 0.06f, 0.45f, colour);
            break;  // ponytail
        case 4:
            b.sphere({0, 0.1f, 0}, {0.46f, 0.36f, 0.46f}, colour);
            break;  // curls
        case 5:
            for (float s : {-1.0f, 1.0f})
                b.cylinder({s * 0.17f, -0.22f, -0.05f}, 0.05f, 0.4f, colour);  // plaits
            break;
        default:
            // The scarf keeps its own red; only the hair under it changes between the two colours.
            b.box({0, 0.2f, 0}, {0.26f, 0.12f, 0.3f}, rgb(0xa8324a));
            break;  // scarf
    }
    slot = b.build();
    return slot;
}

MeshPtr womanBody() {
    // Built on the first call and shared by all pedestrians, so the looks given here differ only
    // in the hair.
    static MeshPtr mesh = [] {
        MeshBuilder b("Woman");
        b.cylinder({0, 0.45f, 0}, 0.16f, 0.9f, rgb(0x2a2d3a));
        b.cylinder({0, 1.1f, 0}, 0.2f, 0.5f, rgb(0x8c3f6e));
        b.box({0, 0.62f, 0}, {0.44f, 0.3f, 0.3f}, rgb(0x8c3f6e));
        b.sphere({0, 1.55f, 0}, {0.26f, 0.3f, 0.26f}, rgb(0xe0b08a));
        b.box({0.25f, 0.9f, 0.05f}, {0.2f, 0.26f, 0.1f}, rgb(0x5a3a20));  // a bag
        return MeshPtr(b.build());
    }();
    return mesh;
}

void pedestrianLook(GameObject& root) {
    part(root, "Body", womanBody(), Models::looks().plain);
    // Styles go out in child order: the first child whose name starts with "Hair" gets 0, the next
    // 1. Each gets a mesh, as no style is chosen here, and children past kHairstyles get none.
    int i = 0;
    for (const auto& c : root.children())
        if (c->name().rfind("Hair", 0) == 0 && i < Woman01Script::kHairstyles)
            draw(*c, hairstyle(i++), Models::looks().plain);
}

// Returns a copy of base with its colour multiplied by the tint, leaving base untouched for its
// other users. The key is the base's id plus the tint, so blocks with the same pair share one
// material. The copy is taken once: later changes to base don't reach it.
std::shared_ptr<engine::Material> tinted(const std::shared_ptr<engine::Material>& base,
                                         const vec3& tint) {
    static std::map<std::tuple<uint64_t, float, float, float>, std::shared_ptr<engine::Material>>
        cache;
    auto& slot = cache[{base->id(), tint.x, tint.y, tint.z}];
    if (!slot) {
        slot = std::make_shared<engine::Material>(*base);
        slot->color = base->color * vec4(tint, 1.0f);
    }
    return slot;
}

std::shared_ptr<const engine::Texture> tickerTexture() {
    static auto tex = engine::Texture::generate(128, 16, [](int x, int y) {
        // Dots of an LED board with blocks of "letters" lit.
        const bool dot = x % 2 == 0 && y % 2 == 0 && y > 1 && y < 14;
        // Columns come in groups of ten, two lit and one dark: x 0 to 19 can light, 20 to 29
        // can't. The second test drops some dots to break up the blocks: x 4, y 4 gives 40, a
        // multiple of 5, and stays dark.
        const bool lit = ((x / 10) % 3 != 2) && ((x * 7 + y * 3) % 5 != 0);
        return dot && lit ? vec4(1.0f, 0.55f, 0.1f, 1.0f) : vec4(0.05f, 0.03f, 0.02f, 1.0f);
    });
    return tex;
}

void propLook(GameObject& go, const PropPiece& piece) {
    const auto& l = Models::looks();
    switch (piece.kind) {
        // The pole becomes a sibling of the sign, as a child would turn with it. This needs go to
        // have a parent, and it adds to that parent's children while dressBlock is at work.
        case PropKind::Spinner: {
            static const MeshPtr pole = [] {
                MeshBuilder b("SignPole");
                b.cylinder({0, 1.6f, 0}, 0.06f, 3.2f, rgb(0x6b6f78));
                return MeshPtr(b.build());
            }();
            static const MeshPtr sign = [] {
                MeshBuilder b("Sign");
                b.box({0, 0, 0}, {1.2f, 0.8f, 0.1f}, rgb(0xd8342c));
                // Thicker than the red board by 0.02, so the white panel shows on both faces
                // inside a red border 0.15 wide.
                b.box({0, 0, 0}, {0.9f, 0.5f, 0.12f}, rgb(0xf4f1ea));
                return MeshPtr(b.build());
            }();
            // The pole stands still under the turning sign.
            GameObject* base =
                GameObject::Create("Pole", &go.transform().parent()->gameObject().transform());
            // piece.height is taken off the sign's y to find the pole's foot: a sign at y 3.2 with
            // height 3.2 puts it at 0.
            base->transform().setLocalPosition(go.transform().localPosition() -
                                               vec3(0, piece.height, 0));
            draw(*base, pole, l.plain);
            draw(go, sign, l.plain);
            break;
        }
        case PropKind::Beacon: {
            static const MeshPtr post = [] {
                MeshBuilder b("BeaconPost");
                b.cylinder({0, 2.0f, 0}, 0.08f, 4.0f, rgb(0x3a3d44));
                b.sphere({0, 4.2f, 0}, {0.4f, 0.4f, 0.4f}, rgb(0xfff0b0));
                return MeshPtr(b.build());
            }();
            static const MeshPtr beam = [] {
                MeshBuilder b("Beam");
                // Two arms meet at the origin and reach 3.2 each way along z, so turning the
                // object sweeps both sides.
                b.box({0, 0, 1.6f}, {0.18f, 0.18f, 3.2f}, rgb(0xffe89a));
                b.box({0, 0, -1.6f}, {0.18f, 0.18f, 3.2f}, rgb(0xffe89a));
                return MeshPtr(b.build());
            }();
            draw(go, post, l.plain);
            // The beam goes on the first child, so it can turn while the post stands still;
            // without a child only the post is drawn.
            if (go.transform().childCount() > 0)
                draw(go.transform().child(0)->gameObject(), beam, l.glow);
            break;
        }
        case PropKind::Ticker: {
            static const MeshPtr board = [] {
                MeshBuilder b("Ticker");
                b.box({0, 0, 0}, {4.0f, 0.7f, 0.05f}, rgb(0xffffff));
                return MeshPtr(b.build());
            }();
            // Its own material: the offset scrolls this board only.
            auto m = std::make_shared<engine::Material>(*l.glow);
            m->texture = tickerTexture();
            m->textureScale = {1.0f, 1.0f};
            draw(go, board, m);
            break;
        }
        default:
            break;
    }
}

}  // namespace

namespace PropLooks {

// Saves the daylight values that LateUpdate measures against, so the scene's ambient light, fog
// and sun must be set before this runs.
void NightAmbient::Start() {
    day = engine::RenderSettings::ambientLight;
    dayFog = engine::RenderSettings::fogColor;
    sun = engine::RenderSettings::sun;
}

// Blends from the saved day value, not from the current ambient light, so the result doesn't build
// up from frame to frame. Without a sun it leaves everything as it is.
void NightAmbient::LateUpdate() {
    const engine::Light* l = sun.get();
    if (!l) return;
    const auto brightness = [](const glm::vec4& c) { return std::max(c.r, std::max(c.g, c.b)); };
    const float dayFogLight = brightness(dayFog);
    // The current fog's brightest channel as a share of the day's. A black day fog gives 1, which
    // avoids dividing by zero and leaves the sun to decide.
    const float fogLight =
        dayFogLight > 0.0f ? brightness(engine::RenderSettings::fogColor) / dayFogLight : 1.0f;
    // With the sun at 0.8 and the fog at 0.3 of its day value, t is 0.3: ambient is 70% night, and
    // the figures' emission is 0.55 * 0.7 = 0.385.
    const float t = glm::clamp(std::min(l->intensity, fogLight), 0.0f, 1.0f);
    engine::RenderSettings::ambientLight = glm::mix(night, day, t);
    Models::looks().figure->emission = kFigureGlow * (1.0f - t);
}

// The figure material is shared and outlives this component, so its glow has to be put back to
// zero here.
void NightAmbient::OnDestroy() {
    Models::looks().figure->emission = 0.0f;
}

void addLooks(std::map<std::string, engine::Templates::Builder>& looks) {
    const std::pair<const char*, Vehicle> vehicles[] = {{"Vehicle_Sedan", Vehicle::Sedan},
                                                        {"Vehicle_Taxi", Vehicle::Taxi},
                                                        {"Vehicle_Van", Vehicle::Van},
                                                        {"Vehicle_Truck", Vehicle::Truck}};
    // Stores builders only; no mesh is made until one of them runs. An entry already under the
    // same name is replaced.
    for (const auto& [name, v] : vehicles) looks[name] = vehicleLook(v);
    looks[TrackDressing::kPedestrianTemplate] = pedestrianLook;
}

// The tints come from StageDressing on the block's parent. Without a parent or that component,
// props still get their looks and the rest keeps its materials.
void dressBlock(GameObject& block) {
    engine::Transform* stage = block.transform().parent();
    const auto* dressing = stage ? stage->gameObject().GetComponent<StageDressing>() : nullptr;
    // Works on a copy of the child list because a Spinner adds its pole to this same block, which
    // would disturb a loop over the live children.
    std::vector<GameObject*> children;
    for (const auto& c : block.children()) children.push_back(&*c);
    for (GameObject* c : children) {
        if (const auto* piece = c->GetComponent<PropPiece>()) {
            propLook(*c, *piece);
            continue;
        }
        if (!dressing) continue;
        auto* r = c->GetComponent<MeshRenderer>();
        if (!r || !r->material) continue;
        // Swaps the renderer's material instead of recolouring it, since others may share it. A
        // tint of exactly 1, 1, 1 changes nothing and is skipped.
        if (c->name() == "Facades" && dressing->def.facadeTint != vec3(1.0f))
            r->material = tinted(r->material, dressing->def.facadeTint);
        else if ((c->name() == "Streetside" || c->name() == "Road" ||
                  c->name().rfind("Pavement", 0) == 0) &&
                 dressing->def.streetTint != vec3(1.0f))
            r->material = tinted(r->material, dressing->def.streetTint);
    }
}

// Call it once the cameras exist: the background colour is set on those found now, not on later
// ones.
void dressScene() {
    GameObject* sky = GameObject::Create("SkyRotator");
    sky->AddComponent<SkyboxRotator>()->RotationPerSecond = 0.6f;
    sky->AddComponent<NightAmbient>();
    // With the sky gone at night the camera's clear colour is what shows.
    for (GameObject* go : engine::World::get().allObjects(true))
        if (auto* cam = go->GetComponent<engine::Camera>())
            cam->backgroundColor = {0.02f, 0.025f, 0.06f, 1.0f};
}

}  // namespace PropLooks

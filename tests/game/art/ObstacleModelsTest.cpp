// What the player sees of an obstacle is what he hits: each drawn model
// (its body and its lamps) fills its collider and stays inside it, and the
// slide gate's bar comes down exactly to the authored clearance.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/art/Models.h"
#include "game/track/RunConstants.h"
#include "game/track/TrackContent.h"

namespace {

struct Extent {
    glm::vec3 lo{1e9f}, hi{-1e9f};
    void add(const Models::MeshPtr& m) {
        for (const auto& v : m->vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
    }
};

struct Case {
    std::string name;
    TrackItemKind kind;
    std::vector<Models::MeshPtr> meshes;
    float length;
};

}  // namespace

TEST(ObstacleModels, FillTheirCollidersAndStayInside) {
    std::vector<Case> cases;
    for (int v = 0; v < 5; ++v) {
        cases.push_back({"parked car " + std::to_string(v),
                         TrackItemKind::Parked,
                         {Models::smallCar(v), Models::smallCarLights()},
                         2.0f});
        cases.push_back({"traffic car " + std::to_string(v),
                         TrackItemKind::Traffic,
                         {Models::trafficCar(v), Models::trafficCarLights()},
                         3.5f});
    }
    for (float length : {6.0f, 8.0f, 12.0f})
        cases.push_back({"bus " + std::to_string(length),
                         TrackItemKind::Tall,
                         {Models::cityBus(length), Models::cityBusLights(length)},
                         length});
    cases.push_back({"barrier",
                     TrackItemKind::Barrier,
                     {Models::roadBarrier(), Models::roadBarrierLights()},
                     0.4f});
    // Bumpers, mirrors and wheel hubs may stand a little proud of the box.
    const float proud = 0.15f;
    for (const Case& c : cases) {
        const TrackKindInfo& k = trackKindInfo(c.kind);
        Extent e;
        for (const auto& m : c.meshes) e.add(m);
        SCOPED_TRACE(c.name);
        EXPECT_LE(e.hi.x, 0.5f * k.width + proud);
        EXPECT_GE(e.lo.x, -0.5f * k.width - proud);
        EXPECT_GE(e.hi.x, 0.5f * k.width - proud);
        EXPECT_LE(e.lo.x, -0.5f * k.width + proud);
        EXPECT_GE(e.lo.y, k.bottom - 0.01f);
        EXPECT_LE(e.hi.y, k.bottom + k.height + 0.1f);
        EXPECT_GE(e.hi.y, k.bottom + k.height - 0.2f);
        EXPECT_GE(e.lo.z, -proud);
        EXPECT_LE(e.lo.z, proud);
        EXPECT_LE(e.hi.z, c.length + proud);
        EXPECT_GE(e.hi.z, c.length - proud);
    }
}

TEST(ObstacleModels, SlideGateComesDownToTheClearanceAndNoLower) {
    const TrackKindInfo& k = trackKindInfo(TrackItemKind::Low);
    ASSERT_GT(k.bottom, 0.0f);
    // Where the sliding runner passes (the lane's middle, clear of the posts),
    // nothing is drawn below the collider's underside, and the bar's own
    // underside is right there, so the gap looks as high as it is.
    float lowest = 1e9f;
    Extent e;
    for (const auto& m : {Models::overheadBar(), Models::overheadBarLights()}) {
        e.add(m);
        for (std::size_t i = 0; i + 2 < m->indices.size(); i += 3) {
            const glm::vec3 a = m->vertices[m->indices[i]].position,
                            b = m->vertices[m->indices[i + 1]].position,
                            c = m->vertices[m->indices[i + 2]].position;
            const float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
            if (x1 > -0.7f && x0 < 0.7f) lowest = std::min({lowest, a.y, b.y, c.y});
        }
    }
    EXPECT_NEAR(lowest, k.bottom, 0.005f);
    // The whole gate keeps to its lane and its collider's depth and top.
    EXPECT_LE(std::max(-e.lo.x, e.hi.x), 0.5f * RunConstants::laneWidth);
    EXPECT_GE(e.lo.z, -0.01f);
    EXPECT_LE(e.hi.z, k.length + 0.01f);
    EXPECT_NEAR(e.hi.y, k.bottom + k.height, 0.1f);
}

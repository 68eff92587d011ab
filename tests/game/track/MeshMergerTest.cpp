// Merged groups: one skinned mesh of all members, each member a bone that
// still moves and vanishes by itself, and the root leaving after its members.

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "game/track/MeshMerger.h"
#include "game/track/TrackContent.h"
#include "game/track/TrackDressing.h"
#include "support/GameSceneFixture.h"

using engine::GameObject;
using engine::MeshRenderer;

namespace {

// A headless world with a camera looking down +z and a group of boxes
// (24 vertices, 36 indices each) ahead of it.
struct Group {
    engine::HeadlessApp app;
    GameObject* root = nullptr;
    std::vector<MeshRenderer*> members;
    explicit Group(int n) {
        engine::RenderService::get().gatherHeadless = true;
        GameObject* cam = GameObject::Create("Main Camera");
        cam->setTag("MainCamera");
        cam->AddComponent<engine::Camera>();
        root = GameObject::Create("Railing");
        for (int i = 0; i < n; ++i) {
            GameObject* go = GameObject::Create("Post", &root->transform());
            go->transform().setLocalPosition({-2.0f + 2.0f * static_cast<float>(i), 0, 20});
            members.push_back(go->AddComponent<MeshRenderer>(
                engine::Mesh::unitBox(), engine::Material::make({1, 0.5f, 0.25f, 1})));
        }
        merger = root->AddComponent<MeshMerger>();
    }
    const engine::RenderService::Stats& frame() {
        app.step();
        return engine::RenderService::get().lastFrame();
    }
    const engine::Mesh& mesh() const { return *merger->skinned()->sharedMesh; }
    const glm::mat4& bone(int i) const {
        return merger->skinned()->palette()->matrices[static_cast<size_t>(i)];
    }
    MeshMerger* merger = nullptr;
};

}  // namespace

TEST(MeshMerger, ThreeMembersMakeOneMeshWithOffsetIndices) {
    Group g(3);
    ASSERT_EQ(engine::Mesh::unitBox()->vertices.size(), 24u);
    ASSERT_EQ(engine::Mesh::unitBox()->indices.size(), 36u);
    g.frame();
    ASSERT_TRUE(g.merger->isReady);
    const engine::Mesh& m = g.mesh();
    EXPECT_EQ(m.name, "Railing");
    EXPECT_EQ(m.vertices.size(), 72u);
    EXPECT_EQ(m.indices.size(), 108u);
    // The third member's indices are its own plus the 48 vertices before it.
    const auto third = m.indices.begin() + 72;
    EXPECT_EQ(*std::min_element(third, m.indices.end()), 48u);
    EXPECT_EQ(*std::max_element(third, m.indices.end()), 71u);
    EXPECT_EQ(m.indices[72], engine::Mesh::unitBox()->indices[0] + 48u);
    // Every vertex rides its member's bone with full weight; bind poses are the identity.
    ASSERT_EQ(m.boneIndices.size(), 72u);
    for (size_t v = 0; v < 72; ++v) EXPECT_EQ(m.boneIndices[v], v / 24) << v;
    ASSERT_EQ(m.bindPoses.size(), 3u);
    for (const glm::mat4& b : m.bindPoses) EXPECT_EQ(b, glm::mat4(1.0f));
    // The members' own renderers are off; the group is one draw.
    for (MeshRenderer* r : g.members) EXPECT_FALSE(r->enabled());
    const auto& s = g.frame();
    EXPECT_EQ(s.sceneDraws, 1);
    EXPECT_EQ(s.skinnedDraws, 1);
    EXPECT_EQ(s.triangles, 36);
    // Members keep their colour: in the vertices, the draw's tint is white.
    EXPECT_EQ(m.vertices[0].color, glm::vec4(1, 0.5f, 0.25f, 1));
}

TEST(MeshMerger, OnlyAuthoredMembersAreMerged) {
    Group g(3);
    g.merger->meshFilters = {g.members[0], g.members[2]};
    g.frame();
    EXPECT_EQ(g.mesh().vertices.size(), 48u);
    EXPECT_EQ(g.merger->skinned()->boneCount(), 2);
    EXPECT_FALSE(g.members[0]->enabled());
    EXPECT_TRUE(g.members[1]->enabled());  // left as it is: drawn by itself
    EXPECT_FALSE(g.members[2]->enabled());
    const auto& s = g.frame();
    EXPECT_EQ(s.skinnedDraws, 1);
    EXPECT_EQ(s.sceneDraws, 2);
    EXPECT_EQ(s.triangles, 36);
}

TEST(MeshMerger, MembersMoveAndVanishByThemselves) {
    Group g(4);
    g.frame();
    const auto& s0 = g.frame();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.bone(i), g.members[i]->transform().localToWorldMatrix()) << i;
    // Nothing moved: the palette is left alone.
    EXPECT_EQ(s0.paletteUpdates, 0);
    const uint64_t v0 = g.merger->skinned()->palette()->version;
    EXPECT_EQ(g.frame().paletteUpdates, 0);
    EXPECT_EQ(g.merger->skinned()->palette()->version, v0);

    // One member moves: its bone follows, the others stay.
    const glm::mat4 before1 = g.bone(1);
    g.members[0]->transform().Translate({0, 1, 0});
    EXPECT_EQ(g.frame().paletteUpdates, 1);
    EXPECT_GT(g.merger->skinned()->palette()->version, v0);
    EXPECT_EQ(g.bone(0), g.members[0]->transform().localToWorldMatrix());
    EXPECT_EQ(g.bone(1), before1);

    // Hidden, deactivated and destroyed members collapse to nothing, alone.
    g.members[1]->visible = false;
    g.members[2]->gameObject().SetActive(false);
    engine::Destroy(&g.members[3]->gameObject());
    g.frame();
    const auto& s = g.frame();
    EXPECT_EQ(g.bone(1), glm::mat4(0.0f));
    EXPECT_EQ(g.bone(2), glm::mat4(0.0f));
    EXPECT_EQ(g.bone(3), glm::mat4(0.0f));
    EXPECT_EQ(g.bone(0), g.members[0]->transform().localToWorldMatrix());
    EXPECT_EQ(s.skinnedDraws, 1);
    // Shown again, it comes back where it stands now.
    g.members[2]->gameObject().SetActive(true);
    g.members[2]->transform().Translate({0, 0, 1});
    g.frame();
    EXPECT_EQ(g.bone(2), g.members[2]->transform().localToWorldMatrix());
    EXPECT_TRUE(g.merger->skinned()->boneShown(2));
}

TEST(MeshMerger, RootGoesTheFrameAfterItsLastChild) {
    Group g(3);
    g.frame();
    engine::Ref<GameObject> root(g.root);
    for (MeshRenderer* r : g.members) engine::Destroy(&r->gameObject());
    g.frame();  // the members go at the end of this frame
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->children().empty());
    g.frame();
    EXPECT_FALSE(root);
    // Nothing left to draw, and nothing drawn.
    EXPECT_EQ(g.frame().sceneDraws, 0);
}

TEST(MeshMerger, EmptyGroupWaitsToBeReadyBeforeLeaving) {
    engine::HeadlessApp app;
    GameObject* root = GameObject::Create("Empty");
    auto* merger = root->AddComponent<MeshMerger>();
    engine::Ref<GameObject> ref(root);
    app.step();  // merges nothing, but is ready
    EXPECT_TRUE(merger->isReady);
    EXPECT_TRUE(ref);
    app.step();
    EXPECT_FALSE(ref);
}

TEST(MeshMerger, BlockMergeNamesTheFileAndField) {
    const char* cases[][2] = {
        {R"("merge": "pedestrians")", "merge"},
        {R"("merge": ["pedestrians", "lamps"])", "merge[1]"},
        {R"("merge": [3])", "merge[0]"},
    };
    for (const auto& c : cases) {
        const std::string doc = std::string(R"({"maxZ": 40, "items": [], )") + c[0] + "}";
        std::string error;
        EXPECT_FALSE(TrackContent::parseBlock(nlohmann::json::parse(doc), "blocks/b.json", error))
            << doc;
        EXPECT_EQ(error.rfind(std::string("blocks/b.json: ") + c[1] + ":", 0), 0u)
            << doc << " -> " << error;
    }
    std::string error;
    const auto ok = TrackContent::parseBlock(
        nlohmann::json::parse(R"({"maxZ": 40, "items": [], "merge": ["pedestrians"]})"),
        "blocks/b.json", error);
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(ok->merge.pedestrians);
}

// The authored street with its looks: every block's pedestrians, bodies and
// the one hairstyle each shows, draw as one mesh per block.
TEST(MeshMerger, AuthoredPedestriansDrawAsOneMeshPerBlock) {
    velimo_test::GameSceneFixture::Options o;
    o.track = velimo_test::GameSceneFixture::Track::Authored;
    o.looks = true;
    velimo_test::GameSceneFixture f(o);
    f.frames(2);
    engine::RenderService::get().gatherHeadless = true;
    f.frames(1);
    int groups = 0;
    std::set<const engine::Mesh*> memberMeshes;
    for (GameObject* go : engine::World::get().allObjects(false)) {
        if (go->name() != TrackDressing::kPedestrianGroup) continue;
        auto* merger = go->GetComponent<MeshMerger>();
        ASSERT_NE(merger, nullptr);
        ASSERT_TRUE(merger->isReady);
        // A body and a hairstyle for each pedestrian: the hidden hairstyles stay out.
        EXPECT_EQ(merger->skinned()->boneCount(), 2 * static_cast<int>(go->children().size()));
        for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>()) {
            EXPECT_FALSE(r->enabled());
            memberMeshes.insert(r->mesh.get());
        }
        ++groups;
    }
    EXPECT_GT(groups, 0);
    // Down the street, the groups in view draw once each and their members never by themselves.
    f.startRun();
    int skinned = 0;
    for (int i = 0; i < 600 && !HasFailure(); ++i) {
        f.frames(1);
        skinned += engine::RenderService::get().lastFrame().skinnedDraws;
        for (const auto& cmd : engine::RenderService::get().lastFrameData().opaque)
            EXPECT_EQ(memberMeshes.count(cmd.mesh.get()), 0u) << cmd.mesh->name;
    }
    EXPECT_GT(skinned, 0);
}

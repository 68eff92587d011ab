#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/StaticBatch.h"

using namespace engine;

namespace {

// A headless app (null renderer) with a main camera at the origin looking
// down +z, and helpers to place boxes.
struct RenderFixture {
    HeadlessApp app;
    Camera* camera = nullptr;
    RenderFixture() {
        RenderService::get().gatherHeadless = true;
        GameObject* cam = GameObject::Create("Main Camera");
        cam->setTag("MainCamera");
        camera = cam->AddComponent<Camera>();
    }
    MeshRenderer* box(glm::vec3 at, std::shared_ptr<Material> mat = nullptr,
                      Transform* parent = nullptr,
                      std::shared_ptr<const Mesh> mesh = Mesh::unitBox()) {
        GameObject* go = GameObject::Create("Box", parent);
        go->transform().setPosition(at);
        return go->AddComponent<MeshRenderer>(std::move(mesh),
                                              mat ? mat : Material::make({1, 1, 1, 1}));
    }
    const RenderService::Stats& frame() {
        app.step();
        return RenderService::get().lastFrame();
    }
};

int boxTriangles(int n) {
    return n * Mesh::unitBox()->triangleCount();
}

}  // namespace

TEST(RenderService, SameMeshAndLookShareOneInstancedDraw) {
    RenderFixture f;
    for (int i = 0; i < 50; ++i)
        f.box({-5.0f + 0.2f * i, 0, 20}, Material::make({i / 50.0f, 0.5f, 0.5f, 1}));
    const auto& s1 = f.frame();
    EXPECT_EQ(s1.sceneDraws, 1);
    EXPECT_EQ(s1.instances, 50);
    EXPECT_EQ(s1.drawCalls, 1);
    // Colours travel per instance.
    const RenderFrame& data = RenderService::get().lastFrameData();
    ASSERT_EQ(data.instances.size(), 50u);
    EXPECT_NE(data.instances[0].color, data.instances[1].color);

    auto shiny = Material::make({1, 1, 1, 1});
    shiny->specular = 0.5f;
    f.box({0, 1, 20}, shiny);
    f.box({0, -1, 20}, nullptr, nullptr, Mesh::unitSphere());
    const auto& s2 = f.frame();
    EXPECT_EQ(s2.sceneDraws, 3);

    // The sky is one more draw.
    RenderSettings::skybox = Material::make({0.3f, 0.5f, 0.9f, 1});
    EXPECT_EQ(f.frame().drawCalls, 4);
}

TEST(RenderService, StaticBatchMergesAndLetsMoversGo) {
    RenderFixture f;
    GameObject* block = GameObject::Create("Block");
    std::vector<MeshRenderer*> parts;
    for (int i = 0; i < 20; ++i)
        parts.push_back(f.box({-3.0f + 0.3f * i, 0, 15}, nullptr, &block->transform()));
    MeshRenderer* mover = f.box({0, 2, 15}, nullptr, &block->transform());
    mover->batchable = false;
    auto* batch = block->AddComponent<StaticBatch>();

    const auto& s1 = f.frame();
    EXPECT_EQ(batch->memberCount(), 20);
    EXPECT_EQ(s1.batchedDraws, 1);
    EXPECT_EQ(s1.sceneDraws, 2);  // the batch and the one that may move
    EXPECT_EQ(s1.triangles, boxTriangles(21));

    // A member that moves leaves the batch that very frame: never drawn twice.
    parts[3]->transform().Translate({0, 0.5f, 0});
    const auto& s2 = f.frame();
    EXPECT_EQ(s2.triangles, boxTriangles(21));
    EXPECT_EQ(s2.batchRebuilds, 1);
    EXPECT_FALSE(parts[3]->isBatched());
    EXPECT_EQ(batch->memberCount(), 19);
    // It stays out, so its moving costs no more rebuilds.
    parts[3]->transform().Translate({0, 0.5f, 0});
    EXPECT_EQ(f.frame().batchRebuilds, 0);
    EXPECT_EQ(f.frame().batchRebuilds, 0);

    // Hidden and destroyed members vanish from the merged mesh.
    parts[5]->visible = false;
    EXPECT_EQ(f.frame().triangles, boxTriangles(20));
    Destroy(&parts[7]->gameObject());
    f.frame();  // destroyed at the end of this frame
    const auto& s4 = f.frame();
    EXPECT_EQ(s4.triangles, boxTriangles(19));
    EXPECT_EQ(batch->memberCount(), 17);
}

TEST(RenderService, CullingFollowsTheWorldBend) {
    RenderFixture f;
    f.camera->fieldOfView = 20.0f;  // at 100 ahead the view is about 17.6 high either way
    GameObject* pivot = GameObject::Create("CWPivotPoint");
    RenderSettings::bendPivot = pivot;
    MeshRenderer* high = f.box({0, 30, 100});
    MeshRenderer* level = f.box({0, 0, 100});
    (void)high;
    (void)level;

    RenderSettings::bendAmount = {0, 0};
    const auto& flat = f.frame();
    EXPECT_EQ(flat.visibleRenderers, 1);
    EXPECT_EQ(flat.culled, 1);
    EXPECT_FLOAT_EQ(RenderService::get().lastFrameData().instances[0].model[3].y, 0.0f);

    // Bent down by 0.003 x 100^2 = 30: the high box comes into view, the level one drops out.
    RenderSettings::bendAmount = {0, 0.003f};
    const auto& bent = f.frame();
    EXPECT_EQ(bent.visibleRenderers, 1);
    EXPECT_EQ(bent.culled, 1);
    EXPECT_FLOAT_EQ(RenderService::get().lastFrameData().instances[0].model[3].y, 30.0f);
    EXPECT_FLOAT_EQ(RenderService::get().lastFrameData().bend.y, 0.003f);

    // The offset the shader adds: none behind the pivot, square of the distance ahead.
    EXPECT_EQ(RenderSettings::bendOffset({0, 0, -5}), glm::vec3(0.0f));
    RenderSettings::bendAmount = {0.001f, 0.002f};
    const glm::vec3 o = RenderSettings::bendOffset({0, 0, 10});
    EXPECT_FLOAT_EQ(o.x, 0.1f);
    EXPECT_FLOAT_EQ(o.y, -0.2f);
}

TEST(RenderService, FarRenderersUseTheirSimplerMesh) {
    RenderFixture f;
    auto far = Mesh::box({1, 1, 1});
    MeshRenderer* near = f.box({0, 0, 10});
    near->lodMesh = far;
    near->lodDistance = 30.0f;
    f.frame();
    EXPECT_EQ(RenderService::get().lastFrameData().opaque.at(0).mesh.get(), Mesh::unitBox().get());
    near->transform().setPosition({0, 0, 50});
    f.frame();
    EXPECT_EQ(RenderService::get().lastFrameData().opaque.at(0).mesh.get(), far.get());
}

TEST(Camera, MainIsTheTaggedOneAndProjectsAhead) {
    RenderFixture f;
    GameObject* other = GameObject::Create("Other");
    other->AddComponent<Camera>()->depth = 5.0f;
    f.app.step();
    EXPECT_EQ(Camera::main(), f.camera);
    const glm::vec3 p = f.camera->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(p.x, 360.0f, 0.01f);
    EXPECT_NEAR(p.y, 640.0f, 0.01f);
    EXPECT_NEAR(p.z, 10.0f, 1e-4f);
    // +x is to the right, +y up (the world is left-handed, as the screen).
    EXPECT_GT(f.camera->WorldToScreenPoint({1, 1, 10}).x, 360.0f);
    EXPECT_GT(f.camera->WorldToScreenPoint({1, 1, 10}).y, 640.0f);
    Destroy(&f.camera->gameObject());
    f.app.step();
    EXPECT_EQ(Camera::main(), other->GetComponent<Camera>());
}

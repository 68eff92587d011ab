/*
 * Checks the shared PrefabsCache object: that one instance stays registered, that it can defer a
 * call within a frame, and how it places screens made from templates. The tests step a
 * FrontendFixture app by hand, because scene loads, deferred calls and destruction take effect as
 * frames run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Templates.h"
#include "engine/ui/RectTransform.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PrefabsCache.h"
#include "support/FrontendFixture.h"

using namespace engine;

TEST(PrefabsCache, OneRegistryLivesAcrossScenesAndASecondOneRemovesItself) {
    FrontendFixture ui;
    SceneManager::RegisterScene("PrefabsCacheTestScene", [] {});
    PrefabsCache* cache = PrefabsCache::instance();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->gameObject().name(), "PrefabsCache");
    EXPECT_EQ(PrefabsCache::load(), cache);

    // The duplicate has to mark itself for destruction during Instantiate(), before any frame
    // runs, and leave mInstance alone.
    GameObject* second = Templates::Instantiate("PrefabsCache");
    EXPECT_TRUE(second->isDestroying());
    EXPECT_EQ(PrefabsCache::mInstance, cache);

    SceneManager::LoadScene("PrefabsCacheTestScene");
    ui.app.step(2);
    EXPECT_EQ(PrefabsCache::instance(), cache);
    EXPECT_EQ(cache->messageDialogPrefab, "MessageDialog");
}

TEST(PrefabsCache, WaitOneFrameRunsOnceAtTheEndOfTheCurrentFrame) {
    FrontendFixture ui;
    // Records the order of events in one armed frame: 1 from Update, 3 from LateUpdate, 2 from the
    // deferred call.
    struct Probe : Component {
        // Has to be set before the first step, as LateUpdate dereferences it even while unarmed.
        std::vector<int>* log = nullptr;
        bool armed = false;
        void Update() override {
            if (!armed) return;
            armed = false;
            // Requested before 1 is logged, so a callback run on the spot would put 2 first.
            PrefabsCache::instance()->waitOneFrame([this] { log->push_back(2); });
            log->push_back(1);
        }
        void LateUpdate() override {
            // Adds 3 only directly after a 1; had the callback run before LateUpdate, 2 would be
            // last and 3 would be missing.
            if (!log->empty() && log->back() == 1) log->push_back(3);
        }
    };
    std::vector<int> log;
    auto* probe = GameObject::Create("Probe")->AddComponent<Probe>();
    probe->log = &log;
    ui.app.step();
    probe->armed = true;
    ui.app.step();
    // Three more frames would expose a callback that repeats.
    ui.app.step(3);
    EXPECT_EQ(log, (std::vector<int>{1, 3, 2}));
}

TEST(PrefabsCache, ScreensGoOnTopOfTheCanvasOrAtTheRootWhenThereIsNone) {
    FrontendFixture ui;
    ui::makeElement(ui.canvasObject, "Hud", UiPlace::stretch());
    // The offset, size and scale are all unlike a plain full-screen rect, so it shows whether a
    // placement resets them: MovedUnderCanvas does, UnderCanvas keeps them.
    Templates::Register("PrefabsCacheTestScreen", [](GameObject& go) {
        auto* rt = go.AddComponent<RectTransform>();
        rt->setAnchors({0, 0}, {1, 1});
        rt->setAnchoredPosition({5, 2000});
        rt->setSizeDelta({-40, -40});
        go.transform().setLocalScale({0.2f, 0.2f, 1});
    });
    GameObject* moved = PrefabsCache::instantiateScreen("PrefabsCacheTestScreen", "Moved",
                                                        ScreenPlacement::MovedUnderCanvas);
    EXPECT_EQ(moved->parentObject(), ui.canvasObject);
    EXPECT_EQ(ui.canvasObject->children().back().get(), moved);
    EXPECT_EQ(moved->name(), "Moved");
    EXPECT_EQ(ui::rectOf(moved)->anchoredPosition(), glm::vec2(0, 0));
    EXPECT_EQ(ui::rectOf(moved)->sizeDelta(), glm::vec2(0, 0));
    EXPECT_EQ(moved->transform().localScale(), glm::vec3(1, 1, 1));

    GameObject* direct = PrefabsCache::instantiateScreen("PrefabsCacheTestScreen", "Direct",
                                                         ScreenPlacement::UnderCanvas);
    EXPECT_EQ(ui.canvasObject->children().back().get(), direct);
    EXPECT_EQ(ui::rectOf(direct)->anchoredPosition(),
              glm::vec2(5, 2000));  // as the template made it

    // Without a "Canvas" the screen cannot be placed, but callers still get a working dialog.
    Destroy(ui.canvasObject);
    // The canvas is really gone only after a step.
    ui.app.step();
    LogCapture log;
    int ok = 0;
    MessageDialog* d = MessageDialog::show("x", "OK", "", "")->onOkSelected([&] { ++ok; });
    // One show() logs the problem once, and the dialog ends up at the root.
    EXPECT_EQ(log.count("no \"Canvas\""), 1);
    EXPECT_EQ(d->gameObject().parentObject(), nullptr);
    d->okClicked();
    ui.app.runFor(0.4);
    EXPECT_EQ(ok, 1);
}

// The app going to the background and back reaches the components, once per change.

#include <vector>

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace {

// Drives a headless app through losing and regaining focus and records which pause callbacks
// arrive. The listeners differ only in state: active, on an inactive object, disabled, or set to
// destroy their own object on resume. The recorded lists are compared after the focus changes.
class PauseListener : public engine::Component {
public:
    std::vector<bool> heard;
    bool destroyOnResume = false;
    void OnApplicationPause(bool paused) override {
        heard.push_back(paused);
        if (!paused && destroyOnResume) engine::Destroy(&gameObject());
    }
};

TEST(ApplicationPause, EachFocusChangeReachesActiveComponentsOnce) {
    engine::HeadlessApp app;
    engine::BuildScope scope;
    auto* active = engine::GameObject::Create("Active")->AddComponent<PauseListener>();
    engine::GameObject* off = engine::GameObject::Create("Inactive");
    auto* inactive = off->AddComponent<PauseListener>();
    off->SetActive(false);
    auto* disabled = engine::GameObject::Create("Disabled")->AddComponent<PauseListener>();
    disabled->setEnabled(false);
    auto* leaving = engine::GameObject::Create("Leaving")->AddComponent<PauseListener>();
    leaving->destroyOnResume = true;
    // The raw pointer dangles once the object is gone, so survival is asked of this Ref instead.
    engine::Ref<PauseListener> leavingRef = leaving;
    app.step();

    app.setFocus(false);
    app.setFocus(false);  // minimised while unfocused: still one pause
    app.setFocus(true);
    app.step();
    EXPECT_EQ(active->heard, (std::vector<bool>{true, false}));
    EXPECT_TRUE(inactive->heard.empty());
    EXPECT_TRUE(disabled->heard.empty());
    EXPECT_FALSE(leavingRef);  // a handler may destroy its own object

    // Focus is already held here, so nothing changes and the list must stay at its two entries.
    app.setFocus(true);
    EXPECT_EQ(active->heard.size(), 2u);
}

}  // namespace

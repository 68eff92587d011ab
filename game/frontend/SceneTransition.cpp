/*
 * Hides a scene change behind a closing round window and opens it again on the new scene.
 * LoadScene takes the overlay from get, cover shrinks the mask to nothing, and only then does the
 * Loading sequence load and activate the scene. The overlay outlives the old scene, and a
 * SceneTransitionCloser in the new one calls close, which widens the mask and lets finish destroy
 * the overlay. execute makes the same close and open around a plain action, with no load. The
 * mask's size is the shared state: resize drives it, and LateUpdate derives the loading content's
 * opacity from it.
 */
#include "game/frontend/SceneTransition.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Random.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/online/QuorRules.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"

using engine::GameObject;

namespace {

bool showLoadingInfo() {
    return QuorRules::rules().showLoadingInfo;
}

float showLoadingInfoMinTime() {
    return QuorRules::rules().showLoadingInfoMinTime;
}

// Sizes of the mask, not of the visible hole: the window inside it is scaled by 4, so kOpen gives
// a hole 4096 units across.
constexpr glm::vec2 kCovered{0.0f, 0.0f};
constexpr glm::vec2 kOpen{1024.0f, 1024.0f};

}  // namespace

// An instance already being destroyed counts as none, so a transition asked for in that moment
// gets a fresh overlay and not one about to vanish.
SceneTransition* SceneTransition::get() {
    if (instance && !instance->gameObject().isDestroying()) return instance.get();
    using engine::UiPlace;
    namespace ui = engine::ui;
    art::ensure();
    GameObject* root = ui::makeCanvas("SceneTransition", 1000);
    engine::DontDestroyOnLoad(root);
    auto* t = root->AddComponent<SceneTransition>();
    GameObject* mask = ui::makeElement(root, "EffectMask", UiPlace::center({0, 0}, kOpen));
    t->EffectMaskRect = mask->GetComponent<engine::RectTransform>();
    // Taps on the old scene are held from the covering until the uncovering
    // starts, so nothing asks for a second scene change mid-way.
    engine::Image* blocker =
        ui::makeImage(root, "TapBlocker", UiPlace::stretch(), {0, 0, 0, 0}, true);
    t->blocker_ = blocker->gameObject().AddComponent<engine::CanvasGroup>();
    // A new overlay lets taps through; cover and execute turn the blocking on.
    t->setBlocking(false);
    // The mask's window is a circle four times its size, so the open mask clears
    // any screen shape (a landscape canvas is nearly 4000 units across); the
    // cover is everything outside it.
    GameObject* window = ui::makeElement(mask, "Window", UiPlace::stretch());
    // The window stretches with the mask, so tweening the mask's size alone moves the whole cover:
    // a mask of 512 gives a window of 2048.
    window->transform().setLocalScale({4.0f, 4.0f, 1.0f});
    const engine::UiColor cover = art::kNavySolid;
    art::sprite(window, "Cover", UiPlace::stretch(), "IrisMask", cover);
    constexpr float kFar = 4000.0f;
    // Above, below, left and right of the window. The first two reach kFar past it on both sides
    // and so fill the corners too. At mask size 0 the side bands have no height, and the upper and
    // lower ones meet in the middle and cover everything.
    const UiPlace bands[] = {
        {{0, 1}, {1, 1}, {0.5f, 0}, {0, 0}, {2 * kFar, kFar}},
        {{0, 0}, {1, 0}, {0.5f, 1}, {0, 0}, {2 * kFar, kFar}},
        {{0, 0}, {0, 1}, {1, 0.5f}, {0, 0}, {kFar, 0}},
        {{1, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {kFar, 0}},
    };
    for (const UiPlace& band : bands) ui::makeImage(window, "CoverBand", band, cover);

    // What the covered screen shows; it fades in as the window closes.
    GameObject* content = ui::makeElement(root, "LoadingContent", UiPlace::stretch());
    t->loadingGroup_ = content->AddComponent<engine::CanvasGroup>();
    t->loadingGroup_->blocksRaycasts = false;
    // Starts unseen; from here on LateUpdate sets the alpha.
    t->loadingGroup_->alpha = 0.0f;
    t->loadingImage =
        ui::makeImage(content, "LoadingImage", UiPlace::center({0, 230}, {640, 640}), {1, 1, 1, 1});
    t->loadingImage->preserveAspect = true;
    t->loadingText =
        ui::makeText(content, "LOADING", UiPlace::center({0, -250}, {900, 100}), "", 60);
    t->loadingText->role = engine::FontRole::Display;
    engine::Image* barBack =
        art::sprite(content, "LoadingBar", UiPlace::center({0, -370}, {760, 44}), "Pill",
                    {1.0f, 1.0f, 1.0f, 0.14f});
    t->loadingProgress = art::sprite(&barBack->gameObject(), "LoadingProgress",
                                     UiPlace::stretch({6, 6}, {-6, -6}), "Pill", art::kOrange);
    t->loadingProgress->type = engine::Image::Type::Filled;
    t->loadingProgress->fillMethod = engine::Image::FillMethod::Horizontal;
    t->loadingProgress->setFillAmount(0.0f);
    instance = t;
    return t;
}

void SceneTransition::setBlocking(bool on) {
    if (blocker_) blocker_->blocksRaycasts = on;
}

void SceneTransition::LateUpdate() {
    if (!loadingGroup_ || !EffectMaskRect) return;
    // The hint sits where the window closes: it shows only once the window is
    // smaller than it, so the old scene never shows through it.
    const float open = EffectMaskRect->sizeDelta().x / kOpen.x;
    // With the mask at 1024 / 12, about 85 units, or wider, the alpha is 0; at 43 it is about a
    // half, and at 0 it is 1.
    loadingGroup_->alpha = std::clamp(1.0f - open * 12.0f, 0.0f, 1.0f);
}

// Both fields are set before cover runs: it reads showProgress at once, and Loading reads
// sceneToLoad when the screen is covered.
void SceneTransition::LoadScene(const std::string& sceneName, bool showProgress) {
    SceneTransition* t = get();
    // The game scene is the long load: it always shows its progress.
    t->showProgress = showProgress || sceneName == scene_name::kGame;
    t->sceneToLoad = sceneName;
    t->cover();
}

void SceneTransition::cover() {
    setBlocking(true);
    if (loadingImage) {
        // An empty list has no picture to draw from, so it hides the image just as the
        // switched-off rule does.
        const bool hint = showLoadingInfo() && !loadingSprites.empty();
        loadingImage->gameObject().SetActive(hint);
        if (hint)
            loadingImage->sprite = loadingSprites[static_cast<size_t>(
                engine::Random::global().range(0, static_cast<int>(loadingSprites.size())))];
    }
    // Set at each covering and not when the overlay is built, so the text follows the current
    // language.
    if (loadingText) loadingText->setText(Lang::getText("LOADING"));
    if (loadingProgress) {
        // The fill's parent is the bar's background, so this shows or hides both together.
        if (GameObject* bar = loadingProgress->gameObject().parentObject())
            bar->SetActive(showProgress);
        // Loading only raises the fill, so an overlay used again must start from empty.
        loadingProgress->setFillAmount(0.0f);
    }
    engine::Ref<SceneTransition> self(this);
    // The load starts when the window has closed, so the player never sees the old scene being
    // replaced.
    resize(kCovered, tweenDuration, false, [self] {
        if (self) self->startSequence(self->Loading());
    });
}

engine::Sequence SceneTransition::Loading() {
    operation = engine::SceneManager::LoadSceneAsync(sceneToLoad);
    if (!operation) co_return;
    // Holds the loaded scene back until the bar and the minimum time are done. A held load stops
    // short of completion, which is why the loop below ends at 0.9 and does not wait for 1.
    operation->allowSceneActivation = false;
    const double started = engine::Time::realtimeSinceStartup();
    bool first = true;
    while (operation->progress < 0.9f && !operation->isDone) {
        if (!first) {
            engine::Log::debug("loading progress " + std::to_string(operation->progress));
            // Stretches 0 to 0.9 over the whole bar: a progress of 0.45 fills half. The test below
            // keeps the bar from running backwards.
            const float fill = operation->progress / 0.9f;
            if (loadingProgress && loadingProgress->fillAmount() < fill)
                loadingProgress->setFillAmount(fill);
        }
        first = false;
        co_await engine::NextFrame();
    }
    // The bar ends full, and is drawn so, before the new scene takes its place.
    if (loadingProgress && showProgress && loadingProgress->fillAmount() < 1.0f) {
        loadingProgress->setFillAmount(1.0f);
        co_await engine::NextFrame();
    }
    // The minimum time applies only when the bar is shown and the rule is on. With a minimum of 2
    // seconds, a load that took 0.5 waits another 1.5, so the hint can be read.
    if (showProgress && showLoadingInfo()) {
        const double elapsed = engine::Time::realtimeSinceStartup() - started;
        engine::Log::debug("loading took " + std::to_string(elapsed));
        const double min = showLoadingInfoMinTime();
        if (elapsed < min) co_await engine::WaitReal(min - elapsed);
    }
    // The sequence's part ends here with the screen still covered; uncovering is left to the new
    // scene's closer.
    operation->allowSceneActivation = true;
}

// Starts from the mask's present size, so it can set out from a half-open window. Without a mask
// `done` still runs, at once, so that the steps chained to it are not lost.
void SceneTransition::resize(glm::vec2 to, float seconds, bool easeIn, std::function<void()> done) {
    engine::RectTransform* rt = EffectMaskRect.get();
    if (!rt) {
        if (done) done();
        return;
    }
    engine::Ref<engine::RectTransform> ref(rt);
    // Real time: a scene change may be asked for while the game is paused.
    engine::Tween::custom<glm::vec2>(
        rt, [ref] { return ref ? ref->sizeDelta() : glm::vec2(0.0f); },
        [ref](const glm::vec2& v) {
            if (ref) ref->setSizeDelta(v);
        },
        to, seconds)
        .setEase(easeIn ? engine::Ease::InSine : engine::Ease::OutSine)
        .setRealTime()
        .onComplete(std::move(done));
}

void SceneTransition::finish() {
    // Clears the shared ref only if it still points here, so a newer overlay stays registered.
    if (instance.get() == this) instance = nullptr;
    engine::Destroy(&gameObject());
}

// Also works with no transition under way: get makes an open overlay, and the snap to kCovered
// lets the scene open from a covered screen all the same.
void SceneTransition::close() {
    SceneTransition* t = get();
    if (t->EffectMaskRect) t->EffectMaskRect->setSizeDelta(kCovered);
    engine::Ref<SceneTransition> self(t);
    t->setBlocking(false);
    t->resize(kOpen, t->tweenDuration, true, [self] {
        if (self) self->finish();
    });
}

// Half of `duration` closes and half opens: 1 second gives 0.5 and 0.5. `action` is called as the
// closing tween completes.
void SceneTransition::execute(std::function<void()> action, float duration) {
    SceneTransition* t = get();
    t->executeDuration = duration * 0.5f;
    engine::Ref<SceneTransition> self(t);
    t->setBlocking(true);
    t->resize(kCovered, t->executeDuration, false, std::move(action));
    // A plain timer as long as the closing: its values go nowhere, and only its completion counts,
    // which starts the opening.
    engine::Tween::value(t, 0.0f, 100.0f, t->executeDuration, [](float) {})
        .setEase(engine::Ease::Linear)
        .setRealTime()
        .onComplete([self] {
            if (!self) return;
            self->setBlocking(false);
            self->resize(kOpen, self->executeDuration, true, [self] {
                if (self) self->finish();
            });
        });
}

// Destroys its whole object after use, so it belongs on an object of its own.
void SceneTransitionCloser::Awake() {
    SceneTransition::close();
    engine::Destroy(&gameObject());
}

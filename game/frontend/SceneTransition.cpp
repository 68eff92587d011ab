#include "game/frontend/SceneTransition.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/Lang.h"
#include "game/online/QuorRules.h"

using engine::GameObject;

namespace {

const nlohmann::ordered_json* rule(const char* name) {
    const auto& doc = QuorRules::json();
    auto rules = doc.find("rules");
    if (rules == doc.end() || !rules->is_object()) return nullptr;
    auto v = rules->find(name);
    return v == rules->end() ? nullptr : &*v;
}

// No rules document, or a damaged value, counts as no hint.
bool showLoadingInfo() {
    const auto* v = rule("showLoadingInfo");
    return v && v->is_boolean() && v->get<bool>();
}

float showLoadingInfoMinTime() {
    const auto* v = rule("showLoadingInfoMinTime");
    return v && v->is_number() ? v->get<float>() : 0.0f;
}

constexpr glm::vec2 kCovered{0.0f, 0.0f};
constexpr glm::vec2 kOpen{1024.0f, 1024.0f};

}  // namespace

SceneTransition* SceneTransition::get() {
    if (instance && !instance->gameObject().isDestroying()) return instance.get();
    using engine::UiPlace;
    namespace ui = engine::ui;
    GameObject* root = ui::makeCanvas("SceneTransition", 1000);
    engine::DontDestroyOnLoad(root);
    auto* t = root->AddComponent<SceneTransition>();
    GameObject* mask = ui::makeElement(root, "EffectMask", UiPlace::center({0, 0}, kOpen));
    t->EffectMaskRect = mask->GetComponent<engine::RectTransform>();
    ui::makeImage(mask, "Cover", UiPlace::stretch(), {0.05f, 0.05f, 0.1f, 1.0f}, true);
    t->loadingImage =
        ui::makeImage(root, "LoadingImage", UiPlace::center({0, 200}, {800, 800}), {1, 1, 1, 1});
    t->loadingText = ui::makeText(root, "LOADING", UiPlace::center({0, -400}, {800, 100}), "", 60);
    engine::Image* barBack = ui::makeImage(
        root, "LoadingBar", UiPlace::center({0, -520}, {800, 40}), {0.2f, 0.2f, 0.2f, 1.0f});
    t->loadingProgress = ui::makeImage(&barBack->gameObject(), "LoadingProgress",
                                       UiPlace::stretch(), {1.0f, 0.7f, 0.1f, 1.0f});
    t->loadingProgress->type = engine::Image::Type::Filled;
    t->loadingProgress->fillMethod = engine::Image::FillMethod::Horizontal;
    t->loadingProgress->setFillAmount(0.0f);
    instance = t;
    return t;
}

void SceneTransition::LoadScene(const std::string& sceneName, bool showProgress) {
    SceneTransition* t = get();
    // The game scene is the long load: it always shows its progress.
    t->showProgress = showProgress || sceneName == "Game";
    t->sceneToLoad = sceneName;
    t->cover();
}

void SceneTransition::cover() {
    if (loadingImage) {
        const bool hint = showLoadingInfo() && !loadingSprites.empty();
        loadingImage->gameObject().SetActive(hint);
        if (hint)
            loadingImage->sprite = loadingSprites[static_cast<size_t>(
                engine::Random::global().range(0, static_cast<int>(loadingSprites.size())))];
    }
    if (loadingText) loadingText->setText(Lang::getText("LOADING"));
    if (loadingProgress) {
        if (GameObject* bar = loadingProgress->gameObject().parentObject())
            bar->SetActive(showProgress);
        loadingProgress->setFillAmount(0.0f);
    }
    engine::Ref<SceneTransition> self(this);
    resize(kCovered, tweenDuration, false, [self] {
        if (self) self->startSequence(self->Loading());
    });
}

engine::Sequence SceneTransition::Loading() {
    operation = engine::SceneManager::LoadSceneAsync(sceneToLoad);
    if (!operation) co_return;
    operation->allowSceneActivation = false;
    const double started = engine::Time::realtimeSinceStartup();
    bool first = true;
    while (operation->progress < 0.9f && !operation->isDone) {
        if (!first) {
            engine::Log::info("loading progress " + std::to_string(operation->progress));
            const float fill = operation->progress / 0.9f;
            if (loadingProgress && loadingProgress->fillAmount() < fill)
                loadingProgress->setFillAmount(fill);
        }
        first = false;
        co_await engine::NextFrame();
    }
    if (showProgress && showLoadingInfo()) {
        const double elapsed = engine::Time::realtimeSinceStartup() - started;
        engine::Log::info("loading took " + std::to_string(elapsed));
        const double min = showLoadingInfoMinTime();
        if (elapsed < min) co_await engine::WaitReal(min - elapsed);
    }
    operation->allowSceneActivation = true;
}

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
    if (instance.get() == this) instance = nullptr;
    engine::Destroy(&gameObject());
}

void SceneTransition::close() {
    SceneTransition* t = get();
    if (t->EffectMaskRect) t->EffectMaskRect->setSizeDelta(kCovered);
    engine::Ref<SceneTransition> self(t);
    t->resize(kOpen, t->tweenDuration, true, [self] {
        if (self) self->finish();
    });
}

void SceneTransition::execute(std::function<void()> action, float duration) {
    SceneTransition* t = get();
    t->executeDuration = duration * 0.5f;
    engine::Ref<SceneTransition> self(t);
    t->resize(kCovered, t->executeDuration, false, std::move(action));
    engine::Tween::value(t, 0.0f, 100.0f, t->executeDuration, [](float) {})
        .setEase(engine::Ease::Linear)
        .setRealTime()
        .onComplete([self] {
            if (!self) return;
            self->resize(kOpen, self->executeDuration, true, [self] {
                if (self) self->finish();
            });
        });
}

void SceneTransitionCloser::Awake() {
    SceneTransition::close();
    engine::Destroy(&gameObject());
}

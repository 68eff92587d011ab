/*
 * Puts up a full-screen waiting overlay on demand and keeps track of the current one in a static
 * reference. Showing makes the screen and may start a timeout sequence; hiding stops that
 * sequence, clears the reference and then destroys the object.
 */
#include "game/frontend/ActivityIndicator.h"

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PrefabsCache.h"

using namespace engine;

void ActivityIndicator::buildTemplate(GameObject& root) {
    root.AddComponent<RectTransform>()->stretchToParent();
    auto* ai = root.AddComponent<ActivityIndicator>();
    ui::makeImage(&root, "Background", UiPlace::stretch(), {0.0f, 0.0f, 0.0f, 0.3f}, true);
    Image* spinner = ui::makeImage(&root, "Indicator", UiPlace::center({0, 0}, {160, 160}),
                                   {1.0f, 1.0f, 1.0f, 1.0f});
    // The sprite is a ring with a fading tail, so its turning shows.
    spinner->sprite = "spinner";
    ai->indicatorRect = spinner->rectTransform();
}

bool ActivityIndicator::isShown() {
    return PrefabsCache::isLive(mInstance);
}

void ActivityIndicator::show(float waitTime) {
    if (isShown()) return;
    // Registering here as well lets the indicator be shown before the front end's templates are
    // registered.
    if (!Templates::Has("ActivityIndicator"))
        Templates::Register("ActivityIndicator", buildTemplate);
    mInstance = PrefabsCache::makeScreen<ActivityIndicator>(
        "ActivityIndicator", "ActivityIndicator", ScreenPlacement::UnderCanvas);
    ActivityIndicator* ai = mInstance.get();
    if (!ai) return;
    if (ai->waitCoroutine) ai->stopSequence(ai->waitCoroutine);
    ai->waitCoroutine = {};
    if (waitTime > 0.0f) ai->waitCoroutine = ai->startSequence(ai->hideAfter(waitTime));
}

void ActivityIndicator::hide() {
    ActivityIndicator* ai = mInstance.get();
    if (!ai) return;
    if (ai->waitCoroutine) ai->stopSequence(ai->waitCoroutine);
    ai->waitCoroutine = {};
    // `ai` still points at the object for the Destroy call, while the cleared reference lets
    // show() make a new one straight away.
    mInstance.reset();
    Destroy(&ai->gameObject());
}

Sequence ActivityIndicator::hideAfter(float seconds) {
    co_await WaitReal(seconds);
    // The handle is cleared first so that hide() doesn't stop the very sequence it is called from.
    // The comparison keeps an old indicator's timeout from closing a newer one.
    waitCoroutine = {};
    if (mInstance == this) hide();
}

void ActivityIndicator::Update() {
    if (RectTransform* rt = indicatorRect.get())
        rt->setRotationZ(rt->rotationZ() - 100.0f * Time::deltaTime());
}

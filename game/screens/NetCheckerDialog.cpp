/*
 * Builds and runs one shared blocking dialog whose variant decides its picture. Showing it makes
 * the instance, records the variant and the callback, picks the sprite for the language and starts
 * the show animation. A tap runs the stored callback and leaves the dialog up; only a hide naming
 * the same variant starts the closing animation. The variant is kept in a static, so it outlives
 * the instance it was set for.
 */
#include "game/screens/NetCheckerDialog.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/NetCheckerArt.h"
#include "game/frontend/PrefabsCache.h"
#include "game/profile/Lang.h"

using namespace engine;

namespace {
// The picture on the canvas: 720 x 960 pixels drawn 1.25 times larger.
constexpr float kScale = 1.25f;
}  // namespace

void NetCheckerDialog::buildTemplate(GameObject& root) {
    netCheckerArt::ensure();
    auto* dlg = root.AddComponent<NetCheckerDialog>();
    dlg->backdropAlpha = 1.0f;
    const glm::vec2 size(netCheckerArt::kWidth * kScale, netCheckerArt::kHeight * kScale);
    // The picture is 900 by 1200 canvas units (720 and 960 times 1.25), so the fit is given the
    // height of 1200.
    fitToLandscape(root, size.y);
    dlg->bgrImage =
        ui::makeImage(&root, "Background", UiPlace::stretch(), {0.0f, 0.0f, 0.0f, 0.0f}, true);
    Image* picture =
        ui::makeImage(&root, "InsideImage", UiPlace::center({0, PopupScreen::kHiddenY}, size),
                      {1, 1, 1, 1}, true);
    picture->preserveAspect = true;
    dlg->insideImage = picture;
    dlg->insideRect = picture->rectTransform();
    for (int i = 0; i < 2; ++i) {
        dlg->netSprites[i] = netCheckerArt::spriteName(false, i);
        dlg->updateSprites[i] = netCheckerArt::spriteName(true, i);
    }
    // The button is painted into the picture; this takes its taps.
    const float band = (netCheckerArt::kHeight - netCheckerArt::kButtonTop) * kScale;
    Button* button = ui::makeButton(&picture->gameObject(), "CloseButton",
                                    UiPlace::at({0.5f, 0.0f}, {0, band * 0.5f}, {size.x, band}),
                                    {1, 1, 1, 0}, "", 10);
    // The listener holds a Ref and tests it, so a tap that comes after the dialog is gone does
    // nothing.
    Ref<NetCheckerDialog> self = dlg;
    button->onClick.AddListener([self] {
        if (self) self->onCloseClicked();
    });
}

NetCheckerDialog* NetCheckerDialog::getInstance() {
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        if (cache->netCheckerDialogPrefab == "NetCheckerDialog" &&
            !Templates::Has("NetCheckerDialog"))
            Templates::Register("NetCheckerDialog", buildTemplate);
        m_instance = PrefabsCache::makeScreen<NetCheckerDialog>(
            cache->netCheckerDialogPrefab, "NetCheckerDialog", ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

bool NetCheckerDialog::isActive() {
    return PrefabsCache::isLive(m_instance);
}

void NetCheckerDialog::show(const std::string& _type, std::function<void()> _resultAction) {
    // This must come before getInstance, which makes an instance live and would turn every show
    // into an early return.
    if (isActive()) return;
    NetCheckerDialog* d = getInstance();
    if (!d) return;
    engine::Log::debug("NetCheckerDialog: " + _type);
    type = _type;
    d->resultAction = std::move(_resultAction);
    d->isHiding = false;
    // Only the suffix "tr" picks position 1; any other language gets the English picture.
    const int language = Lang::suffix == "tr" ? 1 : 0;
    if (d->insideImage)
        d->insideImage->sprite =
            _type == "update" ? d->updateSprites[language] : d->netSprites[language];
    d->playShow();
}

void NetCheckerDialog::hide(const std::string& _type) {
    NetCheckerDialog* d = m_instance.get();
    // The pointer may be null here, but it is read only once isActive has held. The isHiding test
    // keeps a second hide from restarting the animation.
    if (!isActive() || type != _type || d->isHiding) return;
    d->playHide(nullptr);
}

void NetCheckerDialog::onCloseClicked() {
    // The callback is called in place and kept, so each further tap runs it again.
    if (resultAction) resultAction();
}

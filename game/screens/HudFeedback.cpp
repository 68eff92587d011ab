/*
 * Plays the HUD's short effects. The static hooks pass each event to the live instance, which
 * starts an effect by setting its timer to 0. Update() then advances the running timers, works out
 * place, size and alpha from them, and sets a timer back to -1 when its time is up. attach() comes
 * first, since it registers the instance and makes the flash, and build() adds the pooled pieces
 * afterwards. A coin's flight ends in land(), which starts the counter's bump.
 */
#include "game/screens/HudFeedback.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/profile/Lang.h"

using engine::GameObject;
using engine::UiPlace;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kSparkleSize = 240.0f;
constexpr float kFlyerSize = 84.0f;
constexpr float kPopupRise = 90.0f;
// The power-up name's centre; lying, lower, clear of the banner between the top pills.
constexpr glm::vec2 kNameUpright{0, 330}, kNameLying{0, 200};

// Keeps an effect's progress within 0 to 1, so a long frame that runs past the end still draws the
// end state.
float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Grows past full size and settles (the labels' pop-in).
float outBack(float u) {
    // The usual overshoot constant of a back ease, about a tenth past full size. It gives 0 at u =
    // 0, about 1.09 at u = 0.5 and exactly 1 at u = 1.
    const float s = 1.70158f;
    const float v = u - 1.0f;
    return 1.0f + v * v * ((s + 1.0f) * v + s);
}

void setScale(engine::Component* c, float s) {
    if (c) c->transform().setLocalScale({s, s, 1.0f});
}

}  // namespace

HudFeedback* HudFeedback::attach(GameObject& hud) {
    auto* self = hud.AddComponent<HudFeedback>();
    // The static hooks reach the HUD only through this pointer, so a later attach() takes over
    // from an earlier one.
    instance = self;
    engine::Image* flash =
        engine::ui::makeImage(&hud, "HitFlash", UiPlace::stretch(), {1.0f, 1.0f, 1.0f, 0.0f});
    self->flash_ = flash;
    return self;
}

void HudFeedback::build(GameObject& coinPill, engine::RectTransform& coinIcon) {
    GameObject& hud = gameObject();
    coinPill_ = &coinPill;
    coinIcon_ = &coinIcon;
    // Anchored to the HUD's lower-left corner with a centred pivot, which is the origin toHud()
    // measures from, so its result can be used directly as an anchored position.
    const UiPlace corner{{0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {kFlyerSize, kFlyerSize}};
    for (Flyer& f : flyers_) {
        UiPlace glow = corner;
        glow.size = {kSparkleSize, kSparkleSize};
        f.glow = art::sprite(&hud, "CoinGlow", glow, "Glow", {1.0f, 0.95f, 0.7f, 0.0f});
        GameObject* twinkle = engine::ui::makeElement(&hud, "CoinSparkle", glow);
        for (const glm::vec2 size :
             {glm::vec2(kSparkleSize, 38.0f), glm::vec2(38.0f, kSparkleSize)})
            art::sprite(twinkle, "Flare", UiPlace::center({0, 0}, size), "Glow",
                        {1, 0.97f, 0.8f, 1});
        // One group fades both flares together, so they keep full alpha themselves.
        f.sparkle = twinkle->AddComponent<engine::CanvasGroup>();
        f.sparkle->alpha = 0.0f;
        f.coin = art::sprite(&hud, "CoinFlyer", corner, "IconCoin", {1, 1, 1, 0});
    }
    for (Popup& p : popups_) {
        p.label = engine::ui::makeText(&coinPill, "CoinPopup",
                                       UiPlace::at({0.5f, 0.0f}, {0, -50}, {300, 80}), "", 60,
                                       engine::TextAnchor::MiddleCenter, art::kGold);
        p.label->role = engine::FontRole::Display;
        p.label->setAlpha(0.0f);
    }
    name_ = engine::ui::makeText(&hud, "PowerUpName", UiPlace::center(kNameUpright, {1000, 130}),
                                 "", 84, engine::TextAnchor::MiddleCenter, art::kGold);
    name_->role = engine::FontRole::Display;
    name_->setAlpha(0.0f);
}

void HudFeedback::layOut(bool landscape) {
    if (name_) name_->rectTransform()->setAnchoredPosition(landscape ? kNameLying : kNameUpright);
}

void HudFeedback::OnDestroy() {
    // Clears only its own registration; if another HUD has attached since, that one stays
    // reachable.
    if (instance.get() == this) instance = nullptr;
}

// --- hooks ---------------------------------------------------------------------------------

void HudFeedback::coinTaken(const glm::vec3& world, int value) {
    if (HudFeedback* f = instance.get()) f->takeCoin(world, value);
}

void HudFeedback::prizeWon(int value) {
    if (HudFeedback* f = instance.get()) f->showPopup(value);
}

void HudFeedback::powerUpTaken(int type) {
    HudFeedback* f = instance.get();
    // A type without a name gives a null key and shows nothing.
    const char* key = nameKey(type);
    if (f && key) f->showName(Lang::getText(key), art::kGold);
}

void HudFeedback::letterTaken(const std::string& letter) {
    // In the word banner's orange, the colour of the letters collected.
    if (HudFeedback* f = instance.get()) f->showName(letter, art::kOrange);
}

void HudFeedback::hit(Flash kind) {
    if (HudFeedback* f = instance.get()) f->startFlash(kind);
}

const char* HudFeedback::nameKey(int type) {
    switch (type) {
        case MAGNET:
            return "MAGNET";
        case SCORE:
            return "DOUBLE_SCORE";
        case SUPER_JUMP:
            return "SUPER_JUMP";
        case FLY:
            return "CLOAK";
        case SHIELD:
            return "HELMET";
        default:
            return nullptr;
    }
}

// --- pieces --------------------------------------------------------------------------------

glm::vec2 HudFeedback::counterPoint() const {
    // Without an icon the coins head for the HUD's lower-left corner.
    if (!coinIcon_) return glm::vec2(0.0f);
    return toHud(coinIcon_->canvasBounds().center());
}

glm::vec2 HudFeedback::toHud(glm::vec2 canvasPoint) const {
    const auto* rect = gameObject().GetComponent<engine::RectTransform>();
    if (!rect) return canvasPoint;
    const glm::mat3 m = rect->localToCanvas();
    // A HUD scaled to nothing has no inverse, so the point goes back unchanged.
    if (std::abs(glm::determinant(m)) < 1e-12f) return canvasPoint;
    // The inverse gives a point in the rect's own coordinates, and taking off its minimum measures
    // from the lower-left corner: with a minimum x of -500, a local x of 200 becomes 700.
    return engine::ui2d::apply(glm::inverse(m), canvasPoint) - rect->rect().min();
}

void HudFeedback::takeCoin(const glm::vec3& world, int value) {
    // Done before the early returns below, so a big coin shows its value even when it can't fly.
    if (value >= kBigCoinValue) showPopup(value);
    // Where the coin is on screen, in the HUD's units.
    const engine::Camera* cam = engine::Camera::main();
    const auto* rect = gameObject().GetComponent<engine::RectTransform>();
    const engine::Canvas* canvas = rect ? rect->rootCanvas() : nullptr;
    // With no way to find the coin on screen, the flight is skipped and the counter bumps at once.
    if (!cam || !canvas) return land();
    const glm::vec3 screen = cam->WorldToScreenPoint(world);
    // A depth of 0 or less lies at or behind the camera, where the projected point has no meaning.
    if (screen.z <= 0.0f) return land();
    auto free =
        std::find_if(flyers_.begin(), flyers_.end(), [](const Flyer& f) { return f.t < 0; });
    // Every flyer busy: the farthest along lands now and starts again here.
    if (free == flyers_.end()) {
        free = std::max_element(flyers_.begin(), flyers_.end(),
                                [](const Flyer& a, const Flyer& b) { return a.t < b.t; });
        land();
    }
    free->from = toHud(canvas->screenToCanvas(glm::vec2(screen)));
    // Read once at the start; a counter that moves during the flight doesn't change the coin's
    // path.
    free->to = counterPoint();
    free->t = 0.0f;
}

void HudFeedback::showName(const std::string& text, const glm::vec4& color) {
    if (!name_) return;
    name_->setText(text);
    name_->color = {color.r, color.g, color.b, 0.0f};
    // Restarts the single label, so a second name replaces one still showing.
    nameT_ = 0.0f;
}

void HudFeedback::showPopup(int value) {
    Popup& p = popups_[static_cast<std::size_t>(nextPopup_)];
    // The labels are used in a ring, 0, 1, 2, then 0 again, so a fourth popup within 1.1 seconds
    // takes over the oldest.
    nextPopup_ = (nextPopup_ + 1) % kPopups;
    if (!p.label) return;
    p.label->setText("+" + std::to_string(value));
    p.label->setAlpha(1.0f);
    p.t = 0.0f;
}

void HudFeedback::startFlash(Flash kind) {
    if (!flash_) return;
    switch (kind) {
        case Flash::Stumble:
            flash_->color = {1.0f, 1.0f, 1.0f, 0.0f};
            flashPeak_ = 0.4f;
            flashSeconds_ = 0.25f;
            break;
        case Flash::Caught:
            flash_->color = {0.85f, 0.12f, 0.08f, 0.0f};
            flashPeak_ = 0.45f;
            flashSeconds_ = 0.5f;
            break;
        case Flash::Crash:
            flash_->color = {1.0f, 0.97f, 0.9f, 0.0f};
            flashPeak_ = 0.85f;
            flashSeconds_ = 0.45f;
            break;
    }
    // Set to the peak here, so the flash shows at full strength without waiting for the next
    // Update().
    flash_->setAlpha(flashPeak_);
    flashT_ = 0.0f;
}

void HudFeedback::land() {
    // A coin that lands during a bump starts it again; bumps don't add up.
    bumpT_ = 0.0f;
}

// --- what is on screen ---------------------------------------------------------------------

int HudFeedback::flyersInFlight() const {
    return static_cast<int>(
        std::count_if(flyers_.begin(), flyers_.end(), [](const Flyer& f) { return f.t >= 0; }));
}

float HudFeedback::counterScale() const {
    if (bumpT_ < 0.0f) return 1.0f;
    // Half a sine wave: 1 at the start, 1.28 at 0.11 seconds and 1 again at 0.22.
    return 1.0f + 0.28f * std::sin(kPi * clamp01(bumpT_ / kBumpSeconds));
}

bool HudFeedback::nameShown() const {
    return nameT_ >= 0.0f;
}

int HudFeedback::popupsShown() const {
    return static_cast<int>(
        std::count_if(popups_.begin(), popups_.end(), [](const Popup& p) { return p.t >= 0; }));
}

float HudFeedback::flashAlpha() const {
    return flash_ ? flash_->alpha() : 0.0f;
}

void HudFeedback::Update() {
    // Real time: the feedback keeps its pace as the run speeds up.
    const float dt = engine::Time::unscaledDeltaTime();

    for (Flyer& f : flyers_) {
        if (f.t < 0.0f) continue;
        f.t += dt;
        const float u = clamp01(f.t / kFlySeconds);
        if (f.coin) {
            // Slow off the street, fast into the counter, on a slight arc.
            const float e = u * u;
            const glm::vec2 d = f.to - f.from;
            // At right angles to the path and 18% of its length: a path of (0, 500) gives (-90,
            // 0). The sine is 0 at both ends, so the arc still starts and finishes on the exact
            // points.
            const glm::vec2 side = glm::vec2(-d.y, d.x) * 0.18f;
            const glm::vec2 p = f.from + d * e + side * std::sin(kPi * u);
            f.coin->rectTransform()->setAnchoredPosition(p);
            f.coin->setAlpha(1.0f);
            setScale(f.coin.get(), 1.0f - 0.45f * e);
        }
        if (f.sparkle) {
            const float s = clamp01(f.t / kSparkleSeconds);
            f.sparkle->gameObject().GetComponent<engine::RectTransform>()->setAnchoredPosition(
                f.from);
            // Full for the first 0.09 seconds, then fading to nothing at 0.3. The flyer stays busy
            // until its coin lands at 0.45.
            f.sparkle->alpha = s < 0.3f ? 1.0f : 1.0f - (s - 0.3f) / 0.7f;
            setScale(f.sparkle.get(), 0.5f + 0.8f * std::sin(kPi * 0.5f * s));
            f.sparkle->transform().setLocalEulerAngles({0.0f, 0.0f, 45.0f * s});
        }
        if (f.glow) {
            const float s = clamp01(f.t / kSparkleSeconds);
            f.glow->rectTransform()->setAnchoredPosition(f.from);
            f.glow->setAlpha(0.9f * (1.0f - s) * (1.0f - s));
            setScale(f.glow.get(), 0.5f + 0.5f * s);
        }
        if (f.t >= kFlySeconds) {
            f.t = -1.0f;
            if (f.coin) f.coin->setAlpha(0.0f);
            if (f.sparkle) f.sparkle->alpha = 0.0f;
            if (f.glow) f.glow->setAlpha(0.0f);
            land();
        }
    }

    if (bumpT_ >= 0.0f) {
        bumpT_ += dt;
        // Goes to rest before the scale is written, so counterScale() returns 1 on the last frame
        // and the pill ends at its exact size.
        if (bumpT_ >= kBumpSeconds) bumpT_ = -1.0f;
        if (coinPill_) coinPill_->transform().setLocalScale({counterScale(), counterScale(), 1.0f});
    }

    for (Popup& p : popups_) {
        if (p.t < 0.0f || !p.label) continue;
        p.t += dt;
        const float u = clamp01(p.t / kPopupSeconds);
        p.label->rectTransform()->setAnchoredPosition({0.0f, -50.0f - kPopupRise * u});
        // Holds for 0.66 seconds and fades over the remaining 0.44.
        p.label->setAlpha(u < 0.6f ? 1.0f : 1.0f - (u - 0.6f) / 0.4f);
        setScale(p.label.get(), u < 0.2f ? 0.5f + 0.5f * outBack(u / 0.2f) : 1.0f);
        if (p.t >= kPopupSeconds) {
            p.t = -1.0f;
            p.label->setAlpha(0.0f);
        }
    }

    if (nameT_ >= 0.0f && name_) {
        nameT_ += dt;
        const float in = clamp01(nameT_ / 0.25f);
        // Stays at 1 until 1.15 seconds, then falls to 0 at 1.5. The fade-in below runs at double
        // speed and is complete after 0.125 seconds, before the pop-in settles.
        const float out = clamp01((kNameSeconds - nameT_) / 0.35f);
        name_->setAlpha(std::min(in * 2.0f, 1.0f) * out);
        setScale(name_.get(), 0.6f + 0.4f * outBack(in));
        if (nameT_ >= kNameSeconds) {
            nameT_ = -1.0f;
            name_->setAlpha(0.0f);
        }
    }

    if (flashT_ >= 0.0f && flash_) {
        flashT_ += dt;
        const float u = clamp01(flashT_ / flashSeconds_);
        // Squared, so most of the flash goes early: a crash starts at 0.85 and is down to about
        // 0.21 halfway.
        flash_->setAlpha(flashPeak_ * (1.0f - u) * (1.0f - u));
        if (flashT_ >= flashSeconds_) {
            flashT_ = -1.0f;
            flash_->setAlpha(0.0f);
        }
    }
}

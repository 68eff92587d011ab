/*
 * Draws and animates a full-screen advertising card with a countdown. install() hands the local ad
 * networks a factory, and from then on the caller drives each clip: open() builds the canvas and
 * keeps Refs to the parts that change, progress() redraws them from the seconds left, finished()
 * shows the earned state and close() destroys the tree. There is no timer here, so nothing moves
 * between two progress() calls. root_ marks whether a clip is up, and the updating methods do
 * nothing without it.
 */
#include "game/screens/AdClip.h"

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/profile/Lang.h"

using engine::GameObject;
using engine::UiPlace;
namespace ui = engine::ui;

namespace {
// Above every screen, below the scene transition's cover.
constexpr int kSortingOrder = 900;
// One icon for each entry of bobbers_; the loops in open() and progress() count to the same five.
constexpr const char* kBobIcons[5] = {"IconCoin", "PowerUpMagnet", "IconAkbil", "PowerUpShield",
                                      "PowerUpFly"};
}  // namespace

void AdClip::install() {
    engine::LocalAdNetworks::setViewFactory([] { return std::make_unique<AdClip>(); });
}

// The clip's objects belong to the world: at teardown they go with it.
AdClip::~AdClip() = default;

void AdClip::open(const Clip& clip, std::function<void()> closeTapped) {
    // A clip still up is destroyed first, so opening twice does not leave the earlier canvas
    // behind with no Ref to it.
    close();
    art::ensure();
    // Kept above zero because progress() divides by it; a clip of zero or negative length counts
    // as one second.
    seconds_ = clip.seconds > 0.0f ? clip.seconds : 1.0f;
    elapsed_ = 0.0f;
    GameObject* root = ui::makeCanvas(kObjectName, kSortingOrder);
    // Keeps the clip up when another scene loads beneath it.
    engine::DontDestroyOnLoad(root);
    root_ = root;

    // The backdrop takes every tap meant for the screens below.
    ui::makeImage(root, "AdBackdrop", UiPlace::stretch(), {0.05f, 0.07f, 0.16f, 1.0f}, true);
    engine::Image* burst = art::sprite(root, "AdSunburst", UiPlace::center({0, 420}, {2200, 2200}),
                                       "Sunburst", {0.97f, 0.65f, 0.17f, 0.45f});
    burst_ = burst->gameObject().GetComponent<engine::RectTransform>();
    art::icon(root, "AdLogo", UiPlace::center({0, 420}, {760, 460}), "SecondLogo");
    ui::makeText(root, "AdTagline", UiPlace::center({0, 40}, {940, 200}),
                 Lang::getText("AD_TAGLINE"), 54, engine::TextAnchor::MiddleCenter, art::kWhite)
        ->bold = true;
    for (int i = 0; i < 5; ++i) {
        engine::Image* img =
            art::icon(root, std::string("AdBob") + std::to_string(i),
                      UiPlace::center({-400.0f + 200.0f * i, -220}, {150, 150}), kBobIcons[i]);
        bobbers_[i] = img->gameObject().GetComponent<engine::RectTransform>();
    }

    GameObject* badge = &art::sprite(root, "AdBadge", UiPlace::at({0, 1}, {40, -40}, {300, 90}),
                                     "Pill", {0.0f, 0.0f, 0.0f, 0.55f})
                             ->gameObject();
    ui::makeText(badge, "AdBadgeText", UiPlace::stretch(), Lang::getText("AD_LABEL"), 44,
                 engine::TextAnchor::MiddleCenter, art::kGold)
        ->bold = true;

    engine::Button* closeButton =
        ui::makeButton(root, kCloseButton, UiPlace::at({1, 1}, {-40, -40}, {130, 130}),
                       {0.0f, 0.0f, 0.0f, 0.55f}, "\u00D7", 90);
    closeButton->onClick.AddListener([closeTapped] {
        if (closeTapped) closeTapped();
    });

    GameObject* dial = ui::makeElement(root, "AdCountdown", UiPlace::center({0, -560}, {300, 300}));
    art::sprite(dial, "AdRingBack", UiPlace::stretch(), "Disc", {0.02f, 0.03f, 0.08f, 1.0f});
    art::sprite(dial, "AdRingTrack", UiPlace::stretch(), "Ring", {1.0f, 1.0f, 1.0f, 0.15f});
    engine::Image* ring = art::sprite(dial, "AdRing", UiPlace::stretch(), "Ring", art::kOrange);
    ring->type = engine::Image::Type::Filled;
    ring->fillMethod = engine::Image::FillMethod::Radial360;
    ring->fillOrigin = engine::Image::RadialTop;
    ring->setFillAmount(0.0f);
    ring_ = ring;
    count_ = ui::makeText(dial, "AdCount", UiPlace::stretch(), "", 110,
                          engine::TextAnchor::MiddleCenter, art::kWhite);
    count_->role = engine::FontRole::Display;
    caption_ = ui::makeText(root, "AdCaption", UiPlace::center({0, -790}, {900, 100}), "", 50,
                            engine::TextAnchor::MiddleCenter, art::kMuted);
    // Sets the first frame with nothing elapsed: an empty ring, the full count and the caption,
    // which were created blank.
    progress(seconds_);
}

void AdClip::progress(float secondsLeft) {
    if (!root_) return;
    elapsed_ = seconds_ - secondsLeft;
    // The angle comes from the total elapsed time and not from a per-call step, so irregular calls
    // cause no drift.
    if (burst_) burst_->setRotationZ(-elapsed_ * 20.0f);
    for (int i = 0; i < 5; ++i) {
        if (!bobbers_[i]) continue;
        // The 1.1 phase step keeps neighbours out of unison. The base -220 and the x formula
        // repeat the places given in open(), so change both together.
        const float y = -220.0f + 36.0f * std::sin(elapsed_ * 4.0f + 1.1f * static_cast<float>(i));
        bobbers_[i]->setAnchoredPosition({-400.0f + 200.0f * static_cast<float>(i), y});
    }
    if (ring_) ring_->setFillAmount(elapsed_ / seconds_);
    // Rounded up, so 0 appears only when no time is left: with 2.3 of 5 seconds to go the count
    // reads 3 and the ring is 0.54 full.
    const int whole = static_cast<int>(std::ceil(secondsLeft));
    if (count_) count_->setText(std::to_string(whole));
    if (caption_) caption_->setText(Lang::getText("AD_REWARD_IN", {whole}));
}

void AdClip::finished() {
    if (!root_) return;
    if (ring_) {
        // Set outright, so the end state does not depend on a last progress() call at exactly
        // zero. The card stays up until close().
        ring_->setFillAmount(1.0f);
        ring_->color = art::kGreen;
    }
    if (count_) count_->setText("0");
    if (caption_) {
        caption_->setText(Lang::getText("AD_REWARD_EARNED"));
        caption_->color = art::kGreen;
    }
}

void AdClip::close() {
    if (root_) engine::Destroy(root_.get());
    // Clearing root_ is enough: the Refs to its children are not used again until open() has
    // assigned new ones.
    root_.reset();
}

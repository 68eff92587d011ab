/*
 * Offers a way to go on after a death and moves to the results when the time runs out.
 * buildReviveMenu creates the hidden screen, fills the menu's references and sets the shared
 * instance, so it has to run before an offer can start. startTimerClass then reads the run state,
 * chooses the buttons and score lines to show and starts the countdown, which Update drains into
 * the ring until afterIntersititial picks the next screen. The revive buttons pass the request on
 * to Game. isTimerActive is the shared pause switch, written by the offer, the ad callback and the
 * hook given to UserManager.
 */
#include "game/screens/ReviveMenu.h"
#include "game/missions/RunState.h"

#include <cmath>
#include <string>

#include "engine/core/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/online/ScoreReport.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/screens/OrientedLayout.h"

using engine::GameObject;

namespace {

// This and the helpers below ignore an unset reference, so the menu also works with only part of
// its widgets assigned.
void setShown(const engine::Ref<engine::Text>& t, bool shown) {
    if (t) t->gameObject().SetActive(shown);
}
void setText(const engine::Ref<engine::Text>& t, const std::string& s) {
    if (t) t->setText(s);
}
void rotate(const engine::Ref<engine::Image>& img, float degrees) {
    if (!img) return;
    if (auto* rt = img->gameObject().GetComponent<engine::RectTransform>())
        rt->setRotationZ(degrees);
}

std::int32_t maxReviveAkbil() {
    return QuorRules::rules().maxReviveAkbil;
}

}  // namespace

bool ReviveMenu::beatBest() {
    return ScoreReport::beatBest();
}

void ReviveMenu::listenToModel() {
    // The handler captures nothing and looks the menu up at each call, so it keeps working when
    // the instance is replaced, and installing it again merely overwrites the same hook. It
    // changes only isTimerActive; timeLeft stays, so a held countdown resumes where it stopped.
    UserManager::reviveCountdown = [](bool running) {
        if (!Game::instance || !ReviveMenu::instance) return;
        ReviveMenu::instance->isTimerActive = running;
    };
}

std::int32_t ReviveMenu::priceFor(std::int32_t deaths) {
    return Game::revivePrice(deaths);
}

void ReviveMenu::startTimerClass(float seconds) {
    offerSeconds = seconds;
    const std::int32_t d = RunState::current().deaths;
    // An advertisement is offered up to the first death only. The hook is tested before it is
    // called because calling an empty std::function throws.
    if (watchVideoButton)
        watchVideoButton->SetActive(d <= 1 && isRewardedReady && isRewardedReady());
    // The limit is compared with the number of deaths, not with the price: at a limit of 3 the
    // button shows for deaths 1 to 3 and is gone at the fourth.
    if (akbilButton) akbilButton->SetActive(maxReviveAkbil() >= d);
    duration = timeLeft = seconds;
    setText(textAkbilSpend, std::to_string(priceFor(d)));
    setText(textCoinTotal, std::to_string(RunState::current().coins));
    setText(textAkbilTotal, std::to_string(Common::akbils()));
    // Compared with the best that stood before this run, not the one the
    // death's submission just stored (that one already holds this run's score).
    // The same rule as the results scene's: a tie is no new best.
    const float s = RunState::current().score;
    const auto h = static_cast<float>(RunState::current().bestBeforeRun);
    const bool best = beatBest();
    // The two pairs of lines share the same places on the panel, so exactly one pair may be on at
    // a time.
    setShown(textScoreLine11, !best);
    setShown(textScoreLine12, !best);
    setShown(textScoreLine21, best);
    setShown(textScoreLine22, best);
    // With a new best this is the score itself, otherwise the points still missing to beat the old
    // one. The 1 is added because a tie does not count: with a best of 500 and a score of 420 it
    // shows 81, as 80 more would only equal it. The cast drops any fraction.
    setText(textScore, std::to_string(static_cast<std::int64_t>(best ? s : h - s + 1.0f)));
    isTimerActive = true;
    // Draws the full ring at once, clearing whatever position the previous offer left behind.
    showRing(0.0f);
}

// Takes the elapsed share of the offer in percent. The right half turns away during the first 50
// and the left half during the rest, each by 180 degrees: 25 gives the right half -90, and 75
// gives the left half -90.
void ReviveMenu::showRing(float p) {
    if (p < 0.0f) p = 0.0f;
    if (p < 50.0f) {
        // Both halves are put back here, since an earlier offer may have ended with the right one
        // hidden and the left one turned.
        if (timerRight) timerRight->gameObject().SetActive(true);
        rotate(timerLeft, 0.0f);
        rotate(timerRight, p * 180.0f / -50.0f);
    } else {
        // By now the right half has turned wholly out of its window, so it is switched off and
        // only the left one moves.
        if (timerRight) timerRight->gameObject().SetActive(false);
        rotate(timerLeft, (p - 50.0f) * 180.0f / -50.0f);
    }
}

void ReviveMenu::Update() {
    // The duration is zero until the first offer starts; the test also keeps the division below
    // from dividing by zero.
    if (!isTimerActive || duration <= 0.0f) return;
    timeLeft -= engine::Time::deltaTime();
    // For a 6 second offer with 4.5 seconds left this gives 25. Skip taps only lower timeLeft, so
    // their effect, including the end of the offer, is noticed here on the next active frame.
    const float p = 100.0f - timeLeft * 100.0f / duration;
    showRing(p);
    if (p >= 100.0f) {
        // Cleared before leaving, so that later frames do not end the same offer again.
        isTimerActive = false;
        UserManager::addCoin(0, true);
        afterIntersititial();
    }
}

void ReviveMenu::afterIntersititial() {
    Game* game = Game::instance.get();
    if (!game) return;
    // Uses the same test as the score lines of the offer, so the screen that follows agrees with
    // what the player was just told.
    if (beatBest())
        game->ShowHighScoreScreen();
    else
        game->ShowEndMenu();
}

void ReviveMenu::OnReviveAkbilButtonClicked() {
    // The countdown is not stopped here; UserManager can hold it through the hook set in
    // listenToModel.
    if (Game* game = Game::instance.get()) game->reviveForAkbils(true);
}

void ReviveMenu::OnReviveWatchADButtonClicked() {
    Game* game = Game::instance.get();
    // Game has to accept the request first; when it refuses, the countdown simply runs on.
    if (!game || !game->beginAdRevive()) return;
    isTimerActive = false;
    // The answer arrives through a callback, possibly after this menu is gone, so it holds a Ref
    // that is tested before use instead of a bare pointer.
    engine::Ref<ReviveMenu> self(this);
    showRewarded([self](bool rewarded) {
        if (!self) return;
        // The countdown goes on with the time it had when the advertisement began, whether or not
        // a reward was earned. It is switched on before endAdRevive, so anything Game does to the
        // menu there comes last.
        self->isTimerActive = true;
        if (Game* g = Game::instance.get()) g->endAdRevive(rewarded);
    });
}

// --- template ---------------------------------------------------------------------------

GameObject* buildReviveMenu(GameObject* canvas) {
    using engine::UiPlace;
    namespace ui = engine::ui;
    art::ensure();
    GameObject* root = ui::makeElement(canvas, "ReviveMenu", UiPlace::stretch());
    auto* frame = root->AddComponent<engine::OrientationFrame>();
    auto* menu = root->AddComponent<ReviveMenu>();
    // Awake performs the same two steps; doing them here as well makes the menu reachable as soon
    // as it is built, and repeating them just stores the same values.
    ReviveMenu::instance = menu;
    ReviveMenu::listenToModel();
    ui::makeImage(root, "Backdrop", UiPlace::stretch(), {0.01f, 0.02f, 0.06f, 0.6f}, true);
    art::sprite(root, "Panel", UiPlace::center({0, 40}, {980, 1700}), "panel",
                {0.1f, 0.14f, 0.27f, 0.96f});

    engine::Ref<ReviveMenu> ref(menu);
    auto bind = [ref](engine::Button* b, void (ReviveMenu::*fn)()) {
        // The listener keeps a Ref to the menu and the method to call, and a click does nothing
        // once the menu no longer exists.
        b->onClick.AddListener([ref, fn] {
            if (ref) (ref.get()->*fn)();
        });
    };
    auto text = [&](GameObject* parent, const char* name, glm::vec2 pos, glm::vec2 size, int font,
                    engine::UiColor color = art::kWhite) {
        return ui::makeText(parent, name, UiPlace::center(pos, size), "", font,
                            engine::TextAnchor::MiddleCenter, color);
    };
    // The title has its own wording: the button below already says "revive".
    text(root, "REVIVE_TITLE", {0, 790}, {900, 110}, 72, art::kOrange)->role =
        engine::FontRole::Display;
    // The texts numbered 11 and 12 frame the score when points are missing, 21 and 22 when there
    // is a new best. Each pair uses the same positions, and startTimerClass decides which is seen.
    menu->textScoreLine11 =
        text(root, "REVIVE_POINTS_LEFT_1", {0, 680}, {900, 80}, 48, art::kMuted);
    menu->textScoreLine21 =
        text(root, "REVIVE_NEW_HIGH_SCORE_1", {0, 680}, {900, 80}, 48, art::kGold);
    menu->textScoreLine21->bold = true;
    menu->textScore = text(root, "TextScore", {0, 585}, {900, 130}, 110);
    menu->textScore->role = engine::FontRole::Display;
    menu->textScoreLine12 =
        text(root, "REVIVE_POINTS_LEFT_2", {0, 485}, {900, 80}, 44, art::kMuted);
    menu->textScoreLine22 =
        text(root, "REVIVE_NEW_HIGH_SCORE_2", {0, 485}, {900, 80}, 44, art::kMuted);

    // The ring is also the skip button: each tap takes a second off. Two half
    // rings, each seen through its own half of the dial, drain clockwise from the top.
    engine::Button* skip = ui::makeButton(root, "SkipButton", UiPlace::center({0, 170}, {420, 420}),
                                          {0, 0, 0, 0}, "", 10);
    bind(skip, &ReviveMenu::OnSkipButtonClicked);
    // The button itself has a fully transparent colour; the ring, icon and caption are built as
    // its children, so the dial is what the player sees and taps.
    GameObject* dial = &skip->gameObject();
    art::sprite(dial, "RingBack", UiPlace::stretch(), "Disc", {0.04f, 0.06f, 0.14f, 1.0f});
    art::sprite(dial, "RingTrack", UiPlace::stretch(), "Ring", {1.0f, 1.0f, 1.0f, 0.12f});
    auto half = [&](const char* window, bool left, const char* name) {
        GameObject* w = ui::makeElement(dial, window,
                                        {left ? glm::vec2(0, 0) : glm::vec2(0.5f, 0),
                                         left ? glm::vec2(0.5f, 1) : glm::vec2(1, 1),
                                         {0.5f, 0.5f},
                                         {0, 0},
                                         {0, 0}});
        // The mask hides the part of the half ring that turns out of this window, which is what
        // makes the ring look as if it were draining.
        w->AddComponent<engine::RectMask>();
        // The anchors are relative to a window half as wide as the dial, so the picture spans two
        // window widths and is centred on the dial. On the 420 wide dial a window is 210 wide and
        // the picture 420. Without this the halves would not turn about the middle of the ring.
        const UiPlace whole = left ? UiPlace{{0, 0}, {2, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}
                                   : UiPlace{{-1, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
        engine::Image* img = art::sprite(w, name, whole, "Ring", art::kGreen);
        img->type = engine::Image::Type::Filled;
        img->fillMethod = engine::Image::FillMethod::Radial360;
        // The left one covers the left half of the ring, the right one the right half.
        img->fillOrigin = left ? engine::Image::RadialBottom : engine::Image::RadialTop;
        // Half of the circle is filled, just enough to cover its own window at rotation zero.
        img->setFillAmount(0.5f);
        return img;
    };
    menu->timerLeft = half("LeftWindow", true, "TimerLeft");
    menu->timerRight = half("RightWindow", false, "TimerRight");
    art::icon(dial, "SkipIcon", UiPlace::center({8, 18}, {150, 150}), "IconSkip")->color = {1, 1, 1,
                                                                                            0.9f};
    text(dial, "SKIP", {0, -88}, {300, 60}, 38, art::kMuted)->bold = true;

    engine::Button* akbil = ui::makeButton(
        root, "AkbilButton", UiPlace::center({0, -230}, {660, 170}), art::kOrange, "", 60);
    art::dressButton(akbil);
    bind(akbil, &ReviveMenu::OnReviveAkbilButtonClicked);
    menu->akbilButton = &akbil->gameObject();
    text(&akbil->gameObject(), "REVIVE", {-110, 6}, {400, 150}, 54, art::kInk)->role =
        engine::FontRole::Display;
    art::icon(&akbil->gameObject(), "AkbilIcon", UiPlace::center({150, 6}, {104, 104}),
              "IconAkbil");
    // The "1" is only a starting text; startTimerClass writes the price for the current number of
    // deaths.
    menu->textAkbilSpend =
        ui::makeText(&akbil->gameObject(), "TextAkbilSpend", UiPlace::center({262, 6}, {110, 150}),
                     "1", 72, engine::TextAnchor::MiddleLeft, art::kInk);
    menu->textAkbilSpend->role = engine::FontRole::Display;

    engine::Button* ad =
        ui::makeButton(root, "WatchVideoButton", UiPlace::center({0, -430}, {660, 170}), art::kBlue,
                       Lang::getText("WATCH_VIDEO"), 46);
    art::dressButton(ad);
    if (auto* caption = ad->gameObject().GetComponentInChildren<engine::Text>()) {
        if (auto* rt = caption->gameObject().GetComponent<engine::RectTransform>()) {
            // The wide left inset keeps the caption clear of the video icon placed at the button's
            // left edge.
            rt->setOffsetMin({150, 14});
            rt->setOffsetMax({-30, -4});
        }
        art::keepOnOneLine(caption);
    }
    art::icon(&ad->gameObject(), "VideoIcon", UiPlace::at({0, 0.5f}, {40, 6}, {110, 110}),
              "IconVideo");
    bind(ad, &ReviveMenu::OnReviveWatchADButtonClicked);
    menu->watchVideoButton = &ad->gameObject();

    // The coins of this run and the akbils held, each with its icon and a
    // caption that says which it is.
    auto total = [&](const char* pillName, glm::vec2 pos, const char* iconSprite, const char* name,
                     engine::UiColor color, const char* caption) {
        GameObject* pill = &art::sprite(root, pillName, UiPlace::center(pos, {400, 110}), "Pill",
                                        {0.0f, 0.0f, 0.0f, 0.35f})
                                ->gameObject();
        art::icon(pill, std::string(pillName) + "Icon", UiPlace::at({0, 0.5f}, {20, 0}, {86, 86}),
                  iconSprite);
        // The left inset leaves room for the icon. The text starts empty and is returned so that
        // the menu can fill it at each offer.
        engine::Text* t = ui::makeText(pill, name, UiPlace::stretch({120, 0}, {-30, 0}), "", 58,
                                       engine::TextAnchor::MiddleLeft, color);
        t->role = engine::FontRole::Display;
        ui::makeText(pill, caption, UiPlace::at({0.5f, 1.0f}, {0, 30}, {400, 52}), "", 34,
                     engine::TextAnchor::MiddleCenter, art::kMuted);
        return t;
    };
    menu->textCoinTotal = total("CoinTotal", {-225, -665}, "IconCoin", "TextCoinTotal", art::kGold,
                                "REVIVE_RUN_COINS");
    menu->textAkbilTotal = total("AkbilTotal", {225, -665}, "IconAkbil", "TextAkbilTotal",
                                 art::kWhite, "REVIVE_AKBILS_HELD");

    // Lying, the panel turns wide: the title across its top, the score and
    // the ring on the left, the ways to go on and the wallet on the right.
    OrientedLayout(*root,
                   {
                       {"Panel", {{0, 0}, glm::vec2{1760, 980}}},
                       {"REVIVE_TITLE", {{0, 400}, glm::vec2{1600, 110}}},
                       {"REVIVE_POINTS_LEFT_1", {{-420, 280}, glm::vec2{800, 80}}},
                       {"REVIVE_NEW_HIGH_SCORE_1", {{-420, 280}, glm::vec2{800, 80}}},
                       {"TextScore", {{-420, 175}, glm::vec2{800, 130}}},
                       {"REVIVE_POINTS_LEFT_2", {{-420, 70}, glm::vec2{800, 80}}},
                       {"REVIVE_NEW_HIGH_SCORE_2", {{-420, 70}, glm::vec2{800, 80}}},
                       {"SkipButton", {{-420, -230}}},
                       {"AkbilButton", {{420, 230}}},
                       {"WatchVideoButton", {{420, 20}}},
                       {"CoinTotal", {{195, -250}}},
                       {"AkbilTotal", {{645, -250}}},
                   })
        .follow(*frame);
    // Placed once the layout above follows the frame. That layout finds its elements by name, so
    // renaming one in this function means renaming it in the list too.
    frame->place();
    // Starting an offer does not activate this root; whoever opens the screen has to do that as
    // well as start the timer.
    root->SetActive(false);
    return root;
}

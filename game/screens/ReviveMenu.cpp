#include "game/screens/ReviveMenu.h"

#include <cmath>
#include <string>

#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/Lang.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"

using engine::GameObject;

namespace {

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
    const auto& doc = QuorRules::json();
    auto rules = doc.find("rules");
    if (rules == doc.end() || !rules->is_object()) return 3;
    auto v = rules->find("maxRevieAkbil");
    if (v == rules->end() || !v->is_number()) return 3;
    return v->get<std::int32_t>();
}

}  // namespace

void ReviveMenu::noteScoreSubmitted() {
    // A revived run submits again at its next death; the best that counts is
    // the one before the run's first death.
    if (PlayerInfo::currDeathCount <= 1) bestBeforeRun = Common::score();
}

bool ReviveMenu::beatBest() {
    return PlayerInfo::currentScore() > static_cast<float>(bestBeforeRun);
}

std::int32_t ReviveMenu::priceFor(std::int32_t deaths) {
    if (deaths < 1) deaths = 1;
    if (deaths > 31) deaths = 31;
    return static_cast<std::int32_t>(1u << (deaths - 1));
}

void ReviveMenu::startTimerClass(float seconds) {
    offerSeconds = seconds;
    const std::int32_t d = PlayerInfo::currDeathCount;
    if (watchVideoButton)
        watchVideoButton->SetActive(d <= 1 && isRewardedReady && isRewardedReady());
    if (akbilButton) akbilButton->SetActive(maxReviveAkbil() >= d);
    duration = timeLeft = seconds;
    setText(textAkbilSpend, std::to_string(priceFor(d)));
    setText(textCoinTotal, std::to_string(PlayerInfo::coins));
    setText(textAkbilTotal, std::to_string(Common::akbils()));
    // Compared with the best that stood before this run, not the one the
    // death's submission just stored (that one already holds this run's score).
    const float s = PlayerInfo::currentScore();
    const auto h = static_cast<float>(bestBeforeRun);
    const bool best = s >= h;
    setShown(textScoreLine11, !best);
    setShown(textScoreLine12, !best);
    setShown(textScoreLine21, best);
    setShown(textScoreLine22, best);
    setText(textScore, std::to_string(static_cast<std::int64_t>(best ? s : h - s + 1.0f)));
    isTimerActive = true;
    showRing(0.0f);
}

void ReviveMenu::showRing(float p) {
    if (p < 0.0f) p = 0.0f;
    if (p < 50.0f) {
        if (timerRight) timerRight->gameObject().SetActive(true);
        rotate(timerLeft, 0.0f);
        rotate(timerRight, p * 180.0f / -50.0f);
    } else {
        if (timerRight) timerRight->gameObject().SetActive(false);
        rotate(timerLeft, (p - 50.0f) * 180.0f / -50.0f);
    }
}

void ReviveMenu::Update() {
    if (!isTimerActive || duration <= 0.0f) return;
    timeLeft -= engine::Time::deltaTime();
    const float p = 100.0f - timeLeft * 100.0f / duration;
    showRing(p);
    if (p >= 100.0f) {
        isTimerActive = false;
        UserManager::addCoin(0, true);
        afterIntersititial();
    }
}

void ReviveMenu::afterIntersititial() {
    Game* game = Game::instance.get();
    if (!game) return;
    if (beatBest())
        game->ShowHighScoreScreen();
    else
        game->ShowEndMenu();
}

void ReviveMenu::OnReviveAkbilButtonClicked() {
    const std::int32_t price = priceFor(PlayerInfo::currDeathCount);
    if (!UserManager::checkAkbil(price, true)) return;
    UserManager::addAkbil(-price);
    if (Game* game = Game::instance.get()) game->Revive();
}

void ReviveMenu::OnReviveWatchADButtonClicked() {
    isTimerActive = false;
    if (Game* game = Game::instance.get()) game->pauseTime(true);
    engine::Ref<ReviveMenu> self(this);
    showRewarded([self](bool rewarded) {
        if (!self) return;
        self->isTimerActive = true;
        Game* game = Game::instance.get();
        if (!game) return;
        if (!rewarded) {
            game->unPauseTimeFromRevie();
            return;
        }
        game->unPauseTime(true);
        game->Revive();
    });
}

// --- template ---------------------------------------------------------------------------

GameObject* buildReviveMenu(GameObject* canvas) {
    using engine::UiPlace;
    namespace ui = engine::ui;
    GameObject* root = ui::makeElement(canvas, "ReviveMenu", UiPlace::stretch());
    auto* menu = root->AddComponent<ReviveMenu>();
    ReviveMenu::instance = menu;
    ui::makeImage(root, "Backdrop", UiPlace::stretch(), {0, 0, 0, 0.5f}, true);

    engine::Ref<ReviveMenu> ref(menu);
    auto bind = [ref](engine::Button* b, void (ReviveMenu::*fn)()) {
        b->onClick.AddListener([ref, fn] {
            if (ref) (ref.get()->*fn)();
        });
    };
    // The ring is also the skip button: each tap takes a second off.
    engine::Button* skip = ui::makeButton(root, "SkipButton", UiPlace::center({0, 250}, {420, 420}),
                                          {0, 0, 0, 0}, "", 10);
    bind(skip, &ReviveMenu::OnSkipButtonClicked);
    auto half = [&](const char* name) {
        engine::Image* img =
            ui::makeImage(&skip->gameObject(), name, UiPlace::stretch(), {0.2f, 0.8f, 0.3f, 1});
        img->type = engine::Image::Type::Filled;
        img->setFillAmount(0.5f);
        return img;
    };
    menu->timerLeft = half("TimerLeft");
    menu->timerRight = half("TimerRight");

    auto text = [&](const char* name, glm::vec2 pos, int size) {
        return ui::makeText(root, name, UiPlace::center(pos, {900, 100}), "", size);
    };
    menu->textScore = text("TextScore", {0, 620}, 90);
    menu->textScoreLine11 = text("REVIVE_POINTS_LEFT_1", {0, 740}, 50);
    menu->textScoreLine12 = text("REVIVE_POINTS_LEFT_2", {0, 520}, 50);
    menu->textScoreLine21 = text("REVIVE_NEW_HIGH_SCORE_1", {0, 740}, 50);
    menu->textScoreLine22 = text("REVIVE_NEW_HIGH_SCORE_2", {0, 520}, 50);
    menu->textCoinTotal = text("TextCoinTotal", {-250, -700}, 60);
    menu->textAkbilTotal = text("TextAkbilTotal", {250, -700}, 60);

    engine::Button* akbil = ui::makeButton(
        root, "AkbilButton", UiPlace::center({0, -150}, {600, 160}), {0.9f, 0.5f, 0.1f, 1}, "", 60);
    bind(akbil, &ReviveMenu::OnReviveAkbilButtonClicked);
    menu->akbilButton = &akbil->gameObject();
    menu->textAkbilSpend =
        ui::makeText(&akbil->gameObject(), "TextAkbilSpend", UiPlace::stretch(), "1", 60);
    engine::Button* ad =
        ui::makeButton(root, "WatchVideoButton", UiPlace::center({0, -350}, {600, 160}),
                       {0.2f, 0.4f, 0.9f, 1}, Lang::getText("WATCH_VIDEO"), 50);
    bind(ad, &ReviveMenu::OnReviveWatchADButtonClicked);
    menu->watchVideoButton = &ad->gameObject();

    root->SetActive(false);
    return root;
}

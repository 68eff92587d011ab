/*
 * Runs the HUD shown during a run and builds its elements. Run figures reach the labels by
 * listening: followRun writes each one once, then again on every change, through HudText, which
 * keeps a value even before its label exists. Pausing goes out to the missions menu and comes back
 * through the resumeRun hook, which starts a 3-2-1 countdown that ends by resuming the game.
 * Banners slide in and out on chained tweens, and the word's time left ticks in a sequence of its
 * own. buildGameMenu wires all this up before it hides the HUD.
 */
#include "game/screens/GameMenu.h"

#include <cstdio>
#include <vector>

#include "engine/tween/Tween.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/missions/MissionEvents.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/profile/WordOfTheDay.h"
#include "game/profile/WordTimeLeft.h"
#include "game/run/Game.h"
#include "game/run/SoundFX.h"
#include "game/screens/DoubleScoreBadge.h"
#include "game/screens/HudFeedback.h"
#include "game/screens/MissionsMenu.h"
#include "game/screens/PowerUpItem.h"

using engine::GameObject;

namespace {

// Switches the label's whole object, not just its text; an empty reference arrives as null and is
// skipped.
void setShown(engine::Text* t, bool shown) {
    if (t) t->gameObject().SetActive(shown);
}

}  // namespace

// The hook looks the HUD up when it is called instead of holding one, so it reaches whichever HUD
// is current and does nothing when there is none. Setting it again stores the same function, so
// both Awake and buildGameMenu may call this.
void GameMenu::listenToModel() {
    MissionEvents::resumeRun = [] {
        if (GameMenu::instance) GameMenu::instance->OnContinueButtonClicked();
    };
}

namespace {

// Calls `write` on every change of `figure` for as long as the HUD lives.
template <class T, class Write>
Signal::Id follow(RunFigure<T>& figure, GameMenu& hud, Write write) {
    // The listener keeps its own reference and its own copy of `write`, since followRun's lambdas
    // are locals that are gone by the time a figure changes. The returned id is needed to take the
    // listener off again.
    return figure.changed.listen([self = engine::Ref<GameMenu>(&hud), write] {
        if (self) write(*self);
    });
}

}  // namespace

GameMenu::~GameMenu() {
    // A HUD that never came on screen gets no OnDestroy; the run's state
    // outlives the scene, so its listeners go here.
    if (!followed_) return;
    // The ids are matched by position: the order here must stay the order in which followRun fills
    // `following_`.
    followed_->score.changed.forget(following_[0]);
    followed_->coins.changed.forget(following_[1]);
    followed_->multiplier.changed.forget(following_[2]);
    followed_->levelDoubled.changed.forget(following_[3]);
}

void GameMenu::followRun() {
    // buildGameMenu and Awake both call this. A second pass would add a second set of listeners
    // and overwrite the first ids, which the destructor could then no longer forget.
    if (followed_) return;
    RunState& run = RunState::current();
    followed_ = &run;
    // Each label has these for its one writer.
    const auto score = [](GameMenu& hud) {
        hud.scoreText = std::to_string(RunState::current().wholeScore());
    };
    const auto coins = [](GameMenu& hud) {
        hud.coinText = std::to_string(RunState::current().coins.get());
    };
    // Always writes the English "LEVEL " prefix, as in "LEVEL 4"; the `shown` function set in
    // buildGameMenu relies on it to swap in the translated word.
    const auto level = [](GameMenu& hud) {
        hud.multiplierText = "LEVEL " + std::to_string(RunState::current().levelShown());
    };
    // The last two figures share one writer, so a change of the multiplier or of its doubling
    // rewrites the same level label.
    following_ = {follow(run.score, *this, score), follow(run.coins, *this, coins),
                  follow(run.multiplier, *this, level), follow(run.levelDoubled, *this, level)};
    // Listeners hear about changes alone, so the present values are written once here; otherwise a
    // label would stay blank or stale until its figure next moved.
    score(*this);
    coins(*this);
    level(*this);
}

namespace {
// The resume countdown's centres: lying, it stays under the banner, which
// drops in between the top pills there.
constexpr glm::vec2 kGetReadyUpright{0, 250}, kGetReadyLying{0, 200};
constexpr glm::vec2 kTimerUpright{0, 0}, kTimerLying{0, -60};
}  // namespace

// Called by the orientation frame. `landscape_` is stored first, so whatever asks landscape()
// during the calls below already gets the new orientation.
void GameMenu::layOut(bool lying) {
    landscape_ = lying;
    auto centre = [](engine::Text* t, glm::vec2 at) {
        if (t)
            if (auto* rt = t->gameObject().GetComponent<engine::RectTransform>())
                rt->setAnchoredPosition(at);
    };
    centre(unpauseStartText.get(), lying ? kGetReadyLying : kGetReadyUpright);
    centre(unpauseTimerText.get(), lying ? kTimerLying : kTimerUpright);
    if (HudFeedback* f = gameObject().GetComponent<HudFeedback>()) f->layOut(lying);
    PowerUpItem::restack(0.0f);
}

void GameMenu::Start() {
    Lang::executeHierarchy(gameObject());
}

// Takes a banner down to `y` in 1 s, holds it for 3 s and returns it to its parking place at 100
// in 1 s, five seconds in all. Each stage starts from the completion of the one before and checks
// that the panel still exists.
void GameMenu::slideIn(engine::RectTransform* panel, float y) {
    if (!panel) return;
    engine::Ref<engine::RectTransform> ref(panel);
    auto get = [ref] { return ref ? ref->anchoredPosition() : glm::vec2(0.0f); };
    auto set = [ref](const glm::vec2& v) {
        if (ref) ref->setAnchoredPosition(v);
    };
    // A banner may be asked for while the last one is still moving. Without this the older chain
    // would go on and pull the panel up in the middle of the new message; the new slide starts
    // from wherever the panel is.
    engine::Tween::cancelAll(panel);
    engine::Tween::custom<glm::vec2>(panel, get, set, {0.0f, y}, 1.0f)
        .onComplete([ref, get, set, y] {
            if (!ref) return;
            // The hold: a tween to where the panel already is.
            engine::Tween::custom<glm::vec2>(ref.get(), get, set, {0.0f, y}, 3.0f)
                .onComplete([ref, get, set] {
                    if (ref)
                        engine::Tween::custom<glm::vec2>(ref.get(), get, set, {0.0f, 100.0f}, 1.0f);
                });
        });
}

// "notConnected" is the marker the profile's word of the day can hold in place of a word, so it is
// dropped like an empty text. A new message replaces the one on show at once. At -140 the banner's
// top edge sits 10 units below the top pills, which are centred at -80 and 100 tall.
void GameMenu::showMissionText(const std::string& text) {
    if (text.empty() || text == "notConnected") return;
    if (missionText) missionText->setText(text);
    slideIn(missionPanel.get(), -140.0f);
}

void GameMenu::showPrizeText(const std::string& prize) {
    if (prizeText) prizeText->setText(prize);
    slideIn(prizePanel.get(), -120.0f);
}

void GameMenu::OnPauseButtonClicked() {
    Game* game = Game::instance.get();
    if (!game || !game->isGameRunning) return;
    MissionsMenu::show(true);
}

// Starts the way back into the run without resuming it: that happens at the end of UnpauseStep.
// The pause button goes away for the countdown, while the music comes back at its start.
void GameMenu::OnContinueButtonClicked() {
    if (pauseButton) pauseButton->SetActive(false);
    if (Game* game = Game::instance.get())
        if (GameObject* menu = game->pauseMenu.get()) menu->SetActive(false);
    setShown(unpauseStartText.get(), true);
    setShown(unpauseTimerText.get(), true);
    if (SoundFX* s = SoundFX::instance.get()) s->UnPauseBGM();
    startSequence(UnpauseStep());
}

// Shows 3, 2 and 1 for half a second each, so the run resumes after 1.5 s. Both the wait and the
// pop of the digit use real time, which keeps them together whatever the game's time scale is.
engine::Sequence GameMenu::UnpauseStep() {
    for (;;) {
        if (engine::Text* t = unpauseTimerText.get()) {
            t->setText(std::to_string(unpauseTime));
            GameObject* go = &t->gameObject();
            go->transform().setLocalScale({0.5f, 0.5f, 1.0f});
            engine::Tween::scale(go, {1.0f, 1.0f, 1.0f}, 0.5f).setRealTime();
        }
        co_await WaitForRealSeconds(0.5f);
        // At 3 and 2 the count goes down and loops; at 1 it falls through to the resume, so "0" is
        // never shown.
        if (unpauseTime > 1) {
            --unpauseTime;
            continue;
        }
        setShown(unpauseStartText.get(), false);
        setShown(unpauseTimerText.get(), false);
        // The count lives in a field, so it must be put back to 3 for the next pause to start from
        // the top.
        unpauseTime = 3;
        if (Game* game = Game::instance.get()) game->resumeAfterCountdown();
        // Resuming ends the time-left countdown with the HUD's other sequences.
        stopSequence(timeLeftSeq_);
        if (pauseButton) pauseButton->SetActive(true);
        co_return;
    }
}

std::string GameMenu::wotdMarkup(const std::string& word, int collected) {
    return wordOfTheDayMarkup(word, collected);
}

void GameMenu::SetWOTDText(engine::Text* textfield) {
    // Without a word the field keeps the text it already has.
    if (Profile::current().wordOfTheDay == "notConnected" || !textfield) return;
    textfield->setText(wotdMarkup(Profile::current().wordOfTheDay,
                                  SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount)));
}

void GameMenu::ShowWOTDText() {
    if (Profile::current().wordOfTheDay == "notConnected") return;
    showMissionText(wotdMarkup(Profile::current().wordOfTheDay,
                               SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount)));
}

std::string GameMenu::timeLeftString() const {
    return WordTimeLeft{hoursLeft, minutesLeft, secondsLeft}.text();
}

// Restarts the countdown from the profile's time. The old sequence must be stopped first: two of
// them would tick the same three fields and take off two seconds every second.
void GameMenu::PrintTimeLeft() {
    const WordTimeLeft left = WordTimeLeft::fromServerClock(Profile::current().timeLeft);
    hoursLeft = left.hours;
    minutesLeft = left.minutes;
    secondsLeft = left.seconds;
    if (timeLeftText) timeLeftText->setText(timeLeftString());
    stopSequence(timeLeftSeq_);
    timeLeftSeq_ = startSequence(TimeLeftCountdown());
}

engine::Sequence GameMenu::TimeLeftCountdown() {
    for (;;) {
        // The wait comes first because PrintTimeLeft has already shown the starting value.
        co_await WaitForRealSeconds(1.0f);
        WordTimeLeft left{hoursLeft, minutesLeft, secondsLeft};
        // When tick() reports false the sequence ends before the fields are written, so the label
        // keeps its last text.
        if (!left.tick()) co_return;
        hoursLeft = left.hours;
        minutesLeft = left.minutes;
        secondsLeft = left.seconds;
        if (timeLeftText) timeLeftText->setText(timeLeftString());
    }
}

// --- templates --------------------------------------------------------------------------

GameObject* buildGameMenu(GameObject* canvas) {
    using engine::UiPlace;
    namespace ui = engine::ui;
    art::ensure();
    GameObject* hud = ui::makeElement(canvas, "GameMenu", UiPlace::stretch());
    // Lying, the HUD keeps its upright size in a frame as wide as the screen.
    auto* frame = hud->AddComponent<engine::OrientationFrame>();
    auto* menu = hud->AddComponent<GameMenu>();
    HudFeedback* feedback = HudFeedback::attach(*hud);
    // The HUD starts hidden, yet other parts write to it from the first frame.
    GameMenu::instance = menu;
    GameMenu::listenToModel();
    // The labels are not attached yet, so these first values are stored in each HudText and appear
    // when attach() is called below.
    menu->followRun();

    // One row along the top, clear of the banners' path below it: the level
    // on the left, the coins and the score on the right, each with its icon.
    auto pill = [&](const char* name, glm::vec2 pos, glm::vec2 size) {
        // The pivot is the middle of the right edge, so `pos.x` places that edge: the score pill
        // covers -420 to -30 and the coin pill, ending at -440, leaves a gap of 20.
        return &art::sprite(hud, name, {{1, 1}, {1, 1}, {1, 0.5f}, pos, size}, "Pill", art::kNavy)
                    ->gameObject();
    };
    GameObject* scorePill = pill("ScorePill", {-30, -80}, {390, 100});
    art::icon(scorePill, "ScoreIcon", UiPlace::at({1, 0.5f}, {-18, 0}, {78, 78}), "IconTrophy");
    // The right inset keeps the digits off the icon, which ends 96 units in from the edge (18 +
    // 78); 106 leaves 10 between them. The coin pill does the same with 90 and 100.
    menu->scoreText.attach(ui::makeText(scorePill, "ScoreText",
                                        UiPlace::stretch({20, 0}, {-106, 0}), "0", 62,
                                        engine::TextAnchor::MiddleRight));
    menu->scoreText.label->role = engine::FontRole::Display;
    GameObject* coinPill = pill("CoinPill", {-440, -80}, {280, 100});
    engine::Image* coinIcon =
        art::icon(coinPill, "CoinIcon", UiPlace::at({1, 0.5f}, {-16, 0}, {74, 74}), "IconCoin");
    // The run's coins, the whole run long: not the wallet (followRun writes
    // it).
    menu->coinText.attach(ui::makeText(coinPill, "RunCoinText",
                                       UiPlace::stretch({20, 0}, {-100, 0}), "0", 54,
                                       engine::TextAnchor::MiddleRight, art::kGold));
    menu->coinText.label->role = engine::FontRole::Display;

    // Top left: the level (the score multiplier) on an orange pill.
    engine::Image* levelPillImage = art::sprite(
        hud, "LevelPill", {{0, 1}, {0, 1}, {0, 0.5f}, {30, -80}, {300, 100}}, "Pill", art::kOrange);
    GameObject* levelPill = &levelPillImage->gameObject();
    DoubleScoreBadge::attach(*levelPillImage);
    // Other parts write "LEVEL n"; the player reads it in the game's language.
    menu->multiplierText.shown = [](const std::string& v) {
        const std::string word = Lang::getText("LEVEL");
        // substr(5) cuts "LEVEL" but keeps the space, so "LEVEL 4" with the word "NIVEAU" reads
        // "NIVEAU 4". Other texts, or an empty translation, are shown unchanged. It is set before
        // attach() so that the first text goes through it too.
        return v.rfind("LEVEL ", 0) == 0 && !word.empty() ? word + v.substr(5) : v;
    };
    menu->multiplierText.attach(ui::makeText(levelPill, "MultiplierText",
                                             UiPlace::stretch({20, 0}, {-20, 0}), "", 46,
                                             engine::TextAnchor::MiddleCenter, art::kInk));
    menu->multiplierText.label->role = engine::FontRole::Display;

    engine::Button* pause = ui::makeButton(
        hud, "PauseButton", UiPlace::at({1, 1}, {-90, -320}, {130, 130}), art::kNavy, "", 60);
    art::dressButton(pause);
    art::icon(&pause->gameObject(), "PauseIcon", UiPlace::stretch({30, 34}, {-30, -26}),
              "IconPause");
    engine::Ref<GameMenu> ref(menu);
    pause->onClick.AddListener([ref] {
        if (ref) ref->OnPauseButtonClicked();
    });
    pause->gameObject().SetActive(false);
    menu->pauseButton = &pause->gameObject();

    menu->unpauseStartText =
        ui::makeText(hud, "GET_READY", UiPlace::center(kGetReadyUpright, {1000, 130}), "GET_READY",
                     84, engine::TextAnchor::MiddleCenter, art::kOrange);
    menu->unpauseStartText->role = engine::FontRole::Display;
    menu->unpauseTimerText =
        ui::makeText(hud, "UnpauseTimerText", UiPlace::center(kTimerUpright, {400, 300}), "3", 220);
    menu->unpauseTimerText->role = engine::FontRole::Display;
    // Hidden one by one, so that switching the HUD on does not bring the countdown up with it.
    setShown(menu->unpauseStartText.get(), false);
    setShown(menu->unpauseTimerText.get(), false);

    // Banners wait above the top edge until they slide in: hung by their top
    // edge, they must be no taller than the 100 units they park above it.
    auto panel = [&](const char* name, const char* textName, engine::UiColor accent) {
        engine::Image* img = art::sprite(hud, name, UiPlace::at({0.5f, 1}, {0, 100}, {900, 100}),
                                         "panel", art::kNavy);
        GameObject* go = &img->gameObject();
        art::sprite(go, "Accent", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-80, 6}}, "Pill", accent);
        engine::Text* text =
            ui::makeText(go, textName, UiPlace::stretch({30, 12}, {-30, -4}), "", 44);
        text->bold = true;
        return std::pair{go->GetComponent<engine::RectTransform>(), text};
    };
    auto [mp, mt] = panel("MissionPanel", "MissionText", art::kOrange);
    menu->missionPanel = mp;
    menu->missionText = mt;
    auto [pp, pt] = panel("PrizePanel", "PrizeText", art::kGold);
    menu->prizePanel = pp;
    menu->prizeText = pt;

    feedback->build(*coinPill, *coinIcon->rectTransform());
    frame->onOrientation = [ref](bool lying) {
        if (ref) ref->layOut(lying);
    };
    // The frame is placed last, once its callback is set and the labels that layOut moves have
    // been built.
    frame->place();
    hud->SetActive(false);
    return hud;
}

/*
 * Builds and runs the menu laid over the game scene's street. buildMainMenu creates the elements,
 * ties the wallet labels and the five buttons to a MainMenu, and gives the frame a callback that
 * passes orientation changes to layOut. Start localises the texts, brings the balances up to date
 * and lays the menu out again, after which Update floats the logo each frame. PlayButton lies
 * across the whole overlay and turns a tap into the run's start, provided Game reports the menu
 * active at both press and release.
 */
#include "game/screens/MainMenu.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Intents.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/SceneTransition.h"
#include "game/frontend/UiArt.h"
#include "game/frontend/WalletLabel.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/run/Game.h"
#include "game/screens/Leaderboard.h"
#include "game/screens/MissionsMenu.h"
#include "game/screens/Settings.h"
#include "game/store/Store.h"

using engine::GameObject;

// Counts on buildMainMenu having filled the labels and the button list. The closing layOut repeats
// the orientation last given, so it settles the late prompt without changing the mode.
void MainMenu::Start() {
    Lang::executeHierarchy(gameObject());
    PlayerInfo::SkinInit();
    PlayerInfo::MissionsInit();
    refresh();
    // The scene adds its prompt after the menu is built.
    layOut(landscape_);
}

namespace {
// Where the logo floats, upright and lying (under the balances, above the runner).
constexpr glm::vec2 kLogoUpright{0.0f, -300.0f}, kLogoLying{0.0f, -230.0f};
// Both sizes keep nearly the same proportions (820 / 308 = 2.66, 560 / 210 = 2.67), so the logo
// shrinks without looking stretched.
constexpr glm::vec2 kLogoSize{820.0f, 308.0f}, kLogoSizeLying{560.0f, 210.0f};
// The buttons' size and spacing, in the frame's units.
constexpr glm::vec2 kButtonSize{204.0f, 170.0f};
// Steps run from one button's middle to the next: 212 leaves 8 units between buttons 204 wide.
constexpr float kRowStep = 212.0f;
// With buttons 170 high, 190 leaves 20 units between neighbours in a column.
constexpr float kColumnStep = 190.0f;
// From the frame's side to the outer edge of a column.
constexpr float kColumnMargin = 30.0f;
// The columns' middle, a little under the screen's (the balances are above).
constexpr float kColumnMiddle = -40.0f;
}  // namespace

void MainMenu::Update() {
    if (!logo) return;
    auto* rt = logo->gameObject().GetComponent<engine::RectTransform>();
    if (!rt) return;
    // A slow float and breath: the menu is alive before the first tap.
    const float t = static_cast<float>(engine::Time::unscaledTime());
    // Chosen afresh each frame, so a turn of the screen moves the logo at the next Update; layOut
    // sets just its size.
    const glm::vec2 base = landscape_ ? kLogoLying : kLogoUpright;
    // The offset is worked out from the fixed base and not added to the last position, so the logo
    // cannot drift. It swings 10 units either way in about 3.5 s (2 pi / 1.8), and the tilt below
    // swings 1.5 degrees in twice that time.
    rt->setAnchoredPosition({base.x, base.y + 10.0f * std::sin(t * 1.8f)});
    rt->setRotationZ(1.5f * std::sin(t * 0.9f));
}

// The menu holds no numbers itself: the WalletLabel on each text's own object writes them. A
// missing label, or one without a WalletLabel, is passed over.
void MainMenu::refresh() {
    for (engine::Text* label : {hiscoreText.get(), coinText.get(), akbilText.get()})
        if (label)
            if (auto* wallet = label->gameObject().GetComponent<WalletLabel>()) wallet->show();
}

// Writes absolute places from the index and the mode, so it can be run again at any time with the
// same outcome. Start and the frame's orientation callback both use it.
void MainMenu::layOut(bool lying) {
    landscape_ = lying;
    const int n = static_cast<int>(buttons.size());
    // Lying: the first half (rounded up) down the left side, the rest down the right.
    const int left = (n + 1) / 2;
    for (int i = 0; i < n; ++i) {
        engine::RectTransform* rt = buttons[static_cast<size_t>(i)].get();
        // Places come from the index, so a button that is gone leaves a gap instead of shifting
        // the others.
        if (!rt) continue;
        engine::UiPlace place;
        if (!lying) {
            // Centres the row on the screen's middle. Five buttons stand at -424, -212, 0, 212 and
            // 424.
            const float x = (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * kRowStep;
            place = engine::UiPlace::at({0.5f, 0}, {x, 130}, kButtonSize);
        } else {
            const bool onLeft = i < left;
            // An odd count puts the extra button on the left: five give three left and two right.
            // Each column is centred on kColumnMiddle by its own count, so the left buttons stand
            // at y 150, -40 and -230, the right ones at 55 and -135.
            const int inColumn = onLeft ? left : n - left;
            const int k = onLeft ? i : i - left;
            const float y =
                kColumnMiddle +
                (static_cast<float>(inColumn - 1) * 0.5f - static_cast<float>(k)) * kColumnStep;
            // Pivot at the anchor: x is the button's outer edge.
            const float x = kColumnMargin;
            place = onLeft ? engine::UiPlace::at({0, 0.5f}, {x, y}, kButtonSize)
                           : engine::UiPlace::at({1, 0.5f}, {-x, y}, kButtonSize);
        }
        place.applyTo(*rt);
    }
    if (logo)
        if (auto* rt = logo->gameObject().GetComponent<engine::RectTransform>())
            rt->setSizeDelta(lying ? kLogoSizeLying : kLogoSize);
    // The play prompt takes one line lying, where the columns leave room for it.
    if (engine::Transform* t = transform().Find(kPlayPromptName))
        if (auto* rt = t->gameObject().GetComponent<engine::RectTransform>())
            rt->setSizeDelta({lying ? 1400.0f : 800.0f, 160.0f});
}

void MainMenu::OnMissionsButtonClicked() {
    MissionsMenu::show(false);
}
void MainMenu::OnLeaderboardButtonClicked() {
    Leaderboard::show();
}
void MainMenu::OnSkinsButtonClicked() {
    SceneTransition::LoadScene(scene_name::kSkinsMenu, false);
}
void MainMenu::OnStoreButtonClicked() {
    Store::show();
}
void MainMenu::OnSettingsButtonClicked() {
    Settings::show();
}

namespace {
// Also false without a Game instance, which leaves the play area dead.
bool menuUp() {
    return Game::instance && Game::instance->isMenuActive;
}
}  // namespace

// Remembers whether the press began on the active menu, so a press made before the menu came up
// cannot start a run when it is released.
void PlayButton::onPointerDown(const engine::PointerEvent& e) {
    down_ = menuUp();
    if (down_) startPos = e.position;
}

void PlayButton::onPointerUp(const engine::PointerEvent& e) {
    // The menu may have gone while the finger was down, so it is asked again. A down_ left set
    // here is overwritten by the next press.
    if (!down_ || !menuUp()) return;
    down_ = false;
    // A swipe across the street is not a start.
    if (!engine::Intents::isTap(startPos, e.position)) return;
    // A set onStart replaces the controller's start; the two are not both called.
    if (onStart)
        onStart();
    else if (Game::instance)
        Game::instance->OnStartButtonClicked();
}

GameObject* buildMainMenu(GameObject* canvas) {
    using engine::UiPlace;
    namespace ui = engine::ui;
    art::ensure();
    GameObject* root = ui::makeElement(canvas, "MainMenu", UiPlace::stretch());
    auto* frame = root->AddComponent<engine::OrientationFrame>();
    // Fully transparent: the image is there to give PlayButton an area as large as the overlay.
    ui::makeImage(root, "PlayArea", UiPlace::stretch(), {0, 0, 0, 0}, true)
        ->gameObject()
        .AddComponent<PlayButton>();
    auto* menu = root->AddComponent<MainMenu>();
    // Shades at the top and bottom keep the balances and buttons readable over the street.
    const engine::UiColor shade{0.02f, 0.03f, 0.1f, 0.55f};
    art::sprite(root, "TopShade", {{0, 1}, {1, 1}, {0.5f, 0.5f}, {0, -170}, {0, 340}}, "Fade",
                shade);
    // The same fade turned upside down. The pivot is in the middle, so the half turn leaves it
    // covering the same strip at the bottom edge.
    art::sprite(root, "BottomShade", {{0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 170}, {0, 340}}, "Fade",
                shade)
        ->rectTransform()
        ->setRotationZ(180.0f);

    // The balances: coins top left, akbils top right, the best score between.
    auto balance = [&](const char* pillName, glm::vec2 anchor, glm::vec2 pos, float width,
                       const char* iconSprite, const char* name, engine::UiColor color,
                       engine::TextAnchor align) {
        // The anchor serves as pivot too, so pos runs from the screen's corner to the pill's own
        // corner: {30, -70} is 30 in and 70 down.
        GameObject* pill = &art::sprite(root, pillName, {anchor, anchor, anchor, pos, {width, 96}},
                                        "Pill", art::kNavy)
                                ->gameObject();
        const bool iconRight = align == engine::TextAnchor::MiddleRight;
        art::icon(
            pill, std::string(pillName) + "Icon",
            UiPlace::at({iconRight ? 1.0f : 0.0f, 0.5f}, {iconRight ? -14.0f : 14.0f, 0}, {80, 80}),
            iconSprite);
        // The icon takes 14 + 80 = 94 units on its side, so an inset of 108 leaves 14 before the
        // digits.
        engine::Text* t = ui::makeText(
            pill, name,
            UiPlace::stretch({iconRight ? 24.0f : 108.0f, 0}, {iconRight ? -108.0f : -24.0f, 0}),
            "0", 54, align, color);
        t->role = engine::FontRole::Display;
        return t;
    };
    // The wallet, in every scene the same: what the player holds.
    menu->coinText = balance("CoinPill", {0, 1}, {30, -70}, 300, "IconCoin", "CoinText", art::kGold,
                             engine::TextAnchor::MiddleLeft);
    // Needed for refresh, which looks for the WalletLabel on the text's object.
    WalletLabel::attach(*menu->coinText, WalletLabel::Shows::Coins);
    menu->akbilText = balance("AkbilPill", {1, 1}, {-30, -70}, 260, "IconAkbil", "AkbilText",
                              art::kWhite, engine::TextAnchor::MiddleRight);
    WalletLabel::attach(*menu->akbilText, WalletLabel::Shows::Akbils);
    GameObject* best = &art::sprite(root, "BestPill", UiPlace::at({0.5f, 1}, {0, -70}, {380, 112}),
                                    "panel", art::kNavy)
                            ->gameObject();
    art::icon(best, "BestIcon", UiPlace::at({0, 0.5f}, {18, 0}, {80, 80}), "IconTrophy");
    ui::makeText(best, "HIGH_SCORE", UiPlace::stretch({100, 58}, {-16, -6}), "HIGH SCORE", 26,
                 engine::TextAnchor::MiddleCenter, art::kMuted);
    menu->hiscoreText = ui::makeText(best, "HiScoreText", UiPlace::stretch({100, 4}, {-16, -42}),
                                     "0", 54, engine::TextAnchor::MiddleCenter);
    menu->hiscoreText->role = engine::FontRole::Display;
    WalletLabel::attach(*menu->hiscoreText, WalletLabel::Shows::Best);

    // The game's name under the balances; it bobs gently while the menu is up.
    menu->logo =
        art::icon(root, "GameLogo", UiPlace::at({0.5f, 1}, kLogoUpright, kLogoSize), "MenuLogo");

    // The callbacks below hold this Ref and test it, so one that fires after the menu is gone does
    // nothing.
    engine::Ref<MainMenu> ref(menu);
    struct Entry {
        const char* name;
        void (MainMenu::*fn)();
    };
    // The order is the one layOut places by. Each name serves as the object's name, the text key
    // and, after "Menu", the icon's sprite, so renaming an entry touches all three.
    const Entry buttons[] = {{"MISSIONS", &MainMenu::OnMissionsButtonClicked},
                             {"LEADERBOARD", &MainMenu::OnLeaderboardButtonClicked},
                             {"SKINS", &MainMenu::OnSkinsButtonClicked},
                             {"STORE", &MainMenu::OnStoreButtonClicked},
                             {"SETTINGS", &MainMenu::OnSettingsButtonClicked}};
    for (const Entry& b : buttons) {
        engine::Button* button = ui::makeButton(root, b.name, UiPlace::center({0, 0}, kButtonSize),
                                                art::kNavy, Lang::getText(b.name), 22);
        art::dressButton(button);
        if (auto* caption = button->gameObject().GetComponentInChildren<engine::Text>()) {
            // Named after its label, so a language switch relocalises it.
            caption->gameObject().setName(b.name);
            // The icon ends 20 + 84 = 104 units below the button's top, and the inset of 112 keeps
            // the caption under it.
            if (auto* rt = caption->gameObject().GetComponent<engine::RectTransform>()) {
                rt->setOffsetMin({6, 14});
                rt->setOffsetMax({-6, -112});
            }
        }
        art::icon(&button->gameObject(), std::string(b.name) + "Icon",
                  UiPlace::at({0.5f, 1}, {0, -20}, {84, 84}), std::string("Menu") + b.name);
        // Copied out of the local table, which is gone by the time a listener runs.
        auto fn = b.fn;
        button->onClick.AddListener([ref, fn] {
            if (ref) (ref.get()->*fn)();
        });
        menu->buttons.emplace_back(button->gameObject().GetComponent<engine::RectTransform>());
    }
    frame->onOrientation = [ref](bool lying) {
        if (ref) ref->layOut(lying);
    };
    // Comes after the callback is set and the button list is full, so a layout set off from here
    // finds all the buttons.
    frame->place();
    return root;
}

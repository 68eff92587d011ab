/*
 * Builds the results scene for a new high score and runs it. buildHighScoreScene creates the
 * elements and hands references to the menu; Start then shows the chosen runner, counts the score
 * up, fades in what the run earned and plays the jingle. From then on Update turns the rays and
 * slows the runner's animation step by step to its lowest speed. The two buttons leave for the
 * game scene by way of an interstitial, or ask for another run. Figures come from RunState and
 * MissionProgress, which must still hold the finished run when Start reads them.
 */
#include "game/screens/HighScoreMenu.h"
#include "game/missions/RunState.h"

#include <string>

#include "engine/audio/AudioListener.h"
#include "engine/core/Scene.h"
#include "engine/tween/Tween.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PopupArt.h"
#include "game/frontend/SceneTransition.h"
#include "game/frontend/UiArt.h"
#include "game/missions/MissionSets.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/rewards/AdsManager.h"
#include "game/run/SoundSynth.h"
#include "game/screens/OrientedLayout.h"
#include "game/screens/PlayAgain.h"

using engine::GameObject;

namespace {
constexpr float kCountSeconds = 2.3f;  // the score's count-up
}  // namespace

void HighScoreMenu::Start() {
    const int skin = SecuredPlayerPrefs::GetInt(stored_key::kSelectedSkin);
    // Skins 0 and 1 have a runner here. With another number both pointers stay null, `skin_` is
    // left alone and the scene goes on without a runner.
    GameObject* model = skin == 0 ? velimo0.get() : skin == 1 ? velimo1.get() : nullptr;
    engine::Animator* anim = skin == 0   ? velimo0Animator.get()
                             : skin == 1 ? velimo1Animator.get()
                                         : nullptr;
    if (model) {
        skin_ = skin;
        model->SetActive(true);
        if (anim) anim->Play("Run");
        engine::Tween::move(model, {0.0f, 0.1f, -7.0f}, 2.0f).setEase(engine::Ease::OutCirc);
    }
    const float target = RunState::current().score;
    engine::Ref<engine::Text> text = scoreText;
    // The tween works on floats and the cast drops the fraction, so 1234.7 shows as 1234. The
    // callbacks hold a reference to the label instead of `this` and check it, as it may be gone
    // before the count ends.
    engine::Tween::value(this, 0.0f, target, kCountSeconds, [text](float v) {
        if (text) text->setText(std::to_string(static_cast<std::int64_t>(v)));
    }).onComplete([text] {
        if (!text) return;
        GameObject* go = &text->gameObject();
        // A pulse when the count lands: up to one and a half times the size and back, 0.15 s each
        // way.
        engine::Tween::scale(go, {1.5f, 1.5f, 1.0f}, 0.15f).onComplete([text] {
            if (text) engine::Tween::scale(&text->gameObject(), {1, 1, 1}, 0.15f);
        });
    });
    showEarned();
    slowDownActive = true;
    // A stored 0 means the sound is on.
    if (sound && SecuredPlayerPrefs::GetInt(stored_key::kSettingsSound) == 0) sound->Play();
}

void HighScoreMenu::showEarned() {
    if (coinsEarnedText) coinsEarnedText->setText("+" + std::to_string(RunState::current().coins));
    if (akbilsEarnedText)
        akbilsEarnedText->setText("+" + std::to_string(RunState::current().akbils));
    // Counts the missions of the current set that are met; adding the bool adds 1 for each.
    // Without mission sets, the ticks and the level line keep what the scene was built with.
    int met = 0;
    if (MissionProgress::current().missions) {
        MissionSets& ladder = *MissionProgress::current().missions;
        const MissionSet& set = ladder.currentSet();
        for (std::size_t i = 0; i < missionTicks.size(); ++i) {
            // The index is tested before the item is read, so a set with fewer missions than ticks
            // leaves the spare ones at "IconTodo" and out of the count.
            const bool done = i < set.items.size() && set.items[i].Check();
            met += done;
            if (missionTicks[i]) missionTicks[i]->sprite = done ? "IconTick" : "IconTodo";
        }
        // The set index counts from zero: index 4 with two missions met reads "LEVEL 5  2/3", with
        // the level word translated.
        if (levelText)
            levelText->setText(Lang::getText("LEVEL") + " " +
                               std::to_string(ladder.currentMissionSet + 1) + "  " +
                               std::to_string(met) + "/3");
    }
    // It fades in as the score starts counting, on real time.
    if (!earned) return;
    // Cleared before the tween is made, so the strip cannot flash at full strength before the
    // fade's first step.
    earned->alpha = 0.0f;
    engine::Ref<engine::CanvasGroup> group = earned;
    engine::Tween::value(this, 0.0f, 1.0f, 0.35f, [group](float a) {
        if (group) group->alpha = a;
    }).setRealTime();
}

// Both motions advance by a fixed step per call: one degree for the rays, 0.01 off the animation
// speed. As the runner slows, each step also makes the particles larger.
void HighScoreMenu::Update() {
    if (bg)
        if (auto* rt = bg->gameObject().GetComponent<engine::RectTransform>())
            rt->setRotationZ(rt->rotationZ() + 1.0f);
    if (slowDownActive && animSpeed > minAnimSpeed) {
        animSpeed -= 0.01f;
        if (particle) particle->startSizeMultiplier += 0.4f;
        // A step may overshoot the floor: with a minimum of 0.3, 0.305 would become 0.295, so it
        // is set back to 0.3 and the slowing ends. Landing exactly on the floor is caught by the
        // outer test on the next call.
        if (animSpeed < minAnimSpeed) {
            animSpeed = minAnimSpeed;
            slowDownActive = false;
        }
        // Uses the `skin_` that Start stored when it found a model, so the animator slowed is the
        // one it set running.
        engine::Animator* anim = skin_ == 0   ? velimo0Animator.get()
                                 : skin_ == 1 ? velimo1Animator.get()
                                              : nullptr;
        if (anim) anim->speed = animSpeed;
    }
}

// The volume goes to zero before the advertisement is asked for. The scene load is passed along as
// the callback, so it waits for AdsManager to call it and does not start under the advertisement.
void HighScoreMenu::ReturnToMenu() {
    engine::AudioListener::setVolume(0.0f);
    AdsManager::showInterstitial([] { SceneTransition::LoadScene(scene_name::kGame, false); });
}

void HighScoreMenu::PlayAgain() {
    PlayAgainStarter::request();
}

HighScoreMenu* buildHighScoreScene() {
    using engine::UiPlace;
    namespace ui = engine::ui;
    engine::BuildScope scope;
    art::ensure();
    popupArt::ensure();
    GameObject::Create("SceneTransitionCloser")->AddComponent<SceneTransitionCloser>();
    GameObject* canvas = ui::makeCanvas("Canvas");
    GameObject* root = ui::makeElement(canvas, "HighScoreMenu", UiPlace::stretch());
    auto* frame = root->AddComponent<engine::OrientationFrame>();
    auto* menu = root->AddComponent<HighScoreMenu>();
    // The fill is the camera's clear colour: the runner is drawn under the
    // UI, so the turning rays stay above him, behind the score panel.
    menu->bg = art::sprite(root, "Background", UiPlace::center({0, 560}, {1000, 1000}), "Sunburst",
                           {1.0f, 0.86f, 0.42f, 0.5f});
    // Shares the rays' centre but stays still, since Update turns the "Background" image alone;
    // landscape has to move the two together.
    art::sprite(root, "Glow", UiPlace::center({0, 560}, {1000, 1000}), "Glow",
                {1.0f, 0.95f, 0.7f, 0.55f});
    // The title, the score and the earned strip are children of this panel, so the landscape
    // layout moves and scales them by naming the panel alone.
    GameObject* panel =
        &art::sprite(root, "ScorePanel", UiPlace::center({0, 360}, {940, 600}), "panel", art::kNavy)
             ->gameObject();
    engine::Text* title = ui::makeText(
        panel, "NEW_HIGH_SCORE", UiPlace::center({0, 190}, {880, 130}),
        Lang::getText("NEW_HIGH_SCORE"), 80, engine::TextAnchor::MiddleCenter, art::kGold);
    title->role = engine::FontRole::Display;
    // Starts at "0", the value the count-up in Start begins from.
    menu->scoreText =
        ui::makeText(panel, "ScoreText", UiPlace::center({0, 20}, {900, 220}), "0", 170);
    menu->scoreText->role = engine::FontRole::Display;
    ui::makeText(panel, "SCORE", UiPlace::center({0, -140}, {880, 60}), Lang::getText("SCORE"), 40,
                 engine::TextAnchor::MiddleCenter, art::kMuted);
    // Under the score, inside the panel's foot: what the run earned.
    GameObject* strip =
        ui::makeElement(panel, "Earned", UiPlace::at({0.5f, 0}, {0, 16}, {900, 110}));
    menu->earned = strip->AddComponent<engine::CanvasGroup>();
    art::sprite(strip, "EarnedBack", UiPlace::stretch(), "Pill", {0.0f, 0.0f, 0.0f, 0.3f});
    // Places an icon and its amount from the strip's left edge. The icon is 80 wide and the text
    // starts at x + 90: for the coins at 30 that is an icon from 30 to 110 and a text from 120 to
    // 280, clear of the next icon at 300.
    auto amount = [&](const char* name, float x, const char* iconSprite, engine::UiColor color) {
        art::icon(strip, std::string(name) + "Icon", UiPlace::at({0, 0.5f}, {x, 0}, {80, 80}),
                  iconSprite);
        engine::Text* t = ui::makeText(strip, name, UiPlace::at({0, 0.5f}, {x + 90, 0}, {160, 100}),
                                       "+0", 52, engine::TextAnchor::MiddleLeft, color);
        t->role = engine::FontRole::Display;
        return t;
    };
    menu->coinsEarnedText = amount("CoinsEarned", 30, "IconCoin", art::kGold);
    menu->akbilsEarnedText = amount("AkbilsEarned", 300, "IconAkbil", art::kWhite);
    menu->levelText =
        ui::makeText(strip, "LevelProgress", UiPlace::at({1, 0.5f}, {-30, 24}, {360, 56}), "", 32,
                     engine::TextAnchor::MiddleCenter, art::kMuted);
    menu->levelText->role = engine::FontRole::Display;
    // The right edges fall at -250, -170 and -90, so the 56-unit ticks stand 24 apart. Their order
    // is the order of the missions in the set, as showEarned goes by index.
    for (int i = 0; i < 3; ++i)
        menu->missionTicks[static_cast<std::size_t>(i)] = art::icon(
            strip, "MissionTick" + std::to_string(i),
            UiPlace::at({1, 0.5f}, {-250.0f + 80.0f * static_cast<float>(i), -24}, {56, 56}),
            "IconTodo");
    // The cup sits on the panel's top edge.
    art::icon(root, "Trophy", UiPlace::center({0, 770}, {260, 260}), "IconTrophy");
    GameObject* fx = GameObject::Create("Particle");
    menu->particle = fx->AddComponent<engine::ParticleEffect>();
    engine::Ref<HighScoreMenu> ref(menu);
    engine::Button* back = ui::makeButton(root, "MENU", UiPlace::center({-250, -700}, {440, 170}),
                                          art::kBlue, Lang::getText("MENU"), 64);
    art::dressButton(back);
    // The listener holds a checked reference, so a click after the menu is gone does nothing.
    back->onClick.AddListener([ref] {
        if (ref) ref->ReturnToMenu();
    });
    engine::Button* again =
        ui::makeButton(root, "PLAY_AGAIN", UiPlace::center({250, -700}, {440, 170}), art::kGreen,
                       Lang::getText("PLAY_AGAIN"), 64);
    art::dressButton(again);
    // The labels are translated and differ in length by language, while the buttons keep a fixed
    // width of 440.
    for (engine::Button* b : {back, again})
        art::keepOnOneLine(b->gameObject().GetComponentInChildren<engine::Text>());
    again->onClick.AddListener([ref] {
        if (ref) ref->PlayAgain();
    });
    // Lying, the score and its cup move left of the runner, who stays in the
    // middle, and the buttons stack on his right, the next run on top.
    constexpr float kSide = 520.0f, kPanelY = 20.0f, kPanelScale = 0.8f;
    // Entries are matched by the names the elements were created with, so renaming one above means
    // renaming it here. The trophy upright is 410 above the panel's centre (770 - 360), which is
    // half the panel's height plus 110; scaled by 0.8 and added to 20 that gives 348.
    OrientedLayout(*root,
                   {
                       {"Background", {{-kSide, 260}}},
                       {"Glow", {{-kSide, 260}}},
                       {"ScorePanel", {{-kSide, kPanelY}, {}, kPanelScale}},
                       // On the panel's top edge, as upright.
                       {"Trophy", {{-kSide, kPanelY + (300 + 110) * kPanelScale}, {}, kPanelScale}},
                       {"PLAY_AGAIN", {{kSide, 40}}},
                       {"MENU", {{kSide, -170}}},
                   })
        .follow(*frame);
    // Placed after the layout has been tied to the frame and all the elements it names exist.
    frame->place();
    GameObject* jingle = GameObject::Create("ResultsSound");
    // Nothing is played here: Start does that, after checking the sound setting, and needs the
    // clip to be set by then.
    menu->sound = jingle->AddComponent<engine::AudioSource>();
    menu->sound->setClip(SoundSynth::clipFor("results"));
    return menu;
}

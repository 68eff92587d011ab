#include "game/scenes/SkinsMenuScene.h"

#include <cstdint>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/art/Models.h"
#include "game/frontend/PopupScreen.h"
#include "game/frontend/SceneTransition.h"
#include "game/frontend/UiArt.h"
#include "game/frontend/WalletLabel.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/screens/OrientedLayout.h"
#include "game/store/SkinsMenu.h"

using engine::Animator;
using engine::GameObject;
using engine::UiPlace;
namespace ui = engine::ui;

namespace {

constexpr const char* kFigure = "Figure";
// Indexed by the number at the end of a model's name: "Skin1" gets the second entry. Reordering
// this list changes which character stands at which place.
const Models::Character kCharacters[] = {Models::Character::Runner, Models::Character::OldMan,
                                         Models::Character::Panda};

// The idle loop tells the model when it ends; each variation plays once and
// goes back to it.
void buildSkinAnimator(Animator& a, SkinMenuVelimo& model) {
    // The callback below outlives this call, so it holds a Ref and tests it instead of keeping the
    // bare reference.
    engine::Ref<SkinMenuVelimo> self = &model;
    // On unscaled time the models keep moving even when the game's time scale is zero.
    a.useUnscaledTime = true;
    a.addState("Idle", 2.0f, true).event(1.0f, [self] {
        if (self) self->IncrementCounter();
    });
    // One row makes a whole variation. The string is both the state's name and the trigger that
    // enters it, so whatever fires the triggers must use these exact spellings.
    const struct {
        const char* trigger;
        float seconds;
    } variations[] = {{"bored", 2.0f},       {"sinek", 1.6f},       {"happy2", 1.2f},
                      {"lookaround1", 1.8f}, {"lookaround2", 1.8f}, {"prepare", 1.4f},
                      {"lookbehind", 1.5f},  {"shrug", 1.2f}};
    for (const auto& v : variations) {
        a.addState(v.trigger, v.seconds);
        // Variations are joined to Idle but not to each other, so going from one to the next
        // passes through Idle.
        a.addTransition("Idle", v.trigger).onTrigger(v.trigger);
        a.addTransition(v.trigger, "Idle").atEnd();
    }
}

// The named parts the models dress (as the game scene's figures have them).
void figureParts(GameObject& model) {
    GameObject* figure = GameObject::Create(kFigure, &model.transform());
    // Offsets are from the figure's own origin. The eyes sit 0.2 out along +z, the side the camera
    // stands on.
    const struct {
        const char* name;
        glm::vec3 at;
    } parts[] = {{"Body", {0, 0.95f, 0}},       {"Head", {0, 1.65f, 0}},
                 {"Hair", {0, 1.88f, 0}},       {"EyeL", {-0.08f, 1.7f, 0.2f}},
                 {"EyeR", {0.08f, 1.7f, 0.2f}}, {"Legs", {0, 0.225f, 0}}};
    for (const auto& p : parts)
        GameObject::Create(p.name, &figure->transform())->transform().setLocalPosition(p.at);
}

// Scene data around the chooser, which never touches these: the buy button
// is there only where a skin can be bought (the select button hidden, a
// cost to pay), and the coin beside the cost only when there is a cost.
// The select button of the skin already in use says so and does nothing; the
// buy button looks disabled while the wallet cannot pay (a tap still says
// why); the arrows show where there is a neighbour to move to.
class SkinsMenuButtons : public engine::Component {
public:
    engine::Ref<SkinsMenu> menu;
    engine::Ref<GameObject> buyButton, costIcon, previousArrow, nextArrow;

    void LateUpdate() override {
        if (!menu) return;
        const bool buyable = menu->selectButton && !menu->selectButton->activeSelf() &&
                             menu->skinIndex < static_cast<std::int32_t>(menu->skinCosts.size());
        if (buyButton && buyButton->activeSelf() != buyable) buyButton->SetActive(buyable);
        const bool cost = menu->skinCostText && !menu->skinCostText->text().empty();
        if (costIcon && costIcon->activeSelf() != cost) costIcon->SetActive(cost);
        if (buyButton)
            if (auto* b = buyButton->GetComponent<engine::Button>())
                b->normalColor = Common::coins() >= SkinsMenu::dedePrice()
                                     ? engine::UiColor{1, 1, 1, 1}
                                     : engine::UiColor{0.5f, 0.5f, 0.5f, 0.8f};
        if (menu->selectButton) {
            const bool inUse =
                menu->skinIndex == SecuredPlayerPrefs::GetInt(stored_key::kSelectedSkin);
            if (auto* b = menu->selectButton->GetComponent<engine::Button>()) {
                b->interactable = !inUse;
                b->disabledColor = {0.55f, 0.6f, 0.7f, 0.9f};
            }
            if (auto* t = menu->selectButton->GetComponentInChildren<engine::Text>()) {
                const std::string caption = Lang::getText(inUse ? "SKIN_IN_USE" : "SELECT");
                if (t->text() != caption) t->setText(caption);
            }
        }
        const int last = static_cast<int>(menu->skins.size()) - 1;
        show(previousArrow, menu->skinIndex > 0);
        show(nextArrow, menu->skinIndex < last);
    }

private:
    static void show(const engine::Ref<GameObject>& go, bool on) {
        if (go && go->activeSelf() != on) go->SetActive(on);
    }
};

// On the camera: a screen lying on its side sees the stage from closer, the
// figure in focus left of the middle, where the labels and buttons leave it
// room on the right. The chooser moves the camera along x only.
class StageFraming : public engine::Component {
public:
    void LateUpdate() override {
        const bool lying = engine::Screen::width() > engine::Screen::height();
        if (lying == lying_ && placed_) return;
        placed_ = true;
        lying_ = lying;
        engine::Transform& t = transform();
        const glm::vec3 p = t.position();
        t.setPosition({p.x, lying ? 1.75f : 2.1f, lying ? 4.3f : 6.4f});
        t.setEulerAngles({lying ? 10.0f : 14.0f, lying ? 210.0f : 180.0f, 0.0f});
    }

private:
    bool placed_ = false, lying_ = false;
};

// A tap target at one side of the stage, with the arrow pointing its way.
GameObject* stageArrow(GameObject* canvas, const char* name, bool next,
                       const engine::Ref<SkinsMenu>& menu) {
    engine::Button* b = ui::makeButton(
        canvas, name,
        UiPlace::at({next ? 1.0f : 0.0f, 0.5f}, {next ? -24.0f : 24.0f, 120}, {150, 190}),
        art::kNavy, "", 30);
    if (auto* bg = dynamic_cast<engine::Image*>(b->targetGraphic.get())) bg->sprite = "Pill";
    art::icon(&b->gameObject(), std::string(name) + "Icon", UiPlace::center({0, 0}, {120, 120}),
              "HintArrow")
        ->rectTransform()
        ->setRotationZ(next ? -90.0f : 90.0f);
    b->onClick.AddListener([menu, next] {
        if (!menu || menu->IsSkinSelected) return;
        if (next)
            menu->SwipeLeft();
        else
            menu->SwipeRight();
    });
    return &b->gameObject();
}

}  // namespace

void buildSkinsMenuScene() {
    engine::BuildScope scope;
    GameObject::Create("SceneTransitionCloser")->AddComponent<SceneTransitionCloser>();

    GameObject* light = GameObject::Create("Directional Light");
    light->transform().setEulerAngles({40, 160, 0});
    light->AddComponent<engine::Light>();

    // In front of the models, looking back at them.
    GameObject* cam = GameObject::Create("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({0.0f, 2.1f, 6.4f});
    cam->transform().setEulerAngles({14.0f, 180.0f, 0.0f});
    auto* camera = cam->AddComponent<engine::Camera>();
    cam->AddComponent<StageFraming>();
    camera->clearFlags = engine::Camera::ClearFlags::SolidColor;
    camera->backgroundColor = {0.13f, 0.2f, 0.36f, 1.0f};

    GameObject* stage = GameObject::Create("Stage");
    // The chooser sits on the UI root, so its localisation reaches every label.
    GameObject* canvas = ui::makeCanvas("Canvas");
    auto* menu = canvas->AddComponent<SkinsMenu>();
    for (int i = 0; i < 3; ++i) {
        GameObject* model = GameObject::Create("Skin" + std::to_string(i), &stage->transform());
        model->transform().setPosition({SkinsMenu::kSkinSpacing * static_cast<float>(i), 0, 0});
        model->transform().setEulerAngles({0.0f, -12.0f, 0.0f});
        auto* anim = model->AddComponent<Animator>();
        auto* idle = model->AddComponent<SkinMenuVelimo>();
        buildSkinAnimator(*anim, *idle);
        figureParts(*model);
        model->SetActive(false);
        menu->skins.emplace_back(model);
    }

    art::ensure();
    // The parts keep their upright size lying; the labels and buttons move
    // to the right of the figure there.
    GameObject* canvasRoot = canvas;
    canvas = ui::makeElement(canvasRoot, "SkinsFrame", UiPlace::stretch());
    auto* frame = canvas->AddComponent<engine::OrientationFrame>();
    GameObject* top = ui::makeElement(canvas, "TopBar", UiPlace::stretch());
    engine::Button* back = makeLabelButton(top, "BACK", UiPlace::at({0, 1}, {30, -40}, {300, 130}),
                                           art::kNavySolid, 48);
    engine::Ref<SkinsMenu> self = menu;
    back->onClick.AddListener([self] {
        if (self) self->OnBackButtonClicked();
    });
    GameObject* pill = &art::sprite(top, "CoinPill", UiPlace::at({1, 1}, {-30, -50}, {320, 100}),
                                    "Pill", art::kNavy)
                            ->gameObject();
    art::icon(pill, "CoinPillIcon", UiPlace::at({0, 0.5f}, {14, 0}, {80, 80}), "IconCoin");
    engine::Text* coins = ui::makeText(pill, "CoinText", UiPlace::stretch({108, 0}, {-24, 0}),
                                       std::to_string(Common::coins()), 54,
                                       engine::TextAnchor::MiddleLeft, art::kGold);
    coins->role = engine::FontRole::Display;
    WalletLabel::attach(*coins, WalletLabel::Shows::Coins);
    ui::makeText(top, "SKINS", UiPlace::at({0.5f, 1}, {0, -200}, {900, 110}), "", 80,
                 engine::TextAnchor::MiddleCenter, art::kWhite)
        ->role = engine::FontRole::Display;

    // Name, description and cost of the skin in focus. The authored texts are
    // the first skin's; the chooser sets them for the skin in focus.
    GameObject* info =
        &art::sprite(canvas, "InfoPanel", UiPlace::at({0.5f, 0}, {0, 470}, {900, 300}), "panel",
                     art::kNavy)
             ->gameObject();
    menu->skinNameText = ui::makeText(info, "VELİMO", UiPlace::stretch({20, 190}, {-20, -16}), "",
                                      72, engine::TextAnchor::MiddleCenter, art::kGold);
    menu->skinNameText->role = engine::FontRole::Display;
    menu->skinDescText =
        ui::makeText(info, "THE_ORIGINAL", UiPlace::stretch({20, 110}, {-20, -112}), "", 40,
                     engine::TextAnchor::MiddleCenter, art::kWhite);
    GameObject* cost = ui::makeElement(info, "Cost", UiPlace::at({0.5f, 0}, {0, 24}, {400, 80}));
    engine::Image* costIcon =
        art::icon(cost, "CostIcon", UiPlace::at({0, 0.5f}, {40, 0}, {70, 70}), "IconCoin");
    menu->skinCostText = ui::makeText(cost, "SkinCostText", UiPlace::stretch({120, 0}, {0, 0}), "",
                                      56, engine::TextAnchor::MiddleLeft, art::kGold);
    menu->skinCostText->role = engine::FontRole::Display;

    // The buy button lies under the select button: it can be reached only
    // where the select button is hidden.
    engine::Button* buy = makeLabelButton(
        canvas, "BUY", UiPlace::at({0.5f, 0}, {0, 190}, {560, 170}), art::kOrange, 64);
    buy->onClick.AddListener([self] {
        if (self) self->OnBuySkinButtonClicked();
    });
    engine::Button* select = makeLabelButton(
        canvas, "SELECT", UiPlace::at({0.5f, 0}, {0, 190}, {560, 170}), art::kGreen, 64);
    select->onClick.AddListener([self] {
        if (self) self->OnSelectSkinButtonClicked();
    });
    menu->selectButton = &select->gameObject();
    auto* buttons = canvas->AddComponent<SkinsMenuButtons>();
    buttons->menu = menu;
    buttons->buyButton = &buy->gameObject();
    buttons->costIcon = &costIcon->gameObject();
    buttons->previousArrow = stageArrow(canvas, "PreviousSkin", false, self);
    buttons->nextArrow = stageArrow(canvas, "NextSkin", true, self);

    for (int i = 0; i < 3; ++i) {
        engine::Image* dot = art::sprite(
            canvas, "Baloncuk" + std::to_string(i),
            UiPlace::at({0.5f, 0}, {-70.0f + 70.0f * static_cast<float>(i), 80}, {44, 44}), "Disc",
            {SkinsMenu::kDotColor.r, SkinsMenu::kDotColor.g, SkinsMenu::kDotColor.b, 1});
        menu->baloncuklar.emplace_back(dot);
    }
    constexpr float kRight = 470.0f;
    OrientedLayout(*canvas,
                   {
                       {"InfoPanel", {{kRight, 430}}},
                       {"BUYButton", {{kRight, 200}}},
                       {"SELECTButton", {{kRight, 200}}},
                       {"Baloncuk0", {{kRight - 70, 100}}},
                       {"Baloncuk1", {{kRight, 100}}},
                       {"Baloncuk2", {{kRight + 70, 100}}},
                       {"PreviousSkin", {{24, -250}}},
                       {"NextSkin", {{-24, -250}}},
                   })
        .follow(*frame);
    frame->place();
}

void dressSkinsMenuScene() {
    engine::RenderSettings::skybox = nullptr;
    engine::RenderSettings::fog = false;
    engine::RenderSettings::bendPivot = nullptr;
    engine::RenderSettings::bendAmount = {0.0f, 0.0f};
    engine::RenderSettings::ambientLight = {0.55f, 0.56f, 0.62f, 1.0f};
    const auto& l = Models::looks();
    for (GameObject* go : engine::World::get().allObjects(true)) {
        if (go->name() == "Stage") {
            // One long stage under all three, with a lit disc under each model.
            auto* floor = GameObject::Create("Floor", &go->transform());
            floor->transform().setPosition({10.0f, -0.1f, 0.0f});
            floor->AddComponent<engine::MeshRenderer>(
                engine::Mesh::box({44.0f, 0.2f, 8.0f}, {0.3f, 0.36f, 0.5f, 1.0f}), l.plain);
            auto* wall = GameObject::Create("Backdrop", &go->transform());
            wall->transform().setPosition({10.0f, 4.0f, -4.0f});
            wall->AddComponent<engine::MeshRenderer>(
                engine::Mesh::box({44.0f, 8.0f, 0.2f}, {0.2f, 0.27f, 0.44f, 1.0f}), l.plain);
            // A night street's skyline on the backdrop, windows lit, so the
            // stage reads as the game's city rather than a bare room.
            for (int i = 0; i < 22; ++i) {
                const float x = -10.0f + 2.05f * static_cast<float>(i);
                const float h = 3.0f + static_cast<float>((i * 7) % 5) * 0.9f;
                auto* house = GameObject::Create("Skyline", &go->transform());
                house->transform().setPosition({x, h * 0.5f, -3.7f});
                house->AddComponent<engine::MeshRenderer>(
                    engine::Mesh::box({1.9f, h, 0.4f}, i % 2 ? glm::vec4{0.15f, 0.2f, 0.35f, 1.0f}
                                                             : glm::vec4{0.12f, 0.17f, 0.3f, 1.0f}),
                    l.plain);
                for (float y = 1.0f; y < h - 0.4f; y += 0.9f)
                    for (float dx : {-0.45f, 0.45f}) {
                        if ((i + static_cast<int>(y * 3.0f) + (dx > 0 ? 1 : 0)) % 3 == 0) continue;
                        auto* window = GameObject::Create("Window", &house->transform());
                        window->transform().setLocalPosition({dx, y - h * 0.5f, 0.21f});
                        window->AddComponent<engine::MeshRenderer>(
                            engine::Mesh::box({0.35f, 0.4f, 0.02f}, {1.0f, 0.82f, 0.45f, 1.0f}),
                            l.glow);
                    }
            }
            for (int i = 0; i < 3; ++i) {
                auto* disc = GameObject::Create("Spot" + std::to_string(i), &go->transform());
                disc->transform().setPosition(
                    {SkinsMenu::kSkinSpacing * static_cast<float>(i), 0.01f, 0.0f});
                disc->AddComponent<engine::MeshRenderer>(
                    engine::Mesh::cylinder(1.2f, 0.04f, 32, {0.95f, 0.8f, 0.35f, 1.0f}), l.plain);
            }
        }
        for (int i = 0; i < 3; ++i)
            if (go->name() == "Skin" + std::to_string(i))
                if (engine::Transform* f = go->transform().Find(kFigure))
                    Models::dressFigure(f->gameObject(), kCharacters[i]);
    }
}

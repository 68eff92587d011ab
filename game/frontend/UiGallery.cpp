/*
 * Builds a sample screen with the interface widgets side by side and keeps a few of them live. The
 * builder creates the whole tree and gives the component only what it needs later: the radial
 * timer and the counter label. When the component starts it switches the shared language to
 * Turkish and opens a dialog, and every update after that redraws the timer. The buttons work
 * through their own listeners.
 */
#include "game/frontend/UiGallery.h"

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/UiArt.h"
#include "game/profile/Lang.h"

using namespace engine;

namespace {
const UiColor kPaper{0.13f, 0.15f, 0.22f, 1.0f};
const UiColor kCard{0.22f, 0.25f, 0.34f, 1.0f};
const UiColor kAccent{0.97f, 0.65f, 0.17f, 1.0f};  // the word-of-the-day orange
const UiColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Section heading, placed from the canvas's top left corner with y negative going down. Each
// heading sits 70 above the widgets it names, for instance -170 over -240, so move the two
// together.
Text* caption(GameObject* parent, const std::string& name, glm::vec2 pos, const std::string& text) {
    return ui::makeText(parent, name, UiPlace::at({0, 1}, pos, {480, 60}), text, 36,
                        TextAnchor::MiddleLeft, {0.8f, 0.82f, 0.9f, 1.0f});
}
}  // namespace

void UiGallery::registerScene() {
    SceneManager::RegisterScene(kSceneName, build);
}

void UiGallery::build() {
    // Puts "coin" in the sprite registry, which the sprite sample below refers to by name.
    art::ensure();
    GameObject* canvas = ui::makeCanvas("Canvas");
    ui::makeImage(canvas, "Paper", UiPlace::stretch(), kPaper);
    auto* gallery = canvas->AddComponent<UiGallery>();

    ui::makeText(canvas, "Title", UiPlace::at({0.5f, 1}, {0, -40}, {1000, 110}), "Velimo UI", 80,
                 TextAnchor::MiddleCenter, kAccent)
        ->role = engine::FontRole::Display;

    // Images: plain, sprite, radial timer.
    caption(canvas, "ImagesCaption", {40, -170}, "Image / sprite / fill");
    ui::makeImage(canvas, "Plain", UiPlace::at({0, 1}, {40, -240}, {160, 160}), kAccent);
    ui::makeImage(canvas, "Sprite", UiPlace::at({0, 1}, {230, -240}, {160, 160}), kWhite)->sprite =
        "coin";
    Image* timer =
        ui::makeImage(canvas, "Timer", UiPlace::at({0, 1}, {420, -240}, {160, 160}), kAccent);
    timer->sprite = "Ring";
    // The radial fill is set up once here; Update then changes nothing but the fill amount.
    timer->type = Image::Type::Filled;
    timer->fillMethod = Image::FillMethod::Radial360;
    gallery->timer = timer;
    RawImage* raw = ui::makeElement(canvas, "Picture", UiPlace::at({0, 1}, {610, -240}, {160, 160}))
                        ->AddComponent<RawImage>();
    raw->texture = Picture::solid(64, 64, 0x3FA7F7FF);

    // Text: Turkish letters, wrapping and colour spans.
    caption(canvas, "TextCaption", {40, -430}, "Text");
    ui::makeText(canvas, "RichText", UiPlace::at({0, 1}, {40, -500}, {1000, 200}),
                 "Günün kelimesi: <color=#F7A52BFF>V E L</color> İ M O. Şoför ığdır, çağrı ötüşü; "
                 "uzun satırlar kutunun genişliğinde alt satıra kayar.",
                 44, TextAnchor::UpperLeft, kWhite);

    // Button and toggle.
    caption(canvas, "ButtonsCaption", {40, -720}, "Button / toggle");
    Button* button =
        ui::makeButton(canvas, "CountButton", UiPlace::at({0, 1}, {40, -790}, {360, 140}),
                       {0.2f, 0.66f, 0.33f, 1.0f}, "Dokun", 52);
    gallery->counterText =
        ui::makeText(canvas, "Counter", UiPlace::at({0, 1}, {420, -790}, {200, 140}), "0", 56,
                     TextAnchor::MiddleLeft, kWhite);
    // The button stores the listener, so it captures a checked reference rather than a raw pointer
    // to the gallery.
    Ref<UiGallery> self = gallery;
    button->onClick.AddListener([self] {
        if (!self) return;
        // Counts before it writes, so the first tap turns the initial "0" into "1".
        self->counterText->setText(std::to_string(++self->clicks));
    });
    Image* box =
        ui::makeImage(canvas, "Toggle", UiPlace::at({0, 1}, {640, -790}, {140, 140}), kCard, true);
    auto* toggle = box->gameObject().AddComponent<Toggle>();
    toggle->targetGraphic = box;
    // The inset of 24 on each side leaves a 92-unit mark inside the 140-unit box.
    toggle->graphic =
        ui::makeImage(&box->gameObject(), "Check", UiPlace::stretch({24, 24}, {-24, -24}), kAccent);
    // Gives the toggle its initial state without reporting it as a change.
    toggle->setIsOnWithoutNotify(true);

    // Text input: digits only, as the phone number field.
    caption(canvas, "InputCaption", {40, -960}, "Text input (digits)");
    Image* fieldBg = ui::makeImage(canvas, "PhoneField",
                                   UiPlace::at({0, 1}, {40, -1030}, {740, 120}), kCard, true);
    auto* field = fieldBg->gameObject().AddComponent<InputField>();
    field->targetGraphic = fieldBg;
    field->contentType = InputField::ContentType::Digits;
    // Ten is also the number of digits in the placeholder's pattern: 3 + 3 + 2 + 2.
    field->characterLimit = 10;
    field->textComponent =
        ui::makeText(&fieldBg->gameObject(), "FieldText", UiPlace::stretch({24, 0}, {-24, 0}), "",
                     48, TextAnchor::MiddleLeft, kWhite);
    // Uses the same inset, size and alignment as the field's text, so typed digits appear where
    // the pattern was.
    field->placeholder =
        ui::makeText(&fieldBg->gameObject(), "Placeholder", UiPlace::stretch({24, 0}, {-24, 0}),
                     "5XX XXX XX XX", 48, TextAnchor::MiddleLeft, {1, 1, 1, 0.4f});

    // Scrolling list.
    caption(canvas, "ListCaption", {40, -1180}, "Scroll list");
    Image* view =
        ui::makeImage(canvas, "List", UiPlace::at({0, 1}, {40, -1250}, {740, 520}), kCard, true);
    auto* list = view->gameObject().AddComponent<ScrollList>();
    // Anchored across the top edge of the view with no height of its own; the layout group
    // supplies that through fitContent. Twenty rows of 90, nineteen gaps of 12 and 32 of padding
    // make 2060, far more than the 520 of the view, so there is something to scroll.
    GameObject* content = ui::makeElement(&view->gameObject(), "Content",
                                          {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* layout = content->AddComponent<LayoutGroup>();
    layout->spacing = 12;
    layout->paddingTop = layout->paddingBottom = layout->paddingLeft = layout->paddingRight = 16;
    layout->stretchCross = true;
    layout->fitContent = true;
    for (int i = 1; i <= 20; ++i) {
        // The width of 0 is a placeholder that stretchCross replaces with the width of the list.
        // Odd and even rows take different shades so they can be told apart.
        Image* row =
            ui::makeImage(content, "Row" + std::to_string(i), UiPlace::at({0, 1}, {0, 0}, {0, 90}),
                          i % 2 ? kPaper : UiColor{0.18f, 0.2f, 0.28f, 1.0f});
        // The sample scores drop by 37 a row, from 963 in the first to 260 in the twentieth.
        ui::makeText(&row->gameObject(), "RowText", UiPlace::stretch({24, 0}, {-24, 0}),
                     std::to_string(i) + ". Oyuncu " + std::to_string(1000 - i * 37), 40,
                     TextAnchor::MiddleLeft, kWhite);
    }
    list->content = ui::rectOf(content);

    // The display face (titles, buttons, counters) with every Turkish letter.
    ui::makeText(canvas, "DisplaySample", UiPlace::at({0, 1}, {40, -1790}, {1000, 100}),
                 "Ğğ Şş Iı İi Çç Öö Üü 1234", 60, TextAnchor::MiddleLeft, kAccent)
        ->role = engine::FontRole::Display;

    // Dialog and spinner.
    Button* again =
        ui::makeButton(canvas, "DialogButton", UiPlace::at({1, 1}, {-40, -790}, {240, 140}),
                       {0.3f, 0.4f, 0.8f, 1.0f}, "Diyalog", 44);
    // Captures nothing, so it does not depend on the gallery still existing. The texts are looked
    // up at the tap, not when the screen is built.
    again->onClick.AddListener([] {
        MessageDialog::show(Lang::getText("YOU_DONT_HAVE_ENOUGH_COINS"), Lang::getText("OK"), "",
                            "");
    });
    Button* spin =
        ui::makeButton(canvas, "SpinnerButton", UiPlace::at({1, 1}, {-40, -960}, {240, 140}),
                       {0.45f, 0.3f, 0.7f, 1.0f}, "Bekle", 44);
    spin->onClick.AddListener([] { ActivityIndicator::show(3.0f); });
}

void UiGallery::Start() {
    // Changes the shared language before the dialog texts are looked up. Unlike
    // Splash::chooseLanguage this stores nothing, so the player's saved choice is untouched.
    Lang::suffix = "tr";
    MessageDialog::show(Lang::getText("ARE_YOU_SURE_YOU_WANT_TO_QUIT_THE_GAME"),
                        Lang::getText("YES"), Lang::getText("NO"), Lang::getText("QUIT"));
}

void UiGallery::Update() {
    // The reference is checked every time, so the update does nothing once the timer image is
    // gone.
    if (Image* t = timer.get()) {
        // Position within a 4-second cycle, from 0 up to but not including 1. One second in it is
        // 0.25, so the ring is three quarters full; it drains towards empty and then jumps back to
        // full. The remainder is taken in double, which keeps the motion smooth after a long run.
        const double cycle = std::fmod(Time::realtimeSinceStartup(), 4.0) / 4.0;
        t->setFillAmount(1.0f - static_cast<float>(cycle));
    }
}

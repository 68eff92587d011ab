// The UI's per-frame work on a busy screen: a 200-row list with captions
// under a dialog, as the leaderboard looks while a message is up.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiBuild.h"
#include "engine/ui/UiSystem.h"

using namespace engine;

namespace {
// Each row is a button with its own caption plus a separate score text. The backdrop and message
// are created after the whole list, as later children of the same canvas.
void buildScreen(int rows) {
    GameObject* canvas = ui::makeCanvas("Canvas");
    Image* view =
        ui::makeImage(canvas, "List", UiPlace::center({0, 0}, {930, 1400}), {1, 1, 1, 1}, true);
    auto* list = view->gameObject().AddComponent<ScrollList>();
    GameObject* content = ui::makeElement(&view->gameObject(), "Content",
                                          {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* layout = content->AddComponent<LayoutGroup>();
    layout->stretchCross = true;
    layout->fitContent = true;
    for (int i = 0; i < rows; ++i) {
        Button* b = ui::makeButton(content, "Row" + std::to_string(i),
                                   UiPlace::at({0, 1}, {0, 0}, {0, 120}), {1, 1, 1, 1},
                                   std::to_string(i + 1) + ". Oyuncu Çağrı", 44);
        // Scores fall by 37 a row, from 100000 in row 0 to 92637 in row 199, so the strings differ
        // from row to row.
        ui::makeText(&b->gameObject(), "Score", UiPlace::stretch(), std::to_string(100000 - i * 37),
                     44);
    }
    list->content = ui::rectOf(content);
    ui::makeImage(canvas, "Backdrop", UiPlace::stretch(), {0, 0, 0, 0.5f}, true);
    Text* msg = ui::makeText(
        canvas, "Message", UiPlace::center({0, 0}, {736, 400}),
        "Bağlantı kurulamadı. Lütfen internet bağlantını kontrol edip tekrar dene.", 52);
    (void)msg;
}
}  // namespace

// The screen is built once before timing starts and no frame is stepped, so the loop times
// buildDrawList alone. Passing the item count to DoNotOptimize keeps the compiler from dropping
// the result.
static void BM_DrawList200Rows(benchmark::State& state) {
    HeadlessApp app;
    buildScreen(200);
    UiSystem& ui = UiSystem::get();
    for (auto _ : state) benchmark::DoNotOptimize(ui.buildDrawList().items.size());
}
BENCHMARK(BM_DrawList200Rows);

// One iteration is two frames, one for the press and one for the release, so the reported time
// covers two app.step calls.
static void BM_FrameWithTap200Rows(benchmark::State& state) {
    HeadlessApp app;
    buildScreen(200);
    int finger = 0;
    for (auto _ : state) {
        Input::get().pushTouchDown(finger, {360, 640});
        app.step();
        Input::get().pushTouchUp(finger, {360, 640});
        app.step();
        // Finger ids run 0, 1, 2, 3 and back to 0; each press is released before the next id is
        // used.
        finger = (finger + 1) % 4;
    }
}
BENCHMARK(BM_FrameWithTap200Rows);

static void BM_WrapParagraph(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "Günün kelimesi <color=#F7A52BFF>V E L</color> şöyle ığdır çağrı. ";
    // Parsed once outside the loop, so that only layoutText is timed.
    const auto runs = parseRichText(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutText(runs, 52, 1.0f, 736, true, fontMetrics()).height);
}
BENCHMARK(BM_WrapParagraph);

BENCHMARK_MAIN();

// Painting the in-run screens in a real window (under Xvfb with software GL on
// CI): the HUD with five power-up timers, the revive screen and the main menu
// at once, with their sprites and with the same screens as plain rectangles.
// Counters: heap allocations and draw calls per frame; the sprites' share of
// both is the difference between the two runs (sprites are uploaded once).
// BM_PaintAllSprites is the one-off cost of painting every registered sprite.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "bench/BenchSupport.h"
#include "engine/app/WindowApp.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/render/RenderService.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteRegistry.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/missions/PlayerInfo.h"
#include "game/screens/GameMenu.h"
#include "game/screens/MainMenu.h"
#include "game/screens/PowerUpItem.h"
#include "game/screens/ReviveMenu.h"

namespace {

std::unique_ptr<engine::WindowApp> g_app;
bool g_plain = false;

// Holds the timers part-way round (no run counts them down here).
class HoldTimers : public engine::Component {
public:
    void LateUpdate() override {
        int i = 0;
        for (auto& r : PowerUpItem::items)
            if (r) r->setTime(10.0f + 20.0f * static_cast<float>(i++));
        if (ReviveMenu::instance) ReviveMenu::instance->isTimerActive = false;
    }
};

void buildScreens() {
    engine::BuildScope scope;
    engine::GameObject* canvas = engine::ui::makeCanvas("Canvas");
    canvas->AddComponent<HoldTimers>();
    buildMainMenu(canvas);
    buildGameMenu(canvas)->SetActive(true);
    GameMenu::instance->scoreText = "48210";
    GameMenu::instance->coinText = "312";
    GameMenu::instance->multiplierText = "LEVEL 12";
    for (int t : {MAGNET, SCORE, SUPER_JUMP, FLY, SHIELD}) PowerUpItem::start(t, 10.0f);
    for (auto& r : PowerUpItem::items) r->duration = 0.0f;  // held by HoldTimers
    buildReviveMenu(canvas)->SetActive(true);
    PlayerInfo::currDeathCount = 1;
    ReviveMenu::startTimer(6.0f);
    if (g_plain)
        for (engine::Image* img : canvas->GetComponentsInChildren<engine::Image>(true))
            img->sprite.clear();
}

void paintFrames(benchmark::State& state, bool plain) {
    if (!g_app) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    g_plain = plain;
    PowerUpItem::reset();
    g_app->loadScene("UiPaintBench");
    // Warm up: the scene starts, the sprites are painted and uploaded, the text cached.
    for (int i = 0; i < 30; ++i) {
        g_app->runFrame(1.0 / 60.0);
        SDL_GL_SwapWindow(g_app->window());
    }
    const unsigned long long before = gAllocations.load();
    double draws = 0.0;
    for (auto _ : state) {
        g_app->runFrame(1.0 / 60.0);
        SDL_GL_SwapWindow(g_app->window());
        draws += engine::RenderService::get().lastFrame().drawCalls;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(gAllocations.load() - before) / n;
    state.counters["draws/frame"] = draws / n;
}

// Runs first: the registry paints each sprite once per process.
void BM_PaintAllSprites(benchmark::State& state) {
    art::ensure();
    for (auto _ : state) {
        const auto names = engine::SpriteRegistry::names();
        while (!engine::SpriteRegistry::prepare(1.0)) {
        }
        state.counters["sprites"] = static_cast<double>(names.size());
    }
}
BENCHMARK(BM_PaintAllSprites)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PaintScreensWithSprites(benchmark::State& state) {
    paintFrames(state, false);
}
BENCHMARK(BM_PaintScreensWithSprites)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_PaintScreensPlain(benchmark::State& state) {
    paintFrames(state, true);
}
BENCHMARK(BM_PaintScreensPlain)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A scratch data folder and no network: the bench never touches a player's progress.
    bench::ScratchDir dir;
    bench::offline();

    g_app = bench::openWindow("bench_ui_paint");
    if (g_app) {
        engine::SceneManager::RegisterScene("UiPaintBench", buildScreens);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_app.reset();
    return 0;
}

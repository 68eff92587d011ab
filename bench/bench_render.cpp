// Rendering the game in a real window (under Xvfb with software GL on CI):
// one frame of the densest block of the track, and frames of an autoplayed
// run. Counters: draw calls per frame, and per frame the time on the CPU for
// simulation plus render submission (runFrame) and the whole frame with the
// buffer swap, median and worst; the merged groups drawn (one draw each) and
// how many of them had moved bones to send.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/anim/Animator.h"
#include "engine/app/WindowApp.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "game/app/GameLaunch.h"
#include "game/missions/PlayerInfo.h"
#include "game/run/AutoplayBot.h"
#include "game/run/CamMenuAnim.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/track/TrackContent.h"

using engine::GameObject;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<engine::WindowApp> g_app;

// A frame drawn and shown but not measured (warming up): without the swap
// the software rasteriser would pile the frames up for the first measured one.
void untimedFrame() {
    g_app->runFrame(1.0 / 60.0);
    SDL_GL_SwapWindow(g_app->window());
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct FrameTimes {
    std::vector<double> cpu, whole, engineCpu;
    std::vector<double> draws, gather, submit, rebuilds, instances, triangles;
    std::vector<double> skinned, paletteUpdates;  // merged groups drawn, and re-sent
    void frame() {
        const auto t0 = Clock::now();
        g_app->runFrame(1.0 / 60.0);
        const auto t1 = Clock::now();
        SDL_GL_SwapWindow(g_app->window());
        const auto t2 = Clock::now();
        cpu.push_back(ms(t1 - t0));
        whole.push_back(ms(t2 - t0));
        const auto& st = engine::RenderService::get().lastFrame();
        draws.push_back(st.drawCalls);
        gather.push_back(st.gatherMs);
        // The engine's own work: the frame less the time spent inside the GL driver
        // (which under software GL also shades the vertices on this thread).
        engineCpu.push_back(ms(t1 - t0) - st.submitMs);
        submit.push_back(st.submitMs);
        rebuilds.push_back(st.batchRebuilds);
        instances.push_back(st.instances);
        triangles.push_back(st.triangles);
        skinned.push_back(st.skinnedDraws);
        paletteUpdates.push_back(st.paletteUpdates);
    }
    void report(benchmark::State& state) const {
        state.counters["draw_calls_median"] = median(draws);
        state.counters["draw_calls_worst"] =
            draws.empty() ? 0.0 : *std::max_element(draws.begin(), draws.end());
        state.counters["cpu_ms_median"] = median(cpu);
        state.counters["cpu_ms_worst"] =
            cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end());
        state.counters["engine_cpu_ms_median"] = median(engineCpu);
        state.counters["engine_cpu_ms_worst"] =
            engineCpu.empty() ? 0.0 : *std::max_element(engineCpu.begin(), engineCpu.end());
        state.counters["gather_ms_median"] = median(gather);
        state.counters["submit_ms_median"] = median(submit);
        double r = 0;
        for (double x : rebuilds) r += x;
        state.counters["batch_rebuilds"] = r;
        state.counters["instances_median"] = median(instances);
        state.counters["triangles_median"] = median(triangles);
        state.counters["merged_draws_median"] = median(skinned);
        state.counters["palette_updates_median"] = median(paletteUpdates);
        state.counters["frame_ms_median"] = median(whole);
        state.counters["frame_ms_worst"] =
            whole.empty() ? 0.0 : *std::max_element(whole.begin(), whole.end());
    }
};

int renderersBelow(GameObject& go) {
    return static_cast<int>(go.GetComponentsInChildren<engine::MeshRenderer>(true).size());
}

// The block with the most drawn parts per unit of length, once dressed.
const BlockDef* densestBlock() {
    const BlockDef* best = nullptr;
    double bestDensity = -1.0;
    for (const BlockDef& b : TrackContent::current().blocks) {
        GameObject* go =
            engine::Templates::Instantiate(TrackContent::blockTemplateName(b.name),
                                           glm::vec3(0, -500, -2000), glm::quat(1, 0, 0, 0));
        if (!go) continue;
        const double density = renderersBelow(*go) / std::max(1.0f, b.maxZ);
        if (density > bestDensity) {
            bestDensity = density;
            best = &b;
        }
        engine::Destroy(go);
    }
    g_app->runFrame(1.0 / 60.0);
    return best;
}

void BM_DensestBlockFrame(benchmark::State& state) {
    if (!g_app) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    g_app->loadScene("Game");
    g_app->runFrame(1.0 / 60.0);
    const BlockDef* dense = densestBlock();
    if (!dense) {
        state.SkipWithError("no blocks");
        return;
    }
    // The run controller stands still; the street ahead is the dense block, over and over.
    Game* game = Game::instance.get();
    if (game) {
        game->setEnabled(false);
        for (const auto& c : game->gameObject().children()) engine::Destroy(c.get());
    }
    if (GameObject* bus = GameObject::Find("Otobus")) bus->SetActive(false);
    for (float z = 0.0f; z < 170.0f; z += dense->maxZ)
        engine::Templates::Instantiate(TrackContent::blockTemplateName(dense->name),
                                       glm::vec3(0, 0, z), glm::quat(1, 0, 0, 0));
    PlayerScript* player = PlayerScript::instance.get();
    if (player) {
        player->transform().setPosition({0, 0, 4});
        player->transform().setRotation(glm::quat(1, 0, 0, 0));
        if (auto* a = player->GetComponent<engine::Animator>()) a->SetBool("isGameRunning", true);
        if (player->pursuer) {
            player->pursuer->transform().setPosition({0, 0, 0.5f});
            player->pursuer->transform().setRotation(glm::quat(1, 0, 0, 0));
        }
    }
    if (GameObject* cam = GameObject::Find("Main Camera")) {
        if (auto* drift = cam->GetComponent<CamMenuAnim>()) drift->setEnabled(false);
        cam->transform().setPosition({0, 2.5f, 1.5f});
        cam->transform().setEulerAngles({25, 0, 0});
    }
    for (int i = 0; i < 30; ++i) untimedFrame();  // batches built, textures uploaded

    FrameTimes t;
    for (auto _ : state) t.frame();
    t.report(state);
    state.SetLabel(dense->name);
}
BENCHMARK(BM_DensestBlockFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_AutoplayRunFrames(benchmark::State& state) {
    if (!g_app) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    g_app->loadScene("Game");
    int menuFrames = 0;
    const auto drive = [&] {
        Game* game = Game::instance.get();
        if (!game || !PlayerScript::instance) return;
        if (game->isMenuActive) {
            if (!GameObject::Find("AutoplayBot"))
                GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
            if (++menuFrames >= 10) {
                menuFrames = 0;
                game->OnStartButtonClicked();
            }
        } else if (game->reviveMenu && game->reviveMenu->activeSelf()) {
            game->ShowEndMenu();
        }
    };
    // Past the intro, into the running.
    for (int i = 0; i < 240; ++i) {
        untimedFrame();
        drive();
    }
    FrameTimes t;
    for (auto _ : state) {
        t.frame();
        drive();
    }
    t.report(state);
}
BENCHMARK(BM_AutoplayRunFrames)->Iterations(900)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A scratch data folder and no network: the bench never touches a player's progress.
    bench::ScratchDir dir;
    bench::offline();

    g_app = bench::openWindow("bench_render");
    if (g_app) {
        registerGameContent();
        PlayerInfo::MissionsInit();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_app.reset();
    return 0;
}

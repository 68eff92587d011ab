// The game in a browser page (scripts/web.sh builds it; web/index.html loads it).
//
// The address's options arrive as the command line (web/pre.js): the player's
// game, ?autoplay=1&seed=S (the autoplay director and bot play it drawn), or
// ?headless=1&seed=S&seconds=N (the desktop's headless summary, printed as
// "velimo web: ..."). The page's event loop calls one frame per animation frame.

#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/app/WindowApp.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/platform/Random.h"
#include "engine/platform/StoredSettings.h"
#include "engine/ui/RectTransform.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "game/frontend/Splash.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/run/PlayerScript.h"

namespace {

// Seconds between copies of the data folder to IndexedDB when no commit
// asked for one (files other than the settings: reminders, analytics).
constexpr double kSyncInterval = 5.0;

void showNote(const std::string& en, const std::string& tr) {
    EM_ASM({ velimoNote(UTF8ToString($0), UTF8ToString($1)); }, en.c_str(), tr.c_str());
}

struct Page {
    std::unique_ptr<engine::WindowApp> app;
    std::unique_ptr<AutoplayDirector> director;
    int framesPerTick = 1;  // animation frames per game frame
    std::uint64_t syncedGroups = 0;
    double lastSync = 0.0;
    std::string state;  // the last velimo_state() answer
};

Page* page = nullptr;

void syncDataFolder() {
    EM_ASM({ Module.velimoSync(); });
    page->lastSync = engine::Time::realtimeSinceStartup();
}

void frame() {
    Page& p = *page;
    if (!p.app->frame()) {
        emscripten_cancel_main_loop();
        return;
    }
    p.director->afterFrame();
    // The game's frame rate in whole animation frames (30 of a 60 Hz display's).
    const int target = engine::Screen::targetFrameRate();
    const int every = target > 0 && target <= 30 ? 2 : 1;
    if (every != p.framesPerTick) {
        p.framesPerTick = every;
        emscripten_set_main_loop_timing(EM_TIMING_RAF, every);
    }
    // A commit reached the (in-memory) disk: copy it to IndexedDB.
    const engine::StoredSettings* store = engine::StoredSettings::existingInstance();
    const std::uint64_t groups = store ? store->groupsOnDisk() : 0;
    if (groups != p.syncedGroups ||
        engine::Time::realtimeSinceStartup() - p.lastSync > kSyncInterval) {
        p.syncedGroups = groups;
        syncDataFolder();
    }
}

bool openPage(const LaunchOptions& options) {
    page = new Page();
    page->app = std::make_unique<engine::WindowApp>(/*ownWorld=*/true);
    engine::WindowApp::Options wo;
    // The canvas fills the viewport (CSS pixels; the drawable is at the device's ratio).
    wo.width = EM_ASM_INT({ return window.innerWidth; });
    wo.height = EM_ASM_INT({ return window.innerHeight; });
    wo.multisample = 0;
    if (!page->app->open(wo)) {
        showNote("Velimo could not start its graphics: " + page->app->error(),
                 "Velimo grafiklerini başlatamadı: " + page->app->error());
        return false;
    }
    engine::WindowApp& app = *page->app;
    engine::Random::global().seed(options.seed);
    if (!registerGameContent()) {
        showNote("Velimo could not start: no playable track.",
                 "Velimo başlayamadı: oynanabilir bir yol yok.");
        return false;
    }
    PlayerInfo::MissionsInit();
    const bool driven = options.autoplay;
    if (driven) {
        Splash::chooseLanguage();
        AutoplayDirector::stageOpeningDialogs(false, false);
    }
    app.loadScene(driven ? scene_name::kGame : scene_name::kFirst);
    AutoplayDirector::Options d = HeadlessRun::directorOptions(options);
    d.drive = driven;
    d.bot = driven;
    page->director = std::make_unique<AutoplayDirector>(d);
    return true;
}

}  // namespace

extern "C" {

// What the page's tests read: the screen up, the runner's lane, the coins,
// the language the game took from the browser.
EMSCRIPTEN_KEEPALIVE const char* velimo_state() {
    if (!page || !page->director) return "{}";
    const PlayerScript* runner = PlayerScript::instance.get();
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"screen\":\"%s\",\"lane\":%d,\"coins\":%d,\"runCoins\":%d,\"frames\":%llu,"
                  "\"width\":%d,\"height\":%d,\"lang\":\"%s\"}",
                  AutoplayDirector::screenName(page->director->screen()), runner ? runner->lane : 0,
                  SecuredPlayerPrefs::GetInt(stored_key::kCoins), RunState::current().coins.get(),
                  static_cast<unsigned long long>(engine::Time::frameCount()),
                  engine::Screen::width(), engine::Screen::height(), Lang::suffix.c_str());
    page->state = buf;
    return page->state.c_str();
}

// Where the named UI element is drawn, in drawable pixels from the top left
// ("{}" when there is none): the page's tests tap buttons by name.
EMSCRIPTEN_KEEPALIVE const char* velimo_region(const char* name) {
    static std::string out;
    out = "{}";
    engine::GameObject* go = engine::GameObject::Find(name);
    engine::RectTransform* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) return out.c_str();
    const engine::UiRect r = rt->screenBounds();
    char buf[160];
    std::snprintf(buf, sizeof buf, "{\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f}", r.x,
                  static_cast<float>(engine::Screen::height()) - r.yMax(), r.width, r.height);
    out = buf;
    return out.c_str();
}

// The page went to the background (0) or came back (1): as focus on the desktop.
EMSCRIPTEN_KEEPALIVE void velimo_visibility(int visible) {
    if (!page || !page->app) return;
    page->app->setFocus(visible != 0);
    if (!visible) syncDataFolder();
}
}

int main(int argc, char** argv) {
    const LaunchOptions options = parseLaunchOptions(argc, argv);
    for (const std::string& e : options.errors) std::fprintf(stderr, "velimo: %s\n", e.c_str());
    if (options.headless) {
        // As fast as the page runs it, undrawn; the summary line is the result.
        const int status = runHeadless(options);
        std::fflush(stdout);
        return status;
    }
    if (!openPage(options)) return 1;
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}

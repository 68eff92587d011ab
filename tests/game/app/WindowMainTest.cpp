// The built game in a real window on a virtual display: a screenshot must be
// a drawn frame of the screen it was taken for, not an empty or single-colour
// picture.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDataDir.h"

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(SDL_Surface* s, int x, int y) {
    const auto* p =
        static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    std::memcpy(&v, p, s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return {r, g, b};
}

// Distinct colours in a region, each channel rounded to 16 levels so noise
// from dithering or filtering does not count.
int distinctColours(SDL_Surface* s, int x0, int y0, int x1, int y1) {
    std::set<int> seen;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const Rgb c = pixel(s, x, y);
            seen.insert((c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4));
        }
    return static_cast<int>(seen.size());
}

// Runs the binary under xvfb-run with software GL; returns its exit status.
// `extra` comes after the capture flags, so it may set its own delay.
int runCapture(const std::filesystem::path& dir, const std::string& extra) {
    const std::string shot = (dir / "shot.png").string();
    // The display and GL libraries keep a few allocations to the end of the
    // process; the leak check would fail the run for them, memory errors still do.
    const std::string cmd =
        "cd '" + dir.string() + "' && VELIMO_DATA_DIR='" + dir.string() +
        "' VELIMO_NETWORK=off LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 "
        "timeout 300 xvfb-run -a -s "
        "\"-screen 0 1280x1024x24\" '" VELIMO_BINARY_DIR "/velimo' --screenshot '" +
        shot + "' --screenshot-after 5 " + extra + " > '" + (dir / "out.txt").string() + "' 2>&1";
    return std::system(cmd.c_str());
}

// The last lines the run printed, for the failure message.
std::string tail(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

// Runs velimo under xvfb with `args` and loads the screenshot of its default
// portrait window; null (with the failure recorded) when either went wrong.
SDL_Surface* capture(const velimo_test::TempDir& dir, const std::string& args) {
    const int status = runCapture(dir.path(), args);
    if (status != 0) {
        ADD_FAILURE() << "velimo exited with " << status << ":\n" << tail(dir.path() / "out.txt");
        return nullptr;
    }
    SDL_Surface* img = IMG_Load((dir.path() / "shot.png").c_str());
    if (!img) {
        ADD_FAILURE() << IMG_GetError();
        return nullptr;
    }
    EXPECT_EQ(img->w, 540);
    EXPECT_EQ(img->h, 960);
    return img;
}

struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};

// The "velimo: region <screen> <element> x y w h" lines of a capture run:
// where each screen's key elements were drawn, keyed "screen/element".
std::map<std::string, Region> reportedRegions(const std::filesystem::path& out) {
    std::map<std::string, Region> found;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string velimo, region, screen, name;
        Region r;
        if (words >> velimo >> region >> screen >> name >> r.x >> r.y >> r.w >> r.h &&
            velimo == "velimo:" && region == "region")
            found[screen + "/" + name] = r;
    }
    return found;
}

// Share of a region's pixels (every other one each way) of one kind.
double share(SDL_Surface* s, const Region& r, const std::function<bool(Rgb)>& kind) {
    int hits = 0, all = 0;
    for (int y = std::max(0, r.y); y < std::min(s->h, r.y + r.h); y += 2)
        for (int x = std::max(0, r.x); x < std::min(s->w, r.x + r.w); x += 2) {
            ++all;
            if (kind(pixel(s, x, y))) ++hits;
        }
    return all ? static_cast<double>(hits) / all : 0.0;
}

// The colours the screens are drawn in.
bool orange(Rgb c) {
    return c.r > 200 && c.g > 100 && c.g < 200 && c.b < 110;
}
bool green(Rgb c) {
    return c.g > c.r + 50 && c.g > c.b + 20;
}
// The results' score panel: near-black slate.
bool panel(Rgb c) {
    return c.r + c.g + c.b < 200 && std::abs(c.r - c.b) < 40;
}
bool blue(Rgb c) {
    return c.b > 180 && c.b > c.r + 80 && c.g < c.b;
}
bool navy(Rgb c) {
    return c.b > c.r + 12 && c.r + c.g + c.b < 330;
}
// The street's daylight sky and its grey asphalt.
bool sky(Rgb c) {
    return c.b >= 170 && c.b > c.r + 15;
}
bool asphalt(Rgb c) {
    return std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 24 && c.r > 50 && c.r < 120;
}

}  // namespace

TEST(WindowScreenshot, AutoplayFrameShowsTheStreet) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    velimo_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The first day's reward panel comes and goes before the run starts; on a
    // busy machine the boot takes longer, so the capture waits for the run's HUD.
    SDL_Surface* img = capture(dir, "--autoplay --screenshot-on hud --screenshot-timeout 120");
    ASSERT_NE(img, nullptr);

    // Not blank: the whole frame has many colours, the sky shows between the
    // houses at the top and the asphalt fills the bottom, the right way up.
    // Shares of a fifth, not one row's colour: lane marks, coins and the
    // camera's start move through any single row.
    EXPECT_GT(distinctColours(img, 0, 0, img->w, img->h), 40);
    const Region top{0, 0, img->w, img->h / 5};
    const Region bottom{0, img->h * 4 / 5, img->w, img->h / 5};
    EXPECT_GT(share(img, top, sky), 0.05);
    EXPECT_LT(share(img, bottom, sky), 0.05);
    EXPECT_GT(share(img, bottom, asphalt), 0.6);
    EXPECT_LT(share(img, top, asphalt), 0.4);
    // The street ahead (the middle band): road, markings, pavements, pieces.
    EXPECT_GE(distinctColours(img, 0, img->h / 5, img->w, img->h * 3 / 5), 8);
    SDL_FreeSurface(img);
}

// The UI gallery in the window: its Turkish dialog is open over the widgets.
TEST(WindowScreenshot, UiGalleryFrameShowsTheDialog) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    velimo_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // "--after" is the short form of "--screenshot-after".
    SDL_Surface* img = capture(dir, "--ui-gallery --after 2");
    ASSERT_NE(img, nullptr);
    if (img->w != 540 || img->h != 960) {
        SDL_FreeSurface(img);
        return;
    }

    // Widgets, text and the dialog's buttons: many colours over the frame.
    EXPECT_GT(distinctColours(img, 0, 0, img->w, img->h), 20);
    // The dialog's light panel in the middle against the dark backdrop at a corner.
    const Rgb panel = pixel(img, img->w / 2, img->h * 2 / 5);
    const Rgb backdrop = pixel(img, 8, img->h - 8);
    EXPECT_GT(std::abs(panel.r - backdrop.r) + std::abs(panel.g - backdrop.g) +
                  std::abs(panel.b - backdrop.b),
              200);
    // Inside the dialog: panel, title and message text, two coloured buttons.
    EXPECT_GE(distinctColours(img, img->w / 5, img->h / 3, img->w * 4 / 5, img->h * 2 / 3), 5);
    SDL_FreeSurface(img);
}

// One autoplay run that loses every dodge and pays no revive, captured on
// each screen of the loop as it comes up: each frame shows its screen's own
// elements where the run reported them, where the other frames do not.
TEST(WindowScreenshot, LoopScreensAreCapturedOnTheirState) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    velimo_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const int status = runCapture(dir.path(),
                                  "--screenshot-on menu,hud,revive,results --start-powerup magnet "
                                  "--mistakes 1 --no-revive --screenshot-timeout 120");
    ASSERT_EQ(status, 0) << tail(dir.path() / "out.txt");
    const auto regions = reportedRegions(dir.path() / "out.txt");

    const char* screens[] = {"menu", "hud", "revive", "results"};
    std::map<std::string, SDL_Surface*> frames;
    for (const char* screen : screens) {
        SDL_Surface* img =
            IMG_Load((dir.path() / ("shot-" + std::string(screen) + ".png")).c_str());
        ASSERT_NE(img, nullptr) << screen << ": " << IMG_GetError();
        EXPECT_EQ(img->w, 540);
        EXPECT_EQ(img->h, 960);
        EXPECT_GT(distinctColours(img, 0, 0, img->w, img->h), 20) << screen;
        frames[screen] = img;
    }

    // Each element in its own frame, and the same spot in the frames where the
    // street (or another screen's backdrop) would be drawn there instead.
    struct Look {
        const char* screen;
        const char* element;
        bool (*kind)(Rgb);
        double atLeast;  // share in its own frame
        std::vector<const char*> notIn;
        const char* what;
    };
    const Look looks[] = {
        {"menu", "MISSIONS", navy, 0.4, {"hud", "results"}, "the missions button's panel"},
        {"hud", "PowerUpItem", orange, 0.12, {"menu", "revive"}, "the power-up timer's ring"},
        {"revive", "SkipButton", green, 0.2, {"menu", "hud", "results"}, "the countdown ring"},
        {"revive", "AkbilButton", orange, 0.5, {"menu", "hud"}, "the akbil button"},
        {"results", "MENU", blue, 0.5, {"menu", "hud", "revive"}, "the button back to the menu"},
        {"results", "PLAY_AGAIN", green, 0.5, {"menu", "hud", "revive"}, "the play-again button"},
        {"results", "ScoreText", panel, 0.5, {"menu", "hud"}, "the score's dark panel"},
    };
    for (const Look& look : looks) {
        const std::string key = std::string(look.screen) + "/" + look.element;
        const auto at = regions.find(key);
        ASSERT_NE(at, regions.end()) << key << " not reported:\n" << tail(dir.path() / "out.txt");
        const Region& r = at->second;
        const double own = share(frames[look.screen], r, look.kind);
        EXPECT_GE(own, look.atLeast) << look.what << " (" << key << ")";
        for (const char* other : look.notIn)
            EXPECT_LT(share(frames[other], r, look.kind), own * 0.5)
                << look.what << " (" << key << ") also in the " << other << " frame";
    }
    for (auto& [name, img] : frames) SDL_FreeSurface(img);
}

// A screen that does not come up in time fails the capture: no picture, a
// failing status and the reason.
TEST(WindowScreenshot, StateCaptureTimesOut) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    velimo_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The results need a run and a death: far more than a second.
    const int status = runCapture(dir.path(), "--screenshot-on results --screenshot-timeout 1");
    EXPECT_NE(status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "shot.png"));
    EXPECT_NE(tail(dir.path() / "out.txt").find("no results screen within 1.0 s"),
              std::string::npos)
        << tail(dir.path() / "out.txt");
}

// A landscape window: the menu and the HUD keep their elements on screen, in
// their colours, where the run reports them.
TEST(WindowScreenshot, LandscapeKeepsTheMenuAndHudOnScreen) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    velimo_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const int status =
        runCapture(dir.path(),
                   "--window 960x540 --screenshot-on menu,hud --start-powerup magnet "
                   "--screenshot-timeout 60");
    ASSERT_EQ(status, 0) << tail(dir.path() / "out.txt");
    const auto regions = reportedRegions(dir.path() / "out.txt");
    struct Look {
        const char* screen;
        const char* element;
        bool (*kind)(Rgb);
        double atLeast;
    };
    for (const Look look :
         {Look{"menu", "MISSIONS", navy, 0.4}, Look{"hud", "PowerUpItem", orange, 0.12}}) {
        SDL_Surface* img =
            IMG_Load((dir.path() / ("shot-" + std::string(look.screen) + ".png")).c_str());
        ASSERT_NE(img, nullptr) << look.screen << ": " << IMG_GetError();
        EXPECT_EQ(img->w, 960);
        EXPECT_EQ(img->h, 540);
        const std::string key = std::string(look.screen) + "/" + look.element;
        const auto at = regions.find(key);
        ASSERT_NE(at, regions.end()) << key << " not reported";
        const Region& r = at->second;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= img->w && r.y + r.h <= img->h)
            << key << " off screen: " << r.x << " " << r.y << " " << r.w << " " << r.h;
        EXPECT_GE(share(img, r, look.kind), look.atLeast) << key;
        SDL_FreeSurface(img);
    }
}

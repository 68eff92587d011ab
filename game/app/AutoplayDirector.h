#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/platform/Random.h"

class AutoplayBot;
class Game;
namespace engine {
class GameObject;
}

// Plays the whole loop as a player would, through the screens' own buttons:
// taps the menu's play area, lets the autoplay bot run, at a death pays the
// akbil revive when the wallet holds the price (else lets the offer run out),
// taps the results screen's button back to the menu, and starts the next run
// from the reloaded "Game" scene. The headless run and the window both call
// afterFrame() once after every engine frame; it only pushes touches between
// frames, as the platform does.
class AutoplayDirector {
public:
    // What is up on screen. Loading: a scene transition covers or uncovers it.
    // Missions and Pause are the missions menu from the main menu and from the
    // HUD; LevelInfo and LevelReset the opening dialogs of the game scene.
    // Daily: the daily reward panel; Ad: an advertisement's clip, over everything.
    enum class Screen : std::uint8_t {
        None,
        Boot,
        Menu,
        Intro,
        Hud,
        Revive,
        Results,
        Loading,
        Missions,
        Pause,
        Settings,
        LevelInfo,
        LevelReset,
        Daily,
        Ad,
        Store,   // the store on its upgrades tab
        Offers,  // the store on its offers tab
        Skins,   // the "SkinsMenu" scene
        Monthly,
        Gift,
        Leaderboard,
        Prizes,  // the leaderboard on its prizes tab
        Phone,
        Net,
        Update,
    };
    static const char* screenName(Screen s);
    // "menu", "hud", "revive", "results", "missions", "pause", "settings",
    // "levelinfo", "levelreset", "daily", "ad", "store", "offers", "skins",
    // "monthly", "gift", "leaderboard", "prizes", "phone", "net", "update" (and the
    // other names above); false for any other.
    static bool parseScreen(std::string_view name, Screen& out);

    struct Options {
        bool drive = true;          // tap through the loop; false only watches the screens
        bool bot = true;            // the autoplay bot joins each game scene to run
        double mistakes = 0.0;      // the bot's share of missed dodges, 0..1
        std::uint64_t botSeed = 1;  // the bot's own draws (which dodges it misses)
        bool revive = true;         // pay the akbil revive when the wallet holds the price
        // At a first death, watch the advertisement to revive when one is offered.
        bool watchAds = false;
        // When no revive is paid: tap the countdown ring (a second off per tap)
        // rather than wait the offer out.
        bool skipCountdown = false;
        // Hold on this screen: watch it, tap nothing there (screenshots).
        Screen holdAt = Screen::None;
        // Started when each run begins: "magnet", "score", "jump", "fly" or "shield".
        std::string startPowerUp;
        double menuGlance = 0.5;     // real seconds the menu is up before the tap
        double reviveGlance = 1.5;   // before the akbil button is pressed
        double resultsGlance = 3.0;  // the count-up ends at 2.3 s; then back to the menu
    };

    // One step of the loop, with the wallet and the best score at that moment.
    struct Event {
        enum class Kind : std::uint8_t {
            MenuUp,      // a fresh "Game" scene with its main menu, uncovered
            RunStarted,  // the tap on the play area started the run
            Death,       // the revive screen opened
            Revived,     // the akbil revive was paid (price 0: an advertisement was watched)
            RunEnded,    // the offer ran out: results scene or straight back
            ResultsUp,   // the results scene, uncovered
        };
        Kind kind;
        int run = 0;             // runs started so far (this one included)
        int death = 0;           // deaths of this run
        int price = 0;           // Death: the revive price; Revived: what was paid
        int akbils = 0;          // wallet
        int coins = 0;           // wallet
        int runCoins = 0;        // coins of this run
        int best = 0;            // stored best score
        float score = 0.0f;      // this run's score
        bool toResults = false;  // RunEnded: the results scene comes next
    };
    static const char* eventName(Event::Kind k);
    // The names `Options::startPowerUp` takes.
    static bool knownPowerUp(std::string_view name);

    struct Counts {
        int runs = 0, deaths = 0, revives = 0, akbilsSpent = 0, results = 0;
        int adRevives = 0;       // revives paid by watching an advertisement
        double distance = 0.0;   // world units run
        std::int64_t score = 0;  // sum of the finished runs' scores
        std::int64_t coins = 0;  // coins of the finished runs
        int powerUps = 0, tackles = 0;
    };

    explicit AutoplayDirector(Options options);

    void afterFrame();
    // Moves the hold (a capture of the held screen was taken; the next is another).
    void setHoldAt(Screen s) { options_.holdAt = s; }

    Screen screen() const { return screen_; }
    // Real seconds the current screen has been up.
    double screenSeconds() const;
    const Counts& counts() const { return counts_; }
    // Score and coins of the run in progress (0 between runs).
    float liveScore() const;
    int liveCoins() const;
    bool runInProgress() const { return inRun_; }

    std::function<void(const Event&)> onEvent;

    // The screen the current state shows (no driving, no bookkeeping).
    static Screen currentScreen();
    // The level dialogs open by themselves at the game scene's start, not on a
    // tap: a capture of them sets up their occasion (the month's last day; a
    // new score period after level 12, answered here rather than by a server).
    // Without `levelInfo` the information is not offered at all, so a driven
    // run plays the same whatever the date. Call before the game scene loads,
    // on a scratch data folder.
    static void stageOpeningDialogs(bool levelInfo, bool levelReset);
    // The bot of the loaded game scene, if any.
    static AutoplayBot* bot();

    // What is alive in the engine: objects of every loaded scene (the kept-alive
    // one included, inactive ones too) and their components. For leak checks.
    struct Census {
        std::size_t objects = 0, components = 0;
        std::size_t total() const { return objects + components; }
    };
    static Census census();

private:
    void emit(Event::Kind kind, int price = 0, bool toResults = false);
    void tapObject(const char* name);
    // Taps the object named `name` below `root`.
    void tapIn(engine::GameObject* root, const char* name);
    // Closes a screen that is not to be captured, a moment after it came up.
    void closeScreen(engine::GameObject* root, const char* closeButton);
    void tap(glm::vec2 pixels);
    bool pumpTap();
    void onMenu();
    void onHud();
    void onRevive();
    void onResults();
    void onHudPause();
    void onDaily();
    void onStore();
    void startPowerUp();

    Options options_;
    // One stream for the bots of the whole session, apart from the game's.
    engine::Random botRandom_;
    Screen screen_ = Screen::None;
    double screenSince_ = 0.0;
    // A tap in flight: down was pushed, up goes on the next frame.
    bool tapDown_ = false;
    glm::vec2 tapAt_{0.0f};
    int tapsThisScreen_ = 0;
    double lastTap_ = -1.0;

    bool inRun_ = false;
    bool powerUpDone_ = false;
    int lastDeaths_ = 0;
    float lastZ_ = 0.0f;
    // The run controller of the last frame; a new one means the scene was reloaded.
    engine::Ref<Game> lastGame_;
    // The wallet and the price when the revive screen opened, to see a revive paid.
    int akbilsAtDeath_ = 0, priceAtDeath_ = 0;
    bool revivePressed_ = false;  // the akbil button, at this death
    bool adPressed_ = false;      // the advertisement button, at this death
    Screen beforeAd_ = Screen::None;
    Counts counts_;
    // The all-time mission counters as last seen; they restart with a new level.
    bool countersSeen_ = false;
    std::int32_t lastPowerUps_ = 0, lastTackles_ = 0;
};

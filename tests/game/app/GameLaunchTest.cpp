// The command line and the headless autoplay command.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "engine/platform/LocalNotifications.h"
#include "game/app/GameLaunch.h"
#include "support/TempDataDir.h"

namespace {

LaunchOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "velimo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parseLaunchOptions(static_cast<int>(argv.size()), argv.data());
}

// The summary line of one run of the command, and its exit status.
std::string runCommand(const std::string& args, int* status = nullptr) {
    const std::string cmd = std::string(VELIMO_BINARY_DIR) + "/velimo " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        const int rc = ::pclose(p);
        if (status) *status = rc;
    }
    return out;
}

// The number after " name=" in a summary line, or -1 when absent.
double field(const std::string& summary, const std::string& name) {
    const std::string key = " " + name + "=";
    const auto at = (" " + summary).find(key);
    if (at == std::string::npos) return -1.0;
    const std::string rest = summary.substr(at + key.size() - 1);
    const auto end = rest.find_first_not_of("0123456789.");
    const std::string digits = rest.substr(0, end);
    return digits.empty() ? -1.0 : std::stod(digits);
}

}  // namespace

TEST(LaunchOptions, FlagsAndValues) {
    LaunchOptions o = parse({"--headless", "--autoplay", "--seconds", "300", "--seed", "7"});
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.autoplay);
    EXPECT_DOUBLE_EQ(o.seconds, 300.0);
    EXPECT_EQ(o.seed, 7u);

    o = parse({"--seconds=2.5", "--mistakes=0.25", "--screenshot", "shot.png", "--ui-gallery"});
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_DOUBLE_EQ(o.mistakes, 0.25);
    EXPECT_EQ(o.screenshot, "shot.png");
    EXPECT_TRUE(o.uiGallery);
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.online);

    o = parse({"--online", "--user", "demo.bot-1", "--after", "4"});
    EXPECT_TRUE(o.online);
    EXPECT_EQ(o.user, "demo.bot-1");
    EXPECT_DOUBLE_EQ(o.screenshotAfter, 4.0);
    EXPECT_TRUE(o.screenshotTimes.empty());
    // Several moments of one run, each to its own file; only rising times.
    o = parse({"--after", "30,120,240", "--screenshot", "out/a.png"});
    EXPECT_EQ(o.screenshotTimes, (std::vector<double>{30, 120, 240}));
    EXPECT_DOUBLE_EQ(o.screenshotAfter, 30.0);
    EXPECT_EQ(screenshotTimeFile(o, 1), "out/a-120s.png");
    for (const char* bad : {"30,20", "30,", "30,,40", "-1,5", "30,30"}) {
        o = parse({"--after", bad});
        EXPECT_TRUE(o.screenshotTimes.empty()) << bad;
        EXPECT_DOUBLE_EQ(o.screenshotAfter, LaunchOptions().screenshotAfter) << bad;
        EXPECT_EQ(o.errors.size(), 1u) << bad;
    }
    o = parse({"--screenshot-on", "hud,results", "--start-powerup=magnet", "--no-revive",
               "--screenshot-timeout", "9", "--screenshot", "out/a.png"});
    EXPECT_EQ(o.screenshotOn, (std::vector<std::string>{"hud", "results"}));
    EXPECT_EQ(o.startPowerUp, "magnet");
    EXPECT_TRUE(o.noRevive);
    EXPECT_DOUBLE_EQ(o.screenshotTimeout, 9.0);
    EXPECT_EQ(screenshotFile(o, 0), "out/a-hud.png");
    EXPECT_EQ(screenshotFile(o, 1), "out/a-results.png");
    o.screenshotOn = {"revive"};
    EXPECT_EQ(screenshotFile(o, 0), "out/a.png");
    // Screens out of the loop's order, unknown screens and power-ups are refused.
    EXPECT_EQ(parse({"--screenshot-on", "levelinfo,levelreset,menu,missions,settings,hud,pause"})
                  .screenshotOn.size(),
              7u);
    for (const char* bad : {"results,menu", "menu,menu", "pause,missions", "paused", "", "menu,"})
        EXPECT_TRUE(parse({"--screenshot-on", bad}).screenshotOn.empty()) << bad;
    EXPECT_TRUE(parse({"--start-powerup", "rocket"}).startPowerUp.empty());
    EXPECT_EQ(parse({"--screenshot-on", "settings,store,offers,skins,hud"}).screenshotOn.size(),
              5u);
    EXPECT_TRUE(parse({"--screenshot-on", "skins,store"}).screenshotOn.empty());
    EXPECT_EQ(parse({"--model-gallery", "night"}).modelGallery, "night");
    EXPECT_TRUE(parse({"--model-gallery", "moon"}).modelGallery.empty());
    EXPECT_EQ(parse({"--skin", "1"}).skin, 1);
    for (const char* bad : {"3", "-1", "01", "x", ""})
        EXPECT_EQ(parse({"--skin", bad}).skin, -1) << bad;

    o = parse({"--window", "960x540"});
    EXPECT_EQ(o.windowWidth, 960);
    EXPECT_EQ(o.windowHeight, 540);
    for (const char* bad : {"960", "960x", "x540", "960x540x2", "10x10", "-960x540", "960X540"})
        EXPECT_EQ(parse({"--window", bad}).windowWidth, 0) << bad;

    // A demo user the server could not keep scores for stays the default.
    for (const char* user : {"none", "", "two words", "a\"b"})
        EXPECT_EQ(parse({"--user", user}).user, LaunchOptions().user) << user;

    // Bad values and unknown flags are reported and leave the defaults.
    const LaunchOptions defaults;
    o = parse({"--seconds", "soon", "--seed", "-3", "--mistakes", "2", "--bogus", "--headless=1",
               "--seed"});
    EXPECT_DOUBLE_EQ(o.seconds, defaults.seconds);
    EXPECT_EQ(o.seed, defaults.seed);
    EXPECT_DOUBLE_EQ(o.mistakes, defaults.mistakes);
    EXPECT_FALSE(o.headless);
    const std::vector<std::string> expected = {
        "bad value 'soon' for --seconds", "bad value '-3' for --seed",
        "bad value '2' for --mistakes",   "unknown option --bogus",
        "--headless takes no value",      "no value for --seed"};
    EXPECT_EQ(o.errors, expected);
    EXPECT_TRUE(parse({"--headless", "--seed=3"}).errors.empty());
    EXPECT_EQ(parse({"--headless", "300"}).errors,
              std::vector<std::string>{"unexpected argument 300"});

    // Numbers that would overflow the count of frames, and values shown
    // escaped and cut rather than raw.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {{"--seconds", "inf"}, "bad value 'inf' for --seconds"},
        {{"--seconds", "1e19"}, "bad value '1e19' for --seconds"},
        {{"--seconds", "1e308"}, "bad value '1e308' for --seconds"},
        {{"--seconds", "nan"}, "bad value 'nan' for --seconds"},
        {{"--after", "inf"}, "bad value 'inf' for --after"},
        {{"--seconds", "\x1b[2Jx"}, "bad value '\\x1b[2Jx' for --seconds"},
        {{"--seconds", std::string(200, '9')},
         "bad value '" + std::string(40, '9') + "...' for --seconds"},
        {{"--\x1b]0;x"}, "unknown option --\\x1b]0;x"},
        {{"--screenshot", "/nonexistent-velimo/x.png"},
         "cannot write a screenshot into /nonexistent-velimo: no such folder, or not writable"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(parse(c.args).errors, std::vector<std::string>{c.says}) << c.args[0];
    EXPECT_TRUE(parse({"--seconds", "31536000"}).errors.empty());
}

// The help text names every option the parser takes (the parser refuses
// anything the text does not list, so the two cannot drift apart).
TEST(LaunchOptions, HelpListsEveryOption) {
    const std::string usage = launchUsage();
    int listed = 0;
    for (std::size_t at = usage.find("\n  --"); at != std::string::npos;
         at = usage.find("\n  --", at + 1)) {
        const std::string name = usage.substr(at + 3, usage.find(' ', at + 3) - (at + 3));
        for (const std::string& e : parse({name}).errors)
            EXPECT_NE(e.rfind("unknown option", 0), 0u) << name;
        ++listed;
    }
    EXPECT_GE(listed, 17);
    EXPECT_TRUE(parse({"--help"}).help);
}

TEST(LaunchOptions, HelpPrintsAndUnknownOptionsFailTheCommand) {
    int status = -1;
    const std::string help = runCommand("--help", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(help.find("--screenshot-on SCREENS"), std::string::npos) << help;
    for (const char* args : {"--headless --bogus", "--headless --seconds soon", "--frobnicate"}) {
        const std::string out = runCommand(args, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args << ": " << status;
        EXPECT_EQ(out, "") << args;
    }
}

// Five minutes of autoplay: the bot gets well down the street, and the same
// seed gives the same summary.
TEST(HeadlessCommand, AutoplayIsRepeatableAndRunsFar) {
    int status = -1;
    const std::string first = runCommand("--headless --autoplay --seconds 300 --seed 1", &status);
    EXPECT_EQ(status, 0);
    ASSERT_NE(first.find("velimo headless:"), std::string::npos) << first;
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << "one summary line: " << first;
    EXPECT_GT(field(first, "distance"), 1500.0) << first;
    EXPECT_DOUBLE_EQ(field(first, "frames"), 18000.0);
    EXPECT_DOUBLE_EQ(field(first, "seconds"), 300.0);
    EXPECT_EQ(runCommand("--headless --autoplay --seconds 300 --seed 1"), first);
}

// A bot that misses every dodge dies; a death is revived with akbils while the
// wallet (5 on a fresh install) holds the price, else its run ends and the
// next starts from the reloaded scene.
TEST(HeadlessCommand, DeathsEndRunsAndTheNextRunStarts) {
    const std::string s = runCommand("--headless --autoplay --seconds 90 --seed 4 --mistakes 1");
    ASSERT_NE(s.find("velimo headless:"), std::string::npos) << s;
    const double deaths = field(s, "deaths"), runs = field(s, "runs"),
                 revives = field(s, "revives");
    EXPECT_GE(deaths, 2.0) << s;
    EXPECT_GE(revives, 1.0) << s;
    // The first revive costs 1, the second 2.
    EXPECT_GE(field(s, "akbils_spent"), revives) << s;
    const double ended = deaths - revives;
    EXPECT_GE(runs, ended) << s;
    EXPECT_LE(runs, ended + 1.0) << s;
    EXPECT_GT(field(s, "distance"), 0.0) << s;

    // Refusing every revive: each death ends its run.
    const std::string n =
        runCommand("--headless --autoplay --seconds 60 --seed 4 --mistakes 1 --no-revive");
    EXPECT_EQ(field(n, "revives"), 0.0) << n;
    EXPECT_GE(field(n, "runs"), field(n, "deaths")) << n;
    EXPECT_LE(field(n, "runs"), field(n, "deaths") + 1.0) << n;
}

// With --watch-ads the first death is revived by the advertisement (its clip
// plays to the end), and the next death costs the akbils of a second death.
TEST(HeadlessCommand, WatchAdsRevivesTheFirstDeathByAdvertisement) {
    // Long enough for the second death's revive (the first-run hints slow the
    // first obstacles), short of a third death.
    const std::string s =
        runCommand("--headless --autoplay --seconds 85 --seed 4 --mistakes 1 --watch-ads");
    ASSERT_NE(s.find("velimo headless:"), std::string::npos) << s;
    EXPECT_EQ(field(s, "ad_revives"), 1.0) << s;
    EXPECT_GE(field(s, "deaths"), 2.0) << s;
    EXPECT_EQ(field(s, "revives"), field(s, "deaths")) << s;
    EXPECT_EQ(field(s, "akbils_spent"), 2.0) << s;  // the second death's price
    // No fill: no advertisement is offered and the akbils pay as before.
    ::setenv("VELIMO_ADS", "nofill", 1);
    const std::string n =
        runCommand("--headless --autoplay --seconds 85 --seed 4 --mistakes 1 --watch-ads");
    ::unsetenv("VELIMO_ADS");
    EXPECT_EQ(field(n, "ad_revives"), 0.0) << n;
    EXPECT_GE(field(n, "akbils_spent"), 1.0) << n;
}

TEST(LaunchOptions, RewardsOptions) {
    const LaunchOptions o = parse({"--watch-ads", "--no-sign-in", "--screenshot-on",
                                   "daily,menu,revive,ad", "--from-notification", "Come back!"});
    EXPECT_TRUE(o.watchAds);
    EXPECT_TRUE(o.noSignIn);
    EXPECT_EQ(o.screenshotOn, (std::vector<std::string>{"daily", "menu", "revive", "ad"}));
    EXPECT_EQ(o.fromNotification, "Come back!");
    EXPECT_TRUE(parse({"--screenshot-on", "ad,revive"}).screenshotOn.empty());  // out of order
    EXPECT_TRUE(parse({"--from-notification", ""}).fromNotification.empty());
}

// A desktop scheduler's call: the due reminder is printed once, then it is gone.
TEST(HeadlessCommand, DueRemindersArePrintedOnce) {
    velimo_test::TempDataDir data;
    velimo_test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    auto& n = engine::LocalNotifications::instance();
    n.resetForTests();
    n.registerChannel({"channel_one_day", "Day Channel", "Generic notifications", 4});
    const auto now = std::chrono::system_clock::now();
    n.schedule({"channel_one_day", "Velimo", "Come back!", now - std::chrono::hours(1)});
    n.schedule({"channel_one_day", "Velimo", "Later", now + std::chrono::hours(24)});
    const std::string first = runCommand("--due-reminders");
    EXPECT_NE(first.find("channel_one_day Velimo: Come back!"), std::string::npos) << first;
    EXPECT_EQ(first.find("Later"), std::string::npos) << first;
    EXPECT_EQ(runCommand("--due-reminders"), "");
    n.resetForTests();
    ASSERT_EQ(n.scheduled().size(), 1u);
    EXPECT_EQ(n.scheduled()[0].text, "Later");
    n.resetForTests();
}

// The README carries the --help text as it stands, so the two cannot drift.
TEST(GameLaunch, ReadmeShowsTheHelpText) {
    std::ifstream in(std::string(VELIMO_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in);
    std::stringstream all;
    all << in.rdbuf();
    const std::string readme = all.str();
    const auto begin = readme.find("<!-- help begin");
    const auto end = readme.find("<!-- help end -->");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string shown;
    std::stringstream lines(
        readme.substr(readme.find('\n', begin) + 1, end - readme.find('\n', begin) - 1));
    for (std::string line; std::getline(lines, line);)
        shown += (line.rfind("    ", 0) == 0 ? line.substr(4) : line) + "\n";
    EXPECT_EQ(shown, launchUsage());
}

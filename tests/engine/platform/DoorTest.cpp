// The door for values from outside, and the documents read through it.
#include "engine/platform/Door.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/platform/AnalyticsSink.h"
#include "engine/platform/LocalNotifications.h"
#include "support/TempDataDir.h"

namespace door = engine::door;
using Json = nlohmann::ordered_json;

// Each reader takes the document, a field name, a fallback and the file name used in the log line.
// An absent field gives the fallback silently; a present but unusable one gives it with exactly
// one line.
TEST(Door, MembersOutOfKindOrRangeGiveTheFallbackWithOneLine) {
    const Json doc = Json::parse(R"({"n": 5, "big": 1e30, "neg": -1, "half": 2.5, "s": "x",
                                     "b": true, "esc": "\u001b[2J", "nan": "NaN"})");
    engine::LogCapture log;
    EXPECT_EQ(door::integer(doc, "n", 0, 10, 7, "f.json"), 5);
    EXPECT_EQ(door::integer(doc, "absent", 0, 10, 7, "f.json"), 7);
    EXPECT_EQ(log.lines().size(), 0u);  // absent is not a fault

    // The text value is logged with its JSON quotes, each behind a backslash, which is why the
    // literal for "s" needs three backslashes per quote.
    const struct {
        const char* field;
        const char* says;
    } cases[] = {{"big", "f.json: big: 1e+30 is out of 0..10; using 7"},
                 {"neg", "f.json: neg: -1 is out of 0..10; using 7"},
                 {"half", "f.json: half: 2.5 is not a whole number; using 7"},
                 {"s", "f.json: s: \\\"x\\\" is not a number; using 7"},
                 {"b", "f.json: b: true is not a number; using 7"}};
    for (const auto& c : cases) {
        // Emptied per case, so the count of one below belongs to this call alone.
        log.clear();
        EXPECT_EQ(door::integer(doc, c.field, 0, 10, 7, "f.json"), 7) << c.field;
        ASSERT_EQ(log.lines().size(), 1u) << c.field;
        EXPECT_EQ(log.lines()[0].text, c.says);
    }
    log.clear();
    EXPECT_EQ(door::text(doc, "n", "dflt", "f.json"), "dflt");
    EXPECT_FALSE(door::flag(doc, "s", false, "f.json"));
    // 1e30 lies outside 0.1..5.0, so 0.9 comes back. With the two kind mismatches above, that
    // makes three lines.
    EXPECT_EQ(door::number(doc, "big", 0.1, 5.0, 0.9, "f.json"), 0.9);
    EXPECT_EQ(log.lines().size(), 3u);
    // A text with terminal escapes is shown escaped, never raw.
    log.clear();
    door::integer(doc, "esc", 0, 1, 0, "f.json");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text.find('\x1b'), std::string::npos) << log.lines()[0].text;
}

TEST(Door, ShownEscapesAndCuts) {
    EXPECT_EQ(door::shown("plain"), "plain");
    EXPECT_EQ(door::shown("a\x1b[31mb\n"), "a\\x1b[31mb\\n");
    // The limit counts the kept characters only: 100 become 10 plus the three dots, 13 in all.
    EXPECT_EQ(door::shown(std::string(100, 'x'), 10), std::string(10, 'x') + "...");
    // Bytes beyond ASCII are escaped one by one, so a two-byte UTF-8 letter comes out as two hex
    // escapes.
    EXPECT_EQ(door::shown("\xc3\xa7"), "\\xc3\\xa7");
}

// The whole text must be a finite number within 0..1e6. 1e19 and 1e308 are finite and fail on
// range alone, while "3x" and " 3" fail on the extra character.
TEST(Door, CommandLineNumbers) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"30", true},     {"0.5", true}, {"inf", false}, {"nan", false}, {"1e19", false},
                 {"1e308", false}, {"-1", false}, {"", false},    {"3x", false},  {" 3", false}};
    for (const auto& c : cases)
        EXPECT_EQ(door::parseNumber(c.text, 0.0, 1e6).has_value(), c.ok) << c.text;
}

// A FIFO, a folder or a link in a file's place is refused at once; opening
// never waits for a writer.
TEST(Door, OnlyRegularFilesAreOpened) {
    velimo_test::TempDir dir;
    const auto fifo = dir.path() / "events.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    EXPECT_EQ(door::openRegularForAppend(fifo, why), -1);
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_FALSE(door::readRegular(fifo, why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    // A missing file is no error: the result is empty and so is the reason, although `why` still
    // held the FIFO's message before this call.
    EXPECT_FALSE(door::readRegular(dir.path() / "absent", why));
    EXPECT_EQ(why, "");

    const auto file = dir.path() / "ok.txt";
    // The file does not exist yet, so this open also creates it. The caller owns the descriptor
    // and closes it.
    const int fd = door::openRegularForAppend(file, why);
    ASSERT_GE(fd, 0) << why;
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    EXPECT_EQ(door::readRegular(file, why).value_or(""), "abc");
    const auto link = dir.path() / "link";
    // The target was just read successfully, so the refusal is due to the link itself.
    std::filesystem::create_symlink(file, link);
    EXPECT_FALSE(door::readRegular(link, why));
}

// A FIFO at the events file once blocked the first tap of play for good.
TEST(Door, AFifoAtTheAnalyticsFileDropsTheEventsAtOnce) {
    velimo_test::TempDataDir data;
    auto& sink = engine::AnalyticsSink::instance();
    sink.resetForTests();
    // mkfifo does not create parent folders, so the folder has to exist first.
    std::filesystem::create_directories(sink.folder());
    ASSERT_EQ(::mkfifo(sink.file().c_str(), 0600), 0);
    engine::LogCapture log;
    sink.log("play", {});
    sink.log("play", {});
    // Two events meet the FIFO, but the refusal is logged once.
    EXPECT_EQ(log.count("not a regular file"), 1);
    sink.resetForTests();
}

// A reminder whose fields have the wrong kind, or whose due time the clock
// cannot hold, is dropped with one line; the start goes on and the good
// reminders stay.
TEST(ReminderSchedule, BadRemindersAreDroppedOneLineEach) {
    velimo_test::TempDataDir data;
    auto& n = engine::LocalNotifications::instance();
    const struct {
        const char* reminder;
        const char* says;  // "" for kept
    } cases[] = {
        {R"({"channel":"c","title":"t","text":"x","due":100})", ""},
        {R"({"channel":7,"title":"t","text":"x","due":100})", "channel"},
        {R"({"channel":"c","title":[1],"text":"x","due":100})", "title"},
        {R"({"channel":"c","title":"t","text":{"a":1},"due":100})", "text"},
        {R"({"channel":"c","title":"t","text":"x","due":9.2e18})", "due"},
        {R"({"channel":"c","title":"t","text":"x","due":-9223372036854775807})", "due"},
        {R"({"channel":"c","title":"t","text":"x","due":"soon"})", "due"},
        {R"([1,2])", ""},
    };
    for (const auto& c : cases) {
        const auto file = n.scheduleFile();
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read. The good reminder comes last, which shows that reading goes on past a bad
        // one.
        std::ofstream(file, std::ios::trunc)
            << R"({"reminders":[)" << c.reminder
            << R"(,{"channel":"c","title":"t","text":"good","due":200}]})";
        // The instance is shared by all cases; without the reset, scheduled() could answer from
        // the previous case's list.
        n.resetForTests();
        engine::LogCapture log;
        const auto& list = n.scheduled();
        ASSERT_FALSE(list.empty()) << c.reminder;
        EXPECT_EQ(list.back().text, "good") << c.reminder;
        if (*c.says) {
            // A bad due time removes the reminder, leaving only the good one. A channel, title or
            // text of the wrong kind costs a log line, but the entry stays, so two remain.
            EXPECT_EQ(list.size(), std::string(c.says) == "due" ? 1u : 2u) << c.reminder;
            ASSERT_EQ(log.lines().size(), 1u) << c.reminder;
            EXPECT_NE(log.lines()[0].text.find(std::string(": ") + c.says + ": "),
                      std::string::npos)
                << log.lines()[0].text;
        }
        // A due time that overflowed in conversion could wrap to a negative count, so every kept
        // entry is checked.
        for (const auto& r : list)
            EXPECT_GE(r.fireTime.time_since_epoch().count(), 0) << c.reminder;
    }
    n.resetForTests();
}

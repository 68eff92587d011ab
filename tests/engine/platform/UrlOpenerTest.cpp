#include "engine/platform/UrlOpener.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"

using engine::UrlOpener;

TEST(UrlOpener, OnlyWebAddressesReachTheBrowser) {
    std::vector<std::string> opened;
    UrlOpener::setLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/privacy.php?lang=tr", true},
        {"http://127.0.0.1:8787/privacy.php?lang=en", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"example.org", false},
        {"http://", false},
        {"https:///path", false},
        {"https://example.org/a b", false},             // a blank
        {"https://example.org/\n--new-window", false},  // a control character
        {"", false},
    };
    for (const Case& c : cases) {
        // The list is shared by all cases, so it is emptied before each one, while the log capture
        // is new on each pass.
        opened.clear();
        engine::LogCapture log;
        EXPECT_EQ(UrlOpener::open(c.url), c.opens) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
        if (!c.opens) {
            ASSERT_EQ(log.lines().size(), 1u) << c.url;
            EXPECT_EQ(log.lines()[0].level, engine::Log::Level::Warning);
        }
    }
    // A browser that does not start is a failure, and says so.
    UrlOpener::setLauncher([](const std::string&) { return false; });
    engine::LogCapture log;
    EXPECT_FALSE(UrlOpener::open("https://example.org/"));
    EXPECT_EQ(log.lines().size(), 1u);
    // The launcher is static state that would outlast this test, so it is cleared here.
    UrlOpener::setLauncher(nullptr);
}

#include "game/profile/Signal.h"

#include <gtest/gtest.h>

#include <string>

// Listeners that start or stop listening while the signal tells: one that
// stops is not told again, even later in the same telling; one that starts
// is told from the next telling on.
TEST(Signal, ListenersMayComeAndGoWhileTold) {
    Signal s;
    std::string told;
    Signal::Id second = 0;
    s.listen([&] {
        told += 'a';
        s.forget(second);
        s.listen([&] { told += 'c'; });
    });
    second = s.listen([&] { told += 'b'; });
    s.tell();
    EXPECT_EQ(told, "a");
    EXPECT_EQ(s.size(), 2u);
    told.clear();
    s.tell();
    EXPECT_EQ(told, "ac");  // the first adds another, told the time after
    EXPECT_EQ(s.size(), 3u);
}

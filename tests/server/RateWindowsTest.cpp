// Rate windows counted in memory: one process keeps a limit exactly, and
// processes sharing one database (here two counters on one store) keep it
// within a few requests, whether they send in batches or near the limit.
#include "server/RateWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "server/Database.h"
#include "support/PostgresCluster.h"
#include "support/TempDataDir.h"

using server::Database;
using server::RateWindows;
using server::SqlConnection;

namespace {

class SharedRateWindows : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string address;
        if (std::string(GetParam()) == "postgresql") {
            pg = std::make_unique<velimo_test::PostgresCluster>();
            if (!pg->ok()) GTEST_SKIP() << pg->why();
            address = pg->address();
        } else {
            address = "sqlite:" + (dir.path() / "rates.db").string();
        }
        std::string error;
        // Two stores on one database: two server processes.
        for (auto& d : db) {
            d = Database::open(address, 2, error);
            ASSERT_TRUE(d) << error;
        }
    }
    // Hits `bucket` on counter `i` with a connection of its own store.
    bool hit(RateWindows& w, int i, const std::string& bucket, int perMinute) {
        std::unique_ptr<Database::Lease> lease;
        return w.hit(bucket, perMinute, [&]() -> SqlConnection& {
            lease = std::make_unique<Database::Lease>(db[i]->acquire());
            return **lease;
        });
    }
    void flush(RateWindows& w, int i) {
        auto c = db[i]->acquire();
        w.flush(*c);
    }

    velimo_test::TempDir dir;
    std::unique_ptr<velimo_test::PostgresCluster> pg;
    std::unique_ptr<Database> db[2];
    std::atomic<std::int64_t> nowMs{1'000'000'020'000};
    RateWindows a{[this] { return nowMs.load(); }}, b{[this] { return nowMs.load(); }};
};

}  // namespace

TEST_P(SharedRateWindows, OneProcessCountsExactlyAndANewMinuteStartsAgain) {
    int admitted = 0;
    for (int i = 0; i < 150; ++i) admitted += hit(a, 0, "p:one", 100);
    EXPECT_EQ(admitted, 100);
    flush(a, 0);
    EXPECT_FALSE(hit(a, 0, "p:one", 100));  // the table agrees after a batch
    EXPECT_TRUE(hit(a, 0, "p:other", 100));
    nowMs += 60'000;
    EXPECT_TRUE(hit(a, 0, "p:one", 100));
    EXPECT_TRUE(hit(a, 0, "p:one", 0));  // no limit
}

TEST_P(SharedRateWindows, ProcessesShareOneLimit) {
    struct Case {
        const char* name;
        int flushEvery;  // hits between batches; 0: none, only the sends near the limit
    };
    for (const Case& c : {Case{"sends near the limit only", 0}, Case{"batches", 7}}) {
        SCOPED_TRACE(c.name);
        const std::string bucket = std::string("u:") + c.name;
        int admitted = 0;
        for (int i = 0; i < 400; ++i) {
            // The two processes take turns, as behind a proxy.
            admitted += hit(i % 2 ? b : a, i % 2, bucket, 100);
            if (c.flushEvery && i % c.flushEvery == 0) {
                flush(a, 0);
                flush(b, 1);
            }
        }
        EXPECT_GE(admitted, 100);
        EXPECT_LE(admitted, 102);
    }
    // A batch carries one process's count to the other.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(hit(a, 0, "p:batch", 100));
    flush(a, 0);
    int admitted = 0;
    for (int i = 0; i < 60; ++i) admitted += hit(b, 1, "p:batch", 100);
    EXPECT_EQ(admitted, 40);
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedRateWindows, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

// The coin arrangement catalogue: its lists, its choice and its one instance.

#include <set>

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "game/track/CoinPatterns.h"

using engine::GameObject;

namespace {
// CP is static and outlives a test, so it is cleared on both sides of each one; otherwise the next
// catalogue would find an earlier one still registered.
struct Catalogue {
    Catalogue() {
        CoinPatterns::CP = nullptr;
        first = GameObject::Create("CoinPatterns")->AddComponent<CoinPatterns>();
        app.step();
    }
    ~Catalogue() { CoinPatterns::CP = nullptr; }
    // As a member, the app is constructed before the constructor body creates objects in it.
    engine::HeadlessApp app;
    CoinPatterns* first;
};
}  // namespace

TEST(CoinPatterns, FourteenListsFilledAndChosenByReference) {
    Catalogue c;
    CoinPatterns& cp = *c.first;
    EXPECT_TRUE(cp.selectedPattern->empty()) << "nothing chosen yet";

    // Lists count from 1, so pattern 12 has sizes[11], 10 coins; those past 14 must be empty.
    const std::size_t sizes[] = {5, 5, 5, 6, 6, 6, 6, 6, 6, 9, 9, 10, 10, 5};
    for (int n = 1; n <= CoinPatterns::kLists; ++n)
        EXPECT_EQ(cp.pattern(n).size(), n <= 14 ? sizes[n - 1] : 0u) << "pattern" << n;
    EXPECT_EQ(cp.pattern(12)[6].lane, 0);
    EXPECT_EQ(cp.pattern(13)[9].lane, 1);
    EXPECT_FLOAT_EQ(cp.pattern(14)[2].height, 3.06f);
    EXPECT_FLOAT_EQ(cp.pattern(14)[3].height, 2.4f);
    EXPECT_EQ(cp.pattern(14)[2].lane, -1);

    // Addresses tell apart lists of equal size; with even odds, 500 draws miss one of 14 about
    // once in 10^15 runs.
    std::set<const std::vector<CoinPattern>*> seen;
    for (int i = 0; i < 500; ++i) {
        cp.ChooseCoinPattern();
        seen.insert(cp.selectedPattern);
    }
    EXPECT_EQ(seen.size(), 14u) << "every filled list, and only those";
    EXPECT_EQ(seen.count(&cp.pattern(15)), 0u);

    // The chosen list is the catalogue's own: a change shows in the catalogue.
    cp.selectedPattern->push_back(CoinPattern(1, 5.0f));
    bool grown = false;
    // Stops at 14 because back() on an empty list is undefined.
    for (int n = 1; n <= 14; ++n) grown = grown || cp.pattern(n).back().height == 5.0f;
    EXPECT_TRUE(grown);
}

TEST(CoinPatterns, SecondCatalogueLeavesTheFirstRegistered) {
    Catalogue c;
    // The Ref reads null once its object is destroyed, where a raw pointer would dangle.
    engine::Ref<GameObject> second = GameObject::Create("CoinPatterns2");
    second->AddComponent<CoinPatterns>();
    c.app.step(2);
    EXPECT_EQ(CoinPatterns::CP.get(), c.first);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(c.first->pattern(1).size(), 5u) << "filled once";
}

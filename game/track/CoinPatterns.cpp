/*
 * Keeps one application-wide set of lane and height lists. The first instance to wake claims CP
 * and survives scene loads, Start fills lists 1 to 14 in that instance, and ChooseCoinPattern
 * points selectedPattern at one of them.
 */
#include "game/track/CoinPatterns.h"

#include <initializer_list>

#include "engine/core/GameObject.h"
#include "engine/platform/Random.h"

void CoinPatterns::Awake() {
    if (CP.get() && CP.get() != this) {
        // The first catalogue stays; a later scene's copy goes.
        engine::Destroy(&gameObject());
        return;
    }
    CP = this;
    engine::DontDestroyOnLoad(&gameObject());
}

void CoinPatterns::Start() {
    if (CP.get() != this) return;
    auto fill = [this](int n, std::initializer_list<std::int32_t> lanes,
                       std::initializer_list<float> heights = {}) {
        auto h = heights.begin();
        for (std::int32_t lane : lanes) {
            // Coins beyond the end of the heights sit at 1.0, which is why only the arc has to
            // give any.
            pattern(n).emplace_back(lane, h != heights.end() ? *h++ : 1.0f);
        }
    };
    fill(1, {-1, -1, -1, -1, -1});
    fill(2, {0, 0, 0, 0, 0});
    fill(3, {1, 1, 1, 1, 1});
    fill(4, {-1, -1, -1, 0, 0, 0});
    fill(5, {0, 0, 0, 1, 1, 1});
    fill(6, {1, 1, 1, 0, 0, 0});
    fill(7, {0, 0, 0, -1, -1, -1});
    fill(8, {-1, -1, 0, 0, 1, 1});
    fill(9, {1, 1, 0, 0, -1, -1});
    fill(10, {-1, -1, -1, 0, 0, 0, 1, 1, 1});
    fill(11, {1, 1, 1, 0, 0, 0, -1, -1, -1});
    fill(12, {-1, -1, 0, 0, 1, 1, 0, 0, -1, -1});
    fill(13, {1, 1, 0, 0, -1, -1, 0, 0, 1, 1});
    // An arc over a jump.
    fill(14, {-1, -1, -1, -1, -1}, {1.0f, 2.4f, 3.06f, 2.4f, 1.0f});
}

void CoinPatterns::ChooseCoinPattern() {
    // The upper bound is exclusive, so this draws 1 to 14 and the empty lists 15 to 21 are never
    // picked.
    selectedPattern = &pattern(engine::Random::global().range(1, kFilled + 1));
}

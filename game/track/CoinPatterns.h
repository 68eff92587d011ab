#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"

// One coin of an arrangement: its lane and its height above the street.
struct CoinPattern {
    CoinPattern(std::int32_t _lane, float _height) : lane(_lane), height(_height) {}
    std::int32_t lane;  // -1 left, 0 middle, 1 right
    float height;
};

// The catalogue of fixed coin arrangements, ready for a coin spawner; one
// instance lives for the whole application.
class CoinPatterns : public engine::Component {
public:
    static constexpr int kLists = 21;
    static constexpr int kFilled = 14;
    static inline engine::WorldRef<CoinPatterns> CP;

    // The list chosen last (the catalogue's own); an empty list before the first choice.
    std::vector<CoinPattern>* selectedPattern = &none_;
    // pattern1 ... pattern21 at index 0 ... 20: entry 0 is the nearest coin.
    std::array<std::vector<CoinPattern>, kLists> patterns;
    std::int32_t currentCoinId = 0;     // for a spawner; nothing sets it
    bool isCoinPatternStarted = false;  // for a spawner; nothing sets it

    std::vector<CoinPattern>& pattern(int n) { return patterns[static_cast<std::size_t>(n - 1)]; }

    void Awake() override;
    void Start() override;
    void ChooseCoinPattern();

private:
    std::vector<CoinPattern> none_;
};

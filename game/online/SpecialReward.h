#pragma once

// The special gift panel and its banner. Until it lands there is no gift.
class SpecialReward {
public:
    SpecialReward() = delete;
    static void checkAndShow() {}
    static void hide() {}
};

#pragma once

// The HUD's power-up timer widgets. Until they land there is nothing to draw.
class PowerUpItem {
public:
    PowerUpItem() = delete;
    static void start(int type, float duration) {
        (void)type;
        (void)duration;
    }
    static void reset() {}
};

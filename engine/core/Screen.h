#pragma once

namespace engine {

// The drawable area in pixels; set by the app (window size, or the headless size).
class Screen {
public:
    static int width() { return width_; }
    static int height() { return height_; }
    static void setSize(int w, int h) {
        width_ = w;
        height_ = h;
    }
    static int targetFrameRate() { return targetFrameRate_; }
    static void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

private:
    static inline int width_ = 720;
    static inline int height_ = 1280;
    static inline int targetFrameRate_ = 60;
};

}  // namespace engine

#pragma once

#include <string>

// The --stats figures: frame rate and time, draw calls, and how much of the
// screen the runner takes, gathered over a second at a time.
class RunStats {
public:
    struct Figures {
        double fps = 0.0;
        double frameMs = 0.0;
        double longestMs = 0.0;  // the longest frame of the second
        int drawCalls = 0;
        float runnerShare = 0.0f;  // of the screen's height; 0 when no runner shows
        float headTop = 0.0f;      // the figure's top, -1..1 of the frame's height (1: top edge)
        float ahead = 0.0f;        // street in view ahead of the runner, world units
        float fieldOfView = 0.0f;
        std::string state;  // the screen, with "running", "superjump" or "flight" for a run
    };

    // `clock` is what "a second" is measured on (real time in the window,
    // simulated time headless); `frameSeconds` the wall time the frame took.
    // True when a second is complete and `last()` holds its figures.
    bool frame(double clock, double frameSeconds, const char* screen);
    const Figures& last() const { return last_; }
    std::string line() const;

    // The runner's figures for this frame as the main camera sees it.
    static void measureRunner(Figures& f);

private:
    double start_ = -1.0;
    int frames_ = 0;
    double busy_ = 0.0;
    double longest_ = 0.0;
    Figures last_;
};

#pragma once

#include <string>
#include <string_view>

class AutoplayDirector;

// A developer capture of the run's feedback (--screenshot-moment): a few
// seconds into an autoplay run it makes the moment happen once, through the
// run's own operations, and says when its feedback is at the point worth a
// picture. "pickup" takes a big coin (the sparkle, the coin flying to the
// counter and "+20"); "powerup" a magnet (its name); "stumble" a side hit;
// "crash" a run-over by a vehicle; "smoke" a puff where an obstacle is cleared.
class FeedbackMoment {
public:
    static bool known(std::string_view name);

    explicit FeedbackMoment(std::string name) : name_(std::move(name)) {}
    // Called every frame; true once the moment's feedback is on screen.
    bool ready(const AutoplayDirector& director, double realNow);

private:
    void stage();

    std::string name_;
    double stagedAt_ = -1.0;
};

#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

// Watches the platform's reachability for the rest of the app run once the
// rules ask for a connection: every 5 s of real time while connected, every
// second while not. A loss pauses a running game as the pause button does,
// closes the gift panel and covers the screen with the "net" dialog, which
// closes when the network is back (the game stays paused).
class NetChecker : public engine::Component {
public:
    static inline engine::Ref<NetChecker> m_instance;
    static constexpr double kConnectedDelay = 5.0;
    static constexpr double kLostDelay = 1.0;

    // What the screens do on a loss (pause a running game, close the gift
    // panel, cover the screen) and when the network is back; they install these.
    static inline std::function<void()> connectionLost, connectionBack;

    static NetChecker* instance();
    // Starts the polling; a second call does nothing.
    static void init();
    // Polling stopped (or never started) in this app run.
    bool polling() const { return polling_; }
    // Checks made so far.
    int rounds() const { return rounds_; }

    static void ResetForTests();

private:
    engine::Sequence poll();
    // One round; false when the rules no longer ask for a connection.
    bool checkNet(double& nextDelay);

    engine::SequenceHandle firstCheck_;
    bool polling_ = false;
    int rounds_ = 0;
};

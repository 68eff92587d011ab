#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <glm/vec3.hpp>

// What the run tells the screens over it and asks of them. The screens'
// floor installs these (installScreenHooks) so the run never includes a
// screen; an empty hook means no screen: a run without a window or HUD
// plays on without it.
struct RunScreens {
    // --- the HUD --------------------------------------------------------------
    // The HUD's figures (score, coins, level) it reads from RunState, which
    // tells their changes; these are the run's moments.
    // A run began: the power-up timers are cleared and the gift panel goes.
    static inline std::function<void()> runStarted;
    // The runner has control: the pause button shows.
    static inline std::function<void()> controlGiven;
    static inline std::function<void(int type, float seconds)> powerUpStarted;
    static inline std::function<void(const glm::vec3& where, int value)> coinTaken;
    static inline std::function<void(int value)> prizeWon;
    static inline std::function<void(const std::string& word)> wordOfTheDay;
    static inline std::function<void(int type)> powerUpTaken;  // its name over the road
    static inline std::function<void(const std::string& letter)> letterTaken;
    enum class Flash : std::uint8_t { Stumble, Caught, Crash };
    static inline std::function<void(Flash kind)> hit;

    // --- the run's flow -----------------------------------------------------------
    // After the rules are in: the start-up dialogs in their order.
    static inline std::function<void()> startupDialogs;
    // This build is older than the server requires: the blocking dialog with
    // the store link.
    static inline std::function<void(const std::string& link)> updateRequired;
    // A question with yes and no (the back key): title and text are keys of the text table.
    static inline std::function<void(const char* textKey, std::function<void()> yes,
                                     std::function<void()> no)>
        confirmQuit;
    static inline std::function<bool()> dialogOpen;
    // Seconds of the revive offer's countdown: the revive panel is up.
    static inline std::function<void(float seconds)> reviveOffered;
    // Loads a scene through the transition.
    static inline std::function<void(const char* scene)> loadScene;

    template <class... A>
    static void tell(const std::function<void(A...)>& hook, A... args) {
        if (hook) hook(args...);
    }
};

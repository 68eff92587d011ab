#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "game/frontend/PopupScreen.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

// Offered once per app run in the last days of the month (when the days
// left are no more than the rule "daysLeftToShowLevelInfo"): tells the player
// how many coins each level is worth when the month's levels turn into coins.
class LevelInfoDialog : public PopupScreen {
public:
    static inline engine::WorldRef<LevelInfoDialog> m_instance;
    // Offered in this app run; never cleared.
    static inline bool hasShown = false;
    // Each world keeps its own (two simulations in one process).
    static inline const bool perWorld_ = engine::perWorld(hasShown);
    // The device's local date; engine::Clock's when unset. Apart from the clock
    // so a driven run can stage the month's end without moving the daily reward's day.
    static inline std::function<std::tm()> localDate;

    std::function<void()> resultAction;
    engine::Ref<engine::Text> multiplierToGoldText;

    // Calls `action` exactly once: at once when there is nothing to show,
    // else when the dialog has closed.
    static void show(const std::function<void()>& action);
    static LevelInfoDialog* getInstance();
    void showClass(const std::function<void()>& action);
    void onCloseClicked();

    // Days of the month after today's (0 on the last day).
    static int daysLeftInMonth(const std::tm& date);

    static void buildTemplate(engine::GameObject& root);
};

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Object.h"
#include "game/frontend/PopupScreen.h"
#include "game/profile/ServerResult.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

// Once per score period, when the server has moved on to a new one: the
// level reached in the stored period turns into coins, and when that period
// was an earlier one the best score and the mission ladder start again. The
// first check after a period change adopts the server's period.
class LevelResetDialog : public PopupScreen {
public:
    static inline engine::Ref<LevelResetDialog> m_instance;
    // Asks the server for the level reached in the stored period;
    // DBManager::scorePeriodCheck unless replaced (a staged screen capture).
    static inline std::function<void(const ResultAction&)> periodCheck;

    std::function<void()> resultAction;
    engine::Ref<engine::Text> multiplierText;  // the level reached
    engine::Ref<engine::Text> goldEarnedText;  // the coins credited

    // Calls `action` exactly once: at once when there is nothing to do, when
    // the server cannot be asked, or when the dialog has closed.
    static void show(const std::function<void()>& action);
    static LevelResetDialog* getInstance();
    // The stored flag of a period: "<period>taken".
    static std::string periodFlag(std::int32_t period);

    // Credits `multiplier` levels and, with `reset`, starts the ladder and the
    // best score again; then shows what was credited.
    void showClass(std::int32_t multiplier, bool reset, const std::function<void()>& action);
    void onCloseClicked();

    static void buildTemplate(engine::GameObject& root);

private:
    static void onPeriodChecked(std::int32_t storedPeriod, std::int32_t serverPeriod,
                                const ServerResult& result, const std::function<void()>& action);
};

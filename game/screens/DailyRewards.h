#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/platform/Clock.h"
#include "engine/ui/UiTypes.h"
#include "game/frontend/PopupScreen.h"
#include "game/profile/StoredKeys.h"

namespace engine {
class Button;
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

// One day's slot of the daily reward panel.
class DailyRewardItem : public engine::Component {
public:
    engine::Ref<engine::Image> selfImage;
    engine::Ref<engine::Text> dayText, goldText, akbilText;
    engine::Ref<engine::GameObject> goldGroup, akbilGroup;
    engine::Ref<engine::GameObject> doneIcon;  // the tick

    // Done slots show their tick, each 0.3 s after the one before.
    void init(std::int32_t _id, const std::string& _text, std::int32_t _gold, std::int32_t _akbil,
              bool _done);
};

// The daily reward panel: the first time the game scene comes up on a
// calendar day it shows the rules' table of day rewards, grants today's and
// offers to double it for a rewarded advertisement. Days are local calendar
// dates read through engine::Clock.
class DailyRewards : public PopupScreen {
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kDayKey = stored_key::kDailyRewardDay;
    static constexpr const char* kCountKey = stored_key::kDailyRewardCount;
    static constexpr int kSlots = 7;
    static constexpr const char* kCloseButton = "DailyCloseButton";

    static inline engine::Ref<DailyRewards> m_instance;

    std::function<void()> resultAction;
    engine::UiColor earnedColor{0.2f, 0.5f, 0.93f, 1.0f};
    std::vector<engine::Ref<DailyRewardItem>> dailyRewardItems;
    engine::Ref<engine::Text> wordOfTheDayResultText, wordOfTheDayText;
    engine::Ref<engine::Button> watchVideoButton;
    Json earnedRewardJson;  // the entry granted today; null when none

    // Counts the day; opens the panel with a reward, else calls
    // `_resultAction` at once.
    static void show(std::function<void()> _resultAction);
    static DailyRewards* getInstance();
    void showClass(std::int32_t _rewardState, std::function<void()> _resultAction);
    void onWatchVideoClicked();
    void onCloseClicked();

    // The day counting alone: the reward index due today, or -1 for none.
    static std::int32_t countDay();
    // "MM/dd/yyyy", the stored form of a date.
    static std::string formatDate(const engine::Clock::Date& d);
    static bool parseDate(const std::string& text, engine::Clock::Date& out);
    // The table entry for a reward index (after the end of the table), or
    // -1 when the table has no entries.
    static std::int32_t entryFor(std::int32_t rewardState, std::int32_t entries,
                                 bool continueAfterEnd);

    static void buildTemplate(engine::GameObject& root);

private:
    engine::Sequence waitForAd();
    void close();
    void grant(const Json& entry);

    engine::SequenceHandle adWait_;
};

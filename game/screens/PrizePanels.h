#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/frontend/PopupScreen.h"

namespace engine {
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

// One prize picture: the picture of the row's "image_link" for the current
// language, which opens its "url_link" when tapped (when allowed).
class PrizeImageItem : public engine::Component {
public:
    engine::Ref<engine::Image> bgrImage;
    nlohmann::ordered_json json;
    bool canClick = false;

    void init(const nlohmann::ordered_json& _json, bool _canClick);
    void onClick();

    // A row under `parent`, its picture still to come.
    static PrizeImageItem* make(engine::GameObject* parent);
};

// The monthly contest's prizes, shown when the game scene opens, at most
// once per app run and at most "showMonthlyRewards" times until a new
// score period.
class MonthlyRewards : public PopupScreen {
public:
    static inline engine::Ref<MonthlyRewards> m_instance;
    static inline bool hasShown = false;

    std::function<void()> resultAction;
    engine::Ref<engine::RectTransform> itemsRoot;

    // Opens the panel when it is due, else calls `_action` at once.
    static void show(const std::function<void()>& _action);
    static MonthlyRewards* getInstance();
    void onCloseClicked();

    static void buildTemplate(engine::GameObject& root);

private:
    void open();
    // Calls the continuation, then the panel goes.
    void finish();
};

// What the gift panel needs of the ad manager; tests put stand-ins here and
// useDefaults() puts the ad manager back.
struct GiftAds {
    // An ad manager exists and the rules' "Ads" has "specialRewarded".
    static inline std::function<bool()> available;
    static inline std::function<bool()> isSpecialRewardedReady;
    static inline std::function<void(std::function<void(bool)>)> showRewarded;
    static inline std::function<void(std::function<void(bool)>)> showSpecialRewarded;
    static void useDefaults();
};

// The gift panel: a server gift (coins or akbils) taken by watching a
// rewarded advertisement, or, when there is none, a gift paid for by the
// special advertisement alone.
class SpecialReward : public engine::Component {
public:
    static constexpr const char* kObjectName = "SpecialRewardInstance";
    static constexpr float kOffX = -1000.0f;
    // Real seconds since start-up before which no advertisement-paid gift is offered.
    static inline float lastSpecialVideoShown = 0.0f;

    engine::Ref<engine::RectTransform> selfRect;
    engine::Ref<engine::Image> specialImage;
    engine::Ref<engine::Text> giftAmount;
    engine::Ref<engine::Image> giftType;
    std::string giftSprites[2] = {"IconCoin", "IconAkbil"};
    std::int32_t amount = 0, type = 0, rewardId = -1;

    // A run has started in the game scene (installed by the run controller).
    static inline std::function<bool()> runStarted;

    static void checkAndShow();
    static void hide();
    // The panel on screen, if any.
    static SpecialReward* find();

    void init(const std::string& _imageLink, std::int32_t _amount, std::int32_t _type,
              std::int32_t _rewardId);
    void initFromAd(const std::string& _imageLink, std::int32_t _amount, std::int32_t _type);
    void onTakeRewardClick();
    void close();

    static void buildTemplate(engine::GameObject& root);

private:
    static SpecialReward* create();
    // Grows with every hide(); an answer asked for before one is dropped.
    static inline int hides_ = 0;
    static inline engine::Ref<SpecialReward> newest_;
    void reward(bool earned);
    bool closing_ = false;
    bool taking_ = false;
};

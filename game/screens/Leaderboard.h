#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/tween/Tween.h"
#include "game/frontend/PopupScreen.h"
#include "protocol/Messages.h"

namespace engine {
class GameObject;
class Image;
class InputField;
class RectTransform;
class Text;
}  // namespace engine

// One ranking row: rank, name, score; the first place and the own row coloured.
class LeaderboardItem : public engine::Component {
public:
    static constexpr float kGrowSeconds = 0.4f;
    glm::vec4 firstPlaceColor{1.0f, 0.84f, 0.3f, 1.0f};
    glm::vec4 myColor{0.2f, 0.72f, 0.42f, 1.0f};
    engine::Ref<engine::Image> bgrImage;
    engine::Ref<engine::Text> rankText, usernameText, scoreText;
    float tweenDelay = 0.0f;  // the delay of the last init, for tests

    void init(bool isMyItem, int _rank, const std::string& _username, const std::string& _score,
              float _tweenDelay, bool _bottomItem);
    static LeaderboardItem* make(engine::GameObject* parent, bool first);
};

// The first-place row, with a shine sweeping across it.
class LeaderboardFirstItem : public LeaderboardItem {
public:
    engine::Ref<engine::RectTransform> shineImage;
    engine::TweenHandle shineTween;
    void shine();
};

// The monthly ranking: this month, last month and, while the contest runs,
// the prizes; the user's own place below the list.
class Leaderboard : public PopupScreen {
public:
    static inline engine::WorldRef<Leaderboard> m_instance;
    static constexpr float kShownY = -75.0f;
    static constexpr float kRowDelay = 0.05f;

    // The games services' own leaderboard view for a board id. The desktop
    // has no games services: it opens the server's leaderboard page.
    static inline std::function<void(const std::string& boardId)> showGamesServicesBoard;
    static std::string webPageAddress();

    engine::Ref<engine::RectTransform> itemsRoot;
    engine::Ref<engine::Image> tabButtonImages[3];
    engine::Ref<engine::Image> cupBgrImage;
    engine::Ref<LeaderboardItem> myItem;
    engine::Ref<LeaderboardFirstItem> firstItem;
    engine::Ref<engine::GameObject> infoButton;
    // The buttons at the foot, information first.
    std::vector<engine::Ref<engine::GameObject>> actionButtons;
    engine::Ref<engine::GameObject> notLoggedIn;
    engine::Ref<engine::Text> notLoggedIntext;
    // Shown on a ranking tab without entries.
    engine::Ref<engine::Text> emptyListText;
    engine::Ref<engine::Text> mainTitleText, mainDescText;
    engine::Ref<engine::Text> facebookFriendsText;
    engine::Ref<engine::Image> fbAllUsersImage;
    std::string fbAllUsersSprites[2] = {"MenuLEADERBOARD", "IconTrophy"};

    bool meetVelimo = false;
    protocol::LeaderboardAnswer board;
    std::string infoLink;
    std::int32_t currentTabId = -1;

    static void show();
    static Leaderboard* getInstance();
    void showClass();
    void refreshList(int _tabId);
    // The foot buttons that show, centred under the list upright; lying, at
    // the right of the own row, which moves to the left.
    void placeActions();
    bool lying = false;

    void onTabClick(int _tabId) { refreshList(_tabId); }
    void onCloseClicked() { hideClass(); }
    void onHomeClicked() { hideClass(); }
    void onInfoClicked();
    void onPhoneClick();
    void onGameCenterClicked();
    void onLoginGameCenter();
    void showAll();
    void hideClass();

    static void buildTemplate(engine::GameObject& root);
};

// The contest's contact form: full name and phone number.
class PhoneDialog : public PopupScreen {
public:
    static inline engine::WorldRef<PhoneDialog> m_instance;
    engine::Ref<engine::InputField> inputRealName, inputPhone;
    std::function<void(bool)> resultAction;
    bool resultState = false;

    static void show(std::function<void(bool)> _action);
    static PhoneDialog* getInstance();
    void onOkClicked();
    void onCancelClicked();

    static void buildTemplate(engine::GameObject& root);

private:
    void close();
    bool sending_ = false;
};

// A prize card with texts: background, picture, title and detail, each
// from the server's prize row; the leaderboard's prizes tab shows a prize
// with a "title" this way. Tapping it opens the row's "url_link".
class PrizeItem : public engine::Component {
public:
    engine::Ref<engine::Image> bgrImage, prizeImage;
    engine::Ref<engine::Text> titleText, detailText;
    nlohmann::ordered_json json;
    void init(const nlohmann::ordered_json& _json);
    void onClick();
    static PrizeItem* make(engine::GameObject* parent);
    // A prize row carrying a title of its own gets a card; else its picture says it all.
    static bool hasTexts(const nlohmann::ordered_json& prize);
};

/*
 * Builds and runs the ranking popup, its rows, the phone dialog and the prize cards. showClass()
 * keeps the panel out of sight while it asks the server for the board, then stores the decoded
 * answer and has refreshList() fill the first tab. refreshList() works only from that stored
 * answer and makes no request of its own. The two popups are made on demand from templates
 * registered by name, and a new one is made when the last is no longer live. Server answers and
 * button taps reach a popup through a Ref that they check, as it may be gone by then.
 */
#include "game/screens/Leaderboard.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/platform/Network.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/online/ServerTexts.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"
#include "game/screens/PrizePanels.h"
#include "protocol/Endpoints.h"
#include "protocol/Messages.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// Indexed by tab: this month, last month, prizes. The header band takes the colour of the chosen
// tab's button.
const glm::vec4 kTabColors[3] = {
    {0.2f, 0.5f, 0.93f, 1}, {0.55f, 0.36f, 0.85f, 1}, {0.97f, 0.65f, 0.17f, 1}};
const glm::vec4 kRowColor{0.09f, 0.13f, 0.24f, 0.88f};
// Centre to centre: the tab buttons and the buttons at the foot.
constexpr float kTabStep = 320.0f, kActionStep = 240.0f;
// Lying: the panel (1820 wide) takes the screen's width and its text keeps
// the upright size; the own row and the foot buttons share the foot, side by
// side. The row is narrower than upright and the buttons closer, so all four
// (with INFO) fit between the row and the panel's right edge.
constexpr float kLyingRowX = -465.0f, kLyingRowWidth = 830.0f;
constexpr float kLyingActionsX = 425.0f, kLyingActionStep = 230.0f;

// Looks up a key without throwing: a missing key or a document that is no object gives a shared
// null, so lookups can be chained. Otherwise the reference points into `doc`, which has to outlive
// it.
const Json& member(const Json& doc, const char* key) {
    static const Json kNull;
    const auto it = doc.is_object() ? doc.find(key) : doc.end();
    return it == doc.end() ? kNull : *it;
}

// Texts of the entries: a text as it is, a number in whole digits.
std::string textOf(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    // The cast drops the fraction, so 12.9 reads "12". Other kinds of value, null included, give
    // an empty text below.
    if (v.is_number()) return std::to_string(static_cast<std::int64_t>(v.get<double>()));
    return {};
}

// "texts" → key → language, from the leaderboard document.
std::string docText(const protocol::LeaderboardAnswer& board, const char* key) {
    // A missing key, a missing language or a value that is no text all end as an empty string.
    const Json& entry = member(board.texts, key);
    const Json& text = member(entry, Lang::suffix.c_str());
    return text.is_string() ? text.get<std::string>() : std::string();
}

// The header band's texts beside the cup, above the tab buttons that
// overlap the band's foot: the title on one line, the description on up to
// two, each made smaller until it fits (the Turkish texts run longer).
constexpr float kHeaderTextWidth = 730.0f;
constexpr float kTitleHeight = 80.0f, kDescHeight = 102.0f;
constexpr int kTitleSize = 54, kDescSize = 34, kSmallestSize = 22;

void fitText(Text* text, int largest, float height) {
    if (!text) return;
    // Starts from the largest size each time, so a short text after a long one grows back. It then
    // goes down one step at a time and stops at 22 even if the text is still too tall.
    text->fontSize = largest;
    while (text->fontSize > kSmallestSize &&
           text->preferredHeightForWidth(kHeaderTextWidth) > height)
        --text->fontSize;
}

void setHeader(Text* title, Text* desc, const std::string& titleText, const std::string& descText) {
    if (title) title->setText(titleText);
    if (desc) desc->setText(descText);
    // Measured after the texts are set, because the fit depends on the current text.
    fitText(title, kTitleSize, kTitleHeight);
    fitText(desc, kDescSize, kDescHeight);
}

void setShown(GameObject* go, bool shown) {
    if (go) go->SetActive(shown);
}

// Spaces the shown buttons of a row evenly about the panel's middle, so a
// hidden one leaves no gap.
void centreShown(const std::vector<GameObject*>& row, float step, float middle = 0.0f) {
    // Counts only the buttons switched on, so it has to run after their visibility is settled.
    // With a step of 320, three buttons stand at -320, 0 and 320, and two at -160 and 160. Their
    // height is left alone.
    const auto shown = static_cast<float>(std::count_if(
        row.begin(), row.end(), [](GameObject* go) { return go && go->activeSelf(); }));
    float i = 0;
    for (GameObject* go : row) {
        if (!go || !go->activeSelf()) continue;
        if (auto* rt = go->GetComponent<RectTransform>())
            rt->setAnchoredPosition(
                {middle + (i - (shown - 1) * 0.5f) * step, rt->anchoredPosition().y});
        ++i;
    }
}

// Moves the whole colour, not just the alpha, and ends on black, so it suits the black backdrops
// and not a tinted image. It runs in real time, so a paused game doesn't hold it up.
TweenHandle fade(Object* owner, Image* img, float alpha, float seconds) {
    // The tween can outlast the image, so both callbacks check this reference before they touch
    // it.
    Ref<Image> ref = img;
    return Tween::custom<glm::vec4>(
               owner, [ref] { return ref ? ref->color : glm::vec4(0.0f); },
               [ref](const glm::vec4& c) {
                   if (ref) ref->color = c;
               },
               glm::vec4(0, 0, 0, alpha), seconds)
        .setRealTime();
}

}  // namespace

// --- rows ----------------------------------------------------------------------------------

LeaderboardItem* LeaderboardItem::make(GameObject* parent, bool first) {
    Image* bg = ui::makeImage(parent, first ? "LeaderboardFirstItem" : "LeaderboardItem",
                              UiPlace::center({0, 0}, {900, first ? 130.0f : 100.0f}), kRowColor);
    bg->sprite = "Pill";
    bg->type = Image::Type::Sliced;
    // Gives the list's layout the same height as the image: 130 for the first place, 100 for the
    // others.
    auto* layout = bg->gameObject().AddComponent<LayoutElement>();
    layout->preferredHeight = first ? 130.0f : 100.0f;
    LeaderboardItem* item = first ? bg->gameObject().AddComponent<LeaderboardFirstItem>()
                                  : bg->gameObject().AddComponent<LeaderboardItem>();
    item->bgrImage = bg;
    GameObject* go = &bg->gameObject();
    if (first) {
        // Holds because `first` made the component above a LeaderboardFirstItem.
        auto* f = static_cast<LeaderboardFirstItem*>(item);
        Image* shine = ui::makeImage(go, "Shine", UiPlace::at({0, 0.5f}, {-200, 0}, {90, 150}),
                                     {1, 1, 1, 0.28f});
        f->shineImage = shine->rectTransform();
    }
    const int size = first ? 52 : 44;
    // Dark on the first place's gold, which would hide a gold score.
    const glm::vec4 ink = first ? art::kInk : art::kWhite;
    // Insets from the row's two edges make the columns. In a row 900 wide the rank has 30 to 140,
    // the name 150 to 640 and the score 640 to 870.
    item->rankText = ui::makeText(go, "RankText", UiPlace::stretch({30, 0}, {-760, 0}), "", size,
                                  TextAnchor::MiddleLeft, ink);
    item->rankText->bold = true;
    item->usernameText = ui::makeText(go, "UsernameText", UiPlace::stretch({150, 0}, {-260, 0}), "",
                                      size, TextAnchor::MiddleLeft, ink);
    item->scoreText = ui::makeText(go, "ScoreText", UiPlace::stretch({640, 0}, {-30, 0}), "", size,
                                   TextAnchor::MiddleRight, first ? art::kInk : art::kGold);
    item->scoreText->bold = true;
    return item;
}

void LeaderboardItem::init(bool isMyItem, int _rank, const std::string& _username,
                           const std::string& _score, float _tweenDelay, bool /*_bottomItem*/) {
    if (bgrImage) {
        // First place wins over the player's own colour, so a player who leads the list gets the
        // first-place row. The other rows keep the colour make() gave them.
        if (_rank == 1)
            bgrImage->color = firstPlaceColor;
        else if (isMyItem)
            bgrImage->color = myColor;
    }
    tweenDelay = _tweenDelay;
    // The row starts at no size and grows after its delay, which makes the rows of a list appear
    // one after another.
    transform().setLocalScale(glm::vec3(0.0f));
    Tween::scale(&gameObject(), glm::vec3(1.0f), kGrowSeconds).setDelay(_tweenDelay).setRealTime();
    if (rankText) rankText->setText(std::to_string(_rank) + ".");
    if (usernameText) usernameText->setText(_username);
    if (scoreText) scoreText->setText(_score);
}

void LeaderboardFirstItem::shine() {
    RectTransform* rt = shineImage.get();
    if (!rt) return;
    const float startX = rt->anchoredPosition().x;
    // Stops an earlier sweep first, or two endless tweens would both move the same image.
    shineTween.cancel();
    shineTween = Tween::custom<float>(
                     this, [rt] { return rt->anchoredPosition().x; },
                     [rt](const float& x) {
                         rt->setAnchoredPosition({x, rt->anchoredPosition().y});
                     },
                     800.0f, 2.0f)
                     .setDelay(2.0f)
                     .setLoops(-1, LoopType::Restart)
                     .setRealTime();
    (void)startX;
}

// --- the screen ----------------------------------------------------------------------------

std::string Leaderboard::webPageAddress() {
    return QuorRules::siteRoot() + protocol::endpoint::kLeaderboardPage + "?lang=" + Lang::suffix;
}

// Builds the popup under `root`: the panel, the header, the tabs, an empty list, the own row and
// the foot buttons. The ranking rows and prize cards come later, from refreshList().
void Leaderboard::buildTemplate(GameObject& root) {
    art::ensure();
    auto* lb = root.AddComponent<Leaderboard>();
    lb->shownY = kShownY;
    GameObject* panel = buildPopupPanel(root, *lb, 1000, 1640);
    lb->cupBgrImage = ui::makeImage(panel, "CupBgr", UiPlace::at({0.5f, 1}, {0, -130}, {1000, 260}),
                                    kTabColors[0]);
    art::icon(&lb->cupBgrImage->gameObject(), "Cup", UiPlace::at({0, 0.5f}, {40, 0}, {170, 170}),
              "IconTrophy");
    // The band is 260 high and the tabs cover its lowest 50.
    lb->mainTitleText = ui::makeText(&lb->cupBgrImage->gameObject(), "MainTitle",
                                     UiPlace::stretch({230, 260 - 15 - kTitleHeight}, {-40, -15}),
                                     "", kTitleSize, TextAnchor::MiddleLeft, art::kWhite);
    lb->mainTitleText->role = engine::FontRole::Display;
    // Measured from the band's foot, the title takes 165 to 245 and the description 56 to 158, so
    // neither reaches the 50 the tabs cover.
    lb->mainDescText = ui::makeText(&lb->cupBgrImage->gameObject(), "MainDesc",
                                    UiPlace::stretch({230, 56}, {-40, -(260 - 56 - kDescHeight)}),
                                    "", kDescSize, TextAnchor::UpperLeft, art::kWhite);
    static const char* kTabLabels[3] = {"MEET_VELIMO_THIS_MONTH", "MEET_VELIMO_LAST_MONTH",
                                        "MEET_VELIMO_PRIZES"};
    Ref<Leaderboard> self = lb;
    for (int i = 0; i < 3; ++i) {
        Button* tab = ui::makeButton(panel, "Tab" + std::to_string(i),
                                     UiPlace::at({0.5f, 1}, {kTabStep * (i - 1), -340}, {300, 100}),
                                     kTabColors[i], Lang::getText(kTabLabels[i]), 30);
        art::dressButton(tab);
        lb->tabButtonImages[i] = dynamic_cast<Image*>(tab->targetGraphic.get());
        tab->onClick.AddListener([self, i] {
            if (self) self->onTabClick(i);
        });
    }
    // The rows scroll in a clipped viewport between the tabs and the own row:
    // the server sends up to fifty of them.
    Image* view = ui::makeImage(panel, "ItemsViewport", UiPlace::stretch({50, 390}, {-50, -460}),
                                {0, 0, 0, 0}, true);
    // Pinned to the top of the viewport with its pivot there, so the list grows downwards and a
    // position of 0 shows the first row.
    GameObject* items = ui::makeElement(&view->gameObject(), "ItemsRoot",
                                        {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* layout = items->AddComponent<LayoutGroup>();
    layout->spacing = 12;
    layout->stretchCross = true;
    layout->fitContent = true;
    lb->itemsRoot = items->GetComponent<RectTransform>();
    view->gameObject().AddComponent<ScrollList>()->content = lb->itemsRoot;
    // In place of the rows while nobody has a score on the tab.
    lb->emptyListText = ui::makeText(&view->gameObject(), "LEADERBOARD_EMPTY",
                                     UiPlace::at({0.5f, 1}, {0, -60}, {800, 200}), "", 40,
                                     TextAnchor::MiddleCenter, art::kInk);
    lb->emptyListText->gameObject().SetActive(false);

    // The own row, or the notice in its place.
    GameObject* bottom =
        ui::makeElement(panel, "MyPlace", UiPlace::at({0.5f, 0}, {0, 260}, {900, 110}));
    lb->myItem = LeaderboardItem::make(bottom, false);
    // As wide as its place, which is narrower lying.
    if (RectTransform* row = lb->myItem->bgrImage->rectTransform()) {
        row->setAnchors({0, 0}, {1, 1});
        row->setAnchoredPosition({0, 0});
        // Ten less than its place, which leaves the row 100 high inside 110.
        row->setSizeDelta({0, -10});
    }
    // refreshList() doesn't flag this row as the player's when it fills it, so the colour has to
    // be given here.
    lb->myItem->bgrImage->color = lb->myItem->myColor;
    Image* notice = ui::makeImage(bottom, "NotLoggedIn", UiPlace::stretch(), kRowColor, true);
    lb->notLoggedIn = &notice->gameObject();
    lb->notLoggedIntext =
        ui::makeText(&notice->gameObject(), "NotLoggedInText", UiPlace::stretch({20, 0}, {-20, 0}),
                     "", 34, TextAnchor::MiddleCenter, art::kWhite);
    // The whole notice is the button, so a tap anywhere on it starts the sign-in.
    auto* login = notice->gameObject().AddComponent<Button>();
    login->targetGraphic = notice;
    login->onClick.AddListener([self] {
        if (self) self->onLoginGameCenter();
    });

    struct Action {
        const char* label;
        const char* caption;  // says what the button does, in a word or two
        float x;
        glm::vec4 color;
        void (Leaderboard::*handler)();
    };
    // The steps put the four buttons at -360, -120, 120 and 360; placeActions() spaces them again
    // when INFO is hidden.
    const Action actions[] = {
        {"INFO", "INFO", -1.5f * kActionStep, art::kBlue, &Leaderboard::onInfoClicked},
        {"PHONE", "LEADERBOARD_PHONE", -0.5f * kActionStep, art::kOrange,
         &Leaderboard::onPhoneClick},
        {"GAMES", "LEADERBOARD_GAMES", 0.5f * kActionStep, art::kGreen,
         &Leaderboard::onGameCenterClicked},
        {"CLOSE", "CLOSE", 1.5f * kActionStep, art::kRed, &Leaderboard::onCloseClicked}};
    for (const Action& a : actions) {
        // A caption the current language has no label for is shown as its key.
        Button* b = ui::makeButton(
            panel, std::string(a.label) + "Button", UiPlace::at({0.5f, 0}, {a.x, 110}, {220, 120}),
            a.color, Lang::hasLabel(a.caption) ? Lang::getText(a.caption) : a.caption, 30);
        art::dressButton(b);
        // Named after its text, so a language switch relocalises it.
        if (Text* caption = b->gameObject().GetComponentInChildren<Text>()) {
            caption->gameObject().setName(a.caption);
            caption->lineSpacing = 0.9f;
        }
        // Copied out of the table, which is local to this function and gone by the time a button
        // is tapped.
        auto handler = a.handler;
        b->onClick.AddListener([self, handler] {
            if (self) (self.get()->*handler)();
        });
        // INFO is also kept by itself, because refreshList() shows it only on tabs that have a
        // link.
        if (std::string(a.label) == "INFO") lb->infoButton = &b->gameObject();
        lb->actionButtons.push_back(&b->gameObject());
    }
    // The friends filter above the band, in the state showAll() leaves it:
    // every player's ranking.
    // Its caption says what the list shows; the network's name is the filter's
    // source, under it.
    Button* filter =
        ui::makeButton(panel, "FbAllUsersButton", UiPlace::at({1, 1}, {-40, -20}, {360, 100}),
                       art::kNavySolid, "", 30);
    art::dressButton(filter);
    GameObject* f = &filter->gameObject();
    lb->fbAllUsersImage = art::icon(f, "FbAllUsers", UiPlace::at({0, 0.5f}, {18, 0}, {64, 64}),
                                    lb->fbAllUsersSprites[0]);
    Text* all =
        ui::makeText(f, "ALL_PLAYERS", UiPlace::stretch({92, 40}, {-14, -8}),
                     Lang::getText("ALL_PLAYERS"), 30, TextAnchor::MiddleCenter, art::kWhite);
    all->role = engine::FontRole::Display;
    art::keepOnOneLine(all, 20);
    lb->facebookFriendsText =
        ui::makeText(f, "FacebookFriends", UiPlace::stretch({92, 8}, {-14, -58}), "FACEBOOK", 22,
                     TextAnchor::MiddleCenter, art::kMuted);
    filter->onClick.AddListener([self] {
        if (self) self->showAll();
    });

    // Lying the panel is wide and short at its upright text size: the band
    // across its top, the list beneath, the own row and the foot buttons side
    // by side at its foot. It rests kShownY below the middle, so it is short
    // enough to stay on the screen.
    orientPopup(root, *lb,
                {{"InsidePanel", {0, 0}, {1820, 920}},
                 {"InsidePanel/CupBgr", {0, -130}, {1820, 260}},
                 {"InsidePanel/ItemsViewport", {0, -115}, {-100, -570}},
                 {"InsidePanel/MyPlace", {kLyingRowX, 40}, {kLyingRowWidth, 110}}});
    if (auto* frame = root.GetComponent<OrientationFrame>()) {
        // Keeps the callback already set on the frame and runs it first, so the changes here are
        // made on top of its layout. Replacing it outright would leave the panel's parts unplaced.
        auto placeParts = frame->onOrientation;
        frame->onOrientation = [placeParts, self](bool lying) {
            if (placeParts) placeParts(lying);
            if (!self) return;
            // Remembered because refreshList() calls placeActions() later, without an orientation
            // at hand.
            self->lying = lying;
            for (const Ref<GameObject>& b : self->actionButtons)
                if (auto* rt = b ? b->GetComponent<RectTransform>() : nullptr)
                    rt->setAnchoredPosition({rt->anchoredPosition().x, lying ? 35.0f : 110.0f});
            self->placeActions();
        };
        // Run once now, so the parts match the current orientation without waiting for the first
        // turn.
        frame->onOrientation(frame->landscape());
    }
}

Leaderboard* Leaderboard::getInstance() {
    // Reuses the screen while it is live. The built-in template is registered only when the cache
    // asks for it by name and nothing holds that name yet, so a template registered earlier is
    // kept.
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        if (cache->leaderboardPrefab == "Leaderboard" && !Templates::Has("Leaderboard"))
            Templates::Register("Leaderboard", buildTemplate);
        m_instance = PrefabsCache::makeScreen<Leaderboard>(cache->leaderboardPrefab, "Leaderboard",
                                                           ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

void Leaderboard::show() {
    if (Leaderboard* lb = getInstance()) lb->showClass();
}

// Lying, four buttons stand at 80, 310, 540 and 770. Each is 220 wide, so they span -30 to 880,
// between the own row's right edge at -50 and the panel's at 910.
void Leaderboard::placeActions() {
    std::vector<GameObject*> actions;
    for (const Ref<GameObject>& b : actionButtons) actions.push_back(b.get());
    if (lying)
        centreShown(actions, kLyingActionStep, kLyingActionsX);
    else
        centreShown(actions, kActionStep);
}

void Leaderboard::showClass() {
    isHiding = false;
    Lang::executeHierarchy(gameObject());
    // The backdrop is clear and the panel off its place until the answer comes, so only the
    // activity indicator marks the wait.
    if (bgrImage) bgrImage->color = {0, 0, 0, 0};
    if (insideRect) insideRect->setAnchoredPosition({0, kHiddenY});
    ActivityIndicator::show(0);
    Ref<Leaderboard> self = this;
    DBManager::leaderboard([self](const ServerResult& result) {
        // Comes before the check on `self`: the indicator isn't part of this screen and has to go
        // even when the screen is already gone.
        ActivityIndicator::hide();
        if (!self) return;
        if (!result.state) {
            // The panel was never brought in, so OK destroys the whole screen and the next show()
            // makes a new one.
            MessageDialog::show(Lang::getText("CONNECTION_ERROR"), Lang::getText("OK"), "", "")
                ->onOkSelected([self] {
                    if (self) Destroy(&self->gameObject());
                });
            return;
        }
        self->playShow();
        const Json doc = result.json();
        Log::debug("leaderboard: " + doc.dump());
        // Has to come before refreshList(), which reads everything from `board`.
        protocol::LeaderboardAnswer::decode(doc, self->board);
        self->refreshList(0);
    });
}

void Leaderboard::refreshList(int _tabId) {
    // Choosing the tab already shown does nothing, so its rows aren't rebuilt and don't grow in
    // again.
    if (_tabId == currentTabId) return;
    currentTabId = _tabId;
    // Hides what depends on the tab first. The branches below show only what applies, so they can
    // return early and leave the rest hidden.
    setShown(notLoggedIn.get(), false);
    setShown(infoButton.get(), false);
    if (emptyListText) setShown(&emptyListText->gameObject(), false);
    if (cupBgrImage && _tabId >= 0 && _tabId < 3 && tabButtonImages[_tabId])
        cupBgrImage->color = tabButtonImages[_tabId]->color;

    const protocol::LeaderboardAnswer& doc = board;
    // A tab needs something to show: last month needs entries, and prizes need both the feature
    // and a prize. If neither has anything, the first tab goes too, as there is nothing to switch
    // to. With only last month empty, the other two close up to -160 and 160.
    bool shown[3] = {true, true, true};
    if (doc.meetVelimo == 0) shown[2] = false;
    if (doc.usersLast.empty()) shown[1] = false;
    if (doc.prizes.empty()) shown[2] = false;
    if (!shown[1] && !shown[2]) shown[0] = false;
    std::vector<GameObject*> tabs;
    for (int i = 0; i < 3; ++i)
        if (tabButtonImages[i]) {
            setShown(&tabButtonImages[i]->gameObject(), shown[i]);
            tabs.push_back(&tabButtonImages[i]->gameObject());
        }
    centreShown(tabs, kTabStep);

    if (RectTransform* root = itemsRoot.get()) {
        // Copied first, because taking a row out of its parent changes the list of children being
        // walked.
        std::vector<GameObject*> old;
        for (const auto& child : root->gameObject().children()) old.push_back(child.get());
        for (GameObject* child : old) {
            child->transform().SetParent(nullptr);  // out of the layout at once
            Destroy(child);
        }
    }
    firstItem.reset();
    if (itemsRoot) itemsRoot->setAnchoredPosition({0, 0});  // a new list starts at its top

    if (_tabId >= 0 && _tabId < 3) {
        // In tab order, so the tab's number picks its link. INFO shows only when there is one, so
        // whenever it can be tapped `infoLink` belongs to the current tab.
        const std::string* links[3] = {&doc.infoThisMonthLink, &doc.infoLastMonthLink,
                                       &doc.infoPrizeLink};
        if (!links[_tabId]->empty()) {
            setShown(infoButton.get(), true);
            infoLink = *links[_tabId];
        }
    }
    // Waits until INFO's visibility is settled. Upright without it, the other three stand at -240,
    // 0 and 240.
    placeActions();
    GameObject* rows = itemsRoot ? &itemsRoot->gameObject() : &gameObject();
    // The prizes tab takes its header from the server's document, not from the language labels,
    // and has no ranking, so the own row is hidden and the rest is skipped.
    if (_tabId == 2) {
        setHeader(mainTitleText.get(), mainDescText.get(), docText(doc, "MEET_VELIMO_PRIZES"),
                  docText(doc, "MEET_VELIMO_DESC_PRIZES"));
        if (myItem) setShown(&myItem->gameObject(), false);
        for (const Json& prize : doc.prizes) {
            if (!prize.is_object()) continue;
            // A prize with a title gets the card with texts; one without is shown by its picture
            // alone.
            if (PrizeItem::hasTexts(prize))
                PrizeItem::make(rows)->init(prize);
            else
                PrizeImageItem::make(rows)->init(prize, true);
        }
        return;
    }
    if (_tabId != 0 && _tabId != 1) return;

    const bool thisMonth = _tabId == 0;
    if (doc.meetVelimo == 1) {
        // Lets onPhoneClick() open the phone dialog, which stays shut without it.
        meetVelimo = true;
        setHeader(mainTitleText.get(), mainDescText.get(),
                  Lang::getText(thisMonth ? "MEET_VELIMO_THIS_MONTH" : "MEET_VELIMO_LAST_MONTH"),
                  Lang::getText(thisMonth ? "MEET_VELIMO_DESC_THIS_MONTH"
                                          : "MEET_VELIMO_DESC_LAST_MONTH"));
    } else {
        setHeader(mainTitleText.get(), mainDescText.get(), Lang::getText("LEADERBOARD_VELIMO"),
                  Lang::getText("LEADERBOARD_VELIMO_DESC"));
    }
    // Compared as text, since textOf() turns an id sent as a number or as a string into the same
    // form.
    const std::string myId = UserManager::userId();
    const Json& users = thisMonth ? doc.users : doc.usersLast;
    if (emptyListText && users.empty()) {
        emptyListText->setText(Lang::getText("LEADERBOARD_EMPTY"));
        setShown(&emptyListText->gameObject(), true);
    }
    {
        // The rank is the entry's place in the list, so the server's order decides it: the entry
        // at index 3 is shown as 4 and waits three row delays before it grows.
        int i = 0;
        for (const Json& entry : users) {
            const bool mine = textOf(member(entry, "game_user_id")) == myId;
            const std::string name = textOf(member(entry, "username"));
            const std::string score = textOf(member(entry, "score"));
            if (i == 0) {
                auto* first = static_cast<LeaderboardFirstItem*>(LeaderboardItem::make(rows, true));
                first->init(mine, 1, name, score, 0.0f, false);
                first->shine();
                firstItem = first;
            } else {
                LeaderboardItem::make(rows, false)
                    ->init(mine, i + 1, name, score, static_cast<float>(i) * kRowDelay, false);
            }
            ++i;
        }
    }
    const auto rank = static_cast<std::int32_t>(thisMonth ? doc.rank : doc.rankLast);
    // The player counts as signed out without a username, and also when the server gives rank 0.
    // Either way there is no own row, and the notice to sign in shows only on this month's tab.
    const bool signedOut = UserManager::username() == "none" || rank == 0;
    if (signedOut) {
        if (myItem) setShown(&myItem->gameObject(), false);
        if (thisMonth) {
            setShown(notLoggedIn.get(), true);
            if (notLoggedIntext)
                notLoggedIntext->setText(Lang::getText("YOU_NEED_TO_LOGIN_GAMEPLAY"));
        }
        return;
    }
    if (myItem) {
        setShown(&myItem->gameObject(), true);
        // The rank comes from the server's answer, the name and score from the local profile. The
        // row waits a second before it grows in.
        myItem->init(false, rank, UserManager::username(), std::to_string(Common::score()), 1.0f,
                     true);
    }
}

void Leaderboard::hideClass() {
    // A second tap while the panel is leaving is ignored.
    if (isHiding) return;
    // The shine repeats without end, so it is stopped here and doesn't run on while the panel
    // leaves.
    if (firstItem) firstItem->shineTween.cancel();
    playHide(nullptr);
}

void Leaderboard::onInfoClicked() {
    if (infoLink.empty()) return;
    UrlOpener::open(infoLink + "?lang=" + Lang::suffix);
}

void Leaderboard::onGameCenterClicked() {
    // Offline or signed out, the tap does nothing and shows no message.
    if (!Network::isReachable() || !AnalyticsUtils::IsGameCenterAuthenticated) return;
    // Uses the platform's own board when a hook for it is set, and the web page otherwise.
    if (showGamesServicesBoard)
        showGamesServicesBoard(UserManager::leaderBoardID());
    else
        UrlOpener::open(webPageAddress());
}

void Leaderboard::onLoginGameCenter() {
    // The sign-in gets no callback and nothing here would refresh the list after it, so the board
    // closes and is loaded again the next time it is shown.
    hideClass();
    AnalyticsUtils::AuthGamecenter(nullptr);
}

void Leaderboard::onPhoneClick() {
    // "none" is the stored value for having no account. The player is asked to sign in before a
    // phone number can be given.
    if (UserManager::userId() == "none") {
        Ref<Leaderboard> self = this;
        MessageDialog::show(Lang::getText("YOU_NEED_TO_LOGIN_GAMEPLAY"), Lang::getText("OK"),
                            Lang::getText("CANCEL"), Lang::getText("ALERT"))
            ->onOkSelected([self] {
                if (self) self->hideClass();
                // Holds no reference to the board, which is closing by now; it only reports a
                // failed sign-in.
                AnalyticsUtils::AuthGamecenter([](bool ok) {
                    if (!ok)
                        MessageDialog::show(Lang::getText("CONNECTION_ERROR"), Lang::getText("OK"),
                                            "", "");
                });
            });
        return;
    }
    if (meetVelimo) PhoneDialog::show(nullptr);
}

void Leaderboard::showAll() {
    stopAllSequences();
    if (facebookFriendsText) facebookFriendsText->setText("FACEBOOK");
    if (fbAllUsersImage) fbAllUsersImage->sprite = fbAllUsersSprites[0];
}

// --- phone dialog --------------------------------------------------------------------------

void PhoneDialog::buildTemplate(GameObject& root) {
    auto* dlg = root.AddComponent<PhoneDialog>();
    // Tall enough for a clear gap between the phone field and the buttons.
    GameObject* panel = buildPopupFrame(root, *dlg, 900, 1100);
    // Left empty, because the object's name is the language key that show() fills the text from.
    // The field labels below work the same way.
    Text* title = ui::makeText(panel, "PHONE_DIALOG_DESC", UiPlace::stretch({50, 800}, {-50, -40}),
                               "", 40, TextAnchor::MiddleCenter, art::kInk);
    title->bold = true;
    // Makes a label at `y` with its box 90 lower, so the name's box is at -420 and the phone's at
    // -650.
    auto field = [&](const char* label, float y, InputField::ContentType type) {
        ui::makeText(panel, label, UiPlace::at({0.5f, 1}, {0, y}, {780, 60}), "", 36,
                     TextAnchor::MiddleLeft, art::kInk);
        Image* bg =
            ui::makeImage(panel, std::string(label) + "Field",
                          UiPlace::at({0.5f, 1}, {0, y - 90}, {780, 110}), art::kNavy, true);
        auto* input = bg->gameObject().AddComponent<InputField>();
        input->targetGraphic = bg;
        input->contentType = type;
        input->textComponent =
            ui::makeText(&bg->gameObject(), "FieldText", UiPlace::stretch({24, 0}, {-24, 0}), "",
                         44, TextAnchor::MiddleLeft, art::kWhite);
        return input;
    };
    dlg->inputRealName = field("NAME_SURNAME", -330, InputField::ContentType::Standard);
    dlg->inputPhone = field("PHONE_NUMBER", -560, InputField::ContentType::Digits);
    Ref<PhoneDialog> self = dlg;
    Button* ok = makeLabelButton(panel, "OK", UiPlace::at({0.5f, 0}, {200, 100}, {340, 140}),
                                 art::kGreen, 54);
    Button* cancel = makeLabelButton(
        panel, "CANCEL", UiPlace::at({0.5f, 0}, {-200, 100}, {340, 140}), art::kRed, 54);
    ok->onClick.AddListener([self] {
        if (self) self->onOkClicked();
    });
    cancel->onClick.AddListener([self] {
        if (self) self->onCancelClicked();
    });
}

PhoneDialog* PhoneDialog::getInstance() {
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        if (cache->phoneDialogPrefab == "PhoneDialog" && !Templates::Has("PhoneDialog"))
            Templates::Register("PhoneDialog", buildTemplate);
        m_instance = PrefabsCache::makeScreen<PhoneDialog>(cache->phoneDialogPrefab, "PhoneDialog",
                                                           ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

// The action gets true once the server has taken the number and false on cancel. Calling show()
// again while the dialog is open replaces the earlier action, which then isn't run.
void PhoneDialog::show(std::function<void(bool)> _action) {
    PhoneDialog* d = getInstance();
    if (!d) return;
    d->resultAction = std::move(_action);
    d->isHiding = false;
    Lang::executeHierarchy(d->gameObject());
    // "none" marks a value not given yet and is shown as an empty field, so the player doesn't
    // have to delete it.
    const std::string name = UserManager::realname(), phone = UserManager::phone();
    if (d->inputRealName) d->inputRealName->setText(name == "none" ? "" : name);
    if (d->inputPhone) d->inputPhone->setText(phone == "none" ? "" : phone);
    // Scales from 0 like a message dialog, on real time (it may open while paused).
    if (d->bgrImage) {
        d->bgrImage->color = {0, 0, 0, 0};
        fade(d, d->bgrImage.get(), kBackdropAlpha, d->tweenDuration);
    }
    if (RectTransform* rt = d->insideRect.get()) {
        rt->setAnchoredPosition({0, 0});
        rt->transform().setLocalScale(glm::vec3(0.0f));
        Tween::scale(&rt->gameObject(), glm::vec3(1.0f), d->tweenDuration)
            .setEase(Ease::OutBack)
            .setRealTime();
    }
}

void PhoneDialog::onOkClicked() {
    // Ignored while closing or while a request is under way, so a double tap sends the number
    // once.
    if (isHiding || sending_) return;
    const std::string name = inputRealName ? inputRealName->text() : "";
    const std::string phone = inputPhone ? inputPhone->text() : "";
    // Counts characters, not bytes: a Turkish letter such as "ş" takes two bytes in UTF-8 but
    // counts as one.
    const std::size_t nameChars = utf8Length(name), phoneChars = utf8Length(phone);
    // From 3 to 20 characters, both included.
    if (nameChars < 3 || nameChars > 20) {
        MessageDialog::show(Lang::getText("MAX_MIN_REAL_NAME"), Lang::getText("OK"), "", "");
        return;
    }
    if (phoneChars != 10) {
        MessageDialog::show(Lang::getText("PHONE_CHAR_LIMIT"), Lang::getText("OK"), "", "");
        return;
    }
    // Stored before the request, since sendPhone() isn't given them. They stay stored if it fails,
    // so the fields are filled in the next time.
    UserManager::setRealname(name);
    UserManager::setPhone(phone);
    sending_ = true;
    Ref<PhoneDialog> self = this;
    DBManager::sendPhone([self](const ServerResult& result) {
        if (!self) return;
        // Cleared on success and failure alike, so the player can try again after an error.
        self->sending_ = false;
        // An answer without a state is no refusal.
        protocol::StateAnswer answer;
        const bool refused =
            protocol::StateAnswer::decode(result.json(), answer) && answer.state == "error";
        if (!result.state || refused) {
            MessageDialog::show(Lang::getText("CONNECTION_ERROR"), Lang::getText("OK"), "", "");
            return;
        }
        // The player may have cancelled while the request ran. close() is then already under way
        // with its own result and mustn't start twice.
        if (self->isHiding) return;
        self->resultState = true;
        self->close();
    });
}

void PhoneDialog::onCancelClicked() {
    // Doesn't look at `sending_`, so the dialog can be left while a request is still out.
    if (isHiding) return;
    resultState = false;
    close();
}

void PhoneDialog::close() {
    isHiding = true;
    if (bgrImage) fade(this, bgrImage.get(), 0.0f, tweenDuration);
    Ref<PhoneDialog> self = this;
    RectTransform* rt = insideRect.get();
    // Takes the action and the result out before the dialog is destroyed, since its members can't
    // be relied on after that. The action runs last, so it is free to open another screen.
    auto finish = [self] {
        if (!self) return;
        auto action = std::move(self->resultAction);
        self->resultAction = nullptr;
        const bool state = self->resultState;
        Destroy(&self->gameObject());
        if (action) action(state);
    };
    // With no panel to shrink there is no tween to end, so the dialog finishes at once and the
    // action still runs.
    if (!rt) return finish();
    Tween::scale(&rt->gameObject(), glm::vec3(0.0f), tweenDuration)
        .setEase(Ease::InBack)
        .setRealTime()
        .onComplete(finish);
}

// --- prize card ----------------------------------------------------------------------------

PrizeItem* PrizeItem::make(GameObject* parent) {
    Image* bg =
        ui::makeImage(parent, "PrizeItem", UiPlace::center({0, 0}, {900, 300}), art::kWhite);
    bg->sprite = "panel";
    bg->gameObject().AddComponent<LayoutElement>()->preferredHeight = 300;
    auto* item = bg->gameObject().AddComponent<PrizeItem>();
    item->bgrImage = bg;
    GameObject* go = &bg->gameObject();
    auto* button = go->AddComponent<Button>();
    button->targetGraphic = bg;
    Ref<PrizeItem> self = item;
    button->onClick.AddListener([self] {
        if (self) self->onClick();
    });
    // Transparent until its picture arrives, or an empty white square would show in the meantime.
    item->prizeImage =
        ui::makeImage(go, "PrizeImage", UiPlace::at({0, 0.5f}, {30, 0}, {240, 240}), {1, 1, 1, 0});
    item->prizeImage->preserveAspect = true;
    // The title takes the card's upper part, 150 to 280 from its foot, and the detail 20 to 150.
    // Both start at 300, clear of the picture that ends at 270.
    item->titleText = ui::makeText(go, "Title", UiPlace::stretch({300, 150}, {-30, -20}), "", 46,
                                   TextAnchor::MiddleLeft, art::kWhite);
    item->titleText->bold = true;
    item->detailText = ui::makeText(go, "Detail", UiPlace::stretch({300, 20}, {-30, -150}), "", 34,
                                    TextAnchor::UpperLeft, art::kWhite);
    return item;
}

// Decides which card refreshList() makes. A title that is missing, empty or no text counts as
// none.
bool PrizeItem::hasTexts(const Json& prize) {
    const Json& title = member(prize, "title");
    return title.is_string() && !title.get<std::string>().empty();
}

void PrizeItem::onClick() {
    serverText::openLink(json, "url_link", Lang::suffix);
}

void PrizeItem::init(const Json& _json) {
    // Kept for onClick(), which reads the link from it long after this call.
    json = _json;
    // A colour the server wrote badly falls back to one that still reads.
    if (bgrImage) bgrImage->color = serverText::color(_json, "bgr_color", {0.2f, 0.5f, 0.93f, 1});
    if (titleText) {
        titleText->setText(serverText::localized(_json, "title", Lang::suffix));
        titleText->color = serverText::color(_json, "title_color", {1, 1, 1, 1});
    }
    if (detailText) {
        detailText->setText(serverText::localized(_json, "detail", Lang::suffix));
        detailText->color = serverText::color(_json, "detail_color", {1, 1, 1, 1});
    }
    // The card stays at no size until the download answers, so it grows in with its picture
    // already in place.
    transform().setLocalScale(glm::vec3(0.0f));
    Ref<PrizeItem> self = this;
    auto grow = [self] {
        if (self) Tween::scale(&self->gameObject(), glm::vec3(1.0f), 0.4f).setRealTime();
    };
    const std::string link = serverText::localized(_json, "image_link", Lang::suffix);
    serverText::downloadPicture(
        link, [self, grow](std::shared_ptr<const Picture> picture, const std::string& error) {
            if (!self) return;
            // A failed download is only logged. The card still grows in below, with its texts and
            // no picture.
            if (!picture) {
                Log::debug("eror: " + error);
            } else if (self->prizeImage) {
                self->prizeImage->picture = std::move(picture);
                // Full alpha at last, as make() left the image transparent.
                self->prizeImage->color = {1, 1, 1, 1};
            }
            grow();
        });
}

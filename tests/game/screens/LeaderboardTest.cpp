// The leaderboard screen and the phone dialog against a scripted server.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PrefabsCache.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"
#include "game/screens/Leaderboard.h"
#include "game/screens/PrizePanels.h"
#include "support/ScreenLayout.h"
#include "support/ScriptedServer.h"

using Json = nlohmann::ordered_json;
using velimo_test::PanelsFixture;

namespace {

// Builds n ranking entries in falling score order: entry i has id "p" plus i and score 1000 - i.
// The default mineAt of -1 matches no index, so nobody in the list is the local player. With
// users(5, "me", 2) the third entry carries the id "me" and the score 998, while its username
// stays "player2".
Json users(int n, const std::string& mineId = "", int mineAt = -1) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"game_user_id", i == mineAt ? mineId : "p" + std::to_string(i)},
                        {"username", "player" + std::to_string(i)},
                        {"score", 1000 - i}});
    return list;
}

// The whole answer of the leaderboard request. Ranks count from 1 and 0 stands for no place; meet
// is 1 while the contest runs and 0 otherwise. Only the title of the prizes tab is supplied in
// "texts".
Json board(const Json& thisMonth, const Json& lastMonth, const Json& prizes, int meet, int rank = 0,
           int rankLast = 0) {
    return {{"users", thisMonth},
            {"usersLast", lastMonth},
            {"rank", rank},
            {"rankLast", rankLast},
            {"meetVelimo", meet},
            {"prizes", prizes},
            {"texts", {{"MEET_VELIMO_PRIZES", {{"en", "Prizes"}, {"tr", "Ödüller"}}}}},
            {"infoThisMonthLink", "https://velimo.example/info"},
            {"infoLastMonthLink", ""},
            {"infoPrizeLink", "https://velimo.example/prizes"}};
}

// Adds the leaderboard's own steps to the shared panels fixture. A test that opens the screen more
// than once destroys the old one and runs a frame in between, because open() looks at the static
// instance and could otherwise settle on the screen that is still there.
struct BoardFixture : PanelsFixture {
    // The answer has to be scripted before show(), which sets off the request. Gives nullptr when
    // the first tab does not come up in time, so callers assert on the result before using it. The
    // pointer is good only until the screen is destroyed.
    Leaderboard* open(const Json& doc) {
        server.setLeaderboard(doc);
        Leaderboard::show();
        // The instance is tested for being live first, so the tab id is never read through a dead
        // one.
        if (!until([] {
                return PrefabsCache::isLive(Leaderboard::m_instance) &&
                       Leaderboard::m_instance->currentTabId == 0;
            }))
            return nullptr;
        return Leaderboard::m_instance.get();
    }
    // Looks at the direct children of the list only, in their order, so index 0 is first place.
    // Children without a LeaderboardItem, such as prize rows, are passed over.
    static std::vector<LeaderboardItem*> rows(Leaderboard* lb) {
        std::vector<LeaderboardItem*> out;
        for (const auto& child : lb->itemsRoot->gameObject().children())
            if (auto* item = child->GetComponent<LeaderboardItem>()) out.push_back(item);
        return out;
    }
    static bool tabShown(Leaderboard* lb, int i) {
        return lb->tabButtonImages[i]->gameObject().activeSelf();
    }
    // An empty string means that no message dialog exists, so a comparison with an expected text
    // fails instead of dereferencing null.
    static std::string lastMessage() {
        return MessageDialog::m_instance ? MessageDialog::m_instance->msgText : std::string();
    }
    // Call this before open(): the tests expect the own row and the sign-in notice to be settled
    // when the first tab is filled.
    void signIn(const std::string& id, const std::string& name) {
        UserManager::setUserId(id);
        UserManager::setUsername(name);
    }
};

}  // namespace

TEST(Leaderboard, TabButtonsFollowTheDocument) {
    BoardFixture f;
    const Json prizes = Json::array({f.server.prize()});
    struct Case {
        Json doc;
        // In tab order: this month, last month, prizes.
        bool tabs[3];
    };
    const Case cases[] = {
        {board(users(3), Json::array(), Json::array(), 1), {false, false, false}},
        {board(users(3), users(2), prizes, 0), {true, true, false}},  // no contest: no prizes tab
        {board(users(3), users(2), prizes, 1), {true, true, true}},
        {board(users(3), Json::array(), prizes, 1), {true, false, true}},
    };
    // Last month's tab needs entries of its own, and the prizes tab needs both a prize and a
    // running contest. The second case has a prize but meet 0, so its third tab stays hidden.
    for (const Case& c : cases) {
        Leaderboard* lb = f.open(c.doc);
        ASSERT_NE(lb, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(BoardFixture::tabShown(lb, i), c.tabs[i]) << c.doc.dump() << " tab " << i;
        EXPECT_EQ(BoardFixture::rows(lb).size(), 3u);  // tab 0 is filled in every case
        // The next round must not find this screen: it is live with tab 0 current, which is just
        // what open() waits for.
        Destroy(&lb->gameObject());
        f.frames(1);
    }
}

TEST(Leaderboard, OwnRowShowsTheLocalBestAndTheNoticeWhenSignedOut) {
    BoardFixture f;
    // Signed out: the notice on tab 0, nothing on tab 1.
    Leaderboard* lb = f.open(board(users(3), users(2), Json::array(), 1, 2, 1));
    // The document gives ranks 2 and 1, yet without a sign-in neither tab may show an own row.
    ASSERT_NE(lb, nullptr);
    EXPECT_FALSE(lb->myItem->gameObject().activeSelf());
    EXPECT_TRUE(lb->notLoggedIn->activeSelf());
    EXPECT_EQ(lb->notLoggedIntext->text(), Lang::getText("YOU_NEED_TO_LOGIN_GAMEPLAY"));
    lb->onTabClick(1);
    EXPECT_FALSE(lb->myItem->gameObject().activeSelf());
    EXPECT_FALSE(lb->notLoggedIn->activeSelf());
    Destroy(&lb->gameObject());
    f.frames(1);

    // Signed in, third this month with 998 on the server; the local best is 1234.
    f.signIn("me", "Ali");
    // Set before the screen opens, since the own row takes its score from the local best and not
    // from the document.
    Common::setScore(1234);
    lb = f.open(board(users(5, "me", 2), users(2), Json::array(), 1, 3, 0));
    ASSERT_NE(lb, nullptr);
    ASSERT_TRUE(lb->myItem->gameObject().activeSelf());
    EXPECT_EQ(lb->myItem->rankText->text(), "3.");
    EXPECT_EQ(lb->myItem->usernameText->text(), "Ali");
    // The own row has the local 1234, while the same player's row in the list below keeps the
    // server's 1000 - 2 = 998.
    EXPECT_EQ(lb->myItem->scoreText->text(), "1234");
    EXPECT_FLOAT_EQ(lb->myItem->tweenDelay, 1.0f);
    const auto list = BoardFixture::rows(lb);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2]->scoreText->text(), "998");
    // The row is known as the player's by its id, "me", and gets a colour of its own; first place
    // has another.
    EXPECT_EQ(list[2]->bgrImage->color, list[2]->myColor);
    EXPECT_EQ(list[0]->bgrImage->color, list[0]->firstPlaceColor);
    EXPECT_EQ(lb->mainTitleText->text(), Lang::getText("MEET_VELIMO_THIS_MONTH"));
    // rankLast 0: no own row on last month's tab.
    lb->onTabClick(1);
    EXPECT_FALSE(lb->myItem->gameObject().activeSelf());
}

TEST(Leaderboard, RowsGrowInTurnAndTheSameTabChangesNothing) {
    BoardFixture f;
    Leaderboard* lb = f.open(board(users(5), users(2), Json::array({f.server.prize()}), 1));
    ASSERT_NE(lb, nullptr);
    auto list = BoardFixture::rows(lb);
    ASSERT_EQ(list.size(), 5u);
    // First place is built as a derived type, which rows() finds through its base.
    EXPECT_NE(dynamic_cast<LeaderboardFirstItem*>(list[0]), nullptr);
    EXPECT_EQ(list[0]->rankText->text(), "1.");
    EXPECT_EQ(list[4]->rankText->text(), "5.");
    // Four steps lie between the first and the fifth row, so 0.2 in all is 0.05 for each row.
    EXPECT_NEAR(list[4]->tweenDelay - list[0]->tweenDelay, 0.2f, 1e-6f);
    ASSERT_TRUE(lb->firstItem);
    EXPECT_TRUE(lb->firstItem->shineTween.isActive());
    EXPECT_EQ(list[1]->transform().localScale().x, 0.0f);  // not grown yet
    f.frames(60);
    EXPECT_NEAR(list[4]->transform().localScale().x, 1.0f, 1e-3f);

    lb->onTabClick(0);
    // Compares pointers, not contents: a list rebuilt with equal texts would fail here.
    EXPECT_EQ(BoardFixture::rows(lb), list);  // the same rows
    lb->onTabClick(1);
    EXPECT_EQ(BoardFixture::rows(lb).size(), 2u);
    lb->onTabClick(2);
    f.frames(1);
    // Searches the whole subtree for prize pictures, since rows() knows only ranking entries.
    EXPECT_EQ(lb->itemsRoot->gameObject().GetComponentsInChildren<PrizeImageItem>().size(), 1u);
    EXPECT_FALSE(lb->myItem->gameObject().activeSelf());
    EXPECT_EQ(lb->mainTitleText->text(), Lang::suffix == "tr" ? "Ödüller" : "Prizes");
}

// The friends filter carries its label from the start; the shown tabs and
// foot buttons sit evenly about the middle whichever are hidden; a ranking
// tab without entries says so, and the notice goes with the first row.
TEST(Leaderboard, FilterLabelNoGapsAndANoticeOnAnEmptyList) {
    BoardFixture f;
    const auto x = [](engine::GameObject* go) {
        return go->GetComponent<engine::RectTransform>()->anchoredPosition().x;
    };
    Leaderboard* lb = f.open(board(Json::array(), users(2), Json::array({f.server.prize()}), 1));
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->facebookFriendsText->text(), "FACEBOOK");
    EXPECT_EQ(lb->fbAllUsersImage->sprite, lb->fbAllUsersSprites[0]);
    // Positions are measured from the middle, so an even row such as -d, 0, d adds up to zero. All
    // three tabs are shown here, so all can be summed.
    float sum = 0.0f;
    for (const auto& tab : lb->tabButtonImages) sum += x(&tab->gameObject());
    EXPECT_NEAR(sum, 0.0f, 1e-3f);  // three tabs about the middle
    EXPECT_TRUE(lb->emptyListText->gameObject().activeSelf());
    EXPECT_EQ(lb->emptyListText->text(), Lang::getText("LEADERBOARD_EMPTY"));
    // Tab 0 has an information link, tab 1 none: three foot buttons, centred.
    ASSERT_EQ(lb->actionButtons.size(), 4u);
    lb->onTabClick(1);
    EXPECT_FALSE(lb->emptyListText->gameObject().activeSelf());
    EXPECT_FALSE(lb->actionButtons[0]->activeSelf());
    // With button 0 hidden, 1 and 3 are the outer two and cancel out, and button 2 sits on the
    // middle. A gap left for the hidden button would shift all three.
    EXPECT_NEAR(x(lb->actionButtons[1].get()) + x(lb->actionButtons[3].get()), 0.0f, 1e-3f);
    EXPECT_NEAR(x(lb->actionButtons[2].get()), 0.0f, 1e-3f);
    lb->onTabClick(2);
    EXPECT_FALSE(lb->emptyListText->gameObject().activeSelf());
    Destroy(&lb->gameObject());
    f.frames(1);

    // Without the contest the two ranking tabs flank the middle.
    lb = f.open(board(users(1), users(1), Json::array(), 0));
    ASSERT_NE(lb, nullptr);
    EXPECT_FALSE(lb->emptyListText->gameObject().activeSelf());
    // Only the two shown tabs are counted, as the hidden prizes tab has no say in the spacing.
    EXPECT_NEAR(x(&lb->tabButtonImages[0]->gameObject()) + x(&lb->tabButtonImages[1]->gameObject()),
                0.0f, 1e-3f);
}

// A prize with a title of its own is a card with its picture and texts (and
// its link); a picture-only prize stays a picture row; the rows keep the
// document's order.
TEST(Leaderboard, PrizesTabShowsCardsForTitledPrizesAndPicturesForTheRest) {
    BoardFixture f;
    std::vector<std::string> opened;
    // The launcher replaces the real opening of links and records each address. It holds a
    // reference to the local list, which is why it is taken out again at the end of the test.
    engine::UrlOpener::setLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Starts from the same prize that is also sent unchanged, so the fields added here are what
    // make it a card. Their translations are text inside one string, unlike the nested objects
    // under "texts".
    Json card = f.server.prize();
    card["title"] = "{'tr':'Birincilik ödülü','en':'First prize'}";
    card["detail"] = "{'tr':'Sürpriz hediye','en':'A surprise gift'}";
    card["bgr_color"] = "F7A52B";
    card["title_color"] = "not a colour";
    card["url_link"] = "{'tr':'https://velimo.example/tr','en':'https://velimo.example/en'}";
    Leaderboard* lb =
        f.open(board(users(2), users(1), Json::array({card, f.server.prize(), "junk"}), 1));
    ASSERT_NE(lb, nullptr);
    lb->onTabClick(2);
    const auto& rows = lb->itemsRoot->gameObject().children();
    // Three entries were sent; "junk" is not an object and gets no row, and does not stop the two
    // before it.
    ASSERT_EQ(rows.size(), 2u);
    auto* item = rows[0]->GetComponent<PrizeItem>();
    ASSERT_NE(item, nullptr);
    EXPECT_NE(rows[1]->GetComponent<PrizeImageItem>(), nullptr);
    const bool tr = Lang::suffix == "tr";
    EXPECT_EQ(item->titleText->text(), tr ? "Birincilik ödülü" : "First prize");
    EXPECT_EQ(item->detailText->text(), tr ? "Sürpriz hediye" : "A surprise gift");
    EXPECT_EQ(item->titleText->color, glm::vec4(1, 1, 1, 1));  // the unreadable colour falls back
    // The card grows in once its picture has come.
    ASSERT_TRUE(f.until([&] { return item->transform().localScale().x > 0.99f; }, 3.0));
    EXPECT_NE(item->prizeImage->picture, nullptr);
    item->onClick();
    // One press opens one link, and the address is the one for the current language.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], tr ? "https://velimo.example/tr" : "https://velimo.example/en");
    engine::UrlOpener::setLauncher(nullptr);
}

// The header's description stays within its place above the tab buttons,
// in either language: a long one is set smaller, never below the smallest size.
TEST(Leaderboard, HeaderTextsShrinkToFitTheirPlace) {
    BoardFixture f;
    Leaderboard* lb = f.open(board(users(1), users(1), Json::array(), 1));
    ASSERT_NE(lb, nullptr);
    const float width = 730.0f;
    for (const char* lang : {"en", "tr"}) {
        Lang::suffix = lang;
        // No tab has the id -1, so refreshing tab 0 cannot be taken for a repeat of the tab
        // already shown, and the texts are set again in the new language.
        lb->currentTabId = -1;
        lb->refreshList(0);
        EXPECT_LE(lb->mainDescText->preferredHeightForWidth(width), 102.0f) << lang;
        EXPECT_LE(lb->mainTitleText->preferredHeightForWidth(width), 80.0f) << lang;
    }
    Json doc = board(users(1), users(1), Json::array({f.server.prize()}), 1);
    std::string longText;
    // Twelve sentences are far more than the place holds, which drives the description down to its
    // smallest size.
    for (int i = 0; i < 12; ++i) longText += "Ayın sonunda ilk sıralardakiler ödül kazanır. ";
    doc["texts"]["MEET_VELIMO_DESC_PRIZES"] = {{"en", longText}, {"tr", longText}};
    doc["texts"]["MEET_VELIMO_PRIZES"] = {{"en", "Prizes"}, {"tr", "Ödüller"}};
    // Decoded straight into the open screen's board, so the next refresh works from the new texts
    // without another request.
    protocol::LeaderboardAnswer::decode(doc, lb->board);
    lb->refreshList(2);
    EXPECT_EQ(lb->mainDescText->fontSize, 22);  // as small as it goes
    // The title is fitted apart from the description: a short one keeps its large size beside a
    // description at the minimum.
    EXPECT_EQ(lb->mainTitleText->fontSize, 54);
    // The language is shared by the whole program and outlasts the screen, so the loop's changes
    // are not left to chance.
    Lang::suffix = "tr";
}

TEST(Leaderboard, InfoLinkGoesThroughTheOpenerWithTheLanguage) {
    BoardFixture f;
    std::vector<std::string> opened;
    engine::UrlOpener::setLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    Leaderboard* lb = f.open(board(users(2), users(2), Json::array(), 1));
    ASSERT_NE(lb, nullptr);
    EXPECT_TRUE(lb->infoButton->activeSelf());
    lb->onInfoClicked();
    lb->onTabClick(1);  // no link for last month
    EXPECT_FALSE(lb->infoButton->activeSelf());
    // Only the press on tab 0 opened something; changing the tab opens nothing by itself.
    ASSERT_EQ(opened.size(), 1u);
    // The document's link carries no language; the screen appends it as a query.
    EXPECT_EQ(opened[0], "https://velimo.example/info?lang=" + Lang::suffix);
    engine::UrlOpener::setLauncher(nullptr);
}

TEST(Leaderboard, AFailedRequestShowsTheErrorAndOkRemovesTheScreen) {
    BoardFixture f;
    f.server.setLeaderboard(Json::object(), 500);
    Leaderboard::show();
    // Waits for the message and not through open(), whose wait is for a filled first tab.
    ASSERT_TRUE(
        f.until([] { return BoardFixture::lastMessage() == Lang::getText("CONNECTION_ERROR"); }));
    MessageDialog::m_instance->okClicked();
    EXPECT_TRUE(f.until([] { return !PrefabsCache::isLive(Leaderboard::m_instance); }, 3.0));
}

TEST(Leaderboard, PhoneButtonNeedsASignInAndARunningContest) {
    BoardFixture f;
    Leaderboard* lb = f.open(board(users(2), users(2), Json::array(), 1));
    ASSERT_NE(lb, nullptr);
    lb->onPhoneClick();  // signed out
    EXPECT_EQ(BoardFixture::lastMessage(), Lang::getText("YOU_NEED_TO_LOGIN_GAMEPLAY"));
    EXPECT_FALSE(PrefabsCache::isLive(PhoneDialog::m_instance));
    Destroy(&lb->gameObject());
    f.frames(1);

    // The sign-in holds for both screens below, so they differ only in meet: 0 keeps the phone
    // dialog away, 1 lets it open.
    f.signIn("me", "Ali");
    lb = f.open(board(users(2), users(2), Json::array(), 0));
    ASSERT_NE(lb, nullptr);
    lb->onPhoneClick();
    EXPECT_FALSE(PrefabsCache::isLive(PhoneDialog::m_instance));
    Destroy(&lb->gameObject());
    f.frames(1);

    lb = f.open(board(users(2), users(2), Json::array(), 1));
    ASSERT_NE(lb, nullptr);
    lb->onPhoneClick();
    EXPECT_TRUE(PrefabsCache::isLive(PhoneDialog::m_instance));
}

TEST(PhoneDialog, NameAndPhoneLimitsThenSendAndStayOpenOnFailure) {
    BoardFixture f;
    f.signIn("me", "Ali");
    bool result = false;
    int calls = 0;
    // The callback is to come once, when the dialog is finished with, so calls tells a missing or
    // repeated answer apart from a wrong result.
    PhoneDialog::show([&](bool ok) {
        result = ok;
        ++calls;
    });
    PhoneDialog* d = PhoneDialog::m_instance.get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->inputRealName->text(), "");         // "none" stored: empty fields
    const std::string n20 = "Ayşe Gül Çağlayanlar";  // 20 characters, 23 bytes
    struct Case {
        std::string name, phone, message;
    };
    // Each case breaks one limit and keeps the other field valid. The name may have 20 characters
    // but not 21, and two are too few. Phones of 9 and 11 digits are both refused, which leaves
    // 10. That n20 gets as far as the phone check shows that characters are counted, not bytes, as
    // some of its letters take two.
    const Case cases[] = {
        {"Al", "5321234567", "MAX_MIN_REAL_NAME"},
        {n20 + "x", "5321234567", "MAX_MIN_REAL_NAME"},
        {n20, "532123456", "PHONE_CHAR_LIMIT"},
        {n20, "53212345678", "PHONE_CHAR_LIMIT"},
    };
    for (const Case& c : cases) {
        d->inputRealName->setText(c.name);
        d->inputPhone->setText(c.phone);
        d->onOkClicked();
        EXPECT_EQ(BoardFixture::lastMessage(), Lang::getText(c.message))
            << c.name << " " << c.phone;
    }
    // The limits are checked before anything is sent, so none of the four attempts reached the
    // server.
    EXPECT_EQ(f.server.phoneCalls, 0);

    // The server refuses: stored anyway, the error shown, the dialog stays.
    f.server.setPhoneAnswer({{"state", "error"}});
    // A message from the last case may still be up. Waiting for a different dialog makes sure that
    // the text read next belongs to the refused request.
    MessageDialog* before = MessageDialog::m_instance.get();
    d->inputRealName->setText(n20);
    d->inputPhone->setText("5321234567");
    d->onOkClicked();
    ASSERT_TRUE(f.until([&] { return MessageDialog::m_instance.get() != before; }));
    EXPECT_EQ(BoardFixture::lastMessage(), Lang::getText("CONNECTION_ERROR"));
    EXPECT_EQ(UserManager::realname(), n20);
    EXPECT_EQ(UserManager::phone(), "5321234567");
    // Time for a delayed close to show itself, if a refusal were to start one.
    f.frames(30);
    EXPECT_TRUE(PrefabsCache::isLive(PhoneDialog::m_instance));
    EXPECT_EQ(calls, 0);

    f.server.setPhoneAnswer({{"state", "ok"}});
    // The fields are not filled again: the dialog stayed open with the same input, so a second
    // press is a full retry.
    d->onOkClicked();
    ASSERT_TRUE(f.until([&] { return calls == 1; }));
    EXPECT_TRUE(result);
    // The refused request counts as well, so this is one for each press that passed the limits.
    EXPECT_EQ(f.server.phoneCalls, 2);
    f.frames(1);
    EXPECT_FALSE(PrefabsCache::isLive(PhoneDialog::m_instance));

    // Reopened: the stored values fill the fields; cancel reports false.
    PhoneDialog::show([&](bool ok) {
        result = ok;
        ++calls;
    });
    EXPECT_EQ(PhoneDialog::m_instance->inputPhone->text(), "5321234567");
    PhoneDialog::m_instance->onCancelClicked();
    // result is still true from the successful send, so the false below can only come from the
    // cancel.
    ASSERT_TRUE(f.until([&] { return calls == 2; }));
    EXPECT_FALSE(result);
}

// Lying, the screen is laid out for the wide screen: its text is drawn as
// large as upright (not the upright card shrunk to the short side), and the
// panel with its foot stays on the screen.
TEST(Leaderboard, LyingKeepsTheTextAsLargeAsUpright) {
    BoardFixture f;
    // The upright size comes first, to give the height that the lying layout is measured against.
    engine::Screen::setSize(540, 960);
    f.frames(2);
    Leaderboard* lb = f.open(board(users(3), Json::array(), Json::array(), 1));
    ASSERT_NE(lb, nullptr);
    f.frames(40);  // the panel has slid in
    // Measures the text's box on the screen after all scaling; the font size alone would not
    // reveal a card that was shrunk as a whole.
    const auto height = [](const engine::Ref<engine::Text>& t) {
        return t->gameObject().GetComponent<engine::RectTransform>()->screenBounds().height;
    };
    const float upright = height(lb->mainTitleText);
    engine::Screen::setSize(960, 540);
    f.frames(2);
    // One per cent is allowed for rounding.
    EXPECT_GE(height(lb->mainTitleText), upright * 0.99f);
    const engine::UiRect panel = lb->insideRect->screenBounds();
    // One pixel of slack at either edge: the lower limit is the screen's 540 plus 1. The panel
    // must also be wider than 0.8 * 960 = 768, which an upright card on the short side could not
    // be.
    EXPECT_GE(panel.y, -1.0f);
    EXPECT_LE(panel.y + panel.height, 541.0f);
    EXPECT_GT(panel.width, 0.8f * 960.0f);
    // The foot: the own row (here the sign-in notice) and all four buttons,
    // INFO among them, side by side inside the panel.
    ASSERT_TRUE(lb->infoButton->activeSelf());
    // The notice's place is looked up by name, and the buttons are added only if shown, so the
    // count of five also proves that none of the four is hidden.
    std::vector<velimo_test::ScreenPart> foot{{"MyPlace", velimo_test::boundsOf("MyPlace")}};
    for (const auto& b : lb->actionButtons)
        if (b->activeSelf())
            foot.push_back({b->name(), b->GetComponent<engine::RectTransform>()->screenBounds()});
    ASSERT_EQ(foot.size(), 5u);
    for (const auto& part : foot)
        EXPECT_TRUE(velimo_test::within(part.r, panel)) << part.name << " leaves the panel";
    velimo_test::expectOnScreenAndApart(foot, {960, 540});
    // The screen size is shared too, so an upright one is put back for whatever runs next.
    engine::Screen::setSize(720, 1280);
}

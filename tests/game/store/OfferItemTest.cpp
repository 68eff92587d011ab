// The store's offers tab: rows from the server's answer, the reward for a
// link on the return to the game, advertisement offers, the checks on what
// the server sends, and the offers' pictures.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/LocalAdNetworks.h"
#include "engine/platform/Network.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Picture.h"
#include "engine/ui/RectTransform.h"
#include "game/app/GameLaunch.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/MessageDialog.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/ServerResult.h"
#include "game/profile/StoredKeys.h"
#include "game/rewards/AdsManager.h"
#include "game/screens/AdClip.h"
#include "game/store/OfferItem.h"
#include "game/store/Store.h"
#include "support/GameSceneFixture.h"
#include "support/OnlineFixture.h"

using engine::LogCapture;
using Json = nlohmann::ordered_json;
using velimo_test::GameSceneFixture;

namespace {

// Hands the store a server answer as JSON text, then checks the rows it builds, the coins and
// akbils, the stored keys and the log. OffersFixture brings the offers tab up with a launcher that
// records links; a test then calls answer(), taps a row with onClick() and, for a link, plays the
// trip out and back, because that return is what pays. What a row reads while it is built, such as
// a taken mark, a ready advertisement or the language, has to be set before answer(). Titles and
// picture checks are tried on static functions without a scene, and the last test runs a store
// against a server on loopback.
Json offer(const std::string& tag, const std::string& coins, const std::string& akbils,
           const std::string& link = "https://partner.example/page") {
    // The title is a string holding a single-quoted object, and the amounts are strings too, so a
    // test can send text that is no number. The picture link is not an http one; the picture test
    // puts its own in its place.
    return Json{{"title", "{'tr':'Teklif','en':'Offer'}"},
                {"coins", coins},
                {"akbils", akbils},
                {"offer_tag", tag},
                {"image_link", "ftp://pictures.example/x.png"},
                {"android_offer_link", link}};
}

// The store on its offers tab, fed an answer directly (the game scene is offline).
struct OffersFixture : GameSceneFixture {
    OffersFixture() {
        frames(1);
        // Returning true makes a link that reaches the launcher count as opened. It is set before
        // the store exists and captures this, so it must not outlive the fixture.
        engine::UrlOpener::setLauncher([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // Showing the store starts a wait of its own, and the tab is clicked only after it. The
        // click starts a second wait, for the offers; letting that one end too keeps its failure
        // from arriving after a test's answer().
        Store::show();
        store = Store::m_instance.get();
        until([this] { return !store->isWaiting; });
        store->onOffersClicked();
        until([this] { return !store->isWaiting; });
        frames(30);
        // The offline request failed with its dialog; close it.
        if (MessageDialog::m_instance) MessageDialog::m_instance->okClicked();
        // Frames for the dialog to close, so that a dialog found later is one the test's own steps
        // brought up.
        frames(30);
    }
    // The body runs before the members are destroyed, so the launcher is gone before the vector it
    // writes to.
    ~OffersFixture() { engine::UrlOpener::setLauncher(nullptr); }

    // Goes in at the store's result handler as a successful reply. The offers are dumped to text
    // first, so the store's own parsing is tested as well.
    void answer(const Json& offers) {
        store->offersResult(ServerResult{true, Json{{"offers", offers}}.dump()});
        frames(1);
    }
    // Rows come in the order of the answer, and an offer that was left out leaves no gap: if the
    // first of two is dropped, the second is rows()[0]. The pointers are not owned and are good
    // only while those rows exist.
    std::vector<OfferItem*> rows() const {
        std::vector<OfferItem*> out;
        for (const auto& child : store->itemsRoot->gameObject().children())
            if (auto* item = child->GetComponent<OfferItem>()) out.push_back(item);
        return out;
    }
    // The phone sends the game away (the link opened) and brings it back.
    void awayAndBack() {
        // The frame between the two calls lets the loss of focus be handled before the return; the
        // reward is paid during the frames after it.
        app->setFocus(false);
        frames(1);
        app->setFocus(true);
        frames(30);
    }

    // Not owned. Once a test closes the store this pointer is stale, and Store::m_instance is the
    // one to ask.
    Store* store = nullptr;
    std::vector<std::string> opened;
};

// The tap pays nothing: it opens the link and leaves the row in validateOfferItem. The return adds
// the 5 akbils and stores 1 under the offer's tag, and the second trip must then leave the balance
// alone.
TEST(Offers, AnAkbilOnlyLinkOfferIsGrantedOnTheReturnOnce) {
    OffersFixture f;
    f.answer(Json::array({offer("offerAkbils5", "0", "5")}));
    ASSERT_EQ(f.rows().size(), 1u);
    OfferItem* row = f.rows()[0];
    EXPECT_EQ(row->rewardText->text(), "5");
    // With coins at "0" the row shows the akbil amount and its icon; an offer of 300 coins and no
    // akbils shows the coin icon.
    EXPECT_EQ(row->rewardImage->sprite, "IconAkbil");
    EXPECT_EQ(row->state, 0);
    EXPECT_TRUE(row->buyObjects[0]->activeSelf());
    EXPECT_FALSE(row->buyObjects[1]->activeSelf());

    // Balances are compared by difference, so the test does not depend on what a new profile
    // starts with.
    const int coins = Common::coins(), akbils = Common::akbils();
    row->onClick();
    EXPECT_EQ(f.opened, std::vector<std::string>{"https://partner.example/page"});
    EXPECT_EQ(f.store->validateOfferItem.get(), row);
    f.awayAndBack();
    EXPECT_EQ(Common::akbils(), akbils + 5);
    EXPECT_EQ(Common::coins(), coins);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("offerAkbils5"), 1);
    EXPECT_EQ(row->state, 1);
    EXPECT_TRUE(row->buyObjects[1]->activeSelf());
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText, Lang::getText("OFFER_SUCCEED"));

    // Again away and back: nothing more.
    f.awayAndBack();
    EXPECT_EQ(Common::akbils(), akbils + 5);
}

TEST(Offers, ATakenOfferOpensItsLinkAgainButGrantsNothing) {
    OffersFixture f;
    // The tag is the key of the taken mark. It is written before the answer because the row takes
    // its state from it when built: state 1 hides buyObjects[0] and shows buyObjects[1].
    SecuredPlayerPrefs::SetInt("offerTaken", 1);
    f.answer(Json::array({offer("offerTaken", "300", "0")}));
    ASSERT_EQ(f.rows().size(), 1u);
    OfferItem* row = f.rows()[0];
    EXPECT_EQ(row->state, 1);
    EXPECT_FALSE(row->buyObjects[0]->activeSelf());
    EXPECT_TRUE(row->buyObjects[1]->activeSelf());
    EXPECT_EQ(row->rewardImage->sprite, "IconCoin");
    const int coins = Common::coins();
    row->onClick();
    EXPECT_EQ(f.opened.size(), 1u);
    // With no row waiting, the coming return has nothing to pay.
    EXPECT_FALSE(f.store->validateOfferItem);
    f.awayAndBack();
    EXPECT_EQ(Common::coins(), coins);
}

TEST(Offers, ALinkThatCannotOpenEarnsNothingOnTheNextReturn) {
    OffersFixture f;
    f.answer(Json::array({offer("offerStore", "100", "0", "market://details?id=x")}));
    const int coins = Common::coins();
    f.rows()[0]->onClick();
    EXPECT_TRUE(f.opened.empty());  // refused before any launcher
    // A row left waiting here would be paid at the next return to the game, whatever the player
    // had left it for.
    EXPECT_FALSE(f.store->validateOfferItem);
    f.awayAndBack();
    EXPECT_EQ(Common::coins(), coins);
}

TEST(Offers, TheAdvertisementOfferIsMissingWhenNoAdvertisementIsReady) {
    OffersFixture f;
    // The value googleAd in the link field makes an offer an advertisement one instead of naming a
    // page. The link offer after it must still get its row.
    f.answer(
        Json::array({offer("offerAd", "100", "0", "googleAd"), offer("offerLink", "50", "0")}));
    ASSERT_EQ(f.rows().size(), 1u);
    EXPECT_EQ(f.rows()[0]->offerTag(), "offerLink");
}

// With a rewarded advertisement ready the offer is there; watching it to the
// end grants its reward, closes the store, and can be done again.
TEST(Offers, TheAdvertisementOfferWhenOneIsReady) {
    OffersFixture f;
    // Fill is set before the manager is attached, and the load gets a second to finish, since the
    // store looks for a ready advertisement when it builds the rows.
    engine::LocalAdNetworks::resetControls();
    engine::LocalAdNetworks::setFill(engine::AdFill::Fill, engine::AdFill::Fill);
    AdClip::install();
    AdsManager::attach(*engine::GameObject::Create("QuorRules"), QuorRules::json()["Ads"]);
    f.app->runFor(1.0);  // the advertisement loads
    ASSERT_TRUE(AdsManager::isRewardedReady());
    f.answer(Json::array({offer("offerAd", "100", "1", "googleAd")}));
    ASSERT_EQ(f.rows().size(), 1u);
    OfferItem* row = f.rows()[0];
    EXPECT_TRUE(row->isAdOffer());
    const int coins = Common::coins(), akbils = Common::akbils();
    row->onClick();
    // The clip's full length, and two seconds more for the reward and the closing of the store.
    f.app->runFor(engine::LocalAdNetworks::timing().clipSeconds + 2.0);
    EXPECT_EQ(Common::coins(), coins + 100);
    EXPECT_EQ(Common::akbils(), akbils + 1);
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("offerAd"));  // no lasting state
    // From here row and f.store point into a store that is gone, so neither is used again.
    EXPECT_FALSE(Store::m_instance);                      // closed
    // The manager and the network's controls are static and would carry over into the next test.
    AdsManager::instance.reset();
    engine::LocalAdNetworks::resetControls();
}

TEST(Offers, TagsThatNameTheGamesOwnKeysAreRefused) {
    OffersFixture f;
    LogCapture log;
    Json offers = Json::array();
    // Every fixed key of the table (a new one is refused without a change
    // here), the two made ones, and no tag at all.
    std::vector<std::string> tags(std::begin(stored_key::kFixed), std::end(stored_key::kFixed));
    for (const char* tag : {"", "202611taken", "specialRewardIdNo7"}) tags.emplace_back(tag);
    ASSERT_NE(std::find(tags.begin(), tags.end(), "swipeHintsSeen"), tags.end());
    for (const std::string& tag : tags) offers.push_back(offer(tag, "1000000", "0"));
    offers.push_back(Json{{"offer_tag", 5}});
    offers.push_back("not an offer");
    offers.push_back(offer("coinsBonus", "10", "0"));
    const int coins = Common::coins();
    f.answer(offers);
    // Only the well-named one; a line for each refused.
    ASSERT_EQ(f.rows().size(), 1u);
    EXPECT_EQ(f.rows()[0]->offerTag(), "coinsBonus");
    EXPECT_EQ(log.count("offers: refused"), static_cast<int>(tags.size()) + 2);
    EXPECT_EQ(Common::coins(), coins);
}

TEST(Offers, TitlesInEitherLanguage) {
    struct Case {
        const char* title;
        const char* lang;
        const char* shown;
    };
    // The asked language comes first, then the other of tr and en. With neither present, or with
    // text that is no object, the title is empty and the raw text is not shown.
    const Case cases[] = {
        {"{'tr':'A','en':'B'}", "tr", "A"},
        {"{'tr':'A','en':'B'}", "en", "B"},
        {"{'tr':'A'}", "en", "A"},  // the other language
        {"{'en':'B'}", "tr", "B"},
        {"{'de':'C'}", "tr", ""},
        {"{'tr':'A'", "tr", ""},  // does not parse
        {"Rate the game", "en", ""},
        {"['tr','A']", "tr", ""},
        {"", "tr", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfferItem::titleIn(c.title, c.lang), c.shown) << c.title << " " << c.lang;
}

TEST(Offers, TheRowShowsTheTitleInTheGamesLanguageAndOddAmountsGrantNothing) {
    OffersFixture f;
    // The suffix is static, so it is put back right after the answer; the row has taken its title
    // by then and keeps it.
    const std::string before = Lang::suffix;
    Lang::suffix = "en";
    Json o = offer("offerOdd", "-500", "x2");
    o["title"] = "{'tr':'Türkçe','en':'English'}";
    f.answer(Json::array({o}));
    Lang::suffix = before;
    OfferItem* row = f.rows()[0];
    EXPECT_EQ(row->titleText->text(), "English");
    // "-500" is a number below zero and "x2" is no number; both become 0, so a grant can neither
    // take coins away nor add any.
    EXPECT_EQ(row->coins, 0);
    EXPECT_EQ(row->akbils, 0);
}

// --- pictures ---------------------------------------------------------------------------

std::string png(int w, int h) {
    // A real PNG would be encoded here; the decoder's own header check is what
    // the caps act on, so a header naming the size is enough for the refusals.
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Each side is written as four bytes, the highest first: 1025 becomes 0, 0, 4, 1.
    for (int v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    b += std::string("\x08\x06\0\0\0", 5);
    return b;
}

TEST(OfferPictures, SizeCapsAndBadPictures) {
    std::string error;
    // One past the limit of 1024 in width, and below it too far in height, so both sides are
    // checked. The long string is one byte over 2097152, and its error speaks of bytes, so length
    // is judged before content.
    EXPECT_EQ(OfferItem::decodePicture(png(1025, 10), &error), nullptr);
    EXPECT_NE(error.find("1024"), std::string::npos) << error;
    EXPECT_EQ(OfferItem::decodePicture(png(10, 4000), &error), nullptr);
    EXPECT_EQ(OfferItem::decodePicture(std::string((2u << 20) + 1, 'x'), &error), nullptr);
    EXPECT_NE(error.find("bytes"), std::string::npos) << error;
    EXPECT_EQ(OfferItem::decodePicture("not a picture", &error), nullptr);
}

TEST(OfferPictures, DownloadedThroughTheHttpClientAndAFailureLeavesTheRowWorking) {
    OffersFixture f;
    engine::Network::setReachableForTests(true);
    velimo_test::FakeHttpServer pictures;
    const std::string picture = [] {
        std::ifstream in(VELIMO_SOURCE_DIR "/server/img/offer_rate.png", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_FALSE(picture.empty());
    pictures.http().Get("/good.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture, "image/png");
    });
    pictures.http().Get("/huge.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string((2u << 20) + 10, 'x'), "image/png");
    });
    pictures.http().Get("/wide.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(png(2048, 16), "image/png");
    });
    Json offers = Json::array();
    for (const std::string path : {"/good.png", "/huge.png", "/wide.png", "/missing.png"}) {
        Json o = offer("offerPic" + path.substr(1, 4), "10", "0");
        o["image_link"] = pictures.url(path);
        offers.push_back(o);
    }
    Json local = offer("offerPicFile", "10", "0");
    local["image_link"] = "file:///etc/passwd";
    offers.push_back(local);

    LogCapture log;
    f.answer(offers);
    ASSERT_EQ(f.rows().size(), 5u);
    const auto rows = f.rows();
    // The downloads run on the client's worker, so the good picture may be in
    // already; the others never show.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_FALSE(rows[i]->iconImage->gameObject().activeSelf()) << i;
    // The downloads end in any order: the good picture may come after the failures.
    ASSERT_TRUE(velimo_test::pumpUntil(*f.app, [&] {
        return log.count("eror: ") >= 4 && rows[0]->iconImage->picture != nullptr;
    }));
    f.frames(2);
    EXPECT_TRUE(rows[0]->iconImage->gameObject().activeSelf());
    ASSERT_TRUE(rows[0]->iconImage->picture);
    EXPECT_EQ(rows[0]->iconImage->picture->width, 128);
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i]->iconImage->gameObject().activeSelf()) << i;
        // The row still works without its picture.
        EXPECT_EQ(rows[i]->rewardText->text(), "10");
    }
    EXPECT_EQ(log.count("eror: "), 4);
    engine::Network::setReachableForTests(std::nullopt);
}

}  // namespace

namespace {

// The tab against the reference server on loopback: its authored offers.
TEST(Offers, TheReferenceServersOffersFillTheTab) {
    velimo_test::LoopbackGameServer server(1767225600);  // 2026-01-01
    ASSERT_TRUE(server.ok()) << server.error();
    // Declared after the server, so it is destroyed first and never outlives what it talks to.
    velimo_test::OnlineClient client(server.baseUrl());
    registerGameContent();
    Store::show();
    Store* store = Store::m_instance.get();
    ASSERT_TRUE(client.pumpUntil([&] { return !store->isWaiting; }));
    store->onOffersClicked();
    const auto offerRows = [&] {
        int n = 0;
        // Rows already marked for destruction are still children for a while and must not be
        // counted.
        for (const auto& child : store->itemsRoot->gameObject().children())
            n += child->GetComponent<OfferItem>() && !child->isDestroying() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(client.pumpUntil([&] { return offerRows() > 0; }));
    EXPECT_FALSE(ActivityIndicator::isShown());
    // The expected number comes from the answer the store kept, so another link offer on the
    // server needs no change here.
    ASSERT_TRUE(store->json.contains("offers"));
    // Every authored offer but the advertisement one (none is ready).
    EXPECT_EQ(offerRows(), static_cast<int>(store->json["offers"].size()) - 1);
}

}  // namespace

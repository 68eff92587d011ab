// The settings panel: its switches in the protected store, the language
// switch and the collected letters, the privacy page and the sign-out.

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/MessageDialog.h"
#include "game/online/DBManager.h"
#include "game/profile/Encryption.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "game/screens/MissionsMenu.h"
#include "game/screens/Settings.h"
#include "support/GameSceneFixture.h"
#include "support/OnlineFixture.h"

using velimo_test::GameSceneFixture;

namespace {

// A game scene in which opened pages are recorded and the process-wide settings touched by these
// tests are put back at the end.
struct SettingsFixture : GameSceneFixture {
    SettingsFixture() {
        frames(1);
        // Returning true reports the page as opened, so no browser starts. The lambda holds this,
        // which is why the destructor must remove it.
        engine::UrlOpener::setLauncher([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // Runs before the base fixture is torn down. The volume, the word state and the language
    // suffix are static and would otherwise carry over into the next test.
    ~SettingsFixture() {
        engine::UrlOpener::setLauncher(nullptr);
        engine::AudioListener::setVolume(1.0f);
        Profile::current().wordSucceed = false;
        Profile::current().wordOfTheDay = "notConnected";
        Lang::suffix = "tr";
    }
    // The pointer is borrowed from m_instance and must not be used once the panel has closed.
    static Settings* open() {
        Settings::show();
        return Settings::m_instance.get();
    }
    // A switch that is off has one mark as a child of its icon, so 0 means on and 1 means off.
    static int marks(const engine::Ref<engine::RectTransform>& rect) {
        return rect->transform().childCount();
    }
    static std::string label(const char* name) {
        engine::GameObject* go = engine::GameObject::Find(name);
        engine::Text* t = go ? go->GetComponentInChildren<engine::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }
    std::vector<std::string> opened;
};

}  // namespace

TEST(Settings, AFreshInstallShowsEverythingOn) {
    SettingsFixture f;
    // The boot stores the language it chose at the first start.
    SecuredPlayerPrefs::SetInt("SettingsLanguage", 1);
    Settings* s = SettingsFixture::open();
    ASSERT_TRUE(s);
    // Neither key has been stored yet; a missing value has to read as on.
    EXPECT_EQ(SettingsFixture::marks(s->soundIconRect), 0);
    EXPECT_EQ(SettingsFixture::marks(s->notifIconRect), 0);
    EXPECT_EQ(s->langIconText->text(), "TR");
    EXPECT_EQ(Lang::suffix, "tr");
    EXPECT_EQ(s->gamecenterText->text(), Lang::getText("GAMECENTER_GOOGLE"));
    EXPECT_EQ(s->gamecenterDescText->text(), Lang::getText("GAMECENTER_DESC"));
    // The panel moves into place over some frames and comes to rest at y 0.
    f.frames(30);
    EXPECT_NEAR(s->insideRect->anchoredPosition().y, 0.0f, 1e-3f);
    s->onCloseClicked();
    // Closing takes frames too. After them s points to a panel that is gone, so it is fetched
    // again below.
    f.frames(30);
    EXPECT_FALSE(Settings::m_instance);

    // Switched off before: the marks are there when it opens again.
    SecuredPlayerPrefs::SetInt("SettingsSound", 1);
    // The stored values are inverted: 1 means switched off, for the sound as for the
    // notifications.
    SecuredPlayerPrefs::SetInt("NotifSound", 1);
    s = SettingsFixture::open();
    EXPECT_EQ(SettingsFixture::marks(s->soundIconRect), 1);
    EXPECT_EQ(SettingsFixture::marks(s->notifIconRect), 1);
}

TEST(Settings, TheSwitchesTwiceComeBackOn) {
    SettingsFixture f;
    Settings* s = SettingsFixture::open();
    s->onSoundClicked();
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("SettingsSound"), 1);
    EXPECT_EQ(SettingsFixture::marks(s->soundIconRect), 1);
    s->onSoundClicked();
    // A new mark can be counted at once, but a removed one is still a child until a frame has
    // passed.
    f.frames(1);
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("SettingsSound"), 0);
    EXPECT_EQ(SettingsFixture::marks(s->soundIconRect), 0);

    s->onNotifClicked();
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("NotifSound"), 1);
    s->onNotifClicked();
    f.frames(1);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("NotifSound"), 0);
    EXPECT_EQ(SettingsFixture::marks(s->notifIconRect), 0);
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);  // notifications leave the sound alone
}

// Switching the language drops the letters collected for an unfinished word, while a completed
// word keeps its 3. Texts written by code must change along with the fixed labels.
TEST(Settings, LanguageSwitchRelocalisesAndDropsUnfinishedLetters) {
    struct Case {
        bool wordCompleted;
        int lettersAfter;
    };
    for (const Case c : {Case{false, 0}, Case{true, 3}}) {
        SettingsFixture f;
        SecuredPlayerPrefs::SetInt("SettingsLanguage", 1);
        SecuredPlayerPrefs::SetInt("collectedLetterCount", 3);
        MissionsMenu::show(false);  // texts written by code, behind the panel
        Profile::current().wordOfTheDay = "KALEM";
        // The answer is handed straight to the menu, so the word is set without a server.
        MissionsMenu::m_instance->wordResult(
            ServerResult{true, R"({"word":"KALEM","state":"ok","time":"10:00:00"})"});
        // Set again because the count must be 3 just before the switch, whatever showing the menu
        // and taking the word did to it.
        SecuredPlayerPrefs::SetInt("collectedLetterCount", 3);
        Profile::current().wordSucceed = c.wordCompleted;
        Settings* s = SettingsFixture::open();
        ASSERT_TRUE(s);
        // Confirms the Turkish start, without which the English label below would prove no change.
        EXPECT_EQ(SettingsFixture::label("SOUND"), "SES");
        s->onLanguageClicked();
        EXPECT_EQ(SecuredPlayerPrefs::GetInt("SettingsLanguage"), 0);
        EXPECT_EQ(Lang::suffix, "en");
        EXPECT_EQ(s->langIconText->text(), "EN");
        EXPECT_EQ(SettingsFixture::label("SOUND"), "SOUND");
        EXPECT_EQ(SettingsFixture::label("TAP_TO_PLAY"), "TAP TO PLAY");  // the menu behind
        EXPECT_EQ(SettingsFixture::label("STORE"), "STORE");              // a menu button
        EXPECT_EQ(MissionsMenu::m_instance->missionInfoTexts[0]->text(),
                  MissionProgress::current().missions->currentSet().items[0].text());
        // The comparison above would also hold if both sides had stayed Turkish; the absence of a
        // Turkish word rules that out.
        EXPECT_EQ(MissionsMenu::m_instance->missionInfoTexts[0]->text().find("Toplam"),
                  std::string::npos);
        EXPECT_EQ(SecuredPlayerPrefs::GetInt("collectedLetterCount"), c.lettersAfter);
        if (!c.wordCompleted) {
            // The word is shown with a space between its letters, and none of it is lost along
            // with the collected ones.
            EXPECT_EQ(MissionsMenu::m_instance->wotdText->text(), "K A L E M");
        }
        // The second press goes back to Turkish, so the button toggles between the two languages.
        s->onLanguageClicked();
        EXPECT_EQ(Lang::suffix, "tr");
        EXPECT_EQ(SettingsFixture::label("SOUND"), "SES");
    }
}

TEST(Settings, PrivacyPageAndSocialLine) {
    SettingsFixture f;
    // The page address is this base with the file name and the language added, so the base has to
    // end in a slash.
    engine::BuildSettings::setOverrideForTests("privacyPageUrl", "https://velimo.example/");
    // 0 stands for English, and it is stored before the panel opens so that the link asks for
    // lang=en.
    SecuredPlayerPrefs::SetInt("SettingsLanguage", 0);
    Settings* s = SettingsFixture::open();
    s->onPrivacyClicked();
    EXPECT_EQ(f.opened, (std::vector<std::string>{"https://velimo.example/privacy.php?lang=en"}));
    // Calls the confirmed step directly, without going through a question to the player.
    s->onFacebookLogoutConfirmed();
    EXPECT_EQ(s->facebookDescText->text(), Lang::getText("FACEBOOK_OFFLINE_DESC"));
}

TEST(Settings, SignOutSaysSoAndForgetsTheIdentity) {
    SettingsFixture f;
    // Starts from a real identity, so that "none" afterwards can only come from the sign-out.
    UserManager::setUserId("g-42");
    UserManager::setUsername("Ayşe");
    Settings* s = SettingsFixture::open();
    s->onGamecenterlogutClick();
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText, Lang::getText("LOGOUT_SUCCESSFUL"));
    // The message is a plain notice: the object that holds the cancel text is hidden, leaving
    // nothing to refuse.
    EXPECT_FALSE(MessageDialog::m_instance->cancelText->gameObject().parentObject()->activeSelf());
    // A signed-out player is stored as the word "none", not as an empty text.
    EXPECT_EQ(UserManager::userId(), "none");
    EXPECT_EQ(UserManager::username(), "none");
}

// What goes over the wire after the sign-out, read back at a stand-in server.
TEST(Settings, TheRequestAfterSignOutCarriesNone) {
    velimo_test::FakeHttpServer fake;
    // The handler runs on the server's own thread, while the test reads the text on this one.
    std::mutex mutex;
    std::string sent;
    fake.http().Post(R"(/game/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // The request travels encrypted in the "data" field, so it is decrypted here to compare
        // the plain fields.
        sent = Encryption::Decrypt(req.get_param_value("data"));
        res.set_content(Encryption::Encrypt("{}"), "text/plain");
    });
    // Declared after the server, so it is destroyed first and does not outlive the address it
    // talks to.
    velimo_test::OnlineClient client(fake.url("/game/"));
    // No game scene is loaded in this test, so the panel is given a canvas of its own.
    engine::ui::makeCanvas("Canvas");
    UserManager::setUserId("g-42");
    UserManager::setUsername("Ayşe");
    Settings::show();
    Settings::m_instance->onGamecenterlogutClick();
    bool answered = false;
    DBManager::leaderboard([&](const ServerResult&) { answered = true; });
    ASSERT_TRUE(client.pumpUntil([&] { return answered; }));
    std::lock_guard lock(mutex);
    // With exceptions turned off, a broken text gives a discarded value; the check below then
    // fails and prints what was sent.
    const auto doc = nlohmann::ordered_json::parse(sent, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << sent;
    EXPECT_EQ(doc["gameUserId"], "none");
    EXPECT_EQ(doc["username"], "none");
}

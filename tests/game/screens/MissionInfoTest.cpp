// The mission banner: what it says, where it goes and how banners queue.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/missions/Mission.h"
#include "game/missions/MissionEvents.h"
#include "game/missions/MissionSet.h"
#include "game/missions/MissionSets.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/run/PlayerScript.h"
#include "game/run/SoundFX.h"
#include "game/screens/MissionInfo.h"
#include "game/screens/PowerUpItem.h"
#include "support/GameSceneFixture.h"
#include "support/ScreenLayout.h"

using engine::GameObject;
using velimo_test::GameSceneFixture;

namespace {

// Drives the banner through its static show calls and checks its texts, place and timing against a
// simulated clock. Showing a banner makes it the current m_instance, and a banner shown while
// another is up gets a delay, so tests that follow two at once keep their own reference to the
// first. The fixture clears the current banner at the start and resets the shared word state at
// the end. Times in the tests add up from the moment of showing, as each realSeconds call runs on
// from the one before.
struct BannerFixture : GameSceneFixture {
    BannerFixture() {
        frames(1);
        // Drops a banner left as current, since the next one shown would otherwise queue behind
        // it.
        MissionInfo::m_instance.reset();
    }
    ~BannerFixture() {
        // The profile outlives the fixture. "notConnected" is a word for which no banner is shown,
        // so later tests start without one.
        Profile::current().wordOfTheDay = "notConnected";
        Profile::current().wordSucceed = false;
        MissionEvents::useBanner();
    }
    // Frames for `seconds` of real time (the frame time is 1/60 s).
    void realSeconds(double seconds) { frames(static_cast<int>(seconds * 60.0 + 0.5)); }

    static MissionInfo* banner() { return MissionInfo::m_instance.get(); }
    static float y(const MissionInfo* b) { return b->rect->anchoredPosition().y; }
    // The content texts that are shown, by object name.
    static std::string shown(const MissionInfo* b) {
        // Each name is followed by a space, and two active texts would give both names. Comparing
        // with "MissionText " therefore also proves that the other three are hidden.
        std::string out;
        for (const auto* t : {&b->missionText, &b->wordOfTheDayText, &b->wordOfTheDayResultText,
                              &b->scoreMultiplierText})
            if ((*t)->gameObject().activeSelf()) out += (*t)->gameObject().name() + " ";
        return out;
    }
};

}  // namespace

TEST(MissionInfo, ContentsOfTheThreeBanners) {
    BannerFixture f;
    struct Case {
        const char* name;
        std::function<void()> show;
        std::string title, shownText, text;
        bool sound;
    };
    const Case cases[] = {
        {"mission", [] { MissionInfo::showMissionComplete("Collect 100 coins"); },
         Lang::getText("MISSION_COMPLETED"), "MissionText ", "Collect 100 coins", true},
        {"level", [] { MissionInfo::showMissionSetComplete(7); },
         Lang::getText("MISSION_SET_COMPLETED"), "ScoreMultiplierText ",
         Lang::getText("SCORE_MULTIPLIER_INCREASED", {7}), false},
        {"word, two letters of ŞEKER",
         [] {
             // Ş takes two bytes in UTF-8, so colouring two letters is not the same as colouring
             // two bytes, which would stop after the Ş.
             Profile::current().wordOfTheDay = "ŞEKER";
             Profile::current().wordSucceed = false;
             SecuredPlayerPrefs::SetInt("collectedLetterCount", 2);
             MissionInfo::showWordOfTheDay(Profile::current().wordOfTheDay);
         },
         Lang::getText("WORD_OF_THE_DAY"), "WordOfTheDayText ",
         "<color=#F7A52BFF>Ş E</color> K E R", false},
        {"word complete",
         [] {
             Profile::current().wordOfTheDay = "KEDI";
             Profile::current().wordSucceed = true;
             SecuredPlayerPrefs::SetInt("collectedLetterCount", 4);
             MissionInfo::showWordOfTheDay(Profile::current().wordOfTheDay);
         },
         Lang::getText("WORD_OF_THE_DAY_COMPLETED"), "WordOfTheDayResultText ",
         "<color=#F7A52BFF>K E D I</color>", false},
    };
    // The expected text comes from the same Lang call as the banner's, so a translation without
    // the number would match itself; this makes sure the 7 is really in it.
    ASSERT_NE(Lang::getText("SCORE_MULTIPLIER_INCREASED", {7}).find('7'), std::string::npos);
    for (const Case& c : cases) {
        // The mission case starts this sound, and it could still be playing when a later case
        // expects silence.
        SoundFX::instance->missionCompleted->Stop();
        MissionInfo::m_instance.reset();
        c.show();
        MissionInfo* b = BannerFixture::banner();
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_FALSE(c.title.empty()) << c.name;
        EXPECT_EQ(b->titleText->text(), c.title) << c.name;
        EXPECT_EQ(BannerFixture::shown(b), c.shownText) << c.name;
        // Picks the text object to read from the name the case expects to be shown; the word
        // result is what remains.
        const engine::Text* body =
            c.shownText == "MissionText "           ? b->missionText.get()
            : c.shownText == "ScoreMultiplierText " ? b->scoreMultiplierText.get()
            : c.shownText == "WordOfTheDayText "    ? b->wordOfTheDayText.get()
                                                    : b->wordOfTheDayResultText.get();
        EXPECT_EQ(body->text(), c.text) << c.name;
        EXPECT_EQ(SoundFX::instance->missionCompleted->isPlaying(), c.sound) << c.name;
        // Each banner is removed and a frame run before the next case, so they do not pile up on
        // the canvas.
        engine::Destroy(&b->gameObject());
        f.frames(1);
    }
}

// Under "Canvas", on top, parked above the top edge; in, two seconds, out, gone.
TEST(MissionInfo, DropsInStaysAndGoesOnRealTime) {
    BannerFixture f;
    engine::Time::setTimeScale(0.0f);  // a paused run: the banner still runs
    MissionInfo::showMissionComplete("m");
    MissionInfo* b = BannerFixture::banner();
    ASSERT_NE(b, nullptr);
    engine::GameObject* canvas = engine::GameObject::Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(b->gameObject().parentObject(), canvas);
    EXPECT_EQ(canvas->children().back().get(), &b->gameObject());
    EXPECT_EQ(b->gameObject().name(), "MissionInfo");
    EXPECT_EQ(b->rect->sizeDelta(), glm::vec2(639.0f, 368.0f));
    // Parked exactly one banner height (368) up from its anchor.
    EXPECT_FLOAT_EQ(BannerFixture::y(b), 368.0f);

    // 0.4 s is enough for the drop in; the next check comes at 1.9 s, just inside the two seconds.
    f.realSeconds(0.4);
    EXPECT_FLOAT_EQ(BannerFixture::y(b), MissionInfo::kShownY);
    f.realSeconds(1.5);
    EXPECT_FLOAT_EQ(BannerFixture::y(b), MissionInfo::kShownY) << "still up before 2 s";
    // A Ref turns false once its object is destroyed, while the raw pointer b would dangle after
    // the banner removes itself.
    engine::Ref<MissionInfo> ref = b;
    f.realSeconds(0.2);  // 2.1 s
    ASSERT_TRUE(ref);
    EXPECT_NE(BannerFixture::y(ref.get()), MissionInfo::kShownY)
        << "on its way out (a back ease dips first)";
    // 2.4 s in all: the banner has destroyed itself and the current instance is empty without a
    // reset.
    f.realSeconds(0.3);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(MissionInfo::m_instance);
    // The time scale is global, and a zero left here would stop the tests that follow.
    engine::Time::setTimeScale(1.0f);
}

// Two at once: the second drops in 2 s after the first and stays 2 s longer.
TEST(MissionInfo, SecondBannerQueuesTwoSecondsBehind) {
    BannerFixture f;
    MissionInfo::showMissionComplete("first");
    // Taken before the second call, which replaces m_instance with the new banner.
    engine::Ref<MissionInfo> first = BannerFixture::banner();
    MissionInfo::showMissionSetComplete(3);
    engine::Ref<MissionInfo> second = BannerFixture::banner();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first.get(), second.get());
    EXPECT_FLOAT_EQ(first->delayDuration, 0.0f);
    // The delay equals the first banner's two seconds on screen.
    EXPECT_FLOAT_EQ(second->delayDuration, 2.0f);

    f.realSeconds(1.0);
    EXPECT_FLOAT_EQ(BannerFixture::y(first.get()), MissionInfo::kShownY);
    EXPECT_FLOAT_EQ(BannerFixture::y(second.get()), 368.0f);
    // The second starts at 2.0 s, so at 2.4 s it has had the same 0.4 s to drop in that a lone
    // banner gets, while the first has just gone.
    f.realSeconds(1.4);  // 2.4 s
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(BannerFixture::y(second.get()), MissionInfo::kShownY);
    f.realSeconds(1.5);  // 3.9 s
    EXPECT_FLOAT_EQ(BannerFixture::y(second.get()), MissionInfo::kShownY);
    // 2.0 s of delay plus the 2.4 s a lone banner lives.
    f.realSeconds(0.5);  // 4.4 s
    EXPECT_FALSE(second);
}

TEST(MissionInfo, UnknownWordShowsNothing) {
    BannerFixture f;
    for (const char* word : {"notConnected", ""}) {
        Profile::current().wordOfTheDay = word;
        MissionInfo::showWordOfTheDay(word);
        EXPECT_FALSE(MissionInfo::m_instance) << word;
        // The search by name also rules out a banner object that was built but never became the
        // current instance.
        EXPECT_EQ(engine::GameObject::Find("MissionInfo"), nullptr) << word;
    }
}

// A letter pickup and the mission seams reach the banner.
TEST(MissionInfo, LetterAndMissionSeamsShowIt) {
    BannerFixture f;
    f.startRun();
    Profile::current().wordOfTheDay = "AY";
    // Starting from zero, one pickup makes the count 1, so just the A of "AY" is coloured.
    SecuredPlayerPrefs::SetInt("collectedLetterCount", 0);
    f.player().GotLetter();
    ASSERT_TRUE(MissionInfo::m_instance);
    EXPECT_EQ(MissionInfo::m_instance->wordOfTheDayText->text(), "<color=#F7A52BFF>A</color> Y");

    MissionEvents::useBanner();
    MissionEvents::showMissionSetComplete(4);
    ASSERT_TRUE(MissionInfo::m_instance);
    // The letter banner is still up, so the level banner queues behind it.
    EXPECT_FLOAT_EQ(MissionInfo::m_instance->delayDuration, 2.0f);
    EXPECT_EQ(MissionInfo::m_instance->scoreMultiplierText->text(),
              Lang::getText("SCORE_MULTIPLIER_INCREASED", {4}));

    // A mission of the current level met in the run announces itself.
    f.realSeconds(5.0);
    ASSERT_FALSE(MissionInfo::m_instance);
    const Mission& m = MissionProgress::current().missions->currentSet().items.front();
    // Adding the whole target meets the mission whatever was already counted towards it.
    PlayerInfo::addToMissionData(m.type, m.targetValue);
    ASSERT_TRUE(MissionInfo::m_instance);
    EXPECT_EQ(MissionInfo::m_instance->missionText->text(), m.text());
}

// Shown over a run, in portrait and landscape, the banner covers neither the
// power-up timers nor the pause button, and stays on screen.
TEST(MissionInfo, ClearsThePowerUpTimersAndThePauseButton) {
    for (const glm::ivec2 size :
         {glm::ivec2{720, 1280}, glm::ivec2{1280, 720}, glm::ivec2{960, 540},
          glm::ivec2{2400, 1080}, glm::ivec2{1024, 768}}) {
        BannerFixture f;
        engine::Screen::setSize(size.x, size.y);
        f.game().OnStartButtonClicked();
        // Waits for the run to begin, for at most 360 frames, or 6 s.
        ASSERT_TRUE(f.until([&] { return f.game().isGameRunning; }, 60 * 6));
        f.player().StartMagnetPowerUp();
        f.player().StartShieldPowerUp();
        MissionInfo::showMissionComplete("Collect 100 coins");
        MissionInfo* b = BannerFixture::banner();
        ASSERT_NE(b, nullptr);
        if (size.x < size.y) {
            // Only upright is the fixed height expected; lying, the banner may choose another, so
            // the wait below asks shownY().
            EXPECT_FLOAT_EQ(b->shownY(), MissionInfo::kShownY);
        }
        // Measured only when the banner has come to rest, as its rectangle during the drop in says
        // nothing about what it covers.
        ASSERT_TRUE(f.until([&] { return BannerFixture::y(b) == b->shownY(); }, 60 * 4));
        const engine::UiRect banner = b->rect->screenBounds();
        EXPECT_TRUE(velimo_test::within(
            banner, {0, 0, static_cast<float>(size.x), static_cast<float>(size.y)}))
            << size.x;
        auto clear = [&](const engine::UiRect& r) { return velimo_test::apart(r, banner); };
        // Two power-ups were started, so two timers must be there; with an empty list the loop
        // below would check nothing.
        ASSERT_EQ(PowerUpItem::items.size(), 2u);
        for (const auto& item : PowerUpItem::items)
            EXPECT_TRUE(clear(item->rect->screenBounds())) << size.x;
        GameObject* pause = GameObject::Find("PauseButton");
        ASSERT_NE(pause, nullptr);
        EXPECT_TRUE(clear(pause->GetComponent<engine::RectTransform>()->screenBounds())) << size.x;
    }
    // The screen size outlives the fixtures, so later tests would otherwise inherit 1024 x 768.
    engine::Screen::setSize(720, 1280);
}

// The whole play loop, headless, through the screens' own buttons: menu,
// run, death, the akbil revive, the next death, the offer running out, the
// results scene or straight back, the reloaded "Game" scene and the next run.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/StoredSettings.h"
#include "engine/ui/Graphic.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/SceneNames.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/screens/MainMenu.h"
#include "game/screens/PowerUpItem.h"
#include "game/screens/ReviveMenu.h"
#include "support/HeadlessRunFixture.h"

namespace {

using Director = AutoplayDirector;
using Kind = Director::Event::Kind;

// What the screens showed when an event came, next to the event itself.
struct Step {
    Director::Event e;
    std::string scene;
    std::string priceShown;  // Death: the akbil button's label
    bool akbilOffered = false;
    bool menuUp = false;    // MenuUp: the run controller's menu flag and the overlay
    std::string bestShown;  // MenuUp: the menu's best-score label
};

class PlayLoop : public velimo_test::HeadlessRunFixture {
protected:
    // The director as the launch options set it, or as given.
    void start(LaunchOptions o) {
        o.headless = o.autoplay = true;
        start(o, HeadlessRun::directorOptions(o));
    }
    void start(LaunchOptions o, AutoplayDirector::Options d, double frameTime = 1.0 / 60.0) {
        o.headless = o.autoplay = true;
        frameTime_ = frameTime;
        startRun(o, d, frameTime);
        run_->director().onEvent = [this](const Director::Event& e) { record(e); };
    }

    // Frames until `pred` holds, for at most `seconds` of simulated time.
    bool until(const std::function<bool()>& pred, double seconds) {
        const auto frames = static_cast<long long>(seconds / frameTime_);
        for (long long i = 0; i < frames && !pred(); ++i) run_->frame();
        return pred();
    }
    int count(Kind k) const {
        return static_cast<int>(std::count_if(steps_.begin(), steps_.end(),
                                              [k](const Step& s) { return s.e.kind == k; }));
    }

    std::vector<Step> steps_;
    std::vector<Director::Census> census_;
    double frameTime_ = 1.0 / 60.0;

private:
    void record(const Director::Event& e) {
        Step s;
        s.e = e;
        s.scene = engine::World::get().activeSceneName();
        if (e.kind == Kind::Death) {
            if (ReviveMenu* m = ReviveMenu::instance.get()) {
                if (m->textAkbilSpend) s.priceShown = m->textAkbilSpend->text();
                s.akbilOffered = m->akbilButton && m->akbilButton->activeInHierarchy();
            }
        }
        if (e.kind == Kind::MenuUp) {
            Game* g = Game::instance.get();
            s.menuUp = g && g->isMenuActive && g->mainMenu && g->mainMenu->activeInHierarchy() &&
                       g->gameMenu && !g->gameMenu->activeSelf();
            if (engine::GameObject* t = engine::GameObject::Find("HiScoreText"))
                if (auto* text = t->GetComponent<engine::Text>()) s.bestShown = text->text();
        }
        steps_.push_back(s);
    }
};

}  // namespace

// Two runs of a bot that misses every dodge, on a fresh install (5 akbils,
// no best score). Each step is checked against the wallet and the best score
// as they stood when the screen came up.
TEST_F(PlayLoop, TwoRunsWithRevivesResultsAndReloads) {
    LaunchOptions o;
    o.seed = 4;
    o.mistakes = 1.0;
    start(o);
    ASSERT_TRUE(
        until([&] { return run_->summary().runs >= 2 && count(Kind::RunEnded) >= 2; }, 400.0))
        << "runs=" << run_->summary().runs;
    ASSERT_TRUE(until([&] { return count(Kind::MenuUp) >= 3; }, 30.0));

    // Walk the steps run by run.
    int run = 0, bestBefore = 0, coinsBefore = 0, lastAkbils = 0;
    std::vector<int> paid;  // prices paid in run 1
    for (size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        const Director::Event& e = s.e;
        SCOPED_TRACE("step " + std::to_string(i) + " " + Director::eventName(e.kind) + " run " +
                     std::to_string(e.run) + " death " + std::to_string(e.death));
        switch (e.kind) {
            case Kind::MenuUp:
                EXPECT_EQ(s.scene, scene_name::kGame);
                EXPECT_TRUE(s.menuUp);
                EXPECT_EQ(s.bestShown, std::to_string(e.best));
                if (i == 0) {
                    EXPECT_EQ(e.akbils, 5);
                    EXPECT_EQ(e.best, 0);
                    // The daily reward of a first start (the built-in table's first day).
                    EXPECT_EQ(e.coins, 100);
                }
                bestBefore = e.best;
                coinsBefore = e.coins;
                break;
            case Kind::RunStarted:
                ++run;
                EXPECT_EQ(e.run, run);
                EXPECT_EQ(e.death, 0);
                ASSERT_GT(i, 0u);
                EXPECT_EQ(steps_[i - 1].e.kind, Kind::MenuUp);
                break;
            case Kind::Death: {
                EXPECT_EQ(e.price, ReviveMenu::priceFor(e.death));
                EXPECT_EQ(s.priceShown, std::to_string(e.price));
                EXPECT_TRUE(s.akbilOffered);
                // The death's submission stored a better score at once (coins
                // the runner still touches after the hit add a few points more).
                EXPECT_LE(e.best, std::max(bestBefore, static_cast<int>(e.score)));
                EXPECT_GE(e.best, bestBefore);
                if (e.score >= bestBefore + 20.0f) {
                    EXPECT_GT(e.best, bestBefore);
                }
                ASSERT_LT(i + 1, steps_.size());
                const Step& next = steps_[i + 1];
                if (e.akbils >= e.price) {
                    // Paid from the wallet: exactly the price, the same run goes on.
                    EXPECT_EQ(next.e.kind, Kind::Revived);
                    EXPECT_EQ(next.e.price, e.price);
                    EXPECT_EQ(next.e.akbils, e.akbils - e.price);
                    EXPECT_EQ(next.e.death, e.death);
                    if (run == 1) paid.push_back(e.price);
                } else {
                    EXPECT_EQ(next.e.kind, Kind::RunEnded)
                        << "not enough akbils: the offer runs out";
                }
                lastAkbils = e.akbils;
                break;
            }
            case Kind::Revived:
                EXPECT_EQ(s.scene, scene_name::kGame);
                EXPECT_LT(e.akbils, lastAkbils);
                break;
            case Kind::RunEnded:
                EXPECT_EQ(e.run, run);
                EXPECT_GE(e.death, 1);
                // The best is this run's score when it beat the one before; the
                // results scene comes exactly then.
                EXPECT_LE(e.best, std::max(bestBefore, static_cast<int>(e.score)));
                EXPECT_GE(e.best, bestBefore);
                EXPECT_EQ(e.toResults, e.score > static_cast<float>(bestBefore));
                // Coins go to the wallet as they are picked up.
                EXPECT_EQ(e.coins, coinsBefore + e.runCoins);
                if (i + 1 < steps_.size()) {
                    EXPECT_EQ(steps_[i + 1].e.kind, e.toResults ? Kind::ResultsUp : Kind::MenuUp);
                }
                break;
            case Kind::ResultsUp:
                EXPECT_EQ(s.scene, scene_name::kHighScoreMenu);
                EXPECT_GT(e.best, bestBefore);
                EXPECT_LE(e.best, static_cast<int>(e.score));
                break;
        }
    }
    // Run 1 from 5 akbils: 1 at the first death, 2 at the second, then 4 is
    // more than the 2 left and the offer runs out. A first run beats no best.
    ASSERT_GE(paid.size(), 2u);
    EXPECT_EQ(paid[0], 1);
    EXPECT_EQ(paid[1], 2);
    EXPECT_GE(count(Kind::ResultsUp), 1);

    const HeadlessRun::Summary sum = run_->summary();
    EXPECT_EQ(sum.revives, count(Kind::Revived));
    EXPECT_EQ(sum.deaths, count(Kind::Death));
    EXPECT_EQ(sum.results, count(Kind::ResultsUp));
    // Every death was revived or ended its run, but for one still on its offer.
    EXPECT_GE(sum.deaths, sum.revives + count(Kind::RunEnded));
    EXPECT_LE(sum.deaths, sum.revives + count(Kind::RunEnded) + 1);
    EXPECT_EQ(Common::score(), steps_.back().e.best);

    // Every key the game stored is in the stored-key table, which is what an
    // offer tag from the server is checked against: a key missing there
    // could be overwritten by a crafted offer.
    for (const std::string& name : engine::StoredSettings::instance().keys()) {
        const std::string key = Encryption::Decrypt(name);
        EXPECT_TRUE(stored_key::isGameKey(key)) << key;
    }
}

// Twenty loops, each with one paid revive: what lives in the engine at each
// fresh menu stays where it was after the first reload.
TEST_F(PlayLoop, TwentyLoopsLeaveNothingBehind) {
    LaunchOptions o;
    o.seed = 11;
    o.mistakes = 1.0;
    // Short glances and the ring tapped away: the same screens, fewer frames.
    AutoplayDirector::Options d;
    d.mistakes = o.mistakes;
    d.skipCountdown = true;
    d.menuGlance = 0.1;
    d.reviveGlance = 0.3;
    d.resultsGlance = 2.4;
    // Ten frames a second: the physics still steps 50 times a second.
    start(o, d, 1.0 / 10.0);
    run_->director().onEvent = [this](const Director::Event& e) {
        if (e.kind != Kind::MenuUp) return;
        // Enough for one revive per run, so every loop goes through it.
        Common::setAkbils(1);
        census_.push_back(Director::census());
    };
    ASSERT_TRUE(until([&] { return census_.size() >= 21; }, 20 * 60.0)) << census_.size();
    EXPECT_GE(run_->summary().revives, 20);

    // The track's first blocks are drawn at random, so a fresh scene varies a
    // little; a leak grows with every loop instead.
    const Director::Census first = census_[1];
    std::size_t lo = first.total(), hi = first.total();
    for (size_t i = 1; i < census_.size(); ++i) {
        lo = std::min(lo, census_[i].total());
        hi = std::max(hi, census_[i].total());
    }
    std::string all;
    for (const auto& c : census_)
        all += std::to_string(c.objects) + "/" + std::to_string(c.components) + " ";
    EXPECT_LE(hi - lo, first.total() / 50) << all;
    // No trend: the last five reloads hold no more than the first five.
    std::size_t early = 0, late = 0;
    for (int i = 1; i <= 5; ++i) early += census_[i].total();
    for (size_t i = census_.size() - 5; i < census_.size(); ++i) late += census_[i].total();
    EXPECT_LE(late, early + 5 * 5) << all;
}

// The developer option: the power-up starts as the run begins, with its
// timer on the HUD, and again at the next run.
TEST_F(PlayLoop, StartPowerUpComesWithEveryRun) {
    LaunchOptions o;
    o.seed = 4;
    o.mistakes = 1.0;
    o.startPowerUp = "magnet";
    start(o);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(until(
            [&] {
                return run_->summary().runs == run &&
                       run_->director().screen() == Director::Screen::Hud;
            },
            200.0));
        ASSERT_EQ(PowerUpItem::items.size(), 1u);
        EXPECT_EQ(PowerUpItem::items.front()->type, PowerUpTypes::MAGNET);
        EXPECT_GT(PlayerScript::instance->magnetEndTime, 0.0f);
        if (run == 1) {
            ASSERT_TRUE(until([&] { return count(Kind::RunEnded) >= 1; }, 300.0));
        }
    }
}

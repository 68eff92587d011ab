/*
 * Announces completed missions, completed levels and the word of the day on a banner that slides
 * in and out. The static show methods take a banner from next, which fill one of four texts
 * through showOnly and then call play. That starts the slide in and, beside it, a sequence that
 * waits and slides the banner out, and the end of the second slide destroys the object. m_instance
 * is shared by all banners: a live one there makes the next banner wait.
 */
#include "game/screens/MissionInfo.h"

#include <climits>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PrefabsCache.h"
#include "game/missions/MissionEvents.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/profile/WordOfTheDay.h"
#include "game/run/SoundFX.h"

using namespace engine;

namespace {
const UiColor kPanel{0.13f, 0.2f, 0.36f, 0.94f};
const UiColor kTitle{0.97f, 0.65f, 0.17f, 1.0f};
const UiColor kInk{1.0f, 1.0f, 1.0f, 1.0f};

bool knownWord(const std::string& word) {
    return !word.empty() && word != "notConnected";
}

// The banner is where completions are announced, unless a test records them.
const bool kBannerInstalled = [] {
    // Runs during static initialisation, so the mission events reach the banner without any screen
    // having to be opened first.
    MissionEvents::bannerMissionComplete = &MissionInfo::showMissionComplete;
    MissionEvents::bannerMissionSetComplete = &MissionInfo::showMissionSetComplete;
    MissionEvents::useBanner();
    return true;
}();

}  // namespace

void MissionInfo::buildTemplate(GameObject& root) {
    auto* rt = root.AddComponent<RectTransform>();
    // Hangs from the top edge: at y = kHiddenY its lower edge is the screen's top.
    rt->setAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
    rt->setPivot({0.5f, 1.0f});
    rt->setSizeDelta(kSize);
    rt->setAnchoredPosition({kShownX, kHiddenY});
    root.transform().setLocalScale({kScale, kScale, 1.0f});
    auto* banner = root.AddComponent<MissionInfo>();
    banner->rect = rt;

    Image* panel = ui::makeImage(&root, "Panel", UiPlace::stretch(), kPanel);
    panel->sprite = "panel";
    GameObject* p = &panel->gameObject();
    banner->titleText = ui::makeText(p, "TitleText", UiPlace::stretch({24, 228}, {-24, -24}), "",
                                     52, TextAnchor::MiddleCenter, kTitle);
    banner->titleText->role = engine::FontRole::Display;
    // The four texts share this place because showOnly shows one at a time. The body ends 150
    // below the panel's top, clear of the title, which ends at 368 - 228 = 140.
    const UiPlace body = UiPlace::stretch({24, 24}, {-24, -150});
    banner->missionText =
        ui::makeText(p, "MissionText", body, "", 44, TextAnchor::MiddleCenter, kInk);
    banner->wordOfTheDayText =
        ui::makeText(p, "WordOfTheDayText", body, "", 64, TextAnchor::MiddleCenter, kInk);
    banner->wordOfTheDayResultText =
        ui::makeText(p, "WordOfTheDayResultText", body, "", 64, TextAnchor::MiddleCenter, kInk);
    banner->scoreMultiplierText =
        ui::makeText(p, "ScoreMultiplierText", body, "", 48, TextAnchor::MiddleCenter, kInk);
    // All start hidden; showOnly later turns on the one that is wanted.
    for (const Ref<Text>* t : {&banner->missionText, &banner->wordOfTheDayText,
                               &banner->wordOfTheDayResultText, &banner->scoreMultiplierText})
        (*t)->gameObject().SetActive(false);
}

MissionInfo* MissionInfo::getInstance() {
    // A registered banner may have been destroyed with its scene, so it is tested for life and not
    // just for null.
    if (!PrefabsCache::isLive(m_instance)) {
        m_instance.reset();
        PrefabsCache* cache = PrefabsCache::instance();
        // The banner must work even where the game's templates were not registered.
        if (cache->missionInfoPrefab == "MissionInfo" && !Templates::Has("MissionInfo"))
            Templates::Register("MissionInfo", buildTemplate);
        MissionInfo* made = PrefabsCache::makeScreen<MissionInfo>(
            cache->missionInfoPrefab, "MissionInfo", ScreenPlacement::MovedUnderCanvas);
        // m_instance stays empty on failure, so the next request tries again and the show methods
        // skip this one.
        if (!made) return nullptr;
        if (!made->rect) made->rect = made->gameObject().GetComponent<RectTransform>();
        made->placeForScreen();
        m_instance = made;
    }
    return m_instance.get();
}

// Works out where the banner rests and parks, then puts it at the parked place. Position and scale
// are multiplied by the same k, which keeps the layout's proportions: upright at k = 0.5 the
// banner rests at x 15, y -70 and is drawn at 0.36.
void MissionInfo::placeForScreen() {
    // The HUD's frame scale, so the banner keeps its size beside the HUD.
    OrientationFrame::Fit fit;
    const RectTransform* parent = rect ? rect->parentRect() : nullptr;
    // Without a parent rectangle, or when no fit is found, the defaults of Fit apply.
    if (!parent || !OrientationFrame::fitOver(*parent, fit)) fit = {};
    const float k = fit.scale;
    const float x = (fit.landscape ? kLyingShownX : kShownX) * k;
    shownY_ = (fit.landscape ? kLyingShownY : kShownY) * k;
    // The drawn height is 368 x 0.72 = 265 upright and 368 x 0.64 = 236 lying, both times k, so
    // one parking height hides the banner in either mode.
    hiddenY_ = kHiddenY * k;
    const float scale = (fit.landscape ? kLyingScale : kScale) * k;
    if (rect) {
        rect->setAnchoredPosition({x, hiddenY_});
        rect->setSizeDelta(kSize);
    }
    transform().setLocalScale({scale, scale, 1.0f});
}

// Dropping m_instance makes getInstance build a second banner, while the first keeps its own tween
// and sequence. The wait is a flat kQueueDelay, whatever time the first has left.
MissionInfo* MissionInfo::next() {
    const bool onScreen = PrefabsCache::isLive(m_instance);
    // The banner up goes on by itself; the new one waits its turn.
    if (onScreen) m_instance.reset();
    MissionInfo* banner = getInstance();
    if (banner && onScreen) banner->delayDuration = kQueueDelay;
    return banner;
}

void MissionInfo::showMissionComplete(const std::string& missionText) {
    if (MissionInfo* b = next()) b->showMissionCompleteClass(missionText);
}

void MissionInfo::showMissionSetComplete(int multiplierValue) {
    if (MissionInfo* b = next()) b->showMissionSetCompleteClass(multiplierValue);
}

void MissionInfo::showWordOfTheDay(const std::string& word) {
    // The argument only decides whether to show anything: the text comes from the profile, so the
    // profile's word must be known too.
    if (!knownWord(word) || !knownWord(Profile::current().wordOfTheDay)) return;
    if (MissionInfo* b = next()) b->showWordOfTheDayClass();
}

// Activates the text that is `content` and hides the other three; a null `content` hides all four
// and leaves just the title.
void MissionInfo::showOnly(const Ref<Text>& content, const std::string& title,
                           const std::string& text) {
    if (titleText) titleText->setText(title);
    for (const Ref<Text>* t :
         {&missionText, &wordOfTheDayText, &wordOfTheDayResultText, &scoreMultiplierText})
        if (*t) (*t)->gameObject().SetActive(*t == content);
    if (content) content->setText(text);
}

// The sound plays at the request, so for a queued banner it is heard 2 s before the banner drops
// in.
void MissionInfo::showMissionCompleteClass(const std::string& text) {
    if (SoundFX* s = SoundFX::instance.get()) s->PlayMissionCompleted();
    showOnly(missionText, Lang::getText("MISSION_COMPLETED"), text);
    play();
}

void MissionInfo::showMissionSetCompleteClass(int multiplierValue) {
    showOnly(scoreMultiplierText, Lang::getText("MISSION_SET_COMPLETED"),
             Lang::getText("SCORE_MULTIPLIER_INCREASED", {multiplierValue}));
    play();
}

void MissionInfo::showWordOfTheDayClass() {
    const std::string& word = Profile::current().wordOfTheDay;
    // INT_MAX counts all letters as collected, whatever number is stored; an unfinished word uses
    // the stored count.
    if (Profile::current().wordSucceed)
        showOnly(wordOfTheDayResultText, Lang::getText("WORD_OF_THE_DAY_COMPLETED"),
                 wordOfTheDayMarkup(word, INT_MAX));
    else
        showOnly(wordOfTheDayText, Lang::getText("WORD_OF_THE_DAY"),
                 wordOfTheDayMarkup(word,
                                    SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount)));
    play();
}

// Moves y alone and keeps the x set by placeForScreen. OutBack runs a little past the resting
// place and settles, InBack draws back before leaving. Real time keeps the banner moving while the
// game's time is stopped.
void MissionInfo::slide(float y, bool in, float delay) {
    if (!rect) return;
    Ref<RectTransform> r = rect;
    Ref<MissionInfo> self = this;
    TweenHandle t = Tween::custom<float>(
                        this, [r] { return r ? r->anchoredPosition().y : 0.0f; },
                        [r](const float& v) {
                            if (r) r->setAnchoredPosition({r->anchoredPosition().x, v});
                        },
                        y, tweenDuration)
                        .setEase(in ? Ease::OutBack : Ease::InBack)
                        .setRealTime()
                        .setDelay(delay);
    // Only the slide out ends the banner's life; the slide in leaves it in place for
    // stayThenLeave.
    if (!in)
        t.onComplete([self] {
            // Clears the registration even when a newer banner holds it, so a
            // banner asked for after this one has gone does not queue.
            MissionInfo::m_instance.reset();
            if (self) Destroy(&self->gameObject());
        });
}

// The slide and the sequence start together and both count delayDuration. With no delay the banner
// is in by 0.3 s, leaves at 2 s and is gone at 2.3 s; with a delay of 2 s these become 2.3, 4 and
// 4.3 s.
void MissionInfo::play() {
    slide(shownY_, true, delayDuration);
    startSequence(stayThenLeave());
}

Sequence MissionInfo::stayThenLeave() {
    co_await Common::WaitForRealSeconds(delayDuration + kShowSeconds);
    // Without a rectangle slide returns at once and its completion would not run, so the banner
    // has to clear the registration and destroy itself here.
    if (rect) {
        slide(hiddenY_, false, 0.0f);
    } else {
        m_instance.reset();
        Destroy(&gameObject());
    }
}

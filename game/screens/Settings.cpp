/*
 * Builds the settings panel in code, opens it with the stored switches drawn in, and applies each
 * tap at once to the stored value, the live setting and the icon. The static show fetches or
 * creates the one screen through getInstance, and showClass then refreshes marks, language and
 * texts before the popup plays in. The stored integers are the state: click handlers read them
 * back and do not keep a copy in the panel. Lang::suffix is shared with the rest of the game and
 * must be set before texts are looked up.
 */
#include "game/screens/Settings.h"

#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PopupArt.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/screens/MissionsMenu.h"

using namespace engine;

namespace {

constexpr glm::vec2 kOffMarkSize{120.0f, 120.0f};

// A switch tile: the icon area (the returned rectangle) over its label.
RectTransform* tile(GameObject* panel, const std::string& name, const std::string& label,
                    glm::vec2 pos, const std::string& iconSprite, Button** button) {
    // The button goes out through the last parameter and the icon's rectangle is the return value,
    // because the caller needs both: one to bind a handler, the other to hang the off mark on.
    Button* b = ui::makeButton(panel, name, UiPlace::at({0.5f, 1}, pos, {380, 300}),
                               art::kNavySolid, "", 10);
    art::dressButton(b);
    *button = b;
    Image* icon = art::icon(&b->gameObject(), name + "Icon",
                            UiPlace::at({0.5f, 1}, {0, -40}, {150, 150}), iconSprite);
    ui::makeText(&b->gameObject(), label, UiPlace::at({0.5f, 0}, {0, 30}, {360, 70}), "", 36,
                 TextAnchor::MiddleCenter, art::kWhite)
        ->role = engine::FontRole::Display;
    return icon->rectTransform();
}

// A wide line: icon, caption and description.
Button* line(GameObject* panel, const std::string& name, float y, const std::string& iconSprite,
             const std::string& caption, const std::string& desc, Text** captionText,
             Text** descText) {
    Button* b = ui::makeButton(panel, name, UiPlace::at({0.5f, 1}, {0, y}, {780, 190}),
                               art::kNavySolid, "", 10);
    art::dressButton(b);
    art::icon(&b->gameObject(), name + "Icon", UiPlace::at({0, 0.5f}, {26, 0}, {120, 120}),
              iconSprite);
    // Caption and description share the 190 high row without touching: the insets put the caption
    // between 96 and 176 from the bottom and the description between 14 and 94. The left inset of
    // 170 keeps both clear of the icon.
    Text* c = ui::makeText(&b->gameObject(), caption, UiPlace::stretch({170, 96}, {-24, -14}), "",
                           40, TextAnchor::MiddleLeft, art::kOrange);
    c->bold = true;
    Text* d = ui::makeText(&b->gameObject(), desc, UiPlace::stretch({170, 14}, {-24, -96}), "", 30,
                           TextAnchor::MiddleLeft, art::kMuted);
    // A caller passes null for a text it will not change later.
    if (captionText) *captionText = c;
    if (descText) *descText = d;
    return b;
}

}  // namespace

void Settings::buildTemplate(GameObject& root) {
    art::ensure();
    popupArt::ensure();
    auto* s = root.AddComponent<Settings>();
    GameObject* panel = buildPopupFrame(root, *s, 900, 1330);
    // The handlers hold a Ref and test it, so a click that arrives after the panel is destroyed
    // does nothing.
    Ref<Settings> self = s;
    auto bind = [self](Button* b, void (Settings::*fn)()) {
        b->onClick.AddListener([self, fn] {
            if (self) (self.get()->*fn)();
        });
    };

    ui::makeText(panel, "SETTINGS", UiPlace::at({0.5f, 1}, {0, -40}, {640, 110}), "", 72,
                 TextAnchor::MiddleCenter, art::kInk)
        ->role = engine::FontRole::Display;
    Button* close = ui::makeButton(panel, "CloseButton",
                                   UiPlace::at({1, 1}, {-30, -30}, {130, 130}), art::kRed, "", 10);
    art::dressButton(close);
    art::icon(&close->gameObject(), "CloseButtonIcon", UiPlace::stretch({28, 28}, {-28, -28}),
              "IconClose");
    bind(close, &Settings::onCloseClicked);

    Button* b = nullptr;
    // b is reused for every tile: tile() overwrites it, so each bind has to follow its own tile
    // directly.
    s->soundIconRect = tile(panel, "SoundButton", "SOUND", {-200, -180}, "IconSound", &b);
    bind(b, &Settings::onSoundClicked);
    s->notifIconRect = tile(panel, "NotifButton", "NOTIFICATIONS", {200, -180}, "IconNotif", &b);
    bind(b, &Settings::onNotifClicked);
    tile(panel, "LanguageButton", "LANGUAGE", {-200, -500}, "IconLanguage", &b);
    bind(b, &Settings::onLanguageClicked);
    // The code sits on a badge beside the globe, not over it.
    Image* badge =
        art::sprite(&b->gameObject(), "LangBadge", UiPlace::at({0.5f, 1}, {100, -150}, {120, 72}),
                    "Pill", art::kOrange);
    s->langIconText = ui::makeText(&badge->gameObject(), "LangIconText", UiPlace::stretch(), "EN",
                                   44, TextAnchor::MiddleCenter, art::kNavySolid);
    s->langIconText->bold = true;
    // This call moves b on to the privacy tile, which is why the badge had to be built before it,
    // while b was still the language button.
    tile(panel, "PrivacyButton", "PRIVACY", {200, -500}, "IconPrivacy", &b);
    bind(b, &Settings::onPrivacyClicked);

    Text* caption = nullptr;
    Text* desc = nullptr;
    // line() runs first as an argument of bind and fills caption and desc, so both can be stored
    // right after. Their first texts are replaced in showClass.
    bind(line(panel, "GamecenterButton", -850, "IconSignOut", "GamecenterText",
              "GamecenterDescText", &caption, &desc),
         &Settings::onGamecenterlogutClick);
    s->gamecenterText = caption;
    s->gamecenterDescText = desc;
    // desc is overwritten here, so the previous line's pointer must already be stored. The caption
    // is not asked for, as no handler changes it.
    bind(line(panel, "FacebookButton", -1070, "IconSocial", "SOCIAL_NETWORK", "SOCIAL_NETWORK_DESC",
              nullptr, &desc),
         &Settings::onFacebookLogoutConfirmed);
    s->facebookDescText = desc;
}

Settings* Settings::getInstance() {
    // A screen that is no longer live is built anew, so callers should not keep the pointer for
    // long.
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        // The code-built template is registered once, and only while the cache still names
        // "Settings" as its prefab; another name leaves the template out.
        if (cache->settingsPrefab == "Settings" && !Templates::Has("Settings"))
            Templates::Register("Settings", buildTemplate);
        m_instance = PrefabsCache::makeScreen<Settings>(cache->settingsPrefab, "Settings",
                                                        ScreenPlacement::MovedUnderCanvas);
    }
    return m_instance.get();
}

void Settings::show() {
    if (Settings* s = getInstance()) s->showClass();
}

void Settings::showClass() {
    // onCloseClicked returns early while this is set, so a panel that is opened again must start
    // with it cleared or its close button would be dead.
    isHiding = false;
    if (SecuredPlayerPrefs::GetInt(stored_key::kSettingsSound) == 1)
        addOffIcon(soundIconRect.get());
    if (SecuredPlayerPrefs::GetInt(stored_key::kNotifSound) == 1) addOffIcon(notifIconRect.get());
    // Sets Lang::suffix, so it comes before the label pass and the lookups below; in the other
    // order they would run with the previous language.
    showLanguage(SecuredPlayerPrefs::GetInt(stored_key::kSettingsLanguage) == 1);
    Lang::executeHierarchy(gameObject());
    if (gamecenterText) gamecenterText->setText(Lang::getText("GAMECENTER_GOOGLE"));
    if (gamecenterDescText) gamecenterDescText->setText(Lang::getText("GAMECENTER_DESC"));
    playShow();
}

// Changes the badge and the game-wide suffix but stores nothing; onLanguageClicked writes the
// stored value itself.
void Settings::showLanguage(bool turkish) {
    if (langIconText) langIconText->setText(turkish ? "TR" : "EN");
    Lang::suffix = turkish ? "tr" : "en";
}

void Settings::addOffIcon(RectTransform* rect) {
    if (!rect) return;
    GameObject* mark =
        ui::makeElement(&rect->gameObject(), "OffIcon", UiPlace::center({0, 0}, kOffMarkSize));
    auto* img = mark->AddComponent<Image>();
    img->sprite = offIcon;
    // The mark lies over the button's icon, and taps must go through it to the button.
    img->raycastTarget = false;
    mark->transform().setLocalScale({1.0f, 1.0f, 1.0f});
}

void Settings::removeOffIcon(RectTransform* rect) {
    // The mark is found by position and not by name, so anything else placed under the icon area
    // could be destroyed in its stead. With no child there is nothing to remove.
    if (!rect || rect->transform().childCount() == 0) return;
    Destroy(&rect->transform().child(0)->gameObject());
}

void Settings::onSoundClicked() {
    // The stored value is inverted: 1 means silent. A tap on a stored 1 sets the volume to 1,
    // stores 0 and takes the mark away; any other value goes the opposite way.
    if (SecuredPlayerPrefs::GetInt(stored_key::kSettingsSound) == 1) {
        AudioListener::setVolume(1.0f);
        SecuredPlayerPrefs::SetInt(stored_key::kSettingsSound, 0);
        removeOffIcon(soundIconRect.get());
    } else {
        AudioListener::setVolume(0.0f);
        SecuredPlayerPrefs::SetInt(stored_key::kSettingsSound, 1);
        addOffIcon(soundIconRect.get());
    }
}

void Settings::onNotifClicked() {
    if (SecuredPlayerPrefs::GetInt(stored_key::kNotifSound) == 1) {
        SecuredPlayerPrefs::SetInt(stored_key::kNotifSound, 0);
        removeOffIcon(notifIconRect.get());
    } else {
        SecuredPlayerPrefs::SetInt(stored_key::kNotifSound, 1);
        addOffIcon(notifIconRect.get());
    }
    // Runs after the new flag is stored, so the scheduling can see it. The language switch calls
    // it too.
    AnalyticsUtils::scheduleReminders();
}

void Settings::onLanguageClicked() {
    // Holds the language being switched to, not the current one: a stored 0 (English) gives true,
    // so 1 is stored and "TR" shown; a stored 1 gives false and goes back to English.
    const bool turkish = SecuredPlayerPrefs::GetInt(stored_key::kSettingsLanguage) == 0;
    SecuredPlayerPrefs::SetInt(stored_key::kSettingsLanguage, turkish ? 1 : 0);
    showLanguage(turkish);
    Lang::executeHierarchy(gameObject());
    if (gamecenterText) gamecenterText->setText(Lang::getText("GAMECENTER_GOOGLE"));
    if (gamecenterDescText) gamecenterDescText->setText(Lang::getText("GAMECENTER_DESC"));
    // A word not yet completed loses its collected letters on a language switch; a completed one
    // keeps its count.
    if (!Profile::current().wordSucceed)
        SecuredPlayerPrefs::SetInt(stored_key::kCollectedLetterCount, 0);
    AnalyticsUtils::scheduleReminders();
    // Texts written by code rather than by label: the missions menu behind this panel.
    if (PrefabsCache::isLive(MissionsMenu::m_instance)) MissionsMenu::m_instance->relocalise();
}

std::string Settings::privacyAddress(const std::string& languageCode) {
    // Plain joining with no separator added, so the setting has to end in a slash when the page
    // lies in a folder.
    return BuildSettings::get("privacyPageUrl") + "privacy.php?lang=" + languageCode;
}

void Settings::onPrivacyClicked() {
    UrlOpener::open(privacyAddress(Lang::suffix));
}

void Settings::onGamecenterlogutClick() {
    UserManager::setUserId("none");
    UserManager::setUsername("none");
    MessageDialog::show(Lang::getText("LOGOUT_SUCCESSFUL"), Lang::getText("OK"), "", "");
    AnalyticsUtils::LogOut();
}

void Settings::onFacebookLogoutConfirmed() {
    if (facebookDescText) facebookDescText->setText(Lang::getText("FACEBOOK_OFFLINE_DESC"));
}

void Settings::onCloseClicked() {
    // A second tap while the panel is already closing must not start the hide again.
    if (isHiding) return;
    playHide(nullptr);
}

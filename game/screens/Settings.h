#pragma once

#include <string>

#include "engine/core/Object.h"
#include "game/frontend/PopupScreen.h"

namespace engine {
class GameObject;
class RectTransform;
class Text;
}  // namespace engine

// The settings panel: sound, notifications and language switches (stored
// as "SettingsSound", "NotifSound" and "SettingsLanguage", 1 meaning off or
// Turkish), the privacy page, the games-services sign-out and the social
// network line.
class Settings : public PopupScreen {
public:
    static inline engine::Ref<Settings> m_instance;

    // Set in the template. The icon areas carry their icon themselves, so
    // their only child is the off mark.
    engine::Ref<engine::RectTransform> soundIconRect, notifIconRect;
    engine::Ref<engine::Text> langIconText;
    std::string offIcon = "IconOff";
    engine::Ref<engine::Text> gamecenterText, gamecenterDescText;
    engine::Ref<engine::Text> facebookDescText;

    static void show();
    static Settings* getInstance();
    void showClass();

    void onSoundClicked();
    void onNotifClicked();
    void onLanguageClicked();
    void onPrivacyClicked();
    void onGamecenterlogutClick();
    void onFacebookLogoutConfirmed();
    void onCloseClicked();

    void addOffIcon(engine::RectTransform* rect);
    void removeOffIcon(engine::RectTransform* rect);

    // The privacy page for a language code: the "privacyPageUrl" setting
    // followed by "privacy.php?lang=" and the code.
    static std::string privacyAddress(const std::string& languageCode);

    static void buildTemplate(engine::GameObject& root);

private:
    void showLanguage(bool turkish);
};

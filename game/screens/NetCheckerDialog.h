#pragma once

#include <functional>
#include <string>

#include "engine/core/Object.h"
#include "game/frontend/PopupScreen.h"

namespace engine {
class GameObject;
class Image;
}  // namespace engine

// The full-screen blocking dialog in two variants: "net" while the network
// is gone (closed by the checker when it returns) and "update" for a build
// older than the server accepts (never closed). Its picture carries the
// message, in English or Turkish.
class NetCheckerDialog : public PopupScreen {
public:
    static inline engine::Ref<NetCheckerDialog> m_instance;
    // The variant on screen: "net", "update", or "" before the first.
    static inline std::string type;

    std::function<void()> resultAction;
    engine::Ref<engine::Image> insideImage;
    // Position 0 English, 1 Turkish.
    std::string netSprites[2];
    std::string updateSprites[2];

    // Does nothing while a dialog is on screen: the first variant stays.
    static void show(const std::string& _type, std::function<void()> _resultAction);
    // Closes the dialog when `_type` is the variant on screen.
    static void hide(const std::string& _type);
    static bool isActive();
    static NetCheckerDialog* getInstance();

    // Runs the variant's callback; the dialog stays.
    void onCloseClicked();

    static void buildTemplate(engine::GameObject& root);
};

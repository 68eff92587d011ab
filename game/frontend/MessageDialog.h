#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/tween/Tween.h"

namespace engine {
class Image;
class RectTransform;
class Text;
}  // namespace engine

// The game's message box: a message, one or two buttons, an optional title
// and handlers that run once, after the dialog has left the screen. Dialogs
// stack: each show makes a new one on top; older ones keep working. The
// animations run on real time, so dialogs work while the game is paused.
class MessageDialog : public engine::Component {
public:
    // The newest dialog made by show; reads null once that dialog is gone.
    static inline engine::WorldRef<MessageDialog> m_instance;
    static inline engine::WorldRef<MessageDialog>& instance = m_instance;

    // Layout of the template (canvas units).
    static constexpr float kWidth = 800.0f;
    static constexpr float kMinHeight = 714.0f;
    static constexpr float kChromeHeight = 414.0f + 100.0f;  // title, buttons and margins
    static constexpr float kTitleHeight = 150.0f;

    // Set in the template.
    engine::Ref<engine::Image> bgrImage;
    engine::Ref<engine::RectTransform> insideRect;
    engine::Ref<engine::Text> messageText, titleText;
    engine::Ref<engine::Text> okText, cancelText;  // each caption's parent is its button
    float tweenDuration = 0.3f;

    bool isHiding = false;
    bool isOkSelected = false;
    std::vector<std::function<void()>> OnOkResultAction;
    std::vector<std::function<void()>> OnCancelResultAction;
    // The message as passed to show.
    std::string msgText;

    // Texts come localised; an empty cancel text means one button, an empty
    // title no title. Always a new dialog, on top of any that are open.
    static MessageDialog* show(const std::string& msgText, const std::string& okText,
                               const std::string& cancelText, const std::string& titleText);
    static MessageDialog* getInstance();
    void showClass(const std::string& msgText, const std::string& okText,
                   const std::string& cancelText, const std::string& titleText);

    // Add a handler and return this dialog, so calls chain after show.
    MessageDialog* onOkSelected(std::function<void()> action);
    MessageDialog* onCancelSelected(std::function<void()> action);

    // Bound to the two buttons; a press while closing is ignored.
    void okClicked() { close(true); }
    void cancelClicked() { close(false); }

    // Builds the "MessageDialog" template on `root`.
    static void buildTemplate(engine::GameObject& root);

private:
    void close(bool ok);
    void finishClose();
    engine::TweenHandle fadeTween_, scaleTween_;
};

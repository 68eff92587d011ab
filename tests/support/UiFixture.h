#pragma once

#include <glm/glm.hpp>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiBuild.h"

// A headless app with one "Canvas"; positions are given in canvas units
// (the default 720 x 1280 screen shows the 1080 x 1920 reference canvas).
struct UiFixture {
    explicit UiFixture(int width = 720, int height = 1280)
        : app(engine::HeadlessApp::Options{1.0 / 60.0, 1, width, height}) {
        canvasObject = engine::ui::makeCanvas("Canvas");
        canvas = canvasObject->GetComponent<engine::Canvas>();
    }

    glm::vec2 toScreen(glm::vec2 canvasUnits) const { return canvas->canvasToScreen(canvasUnits); }
    // The middle of an element on screen.
    static glm::vec2 centerOf(engine::GameObject* go) {
        return go->GetComponent<engine::RectTransform>()->screenBounds().center();
    }
    // Down on one frame, up on the next, then one more frame so handlers ran.
    void tapAt(glm::vec2 screen, int finger = 0) {
        app.tap(screen, finger);
        app.step();
    }
    void tapCanvas(glm::vec2 canvasUnits) { tapAt(toScreen(canvasUnits)); }
    void tap(engine::GameObject* go) { tapAt(centerOf(go)); }

    engine::HeadlessApp app;
    engine::GameObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
};

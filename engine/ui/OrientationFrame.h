#pragma once

#include <functional>

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

class RectTransform;

// Lays its element over the whole of its parent in units of its own: the
// canvas's reference turned to the screen's orientation (1080 x 1920 upright,
// 1920 x 1080 lying) and fitted as `Canvas::Expand` fits it. Upright it is
// the canvas itself; on a screen turned sideways the parts inside keep the
// size they have upright, where the canvas would shrink them so that 1920
// units fit into the short side.
class OrientationFrame : public Component {
public:
    struct Fit {
        bool landscape = false;
        float scale = 1.0f;  // frame units per parent unit
    };
    // How a frame laid over `parent` fits the screen as it is now; also for
    // parts that stay outside a frame yet keep its proportions (false while
    // the screen or the canvas is not known).
    static bool fitOver(const RectTransform& parent, Fit& out);

    // Called when the orientation changes, and at the first placement.
    std::function<void(bool landscape)> onOrientation;

    bool landscape() const { return landscape_; }
    // Frame units per parent unit (1 upright on an `Expand` canvas).
    float scale() const { return scale_; }
    // Places the element for the screen as it is now.
    void place();

    void Awake() override { place(); }
    void Update() override { place(); }

private:
    bool reported_ = false;
    bool landscape_ = false;
    float scale_ = 1.0f;
};

}  // namespace engine

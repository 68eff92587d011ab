#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Image;
}  // namespace engine

// On the HUD's level pill: while double score runs the pill turns gold and a
// pulsing "x2" badge under it says why the number doubled. The pill's text
// stays what the run writes there.
class DoubleScoreBadge : public engine::Component {
public:
    engine::Ref<engine::Image> pill;
    engine::Ref<engine::GameObject> badge;

    // Adds the badge beside `pillImage` and the component that runs it.
    static DoubleScoreBadge* attach(engine::Image& pillImage);

    void Update() override;

private:
    bool on_ = false;
    float t_ = 0.0f;
};

#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Sequence.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine

// The spinner shown while the game waits for the server. Its backdrop
// takes taps, so nothing beneath it can be pressed meanwhile.
class ActivityIndicator : public engine::Component {
public:
    static inline engine::WorldRef<ActivityIndicator> mInstance;

    engine::Ref<engine::RectTransform> indicatorRect;
    engine::SequenceHandle waitCoroutine;

    // Does nothing while one is shown (it keeps its own timeout). Otherwise
    // makes it; with waitTime > 0 it hides itself after that many seconds of
    // real time, with 0 it stays until hide().
    static void show(float waitTime);
    static void hide();
    static bool isShown();

    // Turns clockwise, 100 degrees a second of game time.
    void Update() override;

    static void buildTemplate(engine::GameObject& root);

private:
    engine::Sequence hideAfter(float seconds);
};

#pragma once

#include "engine/core/Component.h"
#include "engine/core/PerWorld.h"

// "Play again" on the results screen: the game scene is loaded as for the
// menu, and this component in it starts the run (with its intro) as soon as
// the menu is up and nothing covers its play area, as a tap would.
class PlayAgainStarter : public engine::Component {
public:
    // A run is wanted from the next game scene.
    static inline bool pending = false;
    // Each world keeps its own (two simulations in one process).
    static inline const bool perWorld_ = engine::perWorld(pending);
    static void request();

    void Update() override;
};

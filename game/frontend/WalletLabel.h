#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/profile/Signal.h"

namespace engine {
class Text;
}

// A label that shows one total of the player's profile: the wallet's coins or
// akbils, or the best score. It is the label's one writer after its builder:
// it listens to the wallet (Profile::walletChanged) for as long as it
// lives, hidden or not, and writes the total on every change.
class WalletLabel : public engine::Component {
public:
    enum class Shows : std::uint8_t { Coins, Akbils, Best };

    // Makes `text` show `what` from the next change of the wallet on.
    static WalletLabel* attach(engine::Text& text, Shows what);

    Shows shows() const { return shows_; }
    // Writes the total now (a screen coming up).
    void show();
    void OnDestroy() override;

private:
    engine::Ref<engine::Text> text_;
    Shows shows_ = Shows::Coins;
    Signal::Id listening_ = 0;
};

#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Random;
}

// The spawner on a track block's power-up spot: when the block is placed it
// decides which pickup, if any, the spot gets.
class PowerUp : public engine::Component {
public:
    enum Template {
        MagnetT = 0,
        ScoreT = 1,
        SuperJumpT = 2,
        FlyT = 3,
        ShieldT = 4,
        LetterT = 5,
        AkbilT = 6
    };

    bool empty = false, magnet = false, score = false, superJump = false, fly = false,
         shield = false, letter = false, akbil = false;
    // By index: magnet, double score, super jump, flight, shield, letter, akbil.
    std::vector<std::string> powerUpTemplates;

    void Start() override;
    void CreatePowerUp(int _res);

    // What the flags give under these conditions: a template index, or -1 for nothing.
    int choose(bool letterPlaceable, bool superJumpAllowed, bool flyAllowed,
               engine::Random& rng) const;
    // Whether super jump and flight may be placed at this upgrade level now.
    static bool longPowerUpsAllowed(int upgradeLevel);
};

// The seven pickup templates in spawner order.
const std::vector<std::string>& pickupTemplateNames();

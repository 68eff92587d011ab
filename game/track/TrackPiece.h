#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/track/TrackContent.h"

// What a placed object of a block is, for those that look at the track
// ahead (the autoplay bot). Plain data.
class TrackPiece : public engine::Component {
public:
    TrackItemKind kind = TrackItemKind::Parked;
    std::int32_t lane = 0;
    float length = 0.0f;  // along z from the object's origin
};

// A spot where a power-up may appear. Its first child is the placeholder
// that the spawner removes when it acts; the flags say what may appear.
class PowerUpSpawnPoint : public engine::Component {
public:
    bool empty = false, magnet = false, score = false, superJump = false, fly = false,
         shield = false, letter = false, akbil = false;
};

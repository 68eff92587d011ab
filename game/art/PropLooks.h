#pragma once

namespace engine {
class GameObject;
}

// The looks of the street's props: vehicles with their wheels, pedestrians
// and their hairstyles, signs, beacons and tickers, and each stage's tints.
namespace PropLooks {

// The vehicle and pedestrian templates: build steps from the track, looks here.
void registerTemplates();
// A placed block's props and its stage's tints (after the street sides are built).
void dressBlock(engine::GameObject& block);
// The scene's turning sky and its night background.
void dressScene();

}  // namespace PropLooks

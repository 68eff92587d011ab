#pragma once

#include <cstdint>
#include <functional>

#include "game/art/Models.h"

namespace engine {
class GameObject;
}

// The look steps of the "Game" scene and the run's templates, registered
// with them (game/scenes/GameScene.cpp) and run only where something draws
// (engine::World::looks): models, the sky, fog and sun, the street's sides
// and the world's bend. They add children and components that only show;
// the game logic never reads them.
namespace RunLooks {

using Look = std::function<void(engine::GameObject&)>;

// The scene's look: dresses the objects the scene builder made (figures,
// props, the start of the street) and sets the sky, fog, sun and bend.
void gameScene();
// The results scene's look: its runner figures ("ResultsVelimo0/Model/Velimo0",
// "ResultsVelimo1/Model/Velimo1") dressed as in the run.
void resultsScene();

// The runner's power-up gear under his drawn `model` ("LeftShoe", "RightShoe",
// "Magnet", "Helmet", "Cloak", "Star"), in the places the scene gave them.
void dressGear(engine::GameObject& model);

// The models of one placed piece (a vehicle, a bar, a ramp) by its TrackPiece
// kind; `seed` picks the variant.
void piece(engine::GameObject& go, uint32_t seed);
// The road, its pavements and the street's sides from z0 to z0 + length.
void street(engine::GameObject& parent, float z0, float length, uint32_t seed);

// A placed block: its pieces' models, the road and pavements, the street's
// sides, all merged into one static batch.
void block(engine::GameObject& root);
void coin(engine::GameObject& root);
// A pickup (or the big coin): its model, spinning and bobbing.
Look pickup(Models::MeshPtr (*model)(), bool gold = false);
void poof(engine::GameObject& root);    // smoke puffs of "PoofBig"
void impact(engine::GameObject& root);  // the sparks of "ImpactBurst"
void fight(engine::GameObject& root);   // dust of "FightEffect"

}  // namespace RunLooks

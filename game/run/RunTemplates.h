#pragma once

namespace engine {
class GameObject;
}

// The build steps of the run's templates: what the game logic reads (tags,
// triggers, behaviours, the children it looks for). Their looks are
// registered beside them (game/scenes/GameScene.cpp), so a headless run
// builds the same objects as the window less the look children.
namespace RunTemplates {

void coin(engine::GameObject& root);     // "Coin": taken on touch, pulled by the magnet
void bigCoin(engine::GameObject& root);  // "BigCoin": worth ten
// The power-up pickups: the root is what is removed, its child "Pickup"
// carries the trigger and the behaviour.
void magnet(engine::GameObject& root);
void doubleScore(engine::GameObject& root);
void superJump(engine::GameObject& root);
void fly(engine::GameObject& root);
void shield(engine::GameObject& root);
void akbil(engine::GameObject& root);
void letter(engine::GameObject& root);  // one hidden child per letter of the word
// "PoofBig": the puff where something is cleared, gone by itself after 0.6 s.
void poof(engine::GameObject& root);
// "ImpactBurst": sparks where a vehicle runs the runner over, gone after 0.45 s.
void impact(engine::GameObject& root);
// "FightEffect": the scuffle when the pursuer grabs the runner, 2 s.
void fight(engine::GameObject& root);
// A placed block's power-up spots become spawners of the pickups.
void powerUpSpawners(engine::GameObject& block);
// Gives the track's obstacle zones their triggers (TrackRun): before the
// track's templates are registered.
void installTrackTriggers();

}  // namespace RunTemplates

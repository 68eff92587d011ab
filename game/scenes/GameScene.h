#pragma once

// The "Game" scene: the street, the runner and the pursuer, the camera rig,
// the skin props, the run controller with the authored track, the sound
// board and the overlays. Every run starts from a fresh build of it.
void buildGameScene();

// Loads the authored track from content/track and registers its templates
// with the run's small templates ("Coin", "PoofBig", "FightEffect") and the
// "Game" scene. Returns false when no usable stage was found.
bool registerGameScene();

#pragma once

#include <string>

#include <glm/glm.hpp>

class PlayerScript;

// What the player sees and feels when something happens to the runner, on
// top of what the run itself does: the HUD's pickup feedback and hit flashes,
// a jolt of the camera, the sparks of a crash. Looks only: nothing here
// changes a rule, a time or a score, and no random number is drawn.
namespace RunFeedback {

// Template of the sparks where a vehicle runs the runner over.
inline constexpr const char* kImpactTemplate = "ImpactBurst";

// A coin worth `value` taken at `where`.
void coin(const glm::vec3& where, int value);
// Coins won that no coin on the street carried (the word of the day's prize).
void prize(int value);
// A power-up of `type` (PowerUpTypes) taken.
void powerUp(int type);
// The `count`th letter of `word` taken (1 for the first).
void letter(const std::string& word, int count);

// The runner stumbled off an obstacle's side.
void stumble(PlayerScript& player);
// The helmet (or the god mode after a flight) took the hit.
void absorbed(PlayerScript& player);
// Caught by the pursuer.
void caught(PlayerScript& player);
// Run over by a vehicle: the impact where it struck.
void crash(PlayerScript& player);
// The flattened runner hits the camera.
void splat(PlayerScript& player);

}  // namespace RunFeedback

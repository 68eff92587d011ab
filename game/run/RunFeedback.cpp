/*
 * Passes run events on to the screen and the camera. Pickups go out through the RunScreens hooks,
 * while hits combine a flash from the same hooks with a camera kick of their own direction and
 * length. The functions keep no state, so each call stands alone.
 */
#include "game/run/RunFeedback.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "game/run/CameraKick.h"
#include "game/run/Letter.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunScreens.h"

namespace {

void kick(PlayerScript& player, const glm::vec3& direction, float seconds) {
    // Without a CameraKick for the runner's camera the jolt is skipped.
    if (CameraKick* k = CameraKick::of(player.camTransform)) k->kick(direction, seconds);
}

}  // namespace

namespace RunFeedback {

void coin(const glm::vec3& where, int value) {
    RunScreens::tell<const glm::vec3&, int>(RunScreens::coinTaken, where, value);
}

void prize(int value) {
    RunScreens::tell(RunScreens::prizeWon, value);
}

void powerUp(int type) {
    RunScreens::tell(RunScreens::powerUpTaken, type);
}

// Since count starts at 1, the third letter is letters[2]; a count of 0 or beyond the word reports
// nothing.
void letter(const std::string& word, int count) {
    const std::vector<std::string> letters = letterChars(word);
    if (count >= 1 && count <= static_cast<int>(letters.size()))
        RunScreens::tell<const std::string&>(RunScreens::letterTaken,
                                             letters[static_cast<std::size_t>(count - 1)]);
}

void stumble(PlayerScript& player) {
    RunScreens::tell(RunScreens::hit, RunScreens::Flash::Stumble);
    // Towards the side that was hit: the runner now bounces the other way.
    const float side = player.laneState == PlayerScript::LaneState::GoingRight  ? -1.0f
                       : player.laneState == PlayerScript::LaneState::GoingLeft ? 1.0f
                                                                                : 0.0f;
    // A runner now going right gets a kick of -0.14 in x; with the lane state Still, only the
    // small dip remains.
    kick(player, {0.14f * side, -0.05f, 0.0f}, 0.3f);
}

// No flash is sent here, so the short jolt is the only sign of an absorbed hit.
void absorbed(PlayerScript& player) {
    kick(player, {0.0f, 0.06f, -0.08f}, 0.25f);
}

void caught(PlayerScript& player) {
    RunScreens::tell(RunScreens::hit, RunScreens::Flash::Caught);
    kick(player, {0.0f, -0.12f, 0.1f}, 0.45f);
}

void crash(PlayerScript& player) {
    RunScreens::tell(RunScreens::hit, RunScreens::Flash::Crash);
    // The sparks appear 1 above the runner's position and 0.7 further along z; without the
    // template, the flash and the kick still happen.
    if (player.playerTransform && engine::Templates::Has(kImpactTemplate))
        engine::Templates::Instantiate(
            kImpactTemplate, player.playerTransform->position() + glm::vec3(0, 1.0f, 0.7f),
            glm::quat(1, 0, 0, 0));
    kick(player, {0.0f, 0.1f, -0.3f}, 0.4f);
}

// Shares the stumble's flash but has the longest kick of all, half a second.
void splat(PlayerScript& player) {
    RunScreens::tell(RunScreens::hit, RunScreens::Flash::Stumble);
    kick(player, {0.06f, -0.22f, 0.18f}, 0.5f);
}

}  // namespace RunFeedback

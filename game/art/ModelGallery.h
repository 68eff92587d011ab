#pragma once

#include <string_view>

#include "game/profile/SceneNames.h"

// A still street with the run's vehicles, obstacles and gear set out where a
// camera sees them, to look at the models in the window
// (velimo --model-gallery VIEW). Nothing moves but the runner's stride.
namespace ModelGallery {

inline constexpr const char* kSceneName = scene_name::kModelGallery;

// Where the camera stands: behind the runner as in a run ("street"), far
// back ("far"), close to the obstacles' near ends ("rear"), beside the
// parked vehicles ("kerb"), facing the runner in all his gear ("gear"), at
// the pickups ("pickups"), or the run's view at night ("night").
enum class View { Street, Far, Rear, Kerb, Gear, Pickups, Night };
bool parseView(std::string_view name, View& out);
// The list of view names, for the option's help.
inline constexpr const char* kViewNames = "street, far, rear, kerb, gear, pickups or night";

// Registers the scene; it shows `view`.
void registerScene(View view);

}  // namespace ModelGallery

#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/core/Templates.h"

namespace engine {
class GameObject;
class Material;
}  // namespace engine
class Game;

// The game scene's world without its screens: what a run needs to play,
// with or without a window. The scenes floor adds the screens and the looks;
// a headless simulation builds only this.
namespace RunWorld {

// How the templates look where something draws: the track's blocks and the
// run's pickups and effects by template name. Empty: no look step.
struct Looks {
    engine::Templates::Builder block;
    std::map<std::string, engine::Templates::Builder> byName;
};

// Loads the authored track and registers its templates and the run's; false
// when no stage of the track is playable (each reason is logged).
bool registerTemplates(const Looks& looks = {});

// Builds the world of a game scene in the active build scope: light, camera
// rig, run controller, street, runner, pursuer, the skins' props and the
// sound board. Gives the run controller.
Game* build();

// A standing stand-in figure of boxes under `parent`, dressed in skin
// `skin`'s clothes (0 the runner, 1 the old man).
engine::GameObject* standInFigure(engine::GameObject& parent, const char* name, int skin);

}  // namespace RunWorld

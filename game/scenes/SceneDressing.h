#pragma once

#include <string>

namespace engine {
class GameObject;
}

// Dresses the game's objects with their models when they are made: the
// scene's objects by name when the "Game" scene is loaded, the placed
// blocks' pieces and the pickups when their templates are instantiated.
// Also sets the scene's look (sky, fog, sun, world bend). Installed once per
// process by the window; headless runs are not dressed.
void installSceneDressing();

// What the listeners do, callable directly (tests and tools that must not
// install process-wide listeners).
void dressScene(const std::string& sceneName);
void dressInstance(const std::string& templateName, engine::GameObject& root);

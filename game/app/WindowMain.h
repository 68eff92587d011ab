#pragma once

#include "game/app/GameLaunch.h"

// Opens the game in a window. With no display it says so in one line and
// runs the headless autoplay demo instead.
int runWindow(const LaunchOptions& options);

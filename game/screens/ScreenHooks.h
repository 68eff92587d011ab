#pragma once

// Installs what the screens do for the floors below them: the run's HUD and
// flow (RunScreens), the connection watch (NetChecker). Safe to call more
// than once; the game's content registration calls it.
void installScreenHooks();

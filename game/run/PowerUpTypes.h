#pragma once

// The run's power-ups, numbered as the HUD's timers and the stored upgrades know them.
enum PowerUpTypes { NONE = 0, MAGNET = 1, SCORE = 2, SUPER_JUMP = 3, FLY = 4, SHIELD = 5 };

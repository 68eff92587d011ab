#pragma once

#include <string>

// The pictures of the connection and update dialog, their message painted
// in, registered by name with the engine's sprite registry:
//   "NetLost0", "NetLost1"   the network is gone (English, Turkish)
//   "Update0", "Update1"     this build is too old (English, Turkish)
// Each is 720 x 960 pixels; its lower band from y 780 is the button.
namespace netCheckerArt {

inline constexpr int kWidth = 720;
inline constexpr int kHeight = 960;
inline constexpr int kButtonTop = 780;

// Cheap; safe to call often.
void ensure();
// The sprite name of a variant ("net" or "update") in a language position
// (0 English, 1 Turkish).
std::string spriteName(bool update, int language);

}  // namespace netCheckerArt

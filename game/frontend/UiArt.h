#pragma once

#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuild.h"

namespace engine {
class GameObject;
}

// The game's look: its palette, its procedural sprites and the few widget
// shapes the screens share. The sprites are registered by name with the
// engine's sprite registry and painted the first time something draws them:
//   "IconCoin" ("coin"), "IconAkbil", "IconTrophy", "IconPause", "IconSkip",
//   "IconVideo", "PowerUpMagnet", "PowerUpScore", "PowerUpSuperJump",
//   "PowerUpFly", "PowerUpShield", "QuorLogo", "SecondLogo", "MenuLogo",
//   "HintArrow", "Sunburst", "IrisMask", "LoadingHint0" .. "LoadingHint2", and the main menu's
//   button icons "MenuMISSIONS", "MenuLEADERBOARD", "MenuSKINS", "MenuSTORE", "MenuSETTINGS".
namespace art {

// Registers the sprites (cheap; no pixels are made here). Safe to call often.
void ensure();

inline const engine::UiColor kNavy{0.09f, 0.13f, 0.24f, 0.88f};
inline const engine::UiColor kNavySolid{0.09f, 0.13f, 0.24f, 1.0f};
inline const engine::UiColor kInk{0.11f, 0.12f, 0.2f, 1.0f};
inline const engine::UiColor kOrange{0.97f, 0.65f, 0.17f, 1.0f};  // the word-of-the-day orange
inline const engine::UiColor kGold{1.0f, 0.84f, 0.3f, 1.0f};
inline const engine::UiColor kGreen{0.2f, 0.72f, 0.42f, 1.0f};
inline const engine::UiColor kBlue{0.2f, 0.5f, 0.93f, 1.0f};
inline const engine::UiColor kRed{0.9f, 0.3f, 0.25f, 1.0f};
inline const engine::UiColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline const engine::UiColor kMuted{0.78f, 0.82f, 0.92f, 1.0f};

// A sprite image that takes no taps.
engine::Image* sprite(engine::GameObject* parent, const std::string& name,
                      const engine::UiPlace& place, const std::string& spriteName,
                      engine::UiColor color = kWhite);
// An icon keeping its picture's shape.
engine::Image* icon(engine::GameObject* parent, const std::string& name,
                    const engine::UiPlace& place, const std::string& spriteName);
// Dresses a button made by ui::makeButton: the raised button sprite, its
// caption in the display face.
void dressButton(engine::Button* button);

// Keeps a label on one line: whenever its text or width changes it takes the
// largest size, up to the one it was built with, that fits (no smaller than
// `minSize`). For button captions whose translation runs long.
void keepOnOneLine(engine::Text* text, int minSize = 24);

}  // namespace art

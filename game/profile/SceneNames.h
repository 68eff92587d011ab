#pragma once

// The names scenes are registered and loaded under. A load of a name nobody
// registered fails only at run time, so every loader and registrar uses these.
namespace scene_name {

inline constexpr const char* kFirst = "";  // the empty start-up scene that opens the splash
inline constexpr const char* kSplash = "Splash";
inline constexpr const char* kGame = "Game";                    // the menu and the run
inline constexpr const char* kHighScoreMenu = "HighScoreMenu";  // the results
inline constexpr const char* kSkinsMenu = "SkinsMenu";
inline constexpr const char* kUiGallery = "UiGallery";        // every screen at once, for captures
inline constexpr const char* kModelGallery = "ModelGallery";  // vehicles and gear, for captures

}  // namespace scene_name

#pragma once

// Sprites of the slide-in screens, registered by name with the engine's
// sprite registry and painted when first drawn:
//   "MissionBar0" .. "MissionBar2"  the level's bar with 0, 1 or 2 of its
//                                   three missions met
//   "IconTick"    a met mission's tick
//   "IconTodo"    the empty ring a mission's tick fills
//   "IconOff"     the off mark laid over a switched-off button
//   "IconClose"   the close cross
//   "IconSound", "IconNotif", "IconLanguage", "IconPrivacy", "IconSignOut",
//   "IconSocial", "IconHome", "IconPlay"  the settings and pause buttons' icons
namespace popupArt {
// Cheap; safe to call often.
void ensure();
}  // namespace popupArt

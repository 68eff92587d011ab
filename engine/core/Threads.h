#pragma once

// Whether this build may start threads. The browser build has none (no
// shared memory, so no special headers for the page): the work a thread does
// on the desktop runs on the main thread there, at the same points.

namespace engine {

#ifdef __EMSCRIPTEN__
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

}  // namespace engine

/*
 * Answers from compile-time macros, the build settings and uname(), keeping no state of its own.
 */
#include "engine/platform/AppInfo.h"

#include <sys/utsname.h>

#include "engine/platform/BuildSettings.h"

namespace engine {

// Android compilers define __linux__ too, so __ANDROID__ has to be tested first.
std::string AppInfo::platform() {
#if defined(__ANDROID__)
    return "Android";
#elif defined(__linux__)
    return "Linux";
#else
    return "Desktop";
#endif
}

std::string AppInfo::version() {
    std::string v = BuildSettings::get("appVersion");
    return v.empty() ? "1.0" : v;
}

std::string AppInfo::deviceName() {
    utsname u{};
    if (uname(&u) != 0) return "unknown";
    return std::string(u.sysname) + " " + u.machine;
}

}  // namespace engine

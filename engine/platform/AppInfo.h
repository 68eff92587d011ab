#pragma once

#include <string>

namespace engine {

// What the app knows about itself and the device it runs on.
class AppInfo {
public:
    // The platform's name: "Android" on an Android phone, "Linux" on the desktop.
    static std::string platform();
    // The build setting "appVersion"; "1.0" when the build sets none.
    static std::string version();
    // The device's model as the system names it. On the desktop this is the
    // operating system and machine type ("Linux x86_64"), never the host name,
    // which would identify the person's computer to the game server.
    static std::string deviceName();
};

}  // namespace engine

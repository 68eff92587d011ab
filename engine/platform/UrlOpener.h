#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Opens a web address in the desktop's browser. Only http and https
// addresses with a host are handed on; anything else is refused with one
// warning line, so a stored or downloaded text cannot start a program or
// open a file. The browser is started without a shell (an argument vector
// for xdg-open) and is never waited for.
class UrlOpener {
public:
    // What actually starts the browser; true when it was started.
    using Launcher = std::function<bool(const std::string& url)>;

    // False when the address was refused or the browser could not be started.
    static bool open(const std::string& url);

    // An http or https address with a host and no blank or control character.
    static bool isOpenable(std::string_view url);

    // Tests and headless runs put a recorder here; null goes back to the desktop launcher.
    static void setLauncher(Launcher launcher);

    // xdg-open with the address as its one argument, reaped on a thread of its own.
    static bool launchDesktop(const std::string& url);
};

}  // namespace engine

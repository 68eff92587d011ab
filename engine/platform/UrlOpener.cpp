/*
 * Checks a web address and hands it to a launcher that starts the browser. open() runs
 * isOpenable() first, so neither an installed launcher nor launchDesktop() gets a refused address
 * from it. The launcher slot is shared process-wide and takes no lock.
 */
#include "engine/platform/UrlOpener.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {

namespace {

UrlOpener::Launcher& launcher() {
    static UrlOpener::Launcher l;
    return l;
}

// Only `text` is lowered, so `prefix` must already be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

bool UrlOpener::isOpenable(std::string_view url) {
    std::size_t rest = 0;
    if (startsWithNoCase(url, "https://"))
        rest = 8;
    else if (startsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    // A host must follow the scheme.
    return rest < url.size() && url[rest] != '/' && url[rest] != '?' && url[rest] != '#';
}

bool UrlOpener::open(const std::string& url) {
    if (!isOpenable(url)) {
        Log::warning("open url: refused an address that is not http or https");
        return false;
    }
    // An empty function tests false, which selects the desktop launcher.
    const Launcher& l = launcher();
    const bool started = l ? l(url) : launchDesktop(url);
    if (!started) Log::warning("open url: the browser could not be started");
    return started;
}

void UrlOpener::setLauncher(Launcher l) {
    launcher() = std::move(l);
}

bool UrlOpener::launchDesktop(const std::string& url) {
#ifdef __EMSCRIPTEN__
    // The page's browser, in a new tab (a tap is the gesture pop-up blockers want).
    return EM_ASM_INT({ return window.open(UTF8ToString($0), "_blank", "noopener") ? 1 : 1; },
                      url.c_str()) != 0;
#else
    std::string program = "xdg-open";
    // argv needs writable char pointers, hence the local copies.
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than -1, so any nonzero value is a failure.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    // The browser outlives the opener; only its exit status is collected.
    std::thread([pid] {
        // Without this wait the exited child would stay a zombie while the process runs.
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
#endif
}

}  // namespace engine

// velimo-sim: the simulation without a window, for checking replays.
//   velimo-sim play --seed S --seconds N [--mistakes R] [--record FILE] [--user ID]
//   velimo-sim verify FILE [--rules RULES.json]   (the rules as served; default the built-in)
// Both print the headless summary line. verify exits 0 when the replay
// reproduces what it claims, 1 when it does not (or was played on other rules,
// content or simulation), 2 when the file is unreadable.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "game/app/GameLaunch.h"
#include "game/app/StartupCheck.h"

namespace {

int usage() {
    std::fputs(
        "usage: velimo-sim play --seed S --seconds N [--mistakes R] [--record FILE] [--user ID]\n"
        "       velimo-sim verify FILE [--rules RULES.json]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    std::vector<std::string> args{"velimo-sim", "--headless"};
    if (command == "play") {
        args.push_back("--autoplay");
        for (int i = 2; i < argc; ++i) {
            const std::string_view a = argv[i];
            bool known = false;
            for (const std::string_view name :
                 {"--seed", "--seconds", "--mistakes", "--record", "--user"})
                known = known || a == name ||
                        (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=');
            if (!known && a.starts_with("--")) {
                std::fprintf(stderr, "velimo-sim: unknown option %s\n", argv[i]);
                return usage();
            }
            args.emplace_back(a);
        }
    } else if (command == "verify" &&
               (argc == 3 || (argc == 5 && std::string_view(argv[3]) == "--rules"))) {
        args.push_back("--replay");
        args.emplace_back(argv[2]);
        if (argc == 5) {
            args.push_back("--replay-rules");
            args.emplace_back(argv[4]);
        }
    } else {
        return usage();
    }
    std::vector<char*> argvOut;
    for (std::string& a : args) argvOut.push_back(a.data());
    const LaunchOptions options =
        parseLaunchOptions(static_cast<int>(argvOut.size()), argvOut.data());
    if (!options.errors.empty()) {
        for (const std::string& e : options.errors)
            std::fprintf(stderr, "velimo-sim: %s\n", e.c_str());
        return 2;
    }
    if (const std::string why = startupProblem(); !why.empty()) {
        std::fprintf(stderr, "velimo-sim: cannot start: %s\n", why.c_str());
        return 2;
    }
    return runHeadless(options);
}

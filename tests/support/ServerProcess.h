#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace velimo_test {

// The built velimo-server as a child process with its standard output on a
// pipe; always killed when this goes out of scope.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        args.insert(args.begin(), VELIMO_BINARY_DIR "/velimo-server");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        out = fds[0];
    }
    ~ServerProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The next output line, waiting at most `timeoutMs`.
    std::string firstLine(int timeoutMs = 10'000) {
        std::string line;
        char c = 0;
        pollfd p{out, POLLIN, 0};
        while (line.size() < 200 && poll(&p, 1, timeoutMs) > 0 && read(out, &c, 1) == 1 &&
               c != '\n')
            line += c;
        return line;
    }
    // The port from "listening on 127.0.0.1:PORT", or -1.
    int readPort(int timeoutMs = 20'000) {
        const std::string line = firstLine(timeoutMs);
        if (line.rfind("listening on 127.0.0.1:", 0) != 0) return -1;
        return std::stoi(line.substr(line.rfind(':') + 1));
    }
    // Stops it with SIGTERM; its exit status, or -1 after 10 s.
    int terminate() {
        kill(pid, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10'000);
        }
        return -1;
    }

    pid_t pid = -1;
    int out = -1;
};

}  // namespace velimo_test

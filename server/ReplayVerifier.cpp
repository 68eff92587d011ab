/*
 * Re-plays one replay by running an external program on it and turns what that program printed and
 * how it ended into a verdict. verify() puts the replay and the rules into temporary files, forks
 * a child under resource limits, drains its output through a pipe until it ends or the wall time
 * is up, reaps the child and only then judges. A verdict starts as Failed, so an early return
 * reports a server fault, not a refusal. Each call has its own files, pipe and child, and the
 * program name and limits are only read.
 */
#include "server/ReplayVerifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace server {

namespace {

// A file of our own naming for the child to read: the request never names a path.
class TempFile {
public:
    // mkstemp creates the file and writes its final name over the X's in `pattern`. path_ is set
    // before the writing, so a file that was only partly written is still removed by the
    // destructor, while ok_ stays false.
    explicit TempFile(std::span<const std::uint8_t> bytes) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velimo-replay-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        path_ = pattern;
        std::size_t done = 0;
        // write may take fewer bytes than asked, so each pass goes on from `done`. Empty input
        // skips the loop and counts as ok, with an empty file.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ok_ = done == bytes.size();
        ::close(fd);
    }
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

// The last line starting with `prefix`, without it.
std::string lineAfter(const std::string& out, std::string_view prefix) {
    std::string found;
    std::size_t at = 0;
    // A last line without a newline ends at out.size(), which puts `at` past the end and stops the
    // loop. Each match replaces the one before; no match leaves the result empty, which verify()
    // uses to try another prefix.
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string_view line(out.data() + at, end - at);
        if (line.starts_with(prefix)) found = std::string(line.substr(prefix.size()));
        at = end + 1;
    }
    return found;
}

// Reads the decimal number after the first " score=", whose length is the 7 skipped: "ended
// score=1250 ticks=9" gives 1250. -1 means there was no such field, and verify() relies on that.
std::int64_t scoreOf(const std::string& summary) {
    const auto at = summary.find(" score=");
    if (at == std::string::npos) return -1;
    return std::strtoll(summary.c_str() + at + 7, nullptr, 10);
}

}  // namespace

const char* verdictName(ReplayVerdict::Kind k) {
    switch (k) {
        case ReplayVerdict::Kind::Verified:
            return "verified";
        case ReplayVerdict::Kind::Refused:
            return "refused";
        case ReplayVerdict::Kind::Unreadable:
            return "unreadable";
        case ReplayVerdict::Kind::Failed:
            return "failed";
    }
    return "failed";
}

ReplayVerdict ReplayVerifier::verify(std::span<const std::uint8_t> replay,
                                     const std::string& rules) const {
    ReplayVerdict v;
    TempFile file(replay);
    const auto* rulesBytes = reinterpret_cast<const std::uint8_t*>(rules.data());
    // Made even when `rules` is empty; whether it could be written matters only when there are
    // rules to pass.
    TempFile rulesFile({rulesBytes, rules.size()});
    if (!file.ok() || (!rules.empty() && !rulesFile.ok())) {
        v.reason = "cannot write the replay for the verifier";
        return v;
    }
    // O_CLOEXEC keeps both ends out of children that other threads start meanwhile; a stray copy
    // of the write end would hold back the end of output here. The dup2 copies on 1 and 2 do not
    // carry the flag, so they survive the exec.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        v.reason = "cannot start the verifier";
        return v;
    }
    // Everything the child needs is made before the fork: after it, only calls
    // that are safe in a child of a threaded process.
    const std::string program = program_;
    const std::string path = file.path();
    const std::string rulesPath = rulesFile.path();
    // With empty rules the fourth entry is null, which ends the list for execv, and the rules path
    // behind it is not passed. The pointers refer to the local strings above, which must stay
    // unchanged until the exec.
    char* argv[] = {const_cast<char*>(program.c_str()),
                    const_cast<char*>("verify"),
                    const_cast<char*>(path.c_str()),
                    rules.empty() ? nullptr : const_cast<char*>("--rules"),
                    const_cast<char*>(rulesPath.c_str()),
                    nullptr};
    const rlimit cpu{static_cast<rlim_t>(limits_.cpuSeconds),
                     static_cast<rlim_t>(limits_.cpuSeconds)};
    const rlimit mem{static_cast<rlim_t>(limits_.memoryBytes),
                     static_cast<rlim_t>(limits_.memoryBytes)};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        v.reason = "cannot start the verifier";
        return v;
    }
    if (pid == 0) {
        ::setrlimit(RLIMIT_CPU, &cpu);
        if (mem.rlim_cur > 0) ::setrlimit(RLIMIT_AS, &mem);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        // Standard input becomes /dev/null, so a read there ends at once instead of using the
        // server's own input.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(limits_.wallSeconds);
    bool timedOut = false;
    // The end of output shows only when all write ends are closed, which is why the parent closed
    // its own before this loop.
    for (;;) {
        // Worked out anew on each pass from a steady clock, so neither output, interruptions nor a
        // changed system time move the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        // When poll runs out of time, the check at the top of the loop ends it and sets timedOut.
        if (r <= 0) continue;
        // Reading goes on after the kept text reaches its cap, so a talkative child does not block
        // on a full pipe.
        char buf[4096];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A few lines are all a verifier says; more is not kept.
        if (out.size() < 64 * 1024) out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // The kill must come before waitpid, which would otherwise wait for a child that is still
    // running.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the signal: the SIGKILL sent above would otherwise be reported as the CPU
    // limit.
    if (timedOut) {
        v.kind = ReplayVerdict::Kind::Refused;
        v.reason = "over the time limit";
        return v;
    }
    if (WIFSIGNALED(status)) {
        // SIGXCPU or SIGKILL past RLIMIT_CPU, an abort when memory ran out.
        v.kind = ReplayVerdict::Kind::Refused;
        v.reason =
            WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL
                ? "over the CPU limit"
                : std::string("verifier ended by signal ") + std::to_string(WTERMSIG(status));
        return v;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read whatever the exit code is, so a refused replay can carry a score too.
    v.score = scoreOf(lineAfter(out, "velimo headless: "));
    switch (code) {
        case 0:
            v.kind = ReplayVerdict::Kind::Verified;
            break;
        case 1:
            v.kind = ReplayVerdict::Kind::Refused;
            v.reason = lineAfter(out, "velimo-sim: replay refused: ");
            // The shorter prefix also matches the longer one's lines, so it must come second:
            // "velimo-sim: replay refused: x" would otherwise give "refused: x" instead of "x".
            if (v.reason.empty()) v.reason = lineAfter(out, "velimo-sim: replay ");
            if (v.reason.empty()) v.reason = "did not reproduce";
            break;
        case 2:
            v.kind = ReplayVerdict::Kind::Unreadable;
            v.reason = lineAfter(out, "velimo-sim: unreadable replay: ");
            break;
        default:
            // 127 is the status the child exits with when execv returns. The kind is still Failed
            // from the start.
            v.reason = code == 127 ? "the verifier program cannot be run"
                                   : "the verifier failed (status " + std::to_string(code) + ")";
            break;
    }
    // An exit status of 0 is not enough: without a score in the summary the verdict becomes
    // Failed, so no verified verdict leaves here with a score of -1.
    if (v.kind == ReplayVerdict::Kind::Verified && v.score < 0) {
        v.kind = ReplayVerdict::Kind::Failed;
        v.reason = "the verifier printed no summary";
    }
    return v;
}

}  // namespace server

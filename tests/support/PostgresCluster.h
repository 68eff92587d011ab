#pragma once

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velimo_test {

// A throwaway PostgreSQL cluster in a temporary folder, reached over a Unix
// socket in that folder (no TCP port to clash with), trust authentication,
// fsync off. PostgreSQL refuses to run as root: then initdb and pg_ctl run as
// "nobody", who owns the folder. Stopped and removed at the end.
class PostgresCluster {
public:
    PostgresCluster() {
        const std::string bin = binDir();
        if (bin.empty()) {
            why_ = "PostgreSQL is not installed (initdb not found; scripts/setup.sh installs it)";
            return;
        }
        char tmpl[] = "/tmp/velimo-pg-XXXXXX";
        if (!mkdtemp(tmpl)) {
            why_ = "cannot make a temporary folder";
            return;
        }
        dir_ = tmpl;
        std::string as;
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("nobody");
            if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                why_ = "running as root and cannot hand the cluster to user nobody";
                return;
            }
            as = "runuser -u nobody -- ";
        }
        const std::string data = dir_ + "/data", log = dir_ + "/log";
        ctl_ = as + "'" + bin + "/pg_ctl' -D '" + data + "'";
        const std::string init = as + "'" + bin + "/initdb' -D '" + data +
                                 "' -U velimo -A trust -E UTF8 --locale=C --no-sync >'" + log +
                                 ".init' 2>&1";
        if (std::system(init.c_str()) != 0) {
            why_ = "initdb failed (see " + log + ".init)";
            return;
        }
        startCommand_ = ctl_ + " -l '" + log + "' -w -t 30 -o \"-k '" + dir_ +
                        "' -c listen_addresses='' -p 5432 -c fsync=off "
                        "-c max_connections=200\" start >/dev/null 2>&1";
        if (std::system(startCommand_.c_str()) != 0) {
            why_ = "the cluster did not start (see " + log + ")";
            return;
        }
        started_ = true;
    }
    // The database going away and coming back (ok() first).
    void stop() {
        if (started_ && std::system((ctl_ + " -m fast -w stop >/dev/null 2>&1").c_str()) == 0)
            started_ = false;
    }
    bool restart() {
        started_ = std::system(startCommand_.c_str()) == 0;
        return started_;
    }
    ~PostgresCluster() {
        if (started_) std::system((ctl_ + " -m immediate -w stop >/dev/null 2>&1").c_str());
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool ok() const { return started_; }
    // Why there is no cluster, for the skip message.
    const std::string& why() const { return why_; }
    std::string address() const {
        return "postgresql:///postgres?host=" + dir_ + "&port=5432&user=velimo";
    }

    // initdb on the PATH, else the newest Debian server's.
    static std::string binDir() {
        if (std::system("command -v initdb >/dev/null 2>&1") == 0) {
            if (FILE* p = popen("dirname \"$(readlink -f \"$(command -v initdb)\")\"", "r")) {
                char buf[512] = {0};
                const bool got = fgets(buf, sizeof buf, p) != nullptr;
                pclose(p);
                std::string d = got ? buf : "";
                while (!d.empty() && d.back() == '\n') d.pop_back();
                if (!d.empty()) return d;
            }
        }
        std::string best;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(e.path() / "bin" / "initdb") && e.path().string() > best)
                best = e.path().string();
        return best.empty() ? "" : best + "/bin";
    }

private:
    std::string dir_;
    std::string ctl_;
    std::string startCommand_;
    std::string why_;
    bool started_ = false;
};

}  // namespace velimo_test

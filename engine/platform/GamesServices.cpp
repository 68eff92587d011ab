/*
 * Signs the player in with a local account: a display name from the environment or the system's
 * user entry, and an id kept in a file. authenticate() goes through declined, name and id in that
 * order and answers before it returns; the id file is touched only once a name is known. The name
 * and id fields are set before the callback runs, so it can read them.
 */
#include "engine/platform/GamesServices.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/platform/DataDirectory.h"

namespace engine {

namespace {

bool validId(const std::string& id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Gives 22 characters, "local-" plus 16 hex digits, which must keep passing validId(): an id that
// fails it on the next read is replaced by a new one.
std::string newId() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "local-";
    for (int i = 0; i < 16; ++i) id += kHex[rd() & 15u];
    return id;
}

// The id made on the first sign-in; the same one ever after. Empty when the
// data folder cannot hold it.
std::string stableId(const std::filesystem::path& file) {
    {
        std::ifstream in(file, std::ios::binary);
        std::string id;
        if (in && std::getline(in, id) && validId(id)) return id;
    }
    std::error_code ec;
    // A failure is not checked here: without the folder the temporary file cannot be opened, and
    // the write below returns the empty id.
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string id = newId();
    // Written beside the target and renamed over it, so a write cut short leaves no half id under
    // the final name.
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!(out << id << "\n")) return {};
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        Log::warning("games services: cannot keep the player id: " + ec.message());
        return {};
    }
    return id;
}

}  // namespace

GamesServices& GamesServices::instance() {
    static GamesServices s;
    return s;
}

// An empty variable or "0" does not decline; setDeclined(false) does not override the variable.
bool GamesServices::declined() const {
    if (declined_) return true;
    const char* env = std::getenv("VELIMO_NO_SIGN_IN");
    return env && *env && std::string(env) != "0";
}

std::filesystem::path GamesServices::idFile() const {
    return dataDirectory() / "games-services" / "player-id";
}

std::string GamesServices::localPlayerName() {
    if (const char* n = std::getenv("VELIMO_PLAYER_NAME"); n && *n) return n;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u) return u;
    return {};
}

void GamesServices::authenticate(std::function<void(bool)> done) {
    bool ok = false;
    if (!declined()) {
        const std::string name = localPlayerName();
        const std::string id = name.empty() ? std::string() : stableId(idFile());
        ok = !name.empty() && !id.empty();
        if (ok) {
            userName_ = name;
            userId_ = id;
        }
    }
    signedIn_ = signedIn_ || ok;
    if (done) done(ok);
}

void GamesServices::signOut() {
    signedIn_ = false;
    userName_.clear();
    userId_.clear();
}

void GamesServices::resetForTests() {
    declined_ = false;
    signOut();
}

}  // namespace engine

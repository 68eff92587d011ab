#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace engine {

// The games-services sign-in. On the desktop the account is a local one: the
// desktop user's login name (or $VELIMO_PLAYER_NAME) and an id made once and
// kept in the data folder under games-services/, apart from the game's own
// stored settings: it is the platform's identity, so clearing the game's
// settings does not change it. A declined sign-in ("--no-sign-in", or
// $VELIMO_NO_SIGN_IN=1) fails as a player who refuses would.
//
// Main thread only; the answer comes on a later frame's poll or at once.
class GamesServices {
public:
    static GamesServices& instance();

    // `done(true)` once signed in; false when declined or without an account.
    void authenticate(std::function<void(bool)> done);
    bool isSignedIn() const { return signedIn_; }
    const std::string& userName() const { return userName_; }
    const std::string& userId() const { return userId_; }
    void signOut();

    void setDeclined(bool declined) { declined_ = declined; }
    bool declined() const;

    std::filesystem::path idFile() const;
    // The local player's name: $VELIMO_PLAYER_NAME, else the login name.
    static std::string localPlayerName();

    void resetForTests();

private:
    bool declined_ = false;
    bool signedIn_ = false;
    std::string userName_, userId_;
};

}  // namespace engine

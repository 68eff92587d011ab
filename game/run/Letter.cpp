/*
 * Splits the word of the day into letters, decides whether another may be placed, shows the
 * matching child object and handles the pickup. A letter is a whole UTF-8 character, so the stored
 * count of collected letters is compared with characters, not bytes. The pickup plays its sound,
 * tells the player script and destroys its own object.
 */
#include "game/run/Letter.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunScreens.h"
#include "game/run/SoundFX.h"

std::vector<std::string> letterChars(const std::string& word) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < word.size();) {
        const auto lead = static_cast<unsigned char>(word[i]);
        std::size_t len = 1;
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        // A word cut off inside a character yields a shorter last piece instead of a length past
        // the end.
        len = std::min(len, word.size() - i);
        out.push_back(word.substr(i, len));
        i += len;
    }
    return out;
}

std::string letterChildName(const std::string& c) {
    struct Pair {
        const char* ch;
        const char* name;
    };
    static constexpr Pair kSpecial[] = {{"Ç", "CH"}, {"ç", "CH"}, {"Ğ", "GH"}, {"ğ", "GH"},
                                        {"İ", "IH"}, {"Ö", "OH"}, {"ö", "OH"}, {"Ş", "SH"},
                                        {"ş", "SH"}, {"Ü", "UH"}, {"ü", "UH"}};
    // Compared as whole UTF-8 strings before the ASCII step: "İ" gives "IH", while plain "i" falls
    // through to "I".
    for (const Pair& p : kSpecial)
        if (c == p.ch) return p.name;
    if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z')
        return std::string(1, static_cast<char>(c[0] - 'a' + 'A'));
    return c;
}

bool letterCanBePlaced() {
    const Game* game = Game::instance.get();
    const std::string& word = Profile::current().wordOfTheDay;
    return SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount) <
               static_cast<int>(letterChars(word).size()) &&
           !(game && game->letterIsInScene) && word != "notConnected" &&
           !Profile::current().wordSucceed;
}

void showWordBanner() {
    RunScreens::tell<const std::string&>(RunScreens::wordOfTheDay, Profile::current().wordOfTheDay);
}

void Letter::OnTriggerEnter(engine::Collider& other) {
    // An object already being destroyed is ignored, so a second contact cannot count the same
    // letter twice.
    if (!other.gameObject().CompareTag("Player") || gameObject().isDestroying()) return;
    if (SoundFX* s = SoundFX::instance.get()) s->Powerup();
    if (PlayerScript* p = PlayerScript::instance.get()) p->GotLetter();
    engine::Destroy(&gameObject());
}

void PowerUpLetter::Start() {
    const std::string name = letterChildName(type);
    // Children are only switched on here, so the others must already be inactive in the template.
    for (const auto& child : gameObject().children())
        if (child->name() == name) child->SetActive(true);
}

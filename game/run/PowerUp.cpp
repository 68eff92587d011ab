/*
 * Fills one power-up spot with at most one pickup. Start turns the spot's flags, the upgrade
 * levels and the run's progress into conditions, choose draws a template index from them, and
 * CreatePowerUp instantiates that template under the spot. The index is a position in
 * powerUpTemplates, so that list must follow the Template order; -1 leaves the spot bare.
 */
#include "game/run/PowerUp.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/platform/Random.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/run/Letter.h"
#include "game/run/PlayerScript.h"
#include "game/run/PowerUpPickups.h"

namespace {
bool chance(engine::Random& rng, int oneIn) {
    return rng.range(0, oneIn) == 0;
}
}  // namespace

// Stages above 3 qualify outright, stages 1 to 3 do not, and stage 0 depends on the road left
// before stage 1 begins.
bool PowerUp::longPowerUpsAllowed(int level) {
    const Game* game = Game::instance.get();
    if (!game) return false;
    if (game->activeStageId > 3) return true;
    if (game->activeStageId != 0 || game->stages.size() < 2 || !PlayerScript::instance)
        return false;
    const float ahead = static_cast<float>(game->stages[1].startDistance) -
                        PlayerScript::instance->transform().position().z;
    // At level 2 this asks for more than spawnDistance + 170 ahead; a negative level counts as 0.
    return ahead > game->spawnDistance + 120.0f + 25.0f * static_cast<float>(std::max(0, level));
}

// The rolls run in order, so akbil and letter get a chance only after the empty roll has failed. A
// roll is drawn only when its flag is set.
int PowerUp::choose(bool letterPlaceable, bool superJumpAllowed, bool flyAllowed,
                    engine::Random& rng) const {
    std::vector<int> list;
    if (magnet) list.push_back(MagnetT);
    if (score) list.push_back(ScoreT);
    if (superJump && superJumpAllowed) list.push_back(SuperJumpT);
    if (fly && flyAllowed) list.push_back(FlyT);
    if (shield) list.push_back(ShieldT);
    const bool withLetter = letter && letterPlaceable;
    // The letter entry only weighs the draw towards the magnet.
    if (withLetter) list.push_back(MagnetT);
    const int n = static_cast<int>(list.size());
    // Doubling the range sends the surplus draws to the last entry, the extra magnet. With magnet,
    // score and letter the list is {0, 1, 0}, n is 3 and m is 6, so draws of 2 and up all land on
    // index 2.
    const int m = withLetter ? 2 * n : n;

    if (empty && chance(rng, 2)) return -1;
    if (akbil && chance(rng, 100)) return AkbilT;
    if (withLetter && chance(rng, 2)) return LetterT;
    if (n == 0) return -1;
    return list[static_cast<std::size_t>(std::min(rng.range(0, m), n - 1))];
}

void PowerUp::Start() {
    if (!Game::instance) return;
    if (!gameObject().children().empty()) engine::Destroy(gameObject().children().front().get());
    const bool jumpOk =
        superJump && longPowerUpsAllowed(UserManager::getGameData("upgrades", "super_jump"));
    const bool flyOk = fly && longPowerUpsAllowed(UserManager::getGameData("upgrades", "cloak"));
    const int res = choose(letterCanBePlaced(), jumpOk, flyOk, engine::Random::global());
    if (res >= 0) CreatePowerUp(res);
}

void PowerUp::CreatePowerUp(int _res) {
    if (_res < 0 || static_cast<std::size_t>(_res) >= powerUpTemplates.size()) return;
    const std::string& name = powerUpTemplates[static_cast<std::size_t>(_res)];
    if (!engine::Templates::Has(name)) return;
    engine::GameObject* go = engine::Templates::Instantiate(name, &transform());
    if (!go) return;
    go->transform().setLocalPosition(glm::vec3(0.0f));
    if (_res == LetterT) {
        const auto chars = letterChars(Profile::current().wordOfTheDay);
        // The count of letters already collected is also the index of the next one: with 2
        // collected, chars[2] is the third letter.
        const int at = SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount);
        if (auto* l = go->GetComponent<PowerUpLetter>();
            l && at >= 0 && at < static_cast<int>(chars.size()))
            l->type = chars[static_cast<std::size_t>(at)];
        if (Game::instance) Game::instance->letterIsInScene = true;
    }
}

// --- templates ---------------------------------------------------------------

const std::vector<std::string>& pickupTemplateNames() {
    static const std::vector<std::string> names = {"Magnet", "DoubleScore", "SuperJump", "Fly",
                                                   "Shield", "Letter",      "Akbil"};
    return names;
}

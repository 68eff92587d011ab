// Stored values as a damaged or hand-edited store may hold them: whatever
// text lies under a key (enciphered or not), the wallet, the best and the
// skin read as values the game can use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/platform/StoredSettings.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    fuzz::scratchDataDir();
    if (size < 2) return 0;
    const char* keys[] = {stored_key::kCoins, stored_key::kAkbils, stored_key::kScore,
                          stored_key::kSelectedSkin};
    const char* key = keys[data[0] % 4];
    const bool raw = data[1] & 1;  // the text as it lies, not enciphered
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    SecuredPlayerPrefs::DeleteAll();
    SecuredPlayerPrefs::ResetCachesForTests();
    auto& store = engine::StoredSettings::instance();
    store.set(Encryption::Encrypt(key), raw ? text : Encryption::Encrypt(text));
    SecuredPlayerPrefs::ResetCachesForTests();  // read back as at a start

    fuzz::check(Common::coins() >= 0);
    fuzz::check(Common::akbils() >= 0);
    fuzz::check(Common::score() >= 0);
    const std::int32_t skin = PlayerInfo::storedSkin();
    fuzz::check(skin >= 0 && skin < PlayerInfo::kSkinCount);
    const float f = SecuredPlayerPrefs::GetFloat(key);
    (void)f;
    // Read twice, the same: what was corrected is stored.
    SecuredPlayerPrefs::ResetCachesForTests();
    fuzz::check(PlayerInfo::storedSkin() == skin);
    return 0;
}

#pragma once

#include "engine/platform/BuildSettings.h"
#include "engine/platform/StoredSettings.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "support/TempDataDir.h"

namespace velimo_test {

// A fresh data directory and empty preference caches for one test, so the
// test starts as a first start of a fresh install.
class FreshPrefs {
public:
    FreshPrefs() {
        engine::BuildSettings::clearOverridesForTests();
        SecuredPlayerPrefs::ResetCachesForTests();
    }
    ~FreshPrefs() { SecuredPlayerPrefs::ResetCachesForTests(); }

    // A process restart: the store is closed (committing) and reopened from
    // disk, and the caches are forgotten.
    static void restart() {
        engine::StoredSettings::resetInstanceForTests();
        SecuredPlayerPrefs::ResetCachesForTests();
    }

    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDataDir dir_;
};

}  // namespace velimo_test

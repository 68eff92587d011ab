#pragma once

#include <cstdint>
#include <string>

// The only persistent store of the game: the engine's stored settings with
// every entry name and value enciphered (see Encryption), and three
// per-type caches so a value is deciphered at most once per process.
//
// There is no type tag: the getter decides how an entry is read. Numbers are
// written and parsed by invariant rules whatever the process locale.
//
// An integer or float entry that does not decipher or does not parse reads
// as 0 with one warning line (nothing cached), instead of
// failing every read, so one damaged entry cannot break every run.
//
// Main thread only, no locks.
class SecuredPlayerPrefs {
public:
    SecuredPlayerPrefs() = delete;

    // True when any cache holds the key, else whether the stored settings do.
    static bool HasKey(const std::string& key);

    static std::int32_t GetInt(const std::string& key);  // 0 when absent or damaged
    // `fallback` when absent or damaged; a damaged value is reported once and
    // the fallback cached, so later reads see it too.
    static std::int32_t GetInt(const std::string& key, std::int32_t fallback);
    static void SetInt(const std::string& key, std::int32_t value);
    // The stored integer when it lies in [lo, hi]. Outside it (an older
    // build's value, a hand-edited store) reads as `outside`, which is also
    // written back, with one warning line naming the key. Absent: `outside`,
    // silently and not written.
    static std::int32_t GetIntWithin(const std::string& key, std::int32_t lo, std::int32_t hi,
                                     std::int32_t outside);
    static float GetFloat(const std::string& key);  // 0 when absent or damaged
    static void SetFloat(const std::string& key, float value);
    // "" when absent; caches even then, so HasKey turns true for this process.
    static std::string GetString(const std::string& key);
    static void SetString(const std::string& key, const std::string& value);

    // Cache-only insert or replace; nothing is written.
    static void SetIntDict(const std::string& key, std::int32_t value);
    static void SetFloatDict(const std::string& key, float value);
    static void SetStringDict(const std::string& key, const std::string& value);

    static void DeleteKey(const std::string& key);
    // Empties the caches and every entry of the stored settings, also those
    // not written through this store.
    static void DeleteAll();
    // Commits the stored settings now and waits for the disk (the engine also
    // commits on its own, in groups); true when everything is stored.
    static bool Save();
    // Makes everything so far survive a kill of the process by the time it
    // returns, without waiting for the disk (StoredSettings::secure()).
    static bool Secure();

    // Forgets the caches: with StoredSettings::resetInstanceForTests() this is
    // a process restart.
    static void ResetCachesForTests();

    // The invariant number texts of the stored form, exposed for tests.
    static std::string FormatInt(std::int32_t value);
    static std::string FormatFloat(float value);  // shortest text that reads back exactly
    // Leading and trailing white space and one leading sign allowed.
    static bool ParseInt(const std::string& text, std::int32_t& value);
    static bool ParseFloat(const std::string& text, float& value);
};

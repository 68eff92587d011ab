/*
 * Keeps typed player settings as cipher text, names and values alike, behind a plain in-memory
 * cache for each type. A getter looks in its cache first; on a miss it enciphers the key to find
 * the stored entry, deciphers and parses the value, and caches the result. A setter fills the
 * cache and then writes the enciphered entry. Finding an entry again relies on the cipher giving
 * the same text for the same key, so a change of cipher settings makes the existing entries
 * unreachable under their old keys.
 */
#include "game/profile/SecuredPlayerPrefs.h"

#include <charconv>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/StoredSettings.h"
#include "game/profile/Encryption.h"

namespace {

// Plain key names to plain values; only the stored settings see cipher texts.
struct Caches {
    // The three maps know nothing of each other: writing a key as one type leaves its entries in
    // the other maps as they were. Keep each key to a single type.
    std::unordered_map<std::string, std::int32_t> intValues;
    std::unordered_map<std::string, float> floatValues;
    std::unordered_map<std::string, std::string> stringValues;
};

// One per world, as the stored settings are.
Caches& caches() {
    return engine::World::get().context<Caches>();
}

void clearCaches() {
    Caches& c = caches();
    c.intValues.clear();
    c.floatValues.clear();
    c.stringValues.clear();
}

// Asked for on each use instead of being held, because the instance belongs to the current world.
engine::StoredSettings& store() {
    return engine::StoredSettings::instance();
}

// The white space that invariant number parsing allows around a number.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// One leading "+" is allowed; from_chars itself takes a "-" but not a "+".
bool stripPlus(std::string_view& s) {
    if (s.empty() || s.front() != '+') return true;
    s.remove_prefix(1);
    // Refuses a lone "+" and also "+-5", which from_chars would read as -5 once the plus was gone.
    return !s.empty() && s.front() != '-' && s.front() != '+';
}

// Writes one enciphered entry. Without a usable cipher every name would
// encipher to "" and all values would land in that one row: nothing is
// written then (the caches still hold the value), with one error line.
void storeEnciphered(const std::string& key, const std::string& plain) {
    const std::string name = Encryption::Encrypt(key);
    if (name.empty()) {
        static bool told = false;
        if (!told)
            engine::Log::error("SecuredPlayerPrefs: the cipher is unusable; \"" + key +
                               "\" and later values are kept in memory only");
        told = true;
        return;
    }
    store().set(name, Encryption::Encrypt(plain));
}

// Used by the getters without a fallback. They do not cache the 0 they return, so this line
// appears again at each read of a damaged entry.
void warnUnreadable(const std::string& key, const char* type) {
    engine::Log::warning("SecuredPlayerPrefs: the stored value of \"" + key +
                         "\" does not decipher to " + type + "; read as 0");
}

}  // namespace

std::string SecuredPlayerPrefs::FormatInt(std::int32_t value) {
    // The longest value, "-2147483648", takes 11 characters, so the conversion cannot run out of
    // room and its error code needs no test.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string SecuredPlayerPrefs::FormatFloat(float value) {
    char buf[32];
    const auto r = engine::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Reads the whole text or nothing: " +12 " gives 12, while "12a" and "2147483648" (one past the
// limit) fail. `value` is written on success alone, so a caller's preset survives a failure.
bool SecuredPlayerPrefs::ParseInt(const std::string& text, std::int32_t& value) {
    std::string_view s = trim(text);
    if (!stripPlus(s) || s.empty()) return false;
    std::int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    value = v;
    return true;
}

bool SecuredPlayerPrefs::ParseFloat(const std::string& text, float& value) {
    std::string_view s = trim(text);
    if (!stripPlus(s) || s.empty()) return false;
    float v = 0;
    const auto r = engine::from_chars(s.data(), s.data() + s.size(), v);
    // Without the end test, a number followed by other characters would be accepted with its tail
    // dropped.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    value = v;
    return true;
}

bool SecuredPlayerPrefs::HasKey(const std::string& key) {
    const Caches& c = caches();
    // The caches are asked first because some values exist nowhere else: those set through the
    // Dict methods, and those written while the cipher is unusable.
    if (c.intValues.count(key) || c.floatValues.count(key) || c.stringValues.count(key))
        return true;
    return store().has(Encryption::Encrypt(key));
}

std::int32_t SecuredPlayerPrefs::GetInt(const std::string& key) {
    Caches& c = caches();
    if (auto it = c.intValues.find(key); it != c.intValues.end()) return it->second;
    const std::string name = Encryption::Encrypt(key);
    if (!store().has(name)) return 0;  // nothing cached: HasKey stays false
    std::int32_t value = 0;
    if (!ParseInt(Encryption::Decrypt(store().get(name)), value)) {
        warnUnreadable(key, "an integer");
        return 0;
    }
    c.intValues.insert_or_assign(key, value);
    return value;
}

// Unlike the form without a fallback, this one caches the fallback when the stored value is
// damaged. The warning then comes once, and later reads return that same number even if they pass
// another fallback. The damaged entry itself stays in the store until the key is next set or
// deleted.
std::int32_t SecuredPlayerPrefs::GetInt(const std::string& key, std::int32_t fallback) {
    Caches& c = caches();
    if (auto it = c.intValues.find(key); it != c.intValues.end()) return it->second;
    const std::string name = Encryption::Encrypt(key);
    // An absent key gives the fallback without caching it, so this read does not make HasKey true.
    if (!store().has(name)) return fallback;
    std::int32_t value = 0;
    if (!ParseInt(Encryption::Decrypt(store().get(name)), value)) {
        engine::Log::warning("SecuredPlayerPrefs: the stored value of \"" + key +
                             "\" does not decipher to an integer; read as " + FormatInt(fallback));
        value = fallback;
    }
    c.intValues.insert_or_assign(key, value);
    return value;
}

// Repairs the entry as well as the result. With limits 0..100 and `outside` 0, a stored -3 is
// logged, overwritten with 0 and returned as 0, so the next call finds a valid value. An absent
// key is not written. `outside` is not checked against the limits; one beyond them would be logged
// and written again on every call.
std::int32_t SecuredPlayerPrefs::GetIntWithin(const std::string& key, std::int32_t lo,
                                              std::int32_t hi, std::int32_t outside) {
    if (!HasKey(key)) return outside;
    const std::int32_t value = GetInt(key, outside);
    if (value >= lo && value <= hi) return value;
    engine::Log::warning("SecuredPlayerPrefs: \"" + key + "\": " + FormatInt(value) +
                         " is out of " + FormatInt(lo) + ".." + FormatInt(hi) + "; using " +
                         FormatInt(outside));
    SetInt(key, outside);
    return outside;
}

float SecuredPlayerPrefs::GetFloat(const std::string& key) {
    Caches& c = caches();
    if (auto it = c.floatValues.find(key); it != c.floatValues.end()) return it->second;
    const std::string name = Encryption::Encrypt(key);
    if (!store().has(name)) return 0.0f;
    float value = 0.0f;
    if (!ParseFloat(Encryption::Decrypt(store().get(name)), value)) {
        warnUnreadable(key, "a number");
        return 0.0f;
    }
    c.floatValues.insert_or_assign(key, value);
    return value;
}

// Has no warning of its own: text that does not decipher comes back from Decrypt as "", already
// logged there. That "" is cached, so the entry is not deciphered again at each read.
std::string SecuredPlayerPrefs::GetString(const std::string& key) {
    Caches& c = caches();
    if (auto it = c.stringValues.find(key); it != c.stringValues.end()) return it->second;
    // An absent entry reads as "", which deciphers to "" and is cached as well.
    std::string value = Encryption::Decrypt(store().get(Encryption::Encrypt(key)));
    c.stringValues.insert_or_assign(key, value);
    return value;
}

void SecuredPlayerPrefs::SetInt(const std::string& key, std::int32_t value) {
    // The cache is filled before the store is tried, so the value can be read back even when
    // storeEnciphered gives up.
    SetIntDict(key, value);
    storeEnciphered(key, FormatInt(value));
}

void SecuredPlayerPrefs::SetFloat(const std::string& key, float value) {
    SetFloatDict(key, value);
    storeEnciphered(key, FormatFloat(value));
}

void SecuredPlayerPrefs::SetString(const std::string& key, const std::string& value) {
    SetStringDict(key, value);
    storeEnciphered(key, value);
}

// Changes the cache alone. The value is visible to GetInt and HasKey but is lost when the caches
// are cleared or the world ends, unless SetInt stores it.
void SecuredPlayerPrefs::SetIntDict(const std::string& key, std::int32_t value) {
    caches().intValues.insert_or_assign(key, value);
}

void SecuredPlayerPrefs::SetFloatDict(const std::string& key, float value) {
    caches().floatValues.insert_or_assign(key, value);
}

void SecuredPlayerPrefs::SetStringDict(const std::string& key, const std::string& value) {
    caches().stringValues.insert_or_assign(key, value);
}

// Erases the key from all three caches, since its type is not known here. One left behind would
// keep HasKey true and go on being returned after the stored entry was gone.
void SecuredPlayerPrefs::DeleteKey(const std::string& key) {
    Caches& c = caches();
    c.intValues.erase(key);
    c.floatValues.erase(key);
    c.stringValues.erase(key);
    store().remove(Encryption::Encrypt(key));
}

void SecuredPlayerPrefs::DeleteAll() {
    // The caches must go along with the store, or the getters would keep returning deleted values.
    clearCaches();
    store().removeAll();
}

bool SecuredPlayerPrefs::Save() {
    return store().save();
}

bool SecuredPlayerPrefs::Secure() {
    return store().secure();
}

// The next reads must then find, decipher and parse the stored entries; values held in the caches
// alone are lost.
void SecuredPlayerPrefs::ResetCachesForTests() {
    clearCaches();
}

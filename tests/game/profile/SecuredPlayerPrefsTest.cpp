/*
 * Checks the player's stored values at two levels: through the typed getters and setters, and
 * directly in StoredSettings underneath, where names and values lie enciphered as text. Between
 * the two are per-process caches, so many tests write, call FreshPrefs::restart() and read again
 * to see what really reached the store. Each test that touches the store begins with its own
 * FreshPrefs. Other tests plant damaged entries in the store, check how number texts are read and
 * written, and change the process locale or the cipher key, which must then be put back.
 */
#include "game/profile/SecuredPlayerPrefs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/StoredSettings.h"
#include "game/profile/Encryption.h"
#include "support/PrefsTestSupport.h"

using engine::LogCapture;
using engine::StoredSettings;
using velimo_test::FreshPrefs;

namespace {

// The raw store below the caches: keys and values come back here as they are stored, which is
// enciphered when SecuredPlayerPrefs wrote them.
StoredSettings& store() {
    return StoredSettings::instance();
}

// Joins the bytes of every regular file directly in dir, so a plain value would also be found in a
// side file of the database. Subdirectories are not entered.
std::string readAllFiles(const std::filesystem::path& dir) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

}  // namespace

TEST(SecuredPlayerPrefs, ValuesSurviveARestart) {
    FreshPrefs prefs;
    SecuredPlayerPrefs::SetInt("coins", 1234);
    SecuredPlayerPrefs::SetInt("akbils", -3);
    SecuredPlayerPrefs::SetFloat("volume", 0.1f);
    // The literal is cut into pieces because a hex escape runs on through all hex digits after it:
    // \x9E would otherwise take in the "e" that follows.
    SecuredPlayerPrefs::SetString("username",
                                  "\xC5\x9E"
                                  "eyma \xC4\xB0"
                                  "nce");
    // An empty string is a stored value of its own: after the restart HasKey must still tell it
    // from a key that was never written.
    SecuredPlayerPrefs::SetString("empty", "");

    FreshPrefs::restart();
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 1234);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("akbils"), -3);
    EXPECT_EQ(SecuredPlayerPrefs::GetFloat("volume"), 0.1f);
    EXPECT_EQ(SecuredPlayerPrefs::GetString("username"),
              "\xC5\x9E"
              "eyma \xC4\xB0"
              "nce");
    EXPECT_TRUE(SecuredPlayerPrefs::HasKey("empty"));
    EXPECT_EQ(SecuredPlayerPrefs::GetString("empty"), "");
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("score"));
}

TEST(SecuredPlayerPrefs, NamesAndValuesAreEnciphered) {
    FreshPrefs prefs;
    SecuredPlayerPrefs::SetInt("coins", 7);
    const auto keys = store().keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NE(keys[0], "coins");
    EXPECT_NE(store().get(keys[0]), "7");
    // Name and value are enciphered separately, and the same name must always give the same cipher
    // text, or a later lookup by Encrypt("coins") would not find the row.
    EXPECT_EQ(Encryption::Decrypt(keys[0]), "coins");
    EXPECT_EQ(Encryption::Decrypt(store().get(keys[0])), "7");
}

TEST(SecuredPlayerPrefs, NothingInTheClearInTheDatabaseFile) {
    FreshPrefs prefs;
    // The keys share a prefix, so one search for "velimoDistinct" covers all three names, and the
    // values are long enough not to turn up by chance.
    SecuredPlayerPrefs::SetInt("velimoDistinctIntKey", 1357924680);
    SecuredPlayerPrefs::SetString("velimoDistinctStringKey", "velimo-distinct-plain-value");
    SecuredPlayerPrefs::SetFloat("velimoDistinctFloatKey", 12345.678f);
    // Writes are otherwise committed in groups, so the files might not hold them yet when they are
    // read below.
    SecuredPlayerPrefs::Save();

    const std::string raw = readAllFiles(prefs.path());
    // Searches for the plain texts would all pass on an empty string.
    ASSERT_FALSE(raw.empty());
    // The enciphered forms are there, so the bytes read are the right ones...
    EXPECT_NE(raw.find(Encryption::Encrypt("velimoDistinctIntKey")), std::string::npos);
    // ...and the plain ones are not.
    for (const char* plain :
         {"velimoDistinct", "1357924680", "velimo-distinct-plain-value", "12345.678"})
        EXPECT_EQ(raw.find(plain), std::string::npos) << plain;
}

TEST(SecuredPlayerPrefs, NeverWrittenIntAndFloatLeaveNoTrace) {
    FreshPrefs prefs;
    // A missing number reads as zero without being cached. If it were cached, HasKey would be true
    // afterwards, as it is for strings in the next test.
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 0);
    EXPECT_EQ(SecuredPlayerPrefs::GetFloat("coins"), 0.0f);
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("coins"));
    EXPECT_TRUE(store().keys().empty());
}

TEST(SecuredPlayerPrefs, NeverWrittenStringIsCachedForThisProcessOnly) {
    FreshPrefs prefs;
    LogCapture log;
    EXPECT_EQ(SecuredPlayerPrefs::GetString("phone"), "");
    // HasKey also looks in the caches, so merely reading a string makes the key exist until the
    // next start. Code that uses HasKey to detect a first run has to ask before it calls
    // GetString.
    EXPECT_TRUE(SecuredPlayerPrefs::HasKey("phone"));
    EXPECT_TRUE(store().keys().empty());  // nothing stored
    EXPECT_EQ(log.lines().size(), 0u);    // "" deciphers silently

    FreshPrefs::restart();
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("phone"));
}

TEST(SecuredPlayerPrefs, OneEntryReadsAsEveryType) {
    FreshPrefs prefs;
    // The entry is stored as the text "42", which each getter reads in its own way.
    SecuredPlayerPrefs::SetInt("selectedSkin", 42);
    EXPECT_EQ(SecuredPlayerPrefs::GetString("selectedSkin"), "42");
    EXPECT_EQ(SecuredPlayerPrefs::GetFloat("selectedSkin"), 42.0f);
    // Numbers are read with the white space around them ignored, so " -17 " gives -17 from both
    // number getters.
    SecuredPlayerPrefs::SetString("n", " -17 ");
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("n"), -17);
    EXPECT_EQ(SecuredPlayerPrefs::GetFloat("n"), -17.0f);
    SecuredPlayerPrefs::SetFloat("f", 2.5f);
    EXPECT_EQ(SecuredPlayerPrefs::GetString("f"), "2.5");
}

TEST(SecuredPlayerPrefs, CachesAreNeverRefreshedFromTheStore) {
    FreshPrefs prefs;
    SecuredPlayerPrefs::SetInt("coins", 1);
    // Changes the row behind the cache's back. SetInt has cached 1, so GetInt goes on returning 1,
    // and the stored 2 shows only after the restart has emptied the caches.
    store().set(Encryption::Encrypt("coins"), Encryption::Encrypt("2"));
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 1);
    FreshPrefs::restart();
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 2);
}

TEST(SecuredPlayerPrefs, DictSettersTouchTheCachesOnly) {
    FreshPrefs prefs;
    // These setters put a value where the getters and HasKey of this process find it, but write no
    // row.
    SecuredPlayerPrefs::SetIntDict("a", 5);
    SecuredPlayerPrefs::SetFloatDict("b", 1.5f);
    SecuredPlayerPrefs::SetStringDict("c", "x");
    EXPECT_TRUE(store().keys().empty());
    EXPECT_TRUE(SecuredPlayerPrefs::HasKey("a"));
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("a"), 5);
    EXPECT_EQ(SecuredPlayerPrefs::GetFloat("b"), 1.5f);
    EXPECT_EQ(SecuredPlayerPrefs::GetString("c"), "x");
}

TEST(SecuredPlayerPrefs, DeleteKeyRemovesItFromEveryCacheAndTheStore) {
    FreshPrefs prefs;
    SecuredPlayerPrefs::SetInt("score", 99);
    EXPECT_EQ(SecuredPlayerPrefs::GetString("score"), "99");  // now in two caches
    SecuredPlayerPrefs::SetInt("coins", 3);
    // Both copies have to go: one left in the string cache by the GetString above would keep
    // HasKey true and bring the old score back.
    SecuredPlayerPrefs::DeleteKey("score");
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("score"));
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("score"), 0);
    // The one row left is "coins"; deleting one key must not touch the others.
    EXPECT_EQ(store().keys().size(), 1u);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 3);
    // Empties the caches, so the last check asks the store itself whether the row is gone.
    FreshPrefs::restart();
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("score"));
}

TEST(SecuredPlayerPrefs, DeleteAllAlsoRemovesForeignEntries) {
    FreshPrefs prefs;
    SecuredPlayerPrefs::SetInt("coins", 10);
    SecuredPlayerPrefs::SetString("username", "velimo");
    // The name of this row is not enciphered, so deleting only the keys known to
    // SecuredPlayerPrefs would miss it. DeleteAll has to empty the store as a whole.
    store().set("left by an earlier build", "plain");
    SecuredPlayerPrefs::DeleteAll();
    EXPECT_TRUE(store().keys().empty());
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("coins"));
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 0);
    EXPECT_EQ(SecuredPlayerPrefs::GetString("username"), "");
    FreshPrefs::restart();
    EXPECT_TRUE(store().keys().empty());
}

// The mended fault: a damaged number reads as 0 with one warning per read,
// instead of failing every read of the key (the wallet reads "coins" at
// every coin pickup).
TEST(SecuredPlayerPrefs, DamagedNumberReadsAsZeroWithOneWarning) {
    // decryptLines is the number of log lines Decrypt itself adds per read, on top of the one
    // warning about the number.
    struct Case {
        const char* what;
        std::string storedValue;
        int decryptLines;
    };
    // Only the first value fails in Decrypt. The others decipher and then fail as numbers: "lots"
    // and "" are not numbers, and 1e40 is beyond the largest float, about 3.4e38, and is no
    // integer text either.
    const Case cases[] = {
        {"does not decipher", "not a cipher text", 1},
        {"deciphers to text", Encryption::Encrypt("lots"), 0},
        {"deciphers to nothing", Encryption::Encrypt(""), 0},
        {"out of range", Encryption::Encrypt("1e40"), 0},
    };
    for (const auto& c : cases) {
        FreshPrefs prefs;
        // The name is enciphered properly, so the row is found and only its value is damaged.
        store().set(Encryption::Encrypt("coins"), c.storedValue);
        for (int read = 0; read < 2; ++read) {  // not cached: the second read warns again
            // A new capture for each pass, so the second pass counts its own lines and shows that
            // the failed read was not cached.
            LogCapture log;
            EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 0) << c.what;
            EXPECT_EQ(SecuredPlayerPrefs::GetFloat("coins"), 0.0f) << c.what;
            int warnings = 0;
            // Adds 1 for each line at Warning level, as the comparison gives a bool.
            for (const auto& l : log.lines()) warnings += l.level == engine::Log::Level::Warning;
            EXPECT_EQ(warnings, 2) << c.what;  // one for each getter
            EXPECT_EQ(log.count("\"coins\""), 2) << c.what;
            // Two getters ran, so the first case expects 2 * 1 = 2 lines and the others 2 * 0 = 0.
            EXPECT_EQ(log.count("decrypt exeption: "), 2 * c.decryptLines) << c.what;
        }
        // A damaged row is reported but not removed, so the key still exists.
        EXPECT_TRUE(SecuredPlayerPrefs::HasKey("coins")) << c.what;
        // Writing the key again mends it.
        SecuredPlayerPrefs::SetInt("coins", 4);
        EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 4);
    }
}

TEST(SecuredPlayerPrefs, DamagedStringReadsAsEmptyAndIsCached) {
    FreshPrefs prefs;
    store().set(Encryption::Encrypt("gameData"), "garbage");
    LogCapture log;
    EXPECT_EQ(SecuredPlayerPrefs::GetString("gameData"), "");
    EXPECT_EQ(SecuredPlayerPrefs::GetString("gameData"), "");
    // Two reads but one line: unlike a number, the empty result is cached, and the second read
    // never reaches Decrypt.
    EXPECT_EQ(log.count("decrypt exeption: "), 1);
}

TEST(SecuredPlayerPrefs, NumberTextsAreInvariant) {
    struct IntCase {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Accepted are white space around the number, one optional sign and ASCII digits within the
    // 32-bit range. 2147483647 is the largest value and 2147483648, one more, is refused instead
    // of wrapping round. Inner spaces, a second sign, fractions, hex and trailing letters are
    // refused too.
    const IntCase ints[] = {
        {"42", true, 42},
        {" 42 ", true, 42},
        {"\t-3\r\n", true, -3},
        {"+7", true, 7},
        {"-0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        {"2147483648", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"+-3", false, 0},
        {"--3", false, 0},
        {"+", false, 0},
        {"4 2", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
        {"12abc", false, 0},
        {"\xD9\xA3", false, 0},  // Arabic-Indic digit three
    };
    for (const auto& c : ints) {
        // No row expects -99, so a parse that reported success without storing a result would be
        // noticed. After a failure the value is not looked at.
        std::int32_t v = -99;
        EXPECT_EQ(SecuredPlayerPrefs::ParseInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    struct FloatCase {
        const char* text;
        bool ok;
        float value;
    };
    // Exponents and a missing leading zero are accepted. A comma is refused outright, so "1,5" can
    // become neither 1.5 nor 15, and a trailing "f" as in C++ source is refused as well.
    const FloatCase floats[] = {
        {"1.5", true, 1.5f},    {" -2.25 ", true, -2.25f}, {"+1e3", true, 1000.0f},
        {"1E+20", true, 1e20f}, {".5", true, 0.5f},        {"42", true, 42.0f},
        {"1,5", false, 0},      {"abc", false, 0},         {"", false, 0},
        {"1.5f", false, 0},     {"+-1", false, 0},
    };
    for (const auto& c : floats) {
        float v = -99;
        EXPECT_EQ(SecuredPlayerPrefs::ParseFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    float inf = 0;
    // The word for infinity is accepted, whereas a finite number too large for a float, such as
    // the "1e40" above, counts as damaged.
    EXPECT_TRUE(SecuredPlayerPrefs::ParseFloat("Infinity", inf));
    EXPECT_TRUE(std::isinf(inf));

    EXPECT_EQ(SecuredPlayerPrefs::FormatInt(-10), "-10");
    // The shortest text that reads back as the same float: "0.1", not the longer decimal expansion
    // of the nearest float.
    EXPECT_EQ(SecuredPlayerPrefs::FormatFloat(0.1f), "0.1");
    EXPECT_EQ(SecuredPlayerPrefs::FormatFloat(2.5f), "2.5");
    EXPECT_EQ(SecuredPlayerPrefs::FormatFloat(42.0f), "42");
    // Values that lose something if too few digits are written, such as 1/3 and the largest finite
    // float. 16777217 is 2^24 + 1, which a float cannot hold, so the literal is already rounded
    // before it is formatted. The comparison is exact on purpose.
    for (float f : {0.1f, 1.0f / 3.0f, 16777217.0f, 1e-30f, -7.125f, 3.4028235e38f}) {
        float back = 0;
        ASSERT_TRUE(SecuredPlayerPrefs::ParseFloat(SecuredPlayerPrefs::FormatFloat(f), back));
        EXPECT_EQ(back, f) << SecuredPlayerPrefs::FormatFloat(f);
    }
}

// A decimal comma in the process locale changes nothing that is stored.
TEST(SecuredPlayerPrefs, NumbersIgnoreTheProcessLocale) {
    // A C++ locale with comma and dot exchanged and digits in groups of three; a stream using it
    // would write 1234567 as "1.234.567".
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale owns the facet and deletes it with its last copy, so there is no delete here.
    // The old global locale is kept to be put back at the end.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const char* cLocale = nullptr;
    // The C locale is set separately because the C++ locale above has no name and need not affect
    // it. setlocale returns null for a locale that is not installed, so the first one available is
    // taken.
    for (const char* name : {"de_DE.UTF-8", "tr_TR.UTF-8", "fr_FR.UTF-8"})
        if ((cLocale = std::setlocale(LC_ALL, name))) break;

    {
        // Lives in a block of its own, so the store is written, reopened and closed while the
        // comma locales are still in force.
        FreshPrefs prefs;
        SecuredPlayerPrefs::SetFloat("f", 1234.5f);
        SecuredPlayerPrefs::SetInt("i", 1234567);
        FreshPrefs::restart();
        // Read as strings to see the stored text itself. Reading back as numbers alone would not
        // reveal a comma that was both written and read.
        EXPECT_EQ(SecuredPlayerPrefs::GetString("f"), "1234.5");
        EXPECT_EQ(SecuredPlayerPrefs::GetString("i"), "1234567");
        EXPECT_EQ(SecuredPlayerPrefs::GetFloat("f"), 1234.5f);
        EXPECT_EQ(SecuredPlayerPrefs::GetInt("i"), 1234567);
    }
    // Both locales belong to the whole process and would affect the tests that run after this one.
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
    // Tells whether any C locale was found. Only the null test is made, since later setlocale
    // calls may overwrite the text it points to.
    if (!cLocale)
        GTEST_LOG_(INFO) << "no decimal-comma C locale installed; checked the C++ locale only";
}

// Without a usable cipher every name enciphers to "": nothing may be
// written then, or all values would share that one row.
TEST(SecuredPlayerPrefs, AnUnusableCipherWritesNothing) {
    FreshPrefs prefs;
    // Set before the first write, so all three setters run with this key.
    engine::BuildSettings::setOverrideForTests("cipherKey", "c2hvcnQ=");
    SecuredPlayerPrefs::SetInt("coins", 5);
    SecuredPlayerPrefs::SetString("username", "ada");
    SecuredPlayerPrefs::SetFloat("volume", 0.5f);
    // The value comes from the cache, since the store is shown to be empty on the next line; it
    // lasts only as long as the process.
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("coins"), 5);  // the process still plays on
    EXPECT_TRUE(engine::StoredSettings::instance().keys().empty());
    // The override is global and has to be cleared for later tests. The checks above are EXPECTs,
    // which do not return on failure, so this line is still reached.
    engine::BuildSettings::clearOverridesForTests();
}

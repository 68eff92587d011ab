/*
 * Checks the label lookup of Lang and the table behind it, from single texts up to the labels the
 * source tree uses. Lang::suffix and the table are global state that the tests switch freely, so
 * each test first makes a LangTableGuard, which puts both back when the test ends. The first three
 * tests cover lookup, bad table entries and the relabelling of UI text objects. The last one scans
 * the code with the helpers below, which pull literal labels out of source text, and compares what
 * it finds, together with a fixed list and the mission names, with the table.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/Graphic.h"
#include "game/missions/MissionType.h"
#include "game/profile/Lang.h"
#include "support/FrontendFixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// The placeholders a text uses, {0}, {1}, ...
std::set<std::string> placeholders(const std::string& text) {
    // The digits are kept as text in a set, so order and repetition do not count: "{1}: {0}, {0}"
    // and "{0} {1}" both give {"0", "1"}.
    std::set<std::string> out;
    for (size_t i = text.find('{'); i != std::string::npos; i = text.find('{', i + 1)) {
        size_t j = i + 1;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // At least one digit and a closing brace are needed, so "{}", "{x}" and an unclosed "{1"
        // at the end of the text add nothing. For "{12}" at i = 0, j stops at 3 and "12" is kept.
        if (j > i + 1 && j < text.size() && text[j] == '}')
            out.insert(text.substr(i + 1, j - i - 1));
    }
    return out;
}

// An all-capital label: A-Z first, then A-Z, digits, '_' or İ, not ending in '_'.
bool looksLikeLabel(const std::string& s) {
    // The size test comes first because s[0] and s.back() need a non-empty string. Single letters
    // are refused too, so an object named "X" is not taken for a label.
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'Z' || s.back() == '_') return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') continue;
        // İ takes two bytes in UTF-8, neither of which passes the ASCII test above. Both are
        // compared at once and the extra ++i steps over the second, which is how "VELİMO" passes.
        if (s.compare(i, 2, "İ") == 0) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Literal labels the source asks for: getText("X"), and the object names of
// GameObject::Create("X") and of the UI builders' make...(parent, "X").
std::vector<std::string> labelsUsedIn(const std::string& src) {
    // Duplicates are kept, in the order of the searches below rather than of the source; the
    // caller puts them in a set.
    std::vector<std::string> out;
    // Takes the string literal that starts at i after optional white space, and nothing if
    // something else stands there, so getText(name) or a declaration of getText adds no label.
    // With labelsOnly the literal must also look like a label, because most object names, such as
    // "Settings", are not meant for the table.
    auto literalAt = [&](size_t i, bool labelsOnly) {
        while (i < src.size() && std::isspace(static_cast<unsigned char>(src[i]))) ++i;
        if (i >= src.size() || src[i] != '"') return;
        // The literal ends at the next quote; escapes are not interpreted.
        const size_t end = src.find('"', i + 1);
        if (end == std::string::npos) return;
        const std::string lit = src.substr(i + 1, end - i - 1);
        if (!lit.empty() && (!labelsOnly || looksLikeLabel(lit))) out.push_back(lit);
    };
    // The 8 added to i is the length of "getText(", and the 19 below that of
    // "GameObject::Create(". Lookups take any literal, because labels such as "jumpOneRun" are not
    // in capitals.
    for (size_t i = src.find("getText("); i != std::string::npos; i = src.find("getText(", i + 1))
        literalAt(i + 8, false);
    for (size_t i = src.find("GameObject::Create("); i != std::string::npos;
         i = src.find("GameObject::Create(", i + 1))
        literalAt(i + 19, true);
    for (const char* fn : {"makeText(", "makeButton(", "makeElement(", "makeImage("}) {
        const size_t n = std::string_view(fn).size();
        for (size_t i = src.find(fn); i != std::string::npos; i = src.find(fn, i + 1)) {
            // The name is the second argument, so the scan looks for the comma after the first
            // one. If a parenthesis comes before it, as in makeText(a.b(), "X"), the call is
            // skipped. In makeText(screen, "OK", ...) the comma after screen is found and "OK" is
            // read.
            const size_t comma = src.find_first_of(",()", i + n);
            if (comma != std::string::npos && src[comma] == ',') literalAt(comma + 1, true);
        }
    }
    return out;
}

// Binary mode keeps the bytes as they are, which the UTF-8 comparison in looksLikeLabel relies on.
// A file that cannot be opened reads as "", and so yields no labels.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Restores the global table and language in its destructor, so this also happens when a failed
// ASSERT returns early from a test. Declare it before anything that uses Lang: locals are
// destroyed in reverse order, so it then runs last.
struct LangTableGuard {
    ~LangTableGuard() {
        Lang::resetTable();
        Lang::suffix = "tr";
    }
};
}  // namespace

TEST(Lang, LooksUpFormatsAndBreaksLinesInTheCurrentLanguage) {
    LangTableGuard guard;
    Lang::suffix = "en";
    EXPECT_EQ(Lang::getText("ARE_YOU_SURE_DO_YOU_WANT_TO_BUY_THIS_COSTUME", {5000}),
              "Are you sure you want to buy this costume for 5000 coins?");
    // The text must come back with exactly one real newline and with no two-character "/n" left in
    // it.
    const std::string two = Lang::getText("HELMET_INFO");
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 1);
    EXPECT_EQ(two.find("/n"), std::string::npos);
    // An unknown label gives an empty text, not the label itself.
    EXPECT_EQ(Lang::getText("NOT_A_LABEL"), "");

    Lang::suffix = "tr";
    EXPECT_EQ(Lang::getText("YES"), "EVET");
    EXPECT_EQ(Lang::getText("jumpOneRun", {25}), "Tek koşuda 25 kez zıpla");
    Lang::suffix = "en";
    EXPECT_EQ(Lang::getText("YES"), "YES");
    // A finished text can be an argument of another: the inner lookup fills {0} with the mission
    // and the string "1500" fills {1}.
    EXPECT_EQ(Lang::getText("ARE_YOU_SURE_DO_YOU_WANT_TO_SKIP_THIS_MISSION_FOR_COINS",
                            {Lang::getText("coinOneRun", {200}), "1500"}),
              "Are you sure you want to skip the mission \"Collect 200 coins in one run\" for 1500 "
              "coins?");
}

TEST(Lang, TableErrorsAreLoggedOnceAndDegradeGently) {
    LangTableGuard guard;
    // Replaces the table for this test only; the guard puts the real one back. Each entry has one
    // peculiarity: a missing language, doubled braces, two arguments, and braces that are no
    // placeholder.
    Lang::useTable(nlohmann::ordered_json::parse(R"({
        "ONLY_TR": {"tr": "yalnız {0}"},
        "BRACES": {"tr": "{{0}} = {0}", "en": "{{0}} = {0}"},
        "TWO": {"tr": "{0} ve {1}", "en": "{0} and {1}"},
        "ODD": {"tr": "{x} }", "en": "{x} }"}
    })"));
    Lang::suffix = "en";
    // Made after the table is in place and before the first lookup, so the counts below cover just
    // these lookups.
    LogCapture log;
    EXPECT_EQ(Lang::getText("ONLY_TR", {1}), "yalnız 1");  // falls back to the other language
    EXPECT_EQ(Lang::getText("ONLY_TR", {2}), "yalnız 2");
    // Two lookups fell back, yet there is one log line: a faulty entry must not fill the log when
    // a screen asks for it again and again.
    EXPECT_EQ(log.count("ONLY_TR"), 1);
    // Doubled braces stand for literal ones, so "{{0}}" comes out as "{0}" whatever the arguments,
    // while the single "{0}" becomes 7.
    EXPECT_EQ(Lang::getText("BRACES", {7}), "{0} = 7");
    EXPECT_EQ(Lang::getText("BRACES"), "{0} = {0}");  // the missing argument stays as written
    // Arguments may mix numbers and strings; 1.5 is written without padding zeros.
    EXPECT_EQ(Lang::getText("TWO", {1.5, "iki"}), "1.5 and iki");
    EXPECT_EQ(Lang::getText("TWO", {1}), "1 and {1}");
    // Braces that form no numbered placeholder pass through unchanged, with one log line.
    EXPECT_EQ(Lang::getText("ODD"), "{x} }");
    EXPECT_EQ(log.count("BRACES"), 1);
    EXPECT_EQ(log.count("TWO"), 1);
    EXPECT_EQ(log.count("ODD"), 1);
}

TEST(Lang, ExecuteHierarchyLocalisesLabelsByObjectNameFromTheRoot) {
    LangTableGuard guard;
    // Declared after the guard, so the UI is torn down before the language and table are reset.
    FrontendFixture ui;
    Lang::suffix = "tr";
    GameObject* screen = ui::makeElement(ui.canvasObject, "Settings", UiPlace::stretch());
    Text* ok = ui::makeText(screen, "OK", UiPlace::stretch(), "?", 40);
    // Sits beside the screen under the canvas, not inside it. It changes only if the walk starts
    // at the root rather than at the object passed in.
    Text* other = ui::makeText(ui.canvasObject, "LOADING", UiPlace::stretch(), "?", 40);
    Text* hidden = ui::makeText(screen, "CANCEL", UiPlace::stretch(), "?", 40);
    // Inactive objects must be relabelled as well, or they would show the old language once
    // switched on.
    hidden->gameObject().SetActive(false);
    // Looks like a label but is not in the table, so its text must stay and not be replaced by the
    // empty lookup result.
    Text* plain = ui::makeText(screen, "NOT_A_LABEL", UiPlace::stretch(), "kalır", 40);
    Text* cost = ui::makeText(screen, "Cost", UiPlace::stretch(), "5000", 40);

    Lang::executeHierarchy(screen);  // from the root: the whole canvas
    EXPECT_EQ(ok->text(), "TAMAM");
    EXPECT_EQ(other->text(), "YÜKLENİYOR...");
    EXPECT_EQ(hidden->text(), "VAZGEÇ");
    EXPECT_EQ(plain->text(), "kalır");
    EXPECT_EQ(cost->text(), "5000");

    Lang::suffix = "en";
    EXPECT_EQ(ok->text(), "TAMAM");  // on screen until set again
    // Any object of the tree will do as the start: passing ok also updates hidden, which is its
    // sibling.
    Lang::executeHierarchy(ok->gameObject());
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(hidden->text(), "CANCEL");
}

TEST(Lang, TableHasBothLanguagesForEveryLabelTheGameUses) {
    LangTableGuard guard;
    const auto& table = Lang::langJson();
    ASSERT_TRUE(table.is_object());
    // A nearly empty table would let the loop below pass without checking much.
    ASSERT_GT(table.size(), 100u);
    for (const auto& [label, entry] : table.items()) {
        ASSERT_TRUE(entry.is_object()) << label;
        // The contains test has to come first: on a const nlohmann json, operator[] does not
        // insert a missing key but requires it to exist.
        for (const char* lang : {"tr", "en"})
            EXPECT_TRUE(entry.contains(lang) && entry[lang].is_string() &&
                        !entry[lang].get<std::string>().empty())
                << label << " has no " << lang << " text";
        if (entry.contains("tr") && entry.contains("en")) {
            // Both languages receive the same argument list, so a placeholder found in only one of
            // them would drop an argument or stay unfilled in the other.
            EXPECT_EQ(placeholders(entry["tr"].get<std::string>()),
                      placeholders(entry["en"].get<std::string>()))
                << label << ": the two languages take different arguments";
        }
    }

    std::set<std::string> used = {// Labels the game's screens ask for.
                                  "OK",
                                  "YES",
                                  "NO",
                                  "CANCEL",
                                  "ALERT",
                                  "BUY",
                                  "LOADING",
                                  "CONNECTION_ERROR",
                                  "SERVER_DOESNT_RESPONSE",
                                  "QUIT",
                                  "MENU",
                                  "LEVEL",
                                  "ARE_YOU_SURE_YOU_WANT_TO_QUIT_TO_MENU",
                                  "ARE_YOU_SURE_YOU_WANT_TO_QUIT_THE_GAME",
                                  "YOU_DONT_HAVE_ENOUGH_COINS",
                                  "YOU_DONT_HAVE_ENOUGH_AKBIL",
                                  "POWERUPS",
                                  "HELMET",
                                  "HELMET_INFO",
                                  "SUPER_JUMP",
                                  "SUPER_JUMP_INFO",
                                  "DOUBLE_SCORE",
                                  "DOUBLE_SCORE_INFO",
                                  "MAGNET",
                                  "MAGNET_INFO",
                                  "CLOAK",
                                  "CLOAK_INFO",
                                  "YOU_HAVE_REACHED_THE_MAXIMUM_LEVEL_OF_THIS_UPGRADE",
                                  "OFFERS",
                                  "OFFER_SUCCEED",
                                  "VELİMO",
                                  "THE_ORIGINAL",
                                  "OLD_MAN",
                                  "WHAT_IS_THIS_AWFUL_SMELL",
                                  "MEAN_PANDA",
                                  "COMING_SOON",
                                  "ARE_YOU_SURE_DO_YOU_WANT_TO_BUY_THIS_COSTUME",
                                  "GAMECENTER_GOOGLE",
                                  "GAMECENTER_DESC",
                                  "FACEBOOK_OFFLINE_DESC",
                                  "LOGOUT_SUCCESSFUL",
                                  "MISSION_COMPLETED",
                                  "MISSION_SET_COMPLETED",
                                  "SCORE_MULTIPLIER_INCREASED",
                                  "ARE_YOU_SURE_DO_YOU_WANT_TO_SKIP_THIS_MISSION_FOR_COINS",
                                  "LEFT",
                                  "WORD_OF_THE_DAY",
                                  "WORD_OF_THE_DAY_COMPLETED",
                                  "TODAY",
                                  "YOU_NEED_TO_LOGIN_GAMEPLAY",
                                  "MAX_MIN_REAL_NAME",
                                  "PHONE_CHAR_LIMIT",
                                  "NOTIF_AFTER_ONE_DAY",
                                  "NOTIF_AFTER_ONE_WEEK"};
    // Mission names serve as labels themselves, and each text takes exactly one argument, {0}.
    for (MissionType t : AllMissionTypes()) {
        const std::string name(MissionTypeName(t));
        used.insert(name);
        // Fatal, because the const lookup on the next line may not be made with a missing key.
        ASSERT_TRUE(table.contains(name)) << name;
        EXPECT_EQ(placeholders(table[name]["en"].get<std::string>()), std::set<std::string>{"0"})
            << name;
    }
    for (const char* n :
         {"SCORE_MULTIPLIER_INCREASED", "ARE_YOU_SURE_DO_YOU_WANT_TO_BUY_THIS_COSTUME"})
        EXPECT_EQ(placeholders(table[n]["en"].get<std::string>()), std::set<std::string>{"0"}) << n;
    EXPECT_EQ(placeholders(table["ARE_YOU_SURE_DO_YOU_WANT_TO_SKIP_THIS_MISSION_FOR_COINS"]["en"]
                               .get<std::string>()),
              (std::set<std::string>{"0", "1"}));

    // What the code asks for: lookups by a literal label, and text objects
    // named in capitals (localised by object name when their screen opens).
    // All-capital object names that are not labels (the letter pickups' children).
    const std::set<std::string> notLabels = {"CH", "GH", "IH", "OH", "SH", "UH"};
    // Set by the build to the source tree. The directory iterator throws if game or content is not
    // found there, so a wrong path fails the test instead of scanning nothing.
    const fs::path root = VELIMO_SOURCE_DIR;
    for (const char* dir : {"game", "content"}) {
        for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
            const auto ext = e.path().extension();
            // The table itself is left out; it must not count as a user of its own labels.
            if (!e.is_regular_file() || e.path().filename() == "lang.json") continue;
            if (ext != ".cpp" && ext != ".h" && ext != ".json") continue;
            for (const std::string& label : labelsUsedIn(readFile(e.path()))) {
                if (notLabels.count(label)) continue;
                used.insert(label);
                // Checked here as well as in the loop below because only here is the name of the
                // file that uses the label known.
                EXPECT_TRUE(table.contains(label))
                    << fs::relative(e.path(), root).string() << " uses \"" << label
                    << "\", which is not in content/lang.json";
            }
        }
    }
    for (const std::string& label : used) {
        EXPECT_TRUE(table.contains(label)) << label;
        Lang::suffix = "tr";
        // Two arguments are enough for the one or two placeholders required above.
        const std::string tr = Lang::getText(label, {1, 2});
        Lang::suffix = "en";
        // Goes through the real lookup, so a label must give text in both languages and not merely
        // exist in the table.
        EXPECT_FALSE(tr.empty() || Lang::getText(label, {1, 2}).empty()) << label;
    }
}

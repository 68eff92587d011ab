/*
 * Turns a label into text in the current language. The JSON table is loaded on first use and kept
 * in a static; getText picks the entry's text by `suffix`, passes it through format to fill the
 * placeholders, then turns "/n" into line breaks. executeHierarchy applies this to a whole object
 * tree, using object names as labels. Problems are logged once each through a shared set, which is
 * emptied whenever the table is replaced or reset. Nothing here takes a lock, so the table, the
 * set and `suffix` must not be changed while another thread reads them.
 */
#include "game/profile/Lang.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "engine/core/CharConv.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "engine/ui/Graphic.h"

namespace {

// Instantiated for float and double separately, so a float is written with its own shortest
// digits: 0.1f gives "0.1", where widening it to double first would give a long tail of digits. A
// failed conversion gives "0".
template <class F>
std::string shortest(F v) {
    char buf[64];
    auto [end, ec] = engine::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// An empty optional means "not loaded yet". A failed load is stored as an empty object instead, so
// the file is not tried again on every lookup until resetTable.
std::optional<nlohmann::ordered_json>& table() {
    static std::optional<nlohmann::ordered_json> t;
    return t;
}

// Problems already logged for the table in use.
std::set<std::string>& reported() {
    static std::set<std::string> seen;
    return seen;
}

// One log line per label and problem, not one per frame.
void reportOnce(std::string_view label, const std::string& problem) {
    std::string key = std::string(label) + "|" + problem;
    if (!reported().insert(key).second) return;
    engine::Log::error("lang: label '" + std::string(label) + "': " + problem);
}

nlohmann::ordered_json loadResource() {
    const auto path = engine::contentDirectory() / "lang.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Log::error("lang: cannot read " + path.string());
        return nlohmann::ordered_json::object();
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The last argument turns exceptions off: malformed JSON comes back as a discarded value,
    // which the next test catches.
    auto j = nlohmann::ordered_json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        engine::Log::error("lang: " + path.string() + " is not a JSON object");
        return nlohmann::ordered_json::object();
    }
    return j;
}

// Runs after the arguments are filled in, so "/n" inside an argument becomes a line break too.
// Both characters are consumed: "a/nb" becomes three characters, with the break in the middle.
void replaceLineBreaks(std::string& s) {
    if (s.find("/n") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    s.swap(out);
}

}  // namespace

LangArg::LangArg(double v) : text_(shortest(v)) {}
LangArg::LangArg(float v) : text_(shortest(v)) {}

// The reference points into the shared table, so it must not be kept across useTable or
// resetTable.
const nlohmann::ordered_json& Lang::langJson() {
    if (!table()) table() = loadResource();
    return *table();
}

// The reported problems belong to the old table; without clearing them, the same fault in the new
// one would go unlogged.
void Lang::useTable(nlohmann::ordered_json t) {
    table() = std::move(t);
    reported().clear();
}

void Lang::resetTable() {
    table().reset();
    reported().clear();
}

// True says that the label exists, not that it has a usable text: getText may still give "" for
// it.
bool Lang::hasLabel(std::string_view label) {
    const auto& t = langJson();
    return t.is_object() && t.contains(label);
}

// Scans once from left to right. With the argument 7, "{0} of {{9}}" gives "7 of {9}": the
// placeholder is replaced and each doubled brace becomes one. Argument texts are appended without
// being scanned, so braces inside them are harmless. `error` keeps the first problem found, and
// formatting goes on regardless.
std::string Lang::format(std::string_view p, const std::vector<LangArg>& args, std::string* error) {
    std::string out;
    out.reserve(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        // Doubled braces must be tested before placeholders, or "{{0}}" would be taken for a stray
        // brace followed by {0}.
        if (c == '{' && i + 1 < p.size() && p[i + 1] == '{') {
            out.push_back('{'), ++i;
            continue;
        }
        if (c == '}' && i + 1 < p.size() && p[i + 1] == '}') {
            out.push_back('}'), ++i;
            continue;
        }
        if (c == '{') {
            const size_t close = p.find('}', i);
            const std::string_view inside = close == std::string_view::npos
                                                ? std::string_view()
                                                : p.substr(i + 1, close - i - 1);
            size_t index = 0;
            auto [ptr, ec] = std::from_chars(inside.data(), inside.data() + inside.size(), index);
            // Between the braces there must be digits and nothing else, so "{x}", "{}" and "{0:N}"
            // are all refused. Just the "{" is copied then, and the loop carries on with the next
            // character, which leaves the text as written.
            if (close == std::string_view::npos || inside.empty() || ec != std::errc() ||
                ptr != inside.data() + inside.size()) {
                if (error && error->empty()) *error = "stray '{' in \"" + std::string(p) + "\"";
                out.push_back(c);
                continue;
            }
            if (index >= args.size()) {
                if (error && error->empty())
                    *error = "no argument for {" + std::string(inside) + "}";
                out.append(p.substr(i, close - i + 1));
            } else {
                out += args[index].text();
            }
            // Jumps to the closing brace; the loop's own increment then steps past it.
            i = close;
            continue;
        }
        if (c == '}' && error && error->empty()) *error = "stray '}' in \"" + std::string(p) + "\"";
        out.push_back(c);
    }
    return out;
}

std::string Lang::getText(std::string_view label, std::initializer_list<LangArg> args) {
    return getText(label, std::vector<LangArg>(args));
}

std::string Lang::getText(std::string_view label, const std::vector<LangArg>& args) {
    const auto& t = langJson();
    if (!t.is_object()) return "";
    const auto it = t.find(label);
    if (it == t.end()) return "";
    const auto& entry = *it;
    const nlohmann::ordered_json* text = nullptr;
    if (entry.is_object()) {
        if (auto m = entry.find(suffix); m != entry.end() && m->is_string()) {
            text = &*m;
        } else {
            // The fallback takes the first language that has a string, "tr" before "en". If
            // neither has one, `text` stays null and the result is empty.
            reportOnce(label, "no text for \"" + suffix + "\"");
            for (const char* other : {"tr", "en"})
                if (auto o = entry.find(other); !text && o != entry.end() && o->is_string())
                    text = &*o;
        }
    } else {
        reportOnce(label, "not an object of texts by language");
    }
    if (!text) return "";
    std::string error;
    std::string out = format(text->get_ref<const std::string&>(), args, &error);
    if (!error.empty()) reportOnce(label, error);
    replaceLineBreaks(out);
    return out;
}

// Climbs to the root first, so any object of a tree will do as the sender. No arguments are
// passed, so a text with {0} shows it as written until other code sets the label.
void Lang::executeHierarchy(engine::GameObject* sender) {
    if (!sender) return;
    engine::GameObject* root = sender;
    while (root->parentObject()) root = root->parentObject();
    for (engine::Text* label : root->GetComponentsInChildren<engine::Text>(true)) {
        std::string text = getText(label->gameObject().name());
        // An empty result leaves the label alone, which is what keeps the text of objects whose
        // names are not in the table.
        if (!text.empty()) label->setText(std::move(text));
    }
}

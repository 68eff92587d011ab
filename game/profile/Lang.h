#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class GameObject;
}

// One argument of a localised text: a text or a number, written by
// invariant rules (decimal point, shortest form that reads back the same).
class LangArg {
public:
    LangArg(std::string_view s) : text_(s) {}
    LangArg(const char* s) : text_(s ? s : "") {}
    LangArg(const std::string& s) : text_(s) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) LangArg(T v)
        : text_(std::to_string(v)) {}
    LangArg(double v);
    LangArg(float v);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The localisation table "lang" (content/lang.json): label -> {"tr": ..., "en": ...}.
// Texts are composite format strings ({0}, {1}; a literal brace doubled) and
// the two characters "/n" stand for a line break.
class Lang {
public:
    Lang() = delete;

    // The current language code, "tr" or "en"; "tr" until boot chooses.
    static inline std::string suffix = "tr";

    // The label's text in the current language with the arguments filled in;
    // the empty text when the table has no such label. Table errors (a
    // language missing, an argument missing, a stray brace) are logged once
    // per label: a missing language falls back to the other one, a missing
    // argument stays as written.
    static std::string getText(std::string_view label, std::initializer_list<LangArg> args = {});
    static std::string getText(std::string_view label, const std::vector<LangArg>& args);

    // Gives every text label in the tree of `sender`'s root (inactive ones
    // too) whose object name is a label that label's text.
    static void executeHierarchy(engine::GameObject* sender);
    static void executeHierarchy(engine::GameObject& sender) { executeHierarchy(&sender); }

    // The parsed table, loaded at the first use.
    static const nlohmann::ordered_json& langJson();
    static bool hasLabel(std::string_view label);

    // Replaces the table (tests and tools); resetTable() goes back to the resource.
    static void useTable(nlohmann::ordered_json table);
    static void resetTable();

    // Composite formatting as the table uses it; errors are described in `error`.
    static std::string format(std::string_view pattern, const std::vector<LangArg>& args,
                              std::string* error = nullptr);
};

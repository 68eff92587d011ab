#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Sequence.h"
#include "game/online/RulesState.h"
#include "game/online/RulesValues.h"
#include "game/profile/StoredKeys.h"
#include "protocol/Endpoints.h"

// The remote rules: the login exchange, then one fetch of the rules document
// per app run ("quorRules3.php", enciphered). When the server gives no usable
// document the last one received (stored under "QuorRules3") is used, and on
// a first start without it the built-in content/rules.json.
//
// A fetched answer counts only when it deciphers to a JSON object with a
// "rules" object; anything else is treated as no answer and never stored, so
// one bad answer cannot replace the last good document.
//
// Main thread only.
class QuorRules : public engine::Component {
public:
    static constexpr const char* kStoredKey = stored_key::kRules;
    static constexpr const char* kEndpoint = protocol::endpoint::kRules;

    // The game server's base address, ending in "/" (the "serverBaseUrl"
    // setting, env VELIMO_SERVER_BASE_URL): RulesState::siteRoot, read from
    // the settings while empty. The required version, whether the rules are
    // in and the document in use are the world's RulesState too.
    static const std::string& siteRoot();

    static inline engine::WorldRef<QuorRules> mInstance;

    // The holder "QuorRules", made on first use and kept across scene changes.
    static QuorRules* instance();
    // Starts the login and the rules fetch once; later calls do nothing.
    static void init();
    void initClass();

    // The rules document in use. Until a document is loaded this is the
    // built-in one, so a reader never meets an empty document.
    static const nlohmann::ordered_json& json();
    // The rules of that document, typed and in range: what the game reads.
    static const Rules& rules();

    // Builds what the document asks for (ad set-up, connectivity checker).
    void parseJson();

    // True for a JSON object holding a "rules" object.
    static bool isRulesDocument(const nlohmann::ordered_json& doc);
    // content/rules.json, parsed once; a missing or damaged file is logged
    // and replaced by a minimal document with every required rule.
    static const nlohmann::ordered_json& builtIn();
    // The first value of content/rules.json outside the bounds table, as
    // "rules.json: <field>: <why>"; "" when every value fits.
    static std::string builtInProblem();

    // `text` (a deciphered rules answer) in use as a fetched one is, mended
    // the same way; false when it is no rules document. For re-playing a
    // replay on the rules the server serves.
    static bool useServedDocument(const std::string& text);
    // Tests: this document in use, as if fetched (parseJson is not run).
    static void useDocumentForTests(nlohmann::ordered_json doc) { useDocument(std::move(doc)); }
    // Back to a fresh process: no instance, not initialised, no document.
    static void ResetForTests();
    // Puts `doc` in use as if the server had sent it (nothing is stored).
    static void UseDocumentForTests(nlohmann::ordered_json doc) { useDocument(std::move(doc)); }

private:
    static void useDocument(nlohmann::ordered_json doc);
    engine::Sequence fetchRules();
    void onLogin(bool state, const std::string& info);

    bool running_ = false;  // login or fetch under way on this holder
};

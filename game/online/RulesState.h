#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "game/online/RulesValues.h"

// The rules as one world has them: the game server's address, the version it
// requires, whether the rules are in, and the document in use with its typed
// rules. A context of the world, so each simulation has its own; QuorRules
// fills it and reads it.
struct RulesState {
    // The game server's base address, ending in "/"; QuorRules::siteRoot()
    // reads it from the settings while empty.
    std::string siteRoot;
    std::int32_t serverRequiredVersion = 0;
    bool isInitialized = false;
    // The document in use once one is loaded (else the built-in one) and its rules.
    nlohmann::ordered_json document;
    bool haveDocument = false;
    Rules rules;

    static RulesState& current() { return engine::World::get().context<RulesState>(); }
};

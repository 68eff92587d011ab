#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/track/Stage.h"
#include "game/track/TrackDressing.h"

namespace engine {
class GameObject;
}

// The obstacle and pickup kinds a block is built from.
enum class TrackItemKind : std::uint8_t {
    Parked,       // a parked obstacle to jump over
    Low,          // an overhead bar to slide under, with its slide-only zone
    Tall,         // too tall to jump: pass it in another lane
    Traffic,      // oncoming traffic that starts moving when the runner comes near
    Springboard,  // launches the runner higher than a super jump
    Barrier,      // a low barrier to jump, with the trigger that counts the dodge
    CoinRow,      // coins along one lane
    CoinArc,      // five coins in an arc over a jump
    PowerUp,      // a power-up spawn point
    BigCoin,      // one big coin, worth ten coins
};

struct TrackItem {
    TrackItemKind kind = TrackItemKind::Parked;
    std::int32_t lane = 0;           // -1 left, 0 middle, 1 right
    float z = 0.0f;                  // near edge, from the block's origin
    float length = 0.0f;             // along z (tall obstacles may set it)
    float speed = 0.0f;              // traffic: units per second towards the runner
    std::int32_t count = 0;          // coin rows
    float height = 1.0f;             // coin rows and big coins: height above the street
    std::vector<std::string> flags;  // power-up spawn point: what may appear there
};

struct BlockDef {
    std::string name;  // file stem
    std::string file;
    float maxZ = 0.0f;
    float minZ = 0.0f;
    std::vector<TrackItem> items;
    std::vector<PropDef> props;  // beside the street: they never block the runner
    PropMerging merge;
};

struct StageDef {
    std::string name;  // file stem
    std::string file;
    std::string stageName;
    std::int32_t startDistance = 0;
    std::string startPattern;
    std::int32_t startPatternCount = 0;
    std::vector<std::string> patterns;
    StageDressingDef dressing;
};

// The authored track: content/track/track.json names the stages in order;
// stages/<name>.json and blocks/<name>.json hold the stages and blocks.
struct TrackDef {
    float spawnDistance = 150.0f;
    float nextStartPoint = 0.0f;
    std::vector<StageDef> stages;  // accepted stages, in run order
    std::vector<BlockDef> blocks;  // accepted blocks
    // One line per rejected document or track entry: "<file>: <field>: <why>".
    std::vector<std::string> errors;

    const BlockDef* block(const std::string& name) const;
};

// Geometry of each kind, shared by the builder, the loader's range checks and the bot.
struct TrackKindInfo {
    float width, height, length;  // box of the solid part; 0 height: no solid part
    float bottom;                 // y of the solid part's underside
};
const TrackKindInfo& trackKindInfo(TrackItemKind kind);
std::optional<TrackItemKind> trackKindFromName(const std::string& name);
// The z extent of an item from its near edge (uses the item's own length when set).
float trackItemLength(const TrackItem& item);

class TrackContent {
public:
    // Each parser checks the authoring limits and answers nullopt with one
    // message naming the file and the field when a limit of the document
    // itself is broken. A block item that breaks one is left out alone, its
    // "<file>: <field>: <why>" line added to `droppedItems` when given.
    static std::optional<BlockDef> parseBlock(const nlohmann::json& doc, const std::string& file,
                                              std::string& error,
                                              std::vector<std::string>* droppedItems = nullptr);
    static std::optional<StageDef> parseStage(const nlohmann::json& doc, const std::string& file,
                                              std::string& error);

    // Reads track.json and the stages and blocks it needs from `dir`. A bad
    // item is left out of its block; a rejected block is left out of the
    // stages that list it, and a stage is rejected only when it has no start
    // block or one of its two pools is left empty; a rejected stage is left
    // out of the run. Every rejection is logged as one error line.
    static TrackDef load(const std::filesystem::path& dir);

    // The engine template names of a block and a stage.
    static std::string blockTemplateName(const std::string& block) { return "Block_" + block; }
    static std::string stageTemplateName(const std::string& stage) { return "Stage_" + stage; }

    // Registers one template per accepted block and stage, and keeps the
    // track for the run controller's set-up. A block's build step lays its
    // pieces, then `finishBlock` adds what the run brings (the spawners);
    // `blockLook` is its look step.
    using BlockStep = std::function<void(engine::GameObject& block)>;
    static void registerTemplates(const TrackDef& track, BlockStep finishBlock = {},
                                  BlockStep blockLook = {});
    // The track last registered (empty before).
    static const TrackDef& current();
    // The run controller's stage list for the registered track.
    static std::vector<StageTemplate> stageTemplates();
};

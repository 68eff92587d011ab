/*
 * Turns the track's JSON files into a TrackDef, checking values as it goes and reporting each
 * problem as one line of text. load reads track.json, then the stages it lists, and reads a
 * block's file when a stage first names it. A problem costs as little as possible: a bad item is
 * left out of its block, a bad block out of its pool, and a stage goes only when its file or start
 * block fails or a pool runs empty. The parsers fill the caller's error string through a Reader
 * and return nullopt; load logs those lines and keeps them in the track's errors.
 */
#include "game/track/TrackContent.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

using nlohmann::json;

namespace {

struct KindName {
    const char* name;
    TrackItemKind kind;
};
// Spellings accepted in an item's "kind" field, matched exactly, case included. Each entry carries
// its own kind, so the order is free here, unlike in kKindInfo below. A new kind needs an entry in
// both tables.
constexpr KindName kKindNames[] = {
    {"parked", TrackItemKind::Parked},
    {"low", TrackItemKind::Low},
    {"tall", TrackItemKind::Tall},
    {"traffic", TrackItemKind::Traffic},
    {"springboard", TrackItemKind::Springboard},
    {"barrier", TrackItemKind::Barrier},
    {"coinRow", TrackItemKind::CoinRow},
    {"coinArc", TrackItemKind::CoinArc},
    {"powerUp", TrackItemKind::PowerUp},
    {"bigCoin", TrackItemKind::BigCoin},
};

// Spellings accepted in a power-up's "flags" array. hasLongPowerUp compares against "superJump"
// and "fly" as literals, so renaming either one here must be matched there.
const char* const kPowerUpFlags[] = {"empty", "magnet", "score",  "superJump",
                                     "fly",   "shield", "letter", "akbil"};

// A parked obstacle is low enough for a jump (peak about 1.8); a tall one is
// not even for a super jump; a bar leaves 0.9 below it for the low capsule (0.7).
const TrackKindInfo kKindInfo[] = {
    /* Parked      */ {1.6f, 0.9f, 2.0f, 0.0f},
    /* Low         */ {1.8f, 2.1f, 0.6f, 0.9f},
    /* Tall        */ {1.8f, 3.5f, 8.0f, 0.0f},
    /* Traffic     */ {1.6f, 1.4f, 3.5f, 0.0f},
    /* Springboard */ {1.6f, 0.0f, 1.0f, 0.0f},
    /* Barrier     */ {1.8f, 0.6f, 0.4f, 0.0f},
    /* CoinRow     */ {0.0f, 0.0f, 0.0f, 0.0f},
    /* CoinArc     */ {0.0f, 0.0f, 6.0f, 0.0f},
    /* PowerUp     */ {0.0f, 0.0f, 1.0f, 0.0f},
    /* BigCoin     */ {0.0f, 0.0f, 0.0f, 0.0f},
};

// Above this a big coin could only be reached in flight (the flight holds at 10).
constexpr double kMaxBigCoinHeight = 10.0;

// Shortens a value for an error line: a dump of 50 characters becomes its first 40 plus "...".
// Texts keep their JSON quotes, which tells "5" from 5 in the message.
std::string describe(const json& v) {
    std::string s = v.dump();
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

// Field readers: each records the first problem as "<file>: <field>: <why>".
class Reader {
public:
    // Both arguments are kept by reference, so the file name and the error string must outlive the
    // Reader; callers pass named strings or their own parameters.
    Reader(const std::string& file, std::string& error) : file_(file), error_(error) {}

    bool ok() const { return error_.empty(); }
    void fail(const std::string& field, const std::string& why) {
        // An empty string means no problem so far, so the error must be empty before reading
        // starts. Text left from an earlier read would swallow the new message.
        if (error_.empty()) error_ = file_ + ": " + field + ": " + why;
    }

    // The fallback stands in only for an absent key. A key that is present with the wrong type,
    // null included, is still an error, so a mistyped value is reported instead of quietly
    // becoming the default.
    bool number(const json& obj, const char* key, const std::string& field, double& out,
                std::optional<double> fallback = std::nullopt) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (fallback) {
                out = *fallback;
                return true;
            }
            fail(field, "missing");
            return false;
        }
        if (!it->is_number()) {
            fail(field, "must be a number (got " + describe(*it) + ")");
            return false;
        }
        out = it->get<double>();
        return true;
    }
    bool integer(const json& obj, const char* key, const std::string& field, std::int64_t& out,
                 std::optional<std::int64_t> fallback = std::nullopt) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (fallback) {
                out = *fallback;
                return true;
            }
            fail(field, "missing");
            return false;
        }
        // Asks for a JSON integer: 5.0 is stored as a floating-point value and fails here, while
        // number() takes both 5 and 5.0.
        if (!it->is_number_integer()) {
            fail(field, "must be a whole number (got " + describe(*it) + ")");
            return false;
        }
        out = it->get<std::int64_t>();
        // The callers narrow the result to int32_t, so a value such as 2147483648 is refused here
        // before a cast could change it.
        if (out < INT32_MIN || out > INT32_MAX) {
            fail(field, "out of range (got " + describe(*it) + ")");
            return false;
        }
        return true;
    }
    bool string(const json& obj, const char* key, const std::string& field, std::string& out) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            fail(field, "missing");
            return false;
        }
        // The type test must come first, because get_ref throws when the value is not a text.
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            fail(field, "must be a non-empty text (got " + describe(*it) + ")");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }

private:
    const std::string& file_;
    std::string& error_;
};

// Reads the whole file into memory and parses it from there. On failure it overwrites the error
// with the path and the cause, and returns nullopt.
std::optional<json> readJson(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path.string() + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The last argument turns exceptions off: broken text comes back as a discarded value, which
    // is tested next, so one damaged file cannot end the whole load.
    json doc = json::parse(ss.str(), nullptr, false);
    if (doc.is_discarded()) {
        error = path.string() + ": not valid JSON";
        return std::nullopt;
    }
    return doc;
}

// Looks for the two power-ups that load forbids when only one stage is left. One matching flag is
// enough, even when the same item lists others beside it.
bool hasLongPowerUp(const BlockDef& b) {
    for (const auto& item : b.items)
        if (item.kind == TrackItemKind::PowerUp)
            for (const auto& f : item.flags)
                if (f == "superJump" || f == "fly") return true;
    return false;
}

}  // namespace

// The enum value is the index and is not checked, so kKindInfo needs one row per kind, in the
// order of the enum's values.
const TrackKindInfo& trackKindInfo(TrackItemKind kind) {
    return kKindInfo[static_cast<std::size_t>(kind)];
}

// Returns nullopt for an unknown name, which readItem reports with the item's position.
std::optional<TrackItemKind> trackKindFromName(const std::string& name) {
    for (const auto& k : kKindNames)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

// Length along z from the item's own z, used to test that it fits its block. A tall item uses its
// own length when that is above 0, else the table's.
float trackItemLength(const TrackItem& item) {
    switch (item.kind) {
        case TrackItemKind::Tall:
            return item.length > 0.0f ? item.length : trackKindInfo(item.kind).length;
        case TrackItemKind::CoinRow:
            // Coins stand 1.5 apart and n coins have n - 1 gaps: 5 coins give 6.0, one coin gives
            // 0. A count below 1 is treated as 1, so the length is never negative.
            return 1.5f * static_cast<float>(std::max(item.count, 1) - 1);
        default:
            return trackKindInfo(item.kind).length;
    }
}

// Returns a pointer to the stored element, or null when no block has that name. Don't hold on to
// it while blocks are being added.
const BlockDef* TrackDef::block(const std::string& name) const {
    for (const auto& b : blocks)
        if (b.name == name) return &b;
    return nullptr;
}

namespace {
// Every block and stage file is one JSON object, named after its file.
template <class Def>
bool startDocument(const json& doc, const std::string& file, Reader& r, Def& def) {
    if (!doc.is_object()) {
        r.fail("(document)", "must be a JSON object");
        return false;
    }
    def.file = file;
    // The name is the file name without its extension: blocks/park.json becomes "park", the name
    // TrackDef::block looks for.
    def.name = std::filesystem::path(file).stem().string();
    return true;
}
}  // namespace

// Reads one block. A problem with the document, its lengths, props or merging rejects the whole
// block, while a bad item only costs that item. Lines for dropped items go to droppedItems; when
// that is null they are lost without a trace.
std::optional<BlockDef> TrackContent::parseBlock(const json& doc, const std::string& file,
                                                 std::string& error,
                                                 std::vector<std::string>* droppedItems) {
    error.clear();
    Reader r(file, error);
    BlockDef b;
    if (!startDocument(doc, file, r, b)) return std::nullopt;
    double maxZ = 0, minZ = 0;
    if (!r.number(doc, "maxZ", "maxZ", maxZ) || !r.number(doc, "minZ", "minZ", minZ, 0.0))
        return std::nullopt;
    // A block of length 0 would never advance the next start point.
    if (!(maxZ > 0.0)) {
        // Indexing with doc["maxZ"] is allowed on a const json only when the key exists. It does
        // here, since number() has no fallback for maxZ and has succeeded.
        r.fail("maxZ", "must be greater than 0 (got " + describe(doc["maxZ"]) + ")");
        return std::nullopt;
    }
    // Set before the items are read, because readItem measures each item against b.maxZ.
    b.maxZ = static_cast<float>(maxZ);
    b.minZ = static_cast<float>(minZ);

    auto items = doc.find("items");
    if (items == doc.end() || !items->is_array()) {
        r.fail("items", "must be an array");
        return std::nullopt;
    }
    // One bad item is left out on its own, with its line; the rest of the block stays.
    auto readItem = [&](const json& it, const std::string& at, Reader& r, TrackItem& item) {
        if (!it.is_object()) {
            r.fail(at, "must be an object");
            return false;
        }
        std::string kindName;
        if (!r.string(it, "kind", at + ".kind", kindName)) return false;
        auto kind = trackKindFromName(kindName);
        if (!kind) {
            r.fail(at + ".kind", "unknown kind '" + kindName + "'");
            return false;
        }
        item.kind = *kind;
        std::int64_t lane = 0;
        double z = 0;
        if (!r.integer(it, "lane", at + ".lane", lane) || !r.number(it, "z", at + ".z", z))
            return false;
        if (lane < -1 || lane > 1) {
            r.fail(at + ".lane", "must be -1, 0 or 1 (got " + describe(it["lane"]) + ")");
            return false;
        }
        // The lane is already known to be -1, 0 or 1, so the narrowing keeps its value.
        item.lane = static_cast<std::int32_t>(lane);
        item.z = static_cast<float>(z);

        switch (item.kind) {
            case TrackItemKind::Tall: {
                double len = 0;
                if (!r.number(it, "length", at + ".length", len, trackKindInfo(item.kind).length))
                    return false;
                if (!(len > 0.0)) {
                    r.fail(at + ".length", "must be greater than 0");
                    return false;
                }
                // Always above 0 here, so trackItemLength below uses this length and not the
                // table's.
                item.length = static_cast<float>(len);
                break;
            }
            case TrackItemKind::Traffic: {
                double speed = 0;
                if (!r.number(it, "speed", at + ".speed", speed, 6.0)) return false;
                if (!(speed > 0.0)) {
                    r.fail(at + ".speed", "must be greater than 0");
                    return false;
                }
                item.speed = static_cast<float>(speed);
                break;
            }
            case TrackItemKind::CoinRow: {
                std::int64_t count = 0;
                double height = 0;
                if (!r.integer(it, "count", at + ".count", count, 5) ||
                    !r.number(it, "height", at + ".height", height, 1.0))
                    return false;
                // Checked while still 64 bits wide. The upper limit also bounds the row's length:
                // 100 coins cover 148.5 units.
                if (count < 1 || count > 100) {
                    r.fail(at + ".count", "must be from 1 to 100");
                    return false;
                }
                if (height < 0.0) {
                    r.fail(at + ".height", "must not be negative");
                    return false;
                }
                item.count = static_cast<std::int32_t>(count);
                item.height = static_cast<float>(height);
                break;
            }
            case TrackItemKind::BigCoin: {
                double height = 0;
                if (!r.number(it, "height", at + ".height", height, 1.0)) return false;
                if (height < 0.0 || height > kMaxBigCoinHeight) {
                    // Only a height given in the file can get here, because the fallback of 1.0
                    // passes the test. That makes it["height"] a valid lookup.
                    r.fail(at + ".height",
                           "must be from 0 to 10 (got " + describe(it["height"]) + ")");
                    return false;
                }
                item.height = static_cast<float>(height);
                break;
            }
            case TrackItemKind::PowerUp: {
                auto flags = it.find("flags");
                if (flags == it.end() || !flags->is_array() || flags->empty()) {
                    r.fail(at + ".flags", "must be a non-empty array");
                    return false;
                }
                for (std::size_t f = 0; f < flags->size(); ++f) {
                    const json& flag = (*flags)[f];
                    // is_string must stay ahead of any_of: get<std::string> throws on a number or
                    // null, and the && keeps it from being reached.
                    const bool known =
                        flag.is_string() &&
                        std::any_of(std::begin(kPowerUpFlags), std::end(kPowerUpFlags),
                                    [&](const char* n) { return flag.get<std::string>() == n; });
                    if (!known) {
                        r.fail(at + ".flags[" + std::to_string(f) + "]",
                               "unknown power-up " + describe(flag));
                        return false;
                    }
                    item.flags.push_back(flag.get<std::string>());
                }
                break;
            }
            // The other kinds need nothing beyond kind, lane and z.
            default:
                break;
        }
        // Must follow the switch, since the length depends on the fields read there. With maxZ 20,
        // a row of 5 coins at z 14 ends at 20 and fits; at 14.5 it ends at 20.5 and is dropped.
        if (item.z < 0.0f || item.z + trackItemLength(item) > b.maxZ) {
            r.fail(at + ".z", "the item must lie within the block, 0 to maxZ " +
                                  describe(doc["maxZ"]) + " (got " + describe(it["z"]) + ")");
            return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < items->size(); ++i) {
        // Each item gets its own error string and Reader. With a shared one, the first bad item
        // would hide the messages of all later ones and leave its text in the block's error.
        std::string itemError;
        Reader ir(file, itemError);
        TrackItem item;
        if (readItem((*items)[i], "items[" + std::to_string(i) + "]", ir, item)) {
            // Kept items close up, so an index in b.items can be lower than the items[i] of an
            // error line, which counts positions in the file.
            b.items.push_back(std::move(item));
        } else if (droppedItems) {
            droppedItems->push_back(std::move(itemError));
        }
    }
    if (!TrackDressing::parseProps(doc, file, b.props, error)) return std::nullopt;
    if (!TrackDressing::parseMerging(doc, file, b.merge, error)) return std::nullopt;
    return b;
}

// Reads one stage file by itself. Block names are only checked for being non-empty texts; load
// finds out whether the blocks exist.
std::optional<StageDef> TrackContent::parseStage(const json& doc, const std::string& file,
                                                 std::string& error) {
    error.clear();
    Reader r(file, error);
    StageDef s;
    if (!startDocument(doc, file, r, s)) return std::nullopt;
    std::int64_t startDistance = 0, startPatternCount = 0;
    // The display name is optional: when it is absent or not a text, the field keeps its default
    // and no error is recorded.
    if (auto it = doc.find("stageName"); it != doc.end() && it->is_string())
        s.stageName = it->get<std::string>();
    if (!r.string(doc, "startPattern", "startPattern", s.startPattern) ||
        !r.integer(doc, "startDistance", "startDistance", startDistance) ||
        !r.integer(doc, "startPatternCount", "startPatternCount", startPatternCount))
        return std::nullopt;
    auto patterns = doc.find("patterns");
    if (patterns == doc.end() || !patterns->is_array() || patterns->empty()) {
        r.fail("patterns", "must be a non-empty array");
        return std::nullopt;
    }
    for (std::size_t i = 0; i < patterns->size(); ++i) {
        const json& p = (*patterns)[i];
        if (!p.is_string() || p.get_ref<const std::string&>().empty()) {
            r.fail("patterns[" + std::to_string(i) + "]", "must be a block name");
            return std::nullopt;
        }
        s.patterns.push_back(p.get<std::string>());
    }
    // Both pools must hold at least one block.
    if (startPatternCount < 1 ||
        startPatternCount >= static_cast<std::int64_t>(s.patterns.size())) {
        // The first startPatternCount patterns are the opening pool, the rest the main pool. Of 6
        // patterns a count of 2 gives indices 0 to 1 and 2 to 5; a count of 6 would leave the main
        // pool empty. Stage::getRandomPattern draws from the same split.
        r.fail("startPatternCount", "must be at least 1 and less than the " +
                                        std::to_string(s.patterns.size()) + " patterns (got " +
                                        std::to_string(startPatternCount) + ")");
        return std::nullopt;
    }
    if (!TrackDressing::parseStageDressing(doc, file, s.dressing, error)) return std::nullopt;
    s.startDistance = static_cast<std::int32_t>(startDistance);
    s.startPatternCount = static_cast<std::int32_t>(startPatternCount);
    return s;
}

// Does not report failure by its return value: the caller gets whatever could be used, and an
// early return leaves the track without stages. The reasons are in track.errors, in the order they
// were found.
TrackDef TrackContent::load(const std::filesystem::path& dir) {
    TrackDef track;
    auto reject = [&](std::string line) {
        // Logged before the next line moves the text away.
        engine::Log::error("track content rejected: " + line);
        track.errors.push_back(std::move(line));
    };

    std::string error;
    const auto trackFile = dir / "track.json";
    auto doc = readJson(trackFile, error);
    if (!doc) {
        reject(error);
        return track;
    }
    // Needs a name of its own, because the Reader keeps a reference to it.
    const std::string trackName = trackFile.string();
    Reader r(trackName, error);
    double spawn = 0, next = 0;
    if (!doc->is_object() || !r.number(*doc, "spawnDistance", "spawnDistance", spawn) ||
        !r.number(*doc, "nextStartPoint", "nextStartPoint", next, 0.0)) {
        // The error is still empty only when the document was not an object, since the || then
        // stops before any field is read.
        reject(error.empty() ? trackName + ": (document): must be a JSON object" : error);
        return track;
    }
    // Patterns are laid this far ahead of the runner: past a few hundred metres
    // the track holds thousands of live pieces and every frame walks them.
    constexpr double kMaxSpawnDistance = 600.0;
    if (!(spawn > 0.0 && spawn <= kMaxSpawnDistance)) {
        reject(trackName + ": spawnDistance: must be greater than 0 and at most 600");
        return track;
    }
    track.spawnDistance = static_cast<float>(spawn);
    track.nextStartPoint = static_cast<float>(next);
    auto stages = doc->find("stages");
    if (stages == doc->end() || !stages->is_array() || stages->empty()) {
        reject(trackName + ": stages: must be a non-empty array");
        return track;
    }

    // Names that failed once. A missing block listed by two stages is read and reported once as a
    // file, yet each place that lists it still adds its own line.
    std::vector<std::string> rejectedBlocks;
    auto loadBlock = [&](const std::string& name) -> const BlockDef* {
        // Stages can share blocks, and a pattern can be listed twice in one pool; the block is
        // stored once. Callers below only test the result for null, so none holds a pointer while
        // track.blocks grows.
        if (const BlockDef* b = track.block(name)) return b;
        if (std::find(rejectedBlocks.begin(), rejectedBlocks.end(), name) != rejectedBlocks.end())
            return nullptr;
        const auto path = dir / "blocks" / (name + ".json");
        std::string err;
        std::optional<BlockDef> def;
        std::vector<std::string> dropped;
        if (auto bdoc = readJson(path, err)) def = parseBlock(*bdoc, path.string(), err, &dropped);
        // Reported before the test of def, so the dropped items are listed even when the block is
        // then rejected for another reason.
        for (std::string& line : dropped) reject(std::move(line));
        if (!def) {
            reject(err);
            rejectedBlocks.push_back(name);
            return nullptr;
        }
        track.blocks.push_back(std::move(*def));
        return &track.blocks.back();
    };

    for (std::size_t i = 0; i < stages->size(); ++i) {
        const json& entry = (*stages)[i];
        const std::string at = trackName + ": stages[" + std::to_string(i) + "]";
        if (!entry.is_string() || entry.get_ref<const std::string&>().empty()) {
            reject(at + ": must be a stage name");
            continue;
        }
        const auto path = dir / "stages" / (entry.get<std::string>() + ".json");
        std::string err;
        std::optional<StageDef> stage;
        if (auto sdoc = readJson(path, err)) stage = parseStage(*sdoc, path.string(), err);
        if (!stage) {
            reject(err);
            continue;
        }
        // Without its start block a stage cannot open, so it is skipped as a whole, unlike one
        // that merely loses a pool block.
        if (!loadBlock(stage->startPattern)) {
            reject(path.string() + ": startPattern: block '" + stage->startPattern +
                   "' is missing or was rejected");
            continue;
        }
        // A missing block leaves its pool; the stage plays on with the others.
        std::vector<std::string> kept;
        std::int32_t openingKept = 0;
        for (std::size_t p = 0; p < stage->patterns.size(); ++p) {
            if (!loadBlock(stage->patterns[p])) {
                reject(path.string() + ": patterns[" + std::to_string(p) + "]: block '" +
                       stage->patterns[p] + "' is missing or was rejected");
                continue;
            }
            // Compares the position in the file, not in kept. With A, B, C, D, a count of 2 and B
            // missing, kept is A, C, D and openingKept is 1; keeping the old count would move C
            // into the opening pool.
            if (static_cast<std::int32_t>(p) < stage->startPatternCount) ++openingKept;
            kept.push_back(stage->patterns[p]);
        }
        // The split rule of parseStage again, now for the blocks that are left. In that example 1
        // of 3 passes; had A been missing too, the stage would go.
        if (openingKept < 1 || openingKept >= static_cast<std::int32_t>(kept.size())) {
            const std::string pool = openingKept < 1 ? "opening" : "main";
            reject(path.string() + ": patterns: no usable block left in the " + pool +
                   " pool; the stage is left out");
            // Blocks already loaded for this stage stay in track.blocks, where later stages can
            // still use them.
            continue;
        }
        // Replaced together and only now, because the loop above needs the file's list and count
        // for its positions and messages.
        stage->patterns = std::move(kept);
        stage->startPatternCount = openingKept;
        track.stages.push_back(std::move(*stage));
    }

    // Super jump and flight are only placed in stage 0 while the next stage
    // is far enough away, which needs a next stage.
    if (track.stages.size() == 1) {
        // Counts the stages that survived, so a track listing two stages falls under this rule
        // when one of them was rejected.
        const StageDef& s0 = track.stages.front();
        bool longInFirst = hasLongPowerUp(*track.block(s0.startPattern));
        for (const auto& p : s0.patterns)
            longInFirst = longInFirst || hasLongPowerUp(*track.block(p));
        if (longInFirst) {
            reject(s0.file +
                   ": patterns: super-jump or flight spawn points in the first stage "
                   "need a track of at least two stages");
            // Empties the track, so the check below adds its "no usable stage" line after this
            // more exact one.
            track.stages.clear();
        }
    }
    if (track.stages.empty()) reject(trackName + ": stages: no usable stage");
    return track;
}

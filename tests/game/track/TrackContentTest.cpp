// The authored track and the loader's authoring limits.

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/platform/BuildSettings.h"
#include "game/run/CoinScript.h"
#include "game/track/TrackContent.h"
#include "support/GameSceneFixture.h"
#include "support/TempDataDir.h"

using nlohmann::json;

// Checks the shipped track as a whole: it loads without a rejection, uses every item kind and
// spawner flag, and has stages in a workable order. An edit to the content alone can fail it.
TEST(TrackContent, AuthoredTrackLoadsWhole) {
    const TrackDef track = TrackContent::load(engine::contentDirectory() / "track");
    // The message is built only when the check fails, so front() isn't reached on an empty list.
    EXPECT_TRUE(track.errors.empty()) << track.errors.front();
    ASSERT_GE(track.stages.size(), 4u);
    EXPECT_GE(track.blocks.size(), 16u);
    EXPECT_GT(track.spawnDistance, 0.0f);

    std::set<TrackItemKind> kinds;
    for (const BlockDef& b : track.blocks)
        for (const TrackItem& item : b.items) kinds.insert(item.kind);
    // BigCoin serves as the last enumerator and the values count up from 0, so its value plus one
    // is the number of kinds. A kind added behind it would need this bound moved.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(TrackItemKind::BigCoin) + 1)
        << "every obstacle and pickup kind is used somewhere";

    // Every spawner flag is used, and super jump and flight stand where they
    // can be placed: the first stage (early on) or after the fourth.
    std::set<std::string> flags, longWhereAllowed;
    // The opening block is listed apart from the patterns, so its name is added before the items
    // are searched. The index counts from 0: i > 3 is the fifth stage onwards.
    for (std::size_t i = 0; i < track.stages.size(); ++i) {
        const StageDef& s = track.stages[i];
        std::vector<std::string> names = s.patterns;
        names.push_back(s.startPattern);
        for (const std::string& n : names)
            for (const TrackItem& item : track.block(n)->items)
                for (const std::string& f : item.flags) {
                    flags.insert(f);
                    if ((f == "superJump" || f == "fly") && (i == 0 || i > 3))
                        longWhereAllowed.insert(f);
                }
    }
    // Sets keep each flag once, so these sizes count different flags and not how often they occur.
    // The 2 stands for superJump and fly, both found in a stage where they are allowed.
    EXPECT_EQ(flags.size(), 8u);
    EXPECT_EQ(longWhereAllowed.size(), 2u);

    // Starts at -1 so that a first stage with start distance 0 passes the strict comparison below.
    std::int32_t last = -1;
    for (const StageDef& s : track.stages) {
        EXPECT_GE(s.startPatternCount, 1) << s.file;
        // The first startPatternCount blocks form the opening pool and the rest the main pool.
        // Staying below the size leaves at least one block for the main pool.
        EXPECT_LT(s.startPatternCount, static_cast<int>(s.patterns.size())) << s.file;
        EXPECT_GT(s.startDistance, last) << s.file << ": stages take over in order";
        last = s.startDistance;
    }
}

// Walks through single mistakes in a block file, then checks that one bad item among three goes
// alone, and last that values on the edge of the limits are accepted.
TEST(TrackContent, BlockLimitsNameTheFileAndField) {
    struct Case {
        const char* doc;
        const char* field;
    };
    // Lanes are whole numbers from -1 to 1. An item has to fit in the block with its length: a
    // parked car at z 39 of 40 is refused, while a big coin, which has no length, may stand at 40
    // but not at 40.5.
    const Case cases[] = {
        {R"({"maxZ": 0, "items": []})", "maxZ"},  // would never advance the next start point
        {R"({"maxZ": -5, "items": []})", "maxZ"},
        {R"({"items": []})", "maxZ"},
        {R"({"maxZ": 40})", "items"},
        {R"({"maxZ": 40, "items": [{"kind": "parked", "lane": 2, "z": 5}]})", "items[0].lane"},
        {R"({"maxZ": 40, "items": [{"kind": "parked", "lane": 1.5, "z": 5}]})", "items[0].lane"},
        {R"({"maxZ": 40, "items": [{"kind": "rocket", "lane": 0, "z": 5}]})", "items[0].kind"},
        {R"({"maxZ": 40, "items": [{"kind": "parked", "lane": 0, "z": 39}]})", "items[0].z"},
        {R"({"maxZ": 40, "items": [{"kind": "tall", "lane": 0, "z": 1, "length": 0}]})",
         "items[0].length"},
        {R"({"maxZ": 40, "items": [{"kind": "coinRow", "lane": 0, "z": 1, "count": 0}]})",
         "items[0].count"},
        {R"({"maxZ": 40, "items": [{"kind": "powerUp", "lane": 0, "z": 1, "flags": ["jetpack"]}]})",
         "items[0].flags[0]"},
        {R"({"maxZ": 40, "items": [{"kind": "traffic", "lane": 0, "z": 1, "speed": "fast"}]})",
         "items[0].speed"},
        {R"({"maxZ": 40, "items": [{"kind": "bigCoin", "lane": 0, "z": 5, "height": -1}]})",
         "items[0].height"},
        {R"({"maxZ": 40, "items": [{"kind": "bigCoin", "lane": 0, "z": 5, "height": 11}]})",
         "items[0].height"},
        {R"({"maxZ": 40, "items": [{"kind": "bigCoin", "lane": 0, "z": 5, "height": "up"}]})",
         "items[0].height"},
        {R"({"maxZ": 40, "items": [{"kind": "bigCoin", "lane": -2, "z": 5}]})", "items[0].lane"},
        {R"({"maxZ": 40, "items": [{"kind": "bigCoin", "lane": 0, "z": 40.5}]})", "items[0].z"},
        {R"({"maxZ": 40, "items": [{"kind": "bigCoin", "lane": 0}]})", "items[0].z"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::vector<std::string> dropped;
        // With a list for dropped entries, a bad item is reported there and the block is still
        // returned. Block-level mistakes go to error instead.
        auto block = TrackContent::parseBlock(json::parse(c.doc), "blocks/b.json", error, &dropped);
        // A bad item is left out alone; a bad block field rejects the block.
        const bool itemField = std::string(c.field).rfind("items[", 0) == 0;
        EXPECT_EQ(block.has_value(), itemField) << c.doc;
        // If an item case reports anything other than exactly one dropped line, this falls back to
        // error and the prefix check below fails.
        const std::string line = itemField && dropped.size() == 1 ? dropped[0] : error;
        EXPECT_EQ(line.rfind(std::string("blocks/b.json: ") + c.field + ":", 0), 0u)
            << c.doc << " -> " << line;
        // Each document holds a single item at most, so a block that survives must be empty.
        if (block) {
            EXPECT_TRUE(block->items.empty()) << c.doc;
        }
    }
    {
        // Only the bad one of three items goes.
        std::string error;
        std::vector<std::string> dropped;
        // The second item stands in lane 7, outside the three lanes; its neighbours are fine.
        auto block = TrackContent::parseBlock(json::parse(R"({"maxZ": 40, "items": [
            {"kind": "parked", "lane": 0, "z": 5}, {"kind": "parked", "lane": 7, "z": 9},
            {"kind": "coinRow", "lane": 1, "z": 10}]})"),
                                              "blocks/three.json", error, &dropped);
        ASSERT_TRUE(block) << error;
        ASSERT_EQ(block->items.size(), 2u);
        // The list closes up: the coin row was the third item in the file and is now at index 1.
        EXPECT_EQ(block->items[1].kind, TrackItemKind::CoinRow);
        ASSERT_EQ(dropped.size(), 1u);
        // The message still counts positions as the file does, so an author can find the entry
        // even after others were dropped.
        EXPECT_EQ(dropped[0].rfind("blocks/three.json: items[1].lane:", 0), 0u) << dropped[0];
    }
    std::string error;
    auto ok = TrackContent::parseBlock(
        json::parse(
            R"({"maxZ": 40, "items": [{"kind": "coinRow", "lane": -1, "z": 10, "count": 5}]})"),
        "blocks/ok.json", error);
    ASSERT_TRUE(ok) << error;
    // The block's name comes from the path, without the folder and the extension.
    EXPECT_EQ(ok->name, "ok");
    // Measured from the first coin to the last, five coins have four gaps, so a length of 6 is 1.5
    // per gap.
    EXPECT_FLOAT_EQ(trackItemLength(ok->items[0]), 6.0f);

    // A big coin on the block's far edge, raised over a jump; the height defaults to 1.
    auto big = TrackContent::parseBlock(json::parse(R"({"maxZ": 40, "items": [
        {"kind": "bigCoin", "lane": 1, "z": 40, "height": 2.5},
        {"kind": "bigCoin", "lane": -1, "z": 0}]})"),
                                        "blocks/big.json", error);
    ASSERT_TRUE(big) << error;
    ASSERT_EQ(big->items.size(), 2u);
    EXPECT_EQ(big->items[0].kind, TrackItemKind::BigCoin);
    // Both outer lanes and both ends of the block, z 0 and z 40, are valid places for a big coin.
    EXPECT_EQ(big->items[0].lane, 1);
    EXPECT_FLOAT_EQ(big->items[0].height, 2.5f);
    EXPECT_FLOAT_EQ(big->items[1].height, 1.0f);
    EXPECT_FLOAT_EQ(trackItemLength(big->items[0]), 0.0f);
}

// The patterns list is split in two by startPatternCount, the front for the opening and the rest
// for the main part. A stage is refused when either half would be empty, or when a required field
// is missing or not a whole number.
TEST(TrackContent, StageLimitsKeepBothPools) {
    struct Case {
        const char* doc;
        const char* field;
    };
    const Case cases[] = {
        {R"({"startPattern": "s", "startDistance": 0, "startPatternCount": 1, "patterns": []})",
         "patterns"},
        {R"({"startPattern": "s", "startDistance": 0, "startPatternCount": 0, "patterns": ["a", "b"]})",
         "startPatternCount"},
        // Every block in the opening pool leaves the main pool empty.
        {R"({"startPattern": "s", "startDistance": 0, "startPatternCount": 2, "patterns": ["a", "b"]})",
         "startPatternCount"},
        {R"({"startDistance": 0, "startPatternCount": 1, "patterns": ["a", "b"]})", "startPattern"},
        {R"({"startPattern": "s", "startDistance": 0.5, "startPatternCount": 1, "patterns": ["a", "b"]})",
         "startDistance"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Unlike a bad item in a block, a bad stage field leaves nothing to return, so the parse
        // gives no stage at all.
        EXPECT_FALSE(TrackContent::parseStage(json::parse(c.doc), "stages/s.json", error)) << c.doc;
        EXPECT_EQ(error.rfind(std::string("stages/s.json: ") + c.field + ":", 0), 0u)
            << c.doc << " -> " << error;
    }
}

// A rejected block leaves the stages that list it; a stage goes only when a
// pool is left empty. Each rejection is one line.
TEST(TrackContent, RejectedBlockLeavesItsStagesPools) {
    velimo_test::TempDir dir;
    // Creates the folder first, since a stream doesn't do that. The stream is a temporary and
    // closes at the end of the statement, so the text is on disk before the loader reads it.
    auto write = [&](const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((dir.path() / rel).parent_path());
        std::ofstream(dir.path() / rel) << text;
    };
    // The order matters for the checks below, because the errors come out in the order in which
    // the stages are worked through.
    write("track.json", R"({"spawnDistance": 100, "stages": ["good", "bad", "mended"]})");
    // The opening pool is a and zero, the main pool b and item. Losing zero leaves a alone in the
    // opening, so the count must drop from 2 to 1. If it stayed at 2, block b would slip into the
    // opening pool.
    write(
        "stages/mended.json",
        R"({"startPattern": "a", "startDistance": 900, "startPatternCount": 2, "patterns": ["a", "zero", "b", "item"]})");
    // One good item and one of an unknown kind: the block stays usable with the first, so the
    // stage above keeps it.
    write(
        "blocks/item.json",
        R"({"maxZ": 40, "items": [{"kind": "parked", "lane": 0, "z": 5}, {"kind": "x", "lane": 0, "z": 9}]})");
    write(
        "stages/good.json",
        R"({"startPattern": "a", "startDistance": 0, "startPatternCount": 1, "patterns": ["a", "b"]})");
    // The main pool is zero alone, so rejecting that block empties it and takes the stage with it.
    write(
        "stages/bad.json",
        R"({"startPattern": "a", "startDistance": 500, "startPatternCount": 1, "patterns": ["a", "zero"]})");
    write("blocks/a.json", R"({"maxZ": 30, "items": []})");
    write("blocks/b.json", R"({"maxZ": 40, "items": [{"kind": "parked", "lane": 0, "z": 5}]})");
    // A length of 0 rejects the whole block, and both stages that list it have to cope.
    write("blocks/zero.json", R"({"maxZ": 0, "items": []})");

    // Set up before the load so that its lines are captured.
    engine::LogCapture log;
    const TrackDef track = TrackContent::load(dir.path());
    ASSERT_EQ(track.stages.size(), 2u);
    EXPECT_EQ(track.stages[0].name, "good");
    EXPECT_EQ(track.stages[1].name, "mended");
    EXPECT_EQ(track.stages[1].patterns, (std::vector<std::string>{"a", "b", "item"}));
    EXPECT_EQ(track.stages[1].startPatternCount, 1);
    ASSERT_EQ(track.block("item")->items.size(), 1u);
    // The block zero is reported once although two stages list it. Then come the gap it leaves in
    // bad, the empty pool there, the gap in mended, and the dropped item.
    ASSERT_EQ(track.errors.size(), 5u);
    EXPECT_NE(track.errors[0].find("zero.json: maxZ:"), std::string::npos) << track.errors[0];
    EXPECT_NE(track.errors[1].find("bad.json: patterns[1]:"), std::string::npos) << track.errors[1];
    EXPECT_NE(track.errors[2].find("bad.json: patterns: no usable block left in the main pool"),
              std::string::npos)
        << track.errors[2];
    EXPECT_NE(track.errors[3].find("mended.json: patterns[1]:"), std::string::npos)
        << track.errors[3];
    EXPECT_NE(track.errors[4].find("item.json: items[1].kind:"), std::string::npos)
        << track.errors[4];
    // One log line for each entry in errors, so nothing is logged twice or left out.
    EXPECT_EQ(log.count("track content rejected"), 5);
}

// Super jump and flight spawn points in the first stage need a second stage.
TEST(TrackContent, LongPowerUpsInAOneStageTrackAreRejected) {
    velimo_test::TempDir dir;
    auto write = [&](const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((dir.path() / rel).parent_path());
        std::ofstream(dir.path() / rel) << text;
    };
    write("track.json", R"({"spawnDistance": 100, "stages": ["only"]})");
    // The opening pool is a and the main pool is the block with the flight spawn point. Both pools
    // are filled, so the lack of a second stage is what gets this one refused.
    write(
        "stages/only.json",
        R"({"startPattern": "a", "startDistance": 0, "startPatternCount": 1, "patterns": ["a", "fly"]})");
    write("blocks/a.json", R"({"maxZ": 30, "items": []})");
    write("blocks/fly.json",
          R"({"maxZ": 30, "items": [{"kind": "powerUp", "lane": 0, "z": 5, "flags": ["fly"]}]})");
    engine::LogCapture log;
    const TrackDef track = TrackContent::load(dir.path());
    EXPECT_TRUE(track.stages.empty());
    ASSERT_FALSE(track.errors.empty());
    // The error names the stage's patterns and not the block file, because the block is valid by
    // itself and its place in this track is the problem.
    EXPECT_NE(track.errors[0].find("only.json: patterns:"), std::string::npos) << track.errors[0];
}

// A placed block brings its big coins: worth-ten coins at their lane, height and z.
TEST(TrackContent, BigCoinsArePlacedWithTheirBlock) {
    // Compares the definition of a block with the objects that its template creates, so the path
    // from the loaded data to the placed coins is covered.
    velimo_test::GameSceneFixture run;
    const BlockDef* def = TrackContent::current().block("bonus_alley");
    ASSERT_NE(def, nullptr);
    engine::GameObject* block =
        engine::Templates::Instantiate(TrackContent::blockTemplateName("bonus_alley"));
    ASSERT_NE(block, nullptr);
    // Both lists are kept in order and compared whole, so the coins must also be created in the
    // order of the definition.
    std::vector<glm::vec3> expected, found;
    // Lanes are 2 units apart: lane -1 gives x = -2 and lane 1 gives x = 2. Height and z are taken
    // over as they are, relative to the block's root.
    for (const TrackItem& item : def->items)
        if (item.kind == TrackItemKind::BigCoin)
            expected.emplace_back(2.0f * static_cast<float>(item.lane), item.height, item.z);
    for (const auto& child : block->children())
        if (child->GetComponent<BigCoinScript>())
            found.push_back(child->transform().localPosition());
    // Without this, a block that had lost its big coins would pass, as two empty lists are equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
}

// The engine templates of the authored track: one per block and one per stage.

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/physics/Collider.h"
#include "game/track/MovingObstacle.h"
#include "game/track/Pattern.h"
#include "game/track/RunConstants.h"
#include "game/track/Stage.h"
#include "game/track/TrackContent.h"
#include "game/track/TrackDressing.h"
#include "game/track/TrackPiece.h"
#include "game/track/TrackRun.h"

using engine::BoxCollider;
using engine::GameObject;

namespace {

// The single track shared by the functions below: registerTemplates overwrites it, current and
// stageTemplates read it. As a function-local static it is built on first use, so a call made
// while other files' globals are still being set up finds it ready.
TrackDef& registered() {
    static TrackDef track;
    return track;
}

// Heights of the five coins of an arc, one gridLength apart and symmetrical around the third. The
// CoinArc loop in buildItem counts to 5 by itself, so a change of length here needs the same
// change there. An arc takes its heights from here and ignores item.height.
constexpr float kCoinArcHeights[] = {1.0f, 2.4f, 3.06f, 2.4f, 1.0f};

// Makes the child object that an item's colliders and components hang on. Its x is the lane number
// times laneWidth, so lane 0 stands at x 0 and lane -1 mirrors lane 1. Its y is 0, which is why
// the boxes below give their heights from the ground. A null tag leaves the object's tag as
// created.
GameObject* piece(GameObject& block, const char* name, const TrackItem& item, float z,
                  const char* tag) {
    GameObject* go = GameObject::Create(name, &block.transform());
    go->transform().setLocalPosition(
        glm::vec3(RunConstants::laneWidth * static_cast<float>(item.lane), 0.0f, z));
    if (tag) go->setTag(tag);
    auto* info = go->AddComponent<TrackPiece>();
    info->kind = item.kind;
    info->lane = item.lane;
    info->length = trackItemLength(item);
    return go;
}

// The solid part of a kind: a box from its bottom up, from the near edge along z.
void solid(GameObject& go, const TrackKindInfo& k, float length) {
    auto* box = go.AddComponent<BoxCollider>();
    box->size = glm::vec3(k.width, k.height, length);
    // The box is placed by its centre, so half of each extent is added to its starting edge:
    // bottom 1 and height 2 give a centre at y 2 and a box from 1 to 3, while z runs from 0 to
    // length.
    box->center = glm::vec3(0.0f, k.bottom + 0.5f * k.height, 0.5f * length);
}

BoxCollider* trigger(GameObject& go, glm::vec3 size, glm::vec3 center) {
    auto* box = go.AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = size;
    box->center = center;
    return box;
}

// A coin is an instance of the "Coin" template and not a piece(), so no TrackPiece is added to it
// here. The template is looked up when the block is built, not when the block is registered. The
// quaternion is given w first, so 1, 0, 0, 0 is no rotation.
void coin(GameObject& block, const TrackItem& item, float height, float z) {
    engine::Templates::Instantiate(
        "Coin", glm::vec3(RunConstants::laneWidth * static_cast<float>(item.lane), height, z),
        glm::quat(1, 0, 0, 0), &block.transform());
}

// Puts one item of a block under the block's root. Each TrackRun hook is optional and is tested
// before the call; without it the colliders and tags are the same. The hooks for triggers run
// after the trigger is added, so they can find it on the object they are given.
void buildItem(GameObject& block, const TrackItem& item) {
    const TrackKindInfo& k = trackKindInfo(item.kind);
    const float length = trackItemLength(item);
    switch (item.kind) {
        case TrackItemKind::Parked:
            solid(*piece(block, "ParkedCar", item, item.z, "Obstacle"), k, length);
            break;
        case TrackItemKind::Tall:
            solid(*piece(block, "Bus", item, item.z, "Obstacle"), k, length);
            break;
        case TrackItemKind::Low: {
            GameObject* bar = piece(block, "LowBar", item, item.z, "Obstacle");
            solid(*bar, k, length);
            // Under the bar and half a unit either side of it: no jumping out.
            GameObject* zone = GameObject::Create("SlideZone", &bar->transform());
            // The zone reaches from the ground to the underside of the bar. It shares the bar's
            // middle, so the extra unit of length is split evenly: a bar of length 1 gets a zone
            // from z -0.5 to 1.5.
            trigger(*zone, glm::vec3(k.width, k.bottom, length + 1.0f),
                    glm::vec3(0.0f, 0.5f * k.bottom, 0.5f * length));
            if (TrackRun::slideZone) TrackRun::slideZone(*zone);
            break;
        }
        case TrackItemKind::Traffic: {
            GameObject* car = piece(block, "Car", item, item.z, "MovingObstacle");
            solid(*car, k, length);
            // Its sound first: the moving rule finds the source as it wakes.
            if (TrackRun::trafficSound) TrackRun::trafficSound(*car);
            auto* move = car->AddComponent<MovingObstacle>();
            // A positive speed drives the car towards lower z, against the direction in which
            // lengths and coin rows are laid out.
            move->vec = glm::vec3(0.0f, 0.0f, -item.speed);
            move->volume = 0.5f;
            break;
        }
        case TrackItemKind::Springboard: {
            GameObject* board = piece(block, "Springboard", item, item.z, nullptr);
            // This box has its own height of 0.5 and is centred at 0.25 so that it rests on the
            // ground; the kind's height is not used. With no solid box and no obstacle tag, the
            // board itself is only a trigger.
            trigger(*board, glm::vec3(k.width, 0.5f, length),
                    glm::vec3(0.0f, 0.25f, 0.5f * length));
            if (TrackRun::springboard) TrackRun::springboard(*board);
            break;
        }
        case TrackItemKind::Barrier: {
            GameObject* barrier = piece(block, "Barrier", item, item.z, "Obstacle");
            solid(*barrier, k, length);
            // Just past the barrier, in its lane: reached only by clearing it.
            GameObject* pass = GameObject::Create("BarrierTrigger", &barrier->transform());
            // The trigger is 0.5 deep around length + 1: behind a barrier of length 1 it spans z
            // 1.75 to 2.25, clear of the solid box. It stands 3 high from the ground.
            trigger(*pass, glm::vec3(k.width, 3.0f, 0.5f), glm::vec3(0.0f, 1.5f, length + 1.0f));
            if (TrackRun::barrierPass) TrackRun::barrierPass(*pass);
            break;
        }
        case TrackItemKind::CoinRow:
            // The first coin lies at item.z itself, so a count of 3 ends two grid steps further
            // on. A count of 0 or less lays none.
            for (int i = 0; i < item.count; ++i)
                coin(block, item, item.height,
                     item.z + RunConstants::gridLength * static_cast<float>(i));
            break;
        case TrackItemKind::CoinArc:
            for (int i = 0; i < 5; ++i)
                coin(block, item, kCoinArcHeights[i],
                     item.z + RunConstants::gridLength * static_cast<float>(i));
            break;
        case TrackItemKind::BigCoin:
            engine::Templates::Instantiate(
                "BigCoin",
                glm::vec3(RunConstants::laneWidth * static_cast<float>(item.lane), item.height,
                          item.z),
                glm::quat(1, 0, 0, 0), &block.transform());
            break;
        case TrackItemKind::PowerUp: {
            GameObject* spot = piece(block, "PowerUp", item, item.z, nullptr);
            // piece() has set y to 0, so the spot is lifted one unit by adding to the position it
            // already has, which keeps its lane and z.
            spot->transform().setLocalPosition(spot->transform().localPosition() +
                                               glm::vec3(0.0f, 1.0f, 0.0f));
            GameObject::Create("Placeholder", &spot->transform());
            auto* flags = spot->AddComponent<PowerUpSpawnPoint>();
            // Flags add up, so one spot can allow several kinds. A text that matches none of these
            // names is passed over without a report, and a flag not listed keeps the component's
            // default.
            for (const auto& f : item.flags) {
                if (f == "empty") flags->empty = true;
                if (f == "magnet") flags->magnet = true;
                if (f == "score") flags->score = true;
                if (f == "superJump") flags->superJump = true;
                if (f == "fly") flags->fly = true;
                if (f == "shield") flags->shield = true;
                if (f == "letter") flags->letter = true;
                if (f == "akbil") flags->akbil = true;
            }
            break;
        }
    }
}

// Fills an empty root with a block: its z range, then its items, then its props. The builder runs
// finishBlock after this returns, so that step sees the whole block.
void buildBlock(GameObject& root, const BlockDef& def) {
    auto* pattern = root.AddComponent<Pattern>();
    pattern->maxZ = def.maxZ;
    pattern->minZ = def.minZ;
    // The block brings what stands on the street; the floor is the scene's one StreetFloor.
    for (const auto& item : def.items) buildItem(root, item);
    TrackDressing::buildProps(root, def.props, def.maxZ, def.merge);
}

// Pairs a block's template name with its maxZ, so a stage needs no TrackDef later. A name the
// track lacks still gives a template name, with a length of 0.
PatternTemplate patternTemplate(const TrackDef& track, const std::string& block) {
    const BlockDef* def = track.block(block);
    return {TrackContent::blockTemplateName(block), def ? def->maxZ : 0.0f};
}

}  // namespace

// Stores the track, then registers one builder per block and per stage. No object is made here;
// that happens when a template is instantiated. finishBlock may be empty.
void TrackContent::registerTemplates(const TrackDef& track, BlockStep finishBlock,
                                     BlockStep blockLook) {
    registered() = track;
    // Builders hold their own copies: a later load may replace the registered track.
    for (const BlockDef& def : track.blocks) {
        // The builder shares ownership of this copy, which therefore lives as long as the builder
        // does. It is const because every instance of the block is built from the same one.
        auto shared = std::make_shared<const BlockDef>(def);
        engine::Templates::Register(
            blockTemplateName(def.name),
            [shared, finishBlock](GameObject& root) {
                buildBlock(root, *shared);
                if (finishBlock) finishBlock(root);
            },
            blockLook);
    }
    // What a stage builder needs, with its block names already resolved to template names and
    // lengths against the track being registered.
    struct StageData {
        std::string stageName;
        PatternTemplate startPattern;
        std::int32_t startDistance;
        std::int32_t startPatternCount;
        std::vector<PatternTemplate> patterns;
        StageDressingDef dressing;
    };
    for (const StageDef& def : track.stages) {
        auto data = std::make_shared<StageData>();
        data->stageName = def.stageName;
        data->startPattern = patternTemplate(track, def.startPattern);
        data->startDistance = def.startDistance;
        data->startPatternCount = def.startPatternCount;
        for (const auto& p : def.patterns) data->patterns.push_back(patternTemplate(track, p));
        data->dressing = def.dressing;
        engine::Templates::Register(stageTemplateName(def.name), [data](GameObject& root) {
            auto* s = root.AddComponent<Stage>();
            s->stageName = data->stageName;
            s->startPattern = data->startPattern;
            s->startDistance = data->startDistance;
            s->startPatternCount = data->startPatternCount;
            s->patterns = data->patterns;
            root.AddComponent<StageDressing>()->def = data->dressing;
        });
    }
}

// The reference stays valid for the whole run, but the next registerTemplates changes what it
// refers to. Before the first one it is a default TrackDef.
const TrackDef& TrackContent::current() {
    return registered();
}

// Lists the stages in the track's order under the names registerTemplates used, so each can be
// instantiated by its name. Empty until a track with stages is registered.
std::vector<StageTemplate> TrackContent::stageTemplates() {
    std::vector<StageTemplate> out;
    for (const StageDef& def : registered().stages)
        out.push_back({stageTemplateName(def.name), def.startDistance});
    return out;
}

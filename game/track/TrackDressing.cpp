/*
 * Turns the authored JSON for roadside props and stage dressing into plain definitions, then
 * builds game objects from them under a block. Parsing comes first: field checks share one error
 * line, and the first problem stops the document that holds it. When a block is built, its
 * authored props are laid first, then the pedestrians and parked cars its parent stage asks for,
 * both through the same builder. Vehicles and pedestrians are instantiated by template name, so
 * the templates must be registered before a block that uses them is built.
 */
#include "game/track/TrackDressing.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "game/track/MeshMerger.h"
#include "game/track/StreetProps.h"

using engine::GameObject;
using nlohmann::json;

namespace {

struct PropName {
    const char* name;
    PropKind kind;
};
// Maps the "kind" string of a prop to its enum value. Matching is exact and case-sensitive, and a
// name not listed here fails the block's parse, so a new PropKind needs a row before it can be
// authored.
constexpr PropName kPropNames[] = {
    {"skyTrigger", PropKind::SkyTrigger}, {"parkedCar", PropKind::ParkedCar},
    {"truck", PropKind::Truck},           {"pedestrian", PropKind::Pedestrian},
    {"spinner", PropKind::Spinner},       {"beacon", PropKind::Beacon},
    {"ticker", PropKind::Ticker},         {"roadStart", PropKind::RoadStart},
};

// Where things stand beside the road: the kerb strip for vehicles, the
// pavement for people and signs (the street's lamps stand at 4).
constexpr float kKerbX = 4.7f;
constexpr float kPavementX = 5.4f;
constexpr const char* kTruckTemplate = "Vehicle_Truck";

// Renders a JSON value for an error message, cut to 40 characters plus "..." so a large array or
// object can't flood the line.
std::string shown(const json& v) {
    std::string s = v.dump();
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

// Records the first problem as "<file>: <field>: <why>".
struct Check {
    // Both members are references, so a Check must not outlive the file name and error string it
    // was made from.
    const std::string& file;
    std::string& error;
    // Keeps an error that is already set, so the first problem is the one reported. It always
    // returns false, which lets callers write `return c.fail(...)`.
    bool fail(const std::string& field, const std::string& why) {
        if (error.empty()) error = file + ": " + field + ": " + why;
        return false;
    }
    // Reads an optional number within the inclusive range lo to hi. A missing key counts as
    // success and leaves `out` alone, so callers put the default there beforehand; a bad value
    // also leaves it unchanged.
    bool number(const json& obj, const char* key, const std::string& field, float& out, double lo,
                double hi) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;  // keeps its default
        if (!it->is_number()) return fail(field, "must be a number (got " + shown(*it) + ")");
        const double v = it->get<double>();
        // Written as a negated "in range" test so that NaN, which fails every comparison, is
        // rejected too.
        if (!(v >= lo && v <= hi))
            return fail(field, "must be from " + shown(json(lo)) + " to " + shown(json(hi)) +
                                   " (got " + shown(*it) + ")");
        out = static_cast<float>(v);
        return true;
    }
    // Reads an optional array of exactly N numbers into N consecutive floats starting at `out`;
    // callers pass the address of a glm vector's x. Elements are written as they pass, so a bad
    // third element leaves the first two already stored.
    template <int N>
    bool vector(const json& obj, const char* key, const std::string& field, float* out, double lo,
                double hi) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_array() || it->size() != N)
            return fail(field, "must be an array of " + std::to_string(N) + " numbers (got " +
                                   shown(*it) + ")");
        for (int i = 0; i < N; ++i) {
            const json& v = (*it)[static_cast<std::size_t>(i)];
            if (!v.is_number() || !(v.get<double>() >= lo && v.get<double>() <= hi))
                return fail(field + "[" + std::to_string(i) + "]",
                            "must be a number from " + shown(json(lo)) + " to " + shown(json(hi)) +
                                " (got " + shown(v) + ")");
            out[i] = v.get<float>();
        }
        return true;
    }
    bool count(const json& obj, const char* key, const std::string& field, std::int32_t& out,
               int hi) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        // The comparison is done in 64 bits before narrowing, so a huge number can't wrap into the
        // range. A value such as 3.0 is refused, as JSON stores it as a float and not an integer.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > hi)
            return fail(field, "must be a whole number from 0 to " + std::to_string(hi) + " (got " +
                                   shown(*it) + ")");
        out = static_cast<std::int32_t>(it->get<std::int64_t>());
        return true;
    }
};

// Fills `p` from one entry of "props"; `at` is its path for messages, such as "props[2]". Fields
// common to every kind are checked first, then those of its own kind. Fields that belong to
// another kind are ignored, not rejected.
bool parseProp(const json& it, const std::string& at, float maxZ, Check& c, PropDef& p) {
    if (!it.is_object()) return c.fail(at, "must be an object");
    auto kind = it.find("kind");
    if (kind == it.end() || !kind->is_string()) return c.fail(at + ".kind", "missing");
    const auto* named = std::find_if(std::begin(kPropNames), std::end(kPropNames),
                                     [&](const PropName& n) { return *kind == n.name; });
    if (named == std::end(kPropNames))
        return c.fail(at + ".kind", "unknown prop '" + kind->get<std::string>() + "'");
    p.kind = named->kind;
    if (it.find("z") == it.end()) return c.fail(at + ".z", "missing");
    if (!c.number(it, "z", at + ".z", p.z, 0.0, maxZ)) return false;
    // The range check below would let 0 or 0.5 through, so the two legal values are tested here
    // first. With no "side" the prop keeps the default of 1, the right.
    if (auto side = it.find("side"); side != it.end() && *side != -1 && *side != 1)
        return c.fail(at + ".side", "must be -1 or 1 (got " + shown(*side) + ")");
    if (!c.number(it, "side", at + ".side", p.side, -1.0, 1.0) ||
        !c.number(it, "height", at + ".height", p.height, 0.0, 30.0))
        return false;
    switch (p.kind) {
        case PropKind::SkyTrigger: {
            // Unlike most fields this one has no default: a sky trigger without an index is an
            // error.
            auto index = it.find("index");
            if (index == it.end() || !index->is_number_integer() || (*index != 0 && *index != 1))
                return c.fail(at + ".index", "must be 0 (night) or 1 (day)");
            p.index = index->get<std::int32_t>();
            break;
        }
        case PropKind::Truck:
            // The default goes in before the read, because number() leaves the field untouched
            // when the key is absent. Spinner and ticker below do the same.
            p.speed = 2.0f;
            if (!c.number(it, "speed", at + ".speed", p.speed, 0.0, 20.0)) return false;
            break;
        case PropKind::Spinner:
            p.rotation = {0.0f, 2.0f, 0.0f};
            if (!c.vector<3>(it, "rotation", at + ".rotation", &p.rotation.x, -45.0, 45.0))
                return false;
            break;
        case PropKind::Ticker:
            p.rate = {0.25f, 0.0f};
            if (!c.vector<2>(it, "rate", at + ".rate", &p.rate.x, -10.0, 10.0)) return false;
            break;
        case PropKind::ParkedCar: {
            auto cars = it.find("cars");
            // No "cars" means any vehicle may be drawn, while an empty array is an error, so a
            // parsed parked car never ends up with an empty list.
            if (cars == it.end()) {
                p.cars = TrackDressing::vehicleTemplates();
                break;
            }
            if (!cars->is_array() || cars->empty())
                return c.fail(at + ".cars", "must be a non-empty array of vehicle names");
            const auto& known = TrackDressing::vehicleTemplates();
            for (std::size_t i = 0; i < cars->size(); ++i) {
                const json& car = (*cars)[i];
                if (!car.is_string() ||
                    std::find(known.begin(), known.end(), car.get<std::string>()) == known.end())
                    return c.fail(at + ".cars[" + std::to_string(i) + "]",
                                  "unknown vehicle " + shown(car));
                p.cars.push_back(car.get<std::string>());
            }
            break;
        }
        default:
            break;
    }
    return true;
}

// Creates the object shared by every prop kind, `x` across the street and the rest from the
// definition, and tags it with a PropPiece so the look step can read its kind and height.
GameObject* propObject(GameObject& block, const char* name, const PropDef& p, float x) {
    GameObject* go = GameObject::Create(name, &block.transform());
    go->transform().setLocalPosition({x, p.height, p.z});
    auto* piece = go->AddComponent<PropPiece>();
    piece->kind = p.kind;
    piece->height = p.height;
    return go;
}

// A sign without an authored height stands at `fallback`.
PropDef withHeight(PropDef p, float fallback) {
    // Zero, the default, counts as not authored. `p` is a copy, so the block's definition keeps
    // its 0 while the built object and its PropPiece get the fallback.
    if (p.height <= 0.0f) p.height = fallback;
    return p;
}

// The child of the block that draws a kind of its props as one mesh.
GameObject& mergedGroup(GameObject& block, const char* name) {
    // Looks for a group made by an earlier prop of this block, so all members share one. The
    // MeshMerger test keeps another child of the same name from being taken for it.
    for (const auto& c : block.children())
        if (c->name() == name && c->GetComponent<MeshMerger>()) return *c;
    GameObject* group = GameObject::Create(name, &block.transform());
    group->AddComponent<MeshMerger>();
    return *group;
}

void buildProp(GameObject& block, const PropDef& p, const PropMerging& m) {
    switch (p.kind) {
        case PropKind::SkyTrigger: {
            GameObject* go = propObject(block, "SkyboxTrigger", p, 0.0f);
            auto* box = go->AddComponent<engine::BoxCollider>();
            box->isTrigger = true;
            box->size = glm::vec3(14.0f, 12.0f, 1.0f);
            // The centre sits half the height up and half the depth ahead, so the box rests on the
            // object's origin: a trigger authored at z 20 with height 0 spans y 0 to 12 and z 20
            // to 21.
            box->center = glm::vec3(0.0f, 6.0f, 0.5f);
            go->AddComponent<SkyboxTrigger>()->triggerIndex = p.index;
            break;
        }
        case PropKind::ParkedCar: {
            GameObject* go = propObject(block, "RandomCar", p, p.side * kKerbX);
            // Parked facing the traffic of its side.
            if (p.side < 0.0f) go->transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
            GameObject::Create("Placeholder", &go->transform());
            go->AddComponent<RandomCar>()->carPrefabs = p.cars;
            break;
        }
        case PropKind::Truck: {
            GameObject* go = propObject(block, "Truck", p, p.side * kKerbX);
            // The vehicle is a child of the object that carries TruckScript, so the prop's own
            // position stays separate from the template's contents.
            engine::Templates::Instantiate(kTruckTemplate, &go->transform());
            go->AddComponent<TruckScript>()->speed = glm::vec3(0.0f, 0.0f, p.speed);
            break;
        }
        case PropKind::Pedestrian: {
            // The group is given no position of its own, so the pedestrian's z is still measured
            // from the block's origin whether merged or not.
            GameObject& parent =
                m.pedestrians ? mergedGroup(block, TrackDressing::kPedestrianGroup) : block;
            GameObject* go = propObject(parent, "Pedestrian", p, p.side * kPavementX);
            // Facing the street.
            go->transform().setLocalEulerAngles({0.0f, p.side > 0.0f ? -90.0f : 90.0f, 0.0f});
            engine::Templates::Instantiate(TrackDressing::kPedestrianTemplate, &go->transform());
            break;
        }
        case PropKind::Spinner:
            // On its pole, above the heads of the pedestrians.
            propObject(block, "Spinner", withHeight(p, 3.6f), p.side * kPavementX)
                ->AddComponent<RotateScript>()
                ->rotationVector = p.rotation;
            break;
        case PropKind::Beacon: {
            GameObject* go = propObject(block, "Beacon", p, p.side * kPavementX);
            // The beam is a separate child 4.2 above the beacon's base, and Ray goes on it alone,
            // not on the beacon's own object.
            GameObject* beam = GameObject::Create("Beam", &go->transform());
            beam->transform().setLocalPosition({0.0f, 4.2f, 0.0f});
            beam->AddComponent<Ray>();
            break;
        }
        case PropKind::Ticker: {
            // Stands farther out than the pavement props, at 6.55, and is turned to face the
            // street: yaw -90 on the right, 90 on the left.
            GameObject* go = propObject(block, "Ticker", withHeight(p, 3.0f), p.side * 6.55f);
            go->transform().setLocalEulerAngles({0.0f, p.side > 0.0f ? -90.0f : 90.0f, 0.0f});
            go->AddComponent<ScrollingUVs>()->uvAnimationRate = p.rate;
            break;
        }
        case PropKind::RoadStart:
            // Placed on the middle line; the authored side has no effect here, as with the sky
            // trigger.
            propObject(block, "RoadStart", p, 0.0f)->AddComponent<yolStart>();
            break;
    }
}

// Pedestrians and parked vehicles a stage gives each of its blocks, placed
// by the block's own seed along the pavements.
void stageProps(GameObject& block, const StageDressingDef& d, float length, const PropMerging& m) {
    // Positions are drawn between 2 and length - 4, so a block of 8 leaves only 2 to 4. Below 6
    // that range would be inverted.
    if (length < 8.0f) return;
    const float z = block.transform().position().z;
    // The seed comes from the block's z, so a block at the same z gets the same props: z 30.7
    // floors to 30 and gives 30 * 2654435761 + 17 = 79633072847. The block must therefore be in
    // position before this runs. The step through a signed integer is needed because converting a
    // negative float straight to unsigned is undefined.
    engine::Random r(
        static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(z))) * 2654435761ull + 17u);
    auto place = [&](PropKind kind, int n) {
        for (int i = 0; i < n; ++i) {
            PropDef p;
            p.kind = kind;
            // Side and z are drawn in this order from one sequence, with pedestrians before cars.
            // Reordering the draws, or changing a stage's pedestrian count, also moves the cars.
            p.side = r.range(0, 2) == 0 ? -1.0f : 1.0f;
            p.z = r.range(2.0f, length - 4.0f);
            // These props never pass through parseProp, which would have filled in the default
            // list.
            if (kind == PropKind::ParkedCar) p.cars = TrackDressing::vehicleTemplates();
            buildProp(block, p, m);
        }
    };
    place(PropKind::Pedestrian, d.pedestrians);
    place(PropKind::ParkedCar, d.parkedCars);
}

}  // namespace

namespace TrackDressing {

// The list is built on the first call and lives until the program ends, so callers may hold the
// reference. It serves both as the default for "cars" and as the set of names accepted there.
const std::vector<std::string>& vehicleTemplates() {
    static const std::vector<std::string> names{"Vehicle_Sedan", "Vehicle_Taxi", "Vehicle_Van",
                                                kTruckTemplate};
    return names;
}

// Appends to `out` in authored order and stops at the first bad prop, leaving the earlier ones in
// `out`; callers should use the list only when this returns true.
bool parseProps(const json& doc, const std::string& file, std::vector<PropDef>& out,
                std::string& error) {
    Check c{file, error};
    auto props = doc.find("props");
    if (props == doc.end()) return true;
    if (!props->is_array()) return c.fail("props", "must be an array");
    // Read from the same document to bound each prop's z. Without "maxZ" the bound is 0 and only
    // props at z 0 pass. It must be a number when present, since value() throws on another type.
    const float maxZ = doc.value("maxZ", 0.0f);
    for (std::size_t i = 0; i < props->size(); ++i) {
        PropDef p;
        if (!parseProp((*props)[i], "props[" + std::to_string(i) + "]", maxZ, c, p)) return false;
        out.push_back(std::move(p));
    }
    return true;
}

// Only ever switches flags on, so a repeated name is harmless and a missing "merge" leaves `out`
// as it was.
bool parseMerging(const json& doc, const std::string& file, PropMerging& out, std::string& error) {
    Check c{file, error};
    auto merge = doc.find("merge");
    if (merge == doc.end()) return true;
    if (!merge->is_array()) return c.fail("merge", "must be an array of prop kinds");
    for (std::size_t i = 0; i < merge->size(); ++i) {
        const json& v = (*merge)[i];
        const std::string field = "merge[" + std::to_string(i) + "]";
        if (v == "pedestrians")
            out.pedestrians = true;
        else
            return c.fail(field, "must be \"pedestrians\" (got " + shown(v) + ")");
    }
    return true;
}

bool parseStageDressing(const json& doc, const std::string& file, StageDressingDef& out,
                        std::string& error) {
    Check c{file, error};
    auto d = doc.find("dressing");
    if (d == doc.end()) return true;
    if (!d->is_object()) return c.fail("dressing", "must be an object");
    // The chain stops at the first failing field, and the fields before it are already written to
    // `out`. The limits of 8 pedestrians and 4 cars are per block, not per stage.
    return c.vector<3>(*d, "facadeTint", "dressing.facadeTint", &out.facadeTint.x, 0.0, 2.0) &&
           c.vector<3>(*d, "streetTint", "dressing.streetTint", &out.streetTint.x, 0.0, 2.0) &&
           c.count(*d, "pedestrians", "dressing.pedestrians", out.pedestrians, 8) &&
           c.count(*d, "parkedCars", "dressing.parkedCars", out.parkedCars, 4);
}

void buildProps(GameObject& block, const std::vector<PropDef>& props, float length,
                const PropMerging& merging) {
    for (const PropDef& p : props) buildProp(block, p, merging);
    // The stage is found through the block's parent, so the block must already be attached to it,
    // and the stage's root must carry its StageDressing. With no parent or no such component, only
    // the authored props are built.
    engine::Transform* stage = block.transform().parent();
    if (const auto* dressing = stage ? stage->gameObject().GetComponent<StageDressing>() : nullptr)
        stageProps(block, dressing->def, length, merging);
}

void buildVehicle(GameObject& root, bool truck) {
    // Wheels stand with their axle along their own y axis (tipped onto the side).
    const float halfWidth = 0.8f;
    const float r = truck ? 0.45f : 0.34f;
    // Distances of the two axles along z from the root's origin: 2.1 apart on a car, 3.3 on a
    // truck.
    const float axles[] = {truck ? 0.9f : 0.6f, truck ? 4.2f : 2.7f};
    for (float z : axles)
        for (float side : {-1.0f, 1.0f}) {
            GameObject* w = GameObject::Create(side < 0 ? "WheelL" : "WheelR", &root.transform());
            // The wheel's radius is also its height, so its lowest point touches y 0.
            w->transform().setLocalPosition({side * halfWidth, r, z});
            w->transform().setLocalEulerAngles({0.0f, 0.0f, 90.0f});
            if (side < 0)
                w->AddComponent<LeftWheelScript>();
            else
                w->AddComponent<RightWheelScript>();
        }
}

// Creates every hairstyle at the same spot on the head and hands them to Woman01Script in index
// order; none is chosen or hidden here.
void buildPedestrian(GameObject& root) {
    auto* woman = root.AddComponent<Woman01Script>();
    for (int i = 0; i < Woman01Script::kHairstyles; ++i) {
        GameObject* hair = GameObject::Create("Hair" + std::to_string(i), &root.transform());
        hair->transform().setLocalPosition({0.0f, 1.62f, 0.0f});
        woman->hairList.emplace_back(hair);
    }
}

// Must run before any block with vehicles or pedestrians is built. A template missing from `looks`
// is still registered, with an empty look step.
void registerTemplates(const std::map<std::string, engine::Templates::Builder>& looks) {
    const auto lookOf = [&looks](const char* name) {
        const auto it = looks.find(name);
        return it != looks.end() ? it->second : engine::Templates::Builder{};
    };
    // These names must stay in step with vehicleTemplates(): a name listed there but not here
    // could be drawn for a parked car without a registered template. The flag selects the truck's
    // wheel layout.
    const std::pair<const char*, bool> vehicles[] = {{"Vehicle_Sedan", false},
                                                     {"Vehicle_Taxi", false},
                                                     {"Vehicle_Van", false},
                                                     {kTruckTemplate, true}};
    for (const auto& [name, truck] : vehicles)
        engine::Templates::Register(
            name, [truck = truck](GameObject& root) { buildVehicle(root, truck); }, lookOf(name));
    engine::Templates::Register(kPedestrianTemplate, buildPedestrian, lookOf(kPedestrianTemplate));
}

}  // namespace TrackDressing

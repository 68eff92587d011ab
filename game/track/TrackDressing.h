#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Templates.h"

namespace engine {
class GameObject;
}

// What stands beside the street: props of a block and the dressing of a stage.
enum class PropKind : std::uint8_t {
    SkyTrigger,  // day (index 1) or night (index 0) from here on
    ParkedCar,   // a vehicle drawn at random from `cars`
    Truck,       // a vehicle crawling along the kerb at `speed`
    Pedestrian,  // a woman with a random hairstyle
    Spinner,     // a sign turning by `rotation` degrees a frame
    Beacon,      // a lamp whose beam turns
    Ticker,      // a sign with scrolling text
    RoadStart,   // marks where the road begins
};

struct PropDef {
    PropKind kind = PropKind::Pedestrian;
    float side = 1.0f;  // -1 left of the street, 1 right
    float z = 0.0f;     // from the block's origin
    float height = 0.0f;
    std::int32_t index = 0;         // sky trigger
    float speed = 0.0f;             // truck, units per second
    glm::vec3 rotation{0.0f};       // spinner, degrees per frame
    glm::vec2 rate{0.0f};           // ticker, texture widths per second
    std::vector<std::string> cars;  // parked car: the vehicle templates
};

// Which of a block's props are drawn merged (one draw call for the kind in
// the block, each member still moving and vanishing by itself).
struct PropMerging {
    bool pedestrians = false;  // bodies and hairstyles
};

// A stage's look: tints of the building fronts and the street, and how many
// pedestrians and parked vehicles each of its blocks gets.
struct StageDressingDef {
    glm::vec3 facadeTint{1.0f};
    glm::vec3 streetTint{1.0f};
    std::int32_t pedestrians = 0;
    std::int32_t parkedCars = 0;
};

// Carried by a stage's root: read by its blocks when they are placed.
class StageDressing : public engine::Component {
public:
    StageDressingDef def;
};

// A prop's object: what its look step needs.
class PropPiece : public engine::Component {
public:
    PropKind kind = PropKind::Pedestrian;
    float height = 0.0f;
};

namespace TrackDressing {

// The vehicle templates a parked car may be drawn from.
const std::vector<std::string>& vehicleTemplates();
constexpr const char* kPedestrianTemplate = "Pedestrian";

// Read the optional "props" of a block and "dressing" of a stage; false with
// one "<file>: <field>: <why>" line in `error` when a value is out of bounds.
bool parseProps(const nlohmann::json& doc, const std::string& file, std::vector<PropDef>& out,
                std::string& error);
// The optional "merge" of a block: names of prop kinds ("pedestrians").
bool parseMerging(const nlohmann::json& doc, const std::string& file, PropMerging& out,
                  std::string& error);
bool parseStageDressing(const nlohmann::json& doc, const std::string& file, StageDressingDef& out,
                        std::string& error);

// A block's build step: its authored props, then what its stage gives each block.
void buildProps(engine::GameObject& block, const std::vector<PropDef>& props, float length,
                const PropMerging& merging = {});
// The merged group of a block a kind's props go under ("Pedestrians").
constexpr const char* kPedestrianGroup = "Pedestrians";

// The build steps of the vehicle and pedestrian templates.
void buildVehicle(engine::GameObject& root, bool truck);
void buildPedestrian(engine::GameObject& root);
// Registers the vehicle ("Vehicle_Sedan", "_Taxi", "_Van", "_Truck") and
// pedestrian templates, each with its look from `looks` when it has one.
void registerTemplates(const std::map<std::string, engine::Templates::Builder>& looks);

}  // namespace TrackDressing

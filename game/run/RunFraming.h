#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
class GameObject;
class MeshRenderer;
}  // namespace engine

// What the camera makes of the characters: how much of the screen the runner
// takes, the figures hidden when the camera is almost inside them, and a
// field of view that keeps the runner's head in the frame.
namespace RunFraming {

// The figures are drawn smaller than their capsule so the street ahead stays
// in view; the capsule (and so every rule) keeps its size.
constexpr float kFigureScale = 0.5f;
// The field of view the camera is built with (vertical, degrees).
constexpr float kBaseFieldOfView = 62.0f;
// Highest the head may reach, as a share of the half-height above the centre.
constexpr float kTopMargin = 0.9f;
// The widest the framing may open the view to keep the head in.
constexpr float kMaxFieldOfView = 90.0f;

// Where the drawn parts under `root` fall on the screen, in tangents of the
// camera's view (y over depth): a frame spans +/- tan(fov / 2).
struct Extent {
    bool seen = false;  // something drawn, in front of the camera
    float top = 0.0f, bottom = 0.0f;
    float nearest = 0.0f;  // distance from the camera to the closest part
};
Extent extentOf(const engine::Camera& camera, engine::GameObject& root);

// Every renderer on `root` and below it, active or not, added to `out`.
void renderersUnder(engine::GameObject& root, std::vector<engine::MeshRenderer*>& out);

// The share of the screen's height `root` takes as `camera` draws it (0 when unseen).
float screenShare(const engine::Camera& camera, engine::GameObject& root);

}  // namespace RunFraming

// Hides a character's drawn parts while the camera is nearer to them than
// `distance`, and shows them again (only the parts it hid) once it is not.
class NearCameraFade : public engine::Component {
public:
    float distance = 1.2f;
    bool hidingNow() const { return !hidden_.empty(); }
    void LateUpdate() override;
    void OnDisable() override;

private:
    void restore();
    std::vector<engine::Ref<engine::MeshRenderer>> hidden_;
    std::vector<engine::MeshRenderer*> renderers_;  // scratch, kept to stay allocation-free
};

// On the main camera: opens the field of view while the runner's head would
// leave the top of the frame (super jump, flight), and eases back after.
class CameraFraming : public engine::Component {
public:
    engine::Ref<engine::GameObject> runner;
    float easeSpeed = 4.0f;  // per second, towards the wanted field of view
    void LateUpdate() override;
};

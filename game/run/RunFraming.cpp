#include "game/run/RunFraming.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"

namespace RunFraming {

namespace {

bool drawn(const engine::MeshRenderer& r) {
    return r.enabled() && r.visible && r.mesh && r.gameObject().activeInHierarchy();
}

// Shadows lie on the street and transparent parts are effects: neither is the figure.
bool partOfFigure(const engine::MeshRenderer& r) {
    return r.gameObject().name() != "Shadow" && !(r.material && r.material->transparent);
}

float distanceTo(const engine::Bounds& b, const glm::vec3& p) {
    return glm::length(glm::clamp(p, b.min, b.max) - p);
}

}  // namespace

void renderersUnder(engine::GameObject& root, std::vector<engine::MeshRenderer*>& out) {
    // The hierarchy walked by hand: the frame stays free of allocations once
    // `out` has grown to the figure's size.
    if (auto* r = root.GetComponent<engine::MeshRenderer>()) out.push_back(r);
    const engine::Transform& t = root.transform();
    for (int i = 0; i < t.childCount(); ++i) renderersUnder(t.child(i)->gameObject(), out);
}

Extent extentOf(const engine::Camera& camera, engine::GameObject& root) {
    Extent e;
    e.top = -std::numeric_limits<float>::max();
    e.bottom = std::numeric_limits<float>::max();
    e.nearest = std::numeric_limits<float>::max();
    const glm::mat4 view = camera.viewMatrix();
    const glm::vec3 eye = camera.transform().position();
    static std::vector<engine::MeshRenderer*> renderers;
    renderers.clear();
    renderersUnder(root, renderers);
    for (engine::MeshRenderer* r : renderers) {
        if (!drawn(*r) || !partOfFigure(*r)) continue;
        const engine::Bounds b = r->worldBounds();
        e.nearest = std::min(e.nearest, distanceTo(b, eye));
        // The mesh's own points: a turned part's bounding box would add height it has not.
        const glm::mat4 toView = view * r->transform().localToWorldMatrix();
        for (const engine::Vertex& vx : r->mesh->vertices) {
            const glm::vec4 v = toView * glm::vec4(vx.position, 1.0f);
            if (v.z <= 0.05f) continue;  // behind the camera
            const float t = v.y / v.z;
            e.top = std::max(e.top, t);
            e.bottom = std::min(e.bottom, t);
            e.seen = true;
        }
    }
    if (!e.seen) e.top = e.bottom = 0.0f;
    return e;
}

float screenShare(const engine::Camera& camera, engine::GameObject& root) {
    const Extent e = extentOf(camera, root);
    if (!e.seen) return 0.0f;
    const float half = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    // Clipped to the frame: a figure partly off screen takes only what shows.
    const float top = std::min(e.top, half), bottom = std::max(e.bottom, -half);
    return top > bottom ? (top - bottom) / (2.0f * half) : 0.0f;
}

}  // namespace RunFraming

void NearCameraFade::LateUpdate() {
    const engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    // The parts hidden last frame count as drawn while measuring.
    restore();
    const glm::vec3 eye = camera->transform().position();
    float nearest = std::numeric_limits<float>::max();
    renderers_.clear();
    RunFraming::renderersUnder(gameObject(), renderers_);
    for (engine::MeshRenderer* r : renderers_)
        if (r->enabled() && r->visible && r->mesh && r->gameObject().activeInHierarchy())
            nearest = std::min(nearest, RunFraming::distanceTo(r->worldBounds(), eye));
    if (nearest >= distance) return;
    for (engine::MeshRenderer* r : renderers_)
        if (r->visible) {
            r->visible = false;
            hidden_.emplace_back(r);
        }
}

void NearCameraFade::OnDisable() {
    restore();
}

void NearCameraFade::restore() {
    for (auto& r : hidden_)
        if (r) r->visible = true;
    hidden_.clear();
}

void CameraFraming::LateUpdate() {
    auto* camera = gameObject().GetComponent<engine::Camera>();
    if (!camera) return;
    float wanted = RunFraming::kBaseFieldOfView;
    if (runner && runner->activeInHierarchy()) {
        const RunFraming::Extent e = RunFraming::extentOf(*camera, *runner);
        if (e.seen && e.top > 0.0f) {
            // Open the view just enough for the head to sit under the margin.
            const float need = 2.0f * glm::degrees(std::atan(e.top / RunFraming::kTopMargin));
            wanted = std::clamp(need, RunFraming::kBaseFieldOfView, RunFraming::kMaxFieldOfView);
        }
    }
    // Opening is immediate so the head never leaves; closing eases.
    if (wanted >= camera->fieldOfView) {
        camera->fieldOfView = wanted;
    } else {
        const float k = std::min(1.0f, easeSpeed * engine::Time::unscaledDeltaTime());
        camera->fieldOfView += (wanted - camera->fieldOfView) * k;
    }
}

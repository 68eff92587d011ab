/*
 * Keeps lists of the components that draw, light and view the scene, and turns them in each
 * render() into one RenderFrame for the backend. render() closes gaps in the renderer list,
 * empties the frame, lets fillSettings write the camera and look into it, then lets gather cull
 * and build the draws, and submits the result. gather reads the matrices, eye and bend that
 * fillSettings wrote, so their order is fixed. Draw commands point into one shared instance array
 * by index, so instances are only appended while a frame is built.
 */
#include "engine/render/RenderService.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/StaticBatch.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

// The planes are not normalised: visible() compares a distance and a reach that carry the same
// scale, so the length cancels out.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& vp) {
        // Rows of the view-projection matrix give the clip planes.
        const glm::vec4 r0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]);
        const glm::vec4 r1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
        const glm::vec4 r2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]);
        const glm::vec4 r3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
        // A clip-space point is inside when x, y and z lie between -w and w. For x >= -w that
        // reads dot(r3 + r0, p) >= 0, and the other five planes follow alike.
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    bool visible(const Bounds& b) const {
        const glm::vec3 c = b.center(), e = b.extents();
        for (const glm::vec4& p : planes) {
            // r is how far the box reaches along the plane's normal; only a box wholly behind one
            // plane is refused. With normal (1,0,0), p.w = 5 and a half width of 2, a centre at x
            // = -8 gives -3 < -2 and is culled, while x = -6 gives -1 and stays. A box outside
            // near a corner may still pass, which costs a draw but loses nothing.
            const float r = e.x * std::abs(p.x) + e.y * std::abs(p.y) + e.z * std::abs(p.z);
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        }
        return true;
    }
};

// The box that holds the bent copy of `b`: the bend grows with the square
// of the distance ahead of the pivot, so the offsets at the near and far
// faces bound the offsets in between.
Bounds bent(const Bounds& b, float pivotZ, const glm::vec2& bend) {
    if (bend.x == 0.0f && bend.y == 0.0f) return b;
    // Distances behind the pivot clamp to 0, as the bend starts there. For pivotZ 0, bend.y 0.01
    // and a box from z 10 to 20 the offsets are -1 and -4, so min.y drops by 4 and max.y by 1.
    const float d0 = std::max(0.0f, b.min.z - pivotZ), d1 = std::max(0.0f, b.max.z - pivotZ);
    const glm::vec2 o0 = glm::vec2(bend.x, -bend.y) * (d0 * d0);
    const glm::vec2 o1 = glm::vec2(bend.x, -bend.y) * (d1 * d1);
    Bounds out = b;
    out.min.x += std::min(o0.x, o1.x);
    out.max.x += std::max(o0.x, o1.x);
    out.min.y += std::min(o0.y, o1.y);
    out.max.y += std::max(o0.y, o1.y);
    return out;
}

// Keeps the order of the remaining entries, which fillSettings relies on when it takes the first
// directional light. A value that is not in the list is ignored.
template <class T>
void eraseValue(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

}  // namespace

// renderer_ is never null: it starts as the null backend and setRenderer puts that back for a null
// argument, so render() can use it unchecked.
RenderService::RenderService() : renderer_(std::make_unique<NullRenderer>()) {}

RenderService::~RenderService() {
    // The next app run starts from the default look (scenes set theirs while
    // they are built, possibly before this service exists).
    RenderSettings::reset();
    // Components can outlive the service; with slot_ at -1 they count as unregistered. Only this
    // list can contain nulls, left by remove().
    for (MeshRenderer* r : renderers_)
        if (r) r->slot_ = -1;
    for (StaticBatch* b : batches_) b->slot_ = -1;
    for (SkinnedMeshRenderer* r : skinned_) r->slot_ = -1;
}

void RenderService::setRenderer(std::unique_ptr<Renderer> renderer) {
    renderer_ = renderer ? std::move(renderer) : std::make_unique<NullRenderer>();
}

void RenderService::add(MeshRenderer& r) {
    if (r.slot_ >= 0) return;
    // For mesh renderers slot_ is the index in renderers_, so remove() needs no search.
    r.slot_ = static_cast<int32_t>(renderers_.size());
    renderers_.push_back(&r);
}

void RenderService::remove(MeshRenderer& r) {
    if (r.slot_ < 0) return;
    if (r.slot_ < static_cast<int32_t>(renderers_.size()) && renderers_[r.slot_] == &r) {
        // Leaving a null instead of erasing keeps the other slots right. Removing b from {a, b, c}
        // gives {a, null, c} with c still at slot 2, until the next render() closes the gap and
        // renumbers it to 1.
        renderers_[r.slot_] = nullptr;
        renderersHaveHoles_ = true;
    }
    r.slot_ = -1;
}

// Batches and skinned groups: `slot_` says whether they are in their list.
template <class T>
void RenderService::addOnce(std::vector<T*>& list, T& item) {
    if (item.slot_ >= 0) return;
    // Here the value is a mere flag, not an index; removeFrom searches the list instead.
    item.slot_ = 1;
    list.push_back(&item);
}

template <class T>
void RenderService::removeFrom(std::vector<T*>& list, T& item) {
    if (item.slot_ < 0) return;
    item.slot_ = -1;
    eraseValue(list, &item);
}

void RenderService::add(StaticBatch& b) {
    addOnce(batches_, b);
}
void RenderService::remove(StaticBatch& b) {
    removeFrom(batches_, b);
}
void RenderService::add(SkinnedMeshRenderer& r) {
    addOnce(skinned_, r);
}
void RenderService::remove(SkinnedMeshRenderer& r) {
    removeFrom(skinned_, r);
}

void RenderService::add(Camera& c) {
    if (std::find(cameras_.begin(), cameras_.end(), &c) == cameras_.end()) cameras_.push_back(&c);
}
void RenderService::remove(Camera& c) {
    eraseValue(cameras_, &c);
}
void RenderService::add(Light& l) {
    if (std::find(lights_.begin(), lights_.end(), &l) == lights_.end()) lights_.push_back(&l);
}
void RenderService::remove(Light& l) {
    eraseValue(lights_, &l);
}

void RenderService::fillSettings(Camera& cam) {
    RenderFrame& f = frame_;
    f.view = cam.viewMatrix();
    f.projection = cam.projectionMatrix();
    f.cameraPosition = cam.transform().position();

    const Material* sky = RenderSettings::skybox.get();
    // A camera set to Skybox with no sky material falls back to clearColor. The sky colours then
    // keep their earlier values, which drawSky being false leaves unused.
    f.drawSky = cam.clearFlags == Camera::ClearFlags::Skybox && sky != nullptr;
    f.clearColor = cam.backgroundColor;
    if (sky) {
        f.skyTop = sky->color;
        f.skyHorizon = sky->gradientColor;
        f.skyRotation = sky->GetFloat("_Rotation");
    }
    f.fog = RenderSettings::fog;
    f.fogColor = RenderSettings::fogColor;
    f.fogStart = RenderSettings::fogStartDistance;
    // Holds the end beyond the start for the linear fade: a start of 40 with an end of 30 gives
    // 40.001.
    f.fogEnd = std::max(RenderSettings::fogEndDistance, RenderSettings::fogStartDistance + 0.001f);
    f.ambient = glm::vec3(RenderSettings::ambientLight);

    Light* sun = RenderSettings::sun.get();
    if (!sun || !sun->isActiveAndEnabled())
        for (Light* l : lights_)
            if (l->type == Light::Type::Directional) {
                sun = l;
                break;
            }
    if (sun) {
        // forward() is the way the light travels, so the direction towards it is the negative.
        f.toLight = -glm::normalize(sun->transform().forward());
        f.lightColor = sun->color * sun->intensity;
    } else {
        // Without a sun the direction is still a unit vector, and the black colour takes the
        // sunlight away.
        f.toLight = glm::vec3(0.0f, 1.0f, 0.0f);
        f.lightColor = glm::vec3(0.0f);
    }

    GameObject* pivot = RenderSettings::bendPivot.get();
    f.bendPivot = pivot ? pivot->transform().position() : glm::vec3(0.0f);
    // No pivot means no bend, and bent() then returns each box unchanged.
    f.bend = pivot ? RenderSettings::bendAmount : glm::vec2(0.0f);
}

void RenderService::gather(Camera& cam) {
    RenderFrame& f = frame_;
    const Frustum frustum(f.projection * f.view);
    const float pivotZ = f.bendPivot.z;
    const glm::vec2 bend = f.bend;
    const glm::vec3 eye = f.cameraPosition;

    // Batches first, so new members are known; then the renderers, where a
    // member that moved or hid leaves its batch; then the batches are drawn,
    // merged again if someone left. Nothing shows twice or goes missing.
    const auto rebuildDirty = [&] {
        // A disabled batch is passed over and keeps its dirty_ flag until it is enabled again.
        for (StaticBatch* b : batches_)
            if (b->isActiveAndEnabled() && b->dirty_) {
                b->build();
                ++stats_.batchRebuilds;
            }
    };
    rebuildDirty();
    items_.clear();
    std::vector<Item>& transparentItems = transparentItems_;
    transparentItems.clear();
    for (MeshRenderer* r : renderers_) {
        if (!r) continue;
        if (r->batch_) {
            // While the stamp equals the one taken at baking, the renderer stands where it was
            // merged and the batch draws it. Otherwise it is evicted and, if visible, goes on
            // below to be drawn by itself in this same frame.
            if (r->visible && r->transform().changeStamp() == r->bakedStamp_) continue;
            if (r->visible) r->leftBatch_ = true;  // it moves: keep it out from now on
            r->batch_->evict(*r);
        }
        if (!r->visible || !r->mesh || r->mesh->indices.empty()) continue;
        // Culling tests the bent box because the bend moves the vertices at draw time; the
        // straight box could drop something that has been bent into view.
        if (!frustum.visible(bent(r->worldBounds(), pivotZ, bend))) {
            ++stats_.culled;
            continue;
        }
        const Material& mat = r->material ? *r->material : *Material::defaultMaterial();
        const std::shared_ptr<const Mesh>* mesh = &r->mesh;
        if (r->lodMesh && r->lodDistance > 0.0f) {
            const glm::vec3 d = r->transform().position() - eye;
            // Compares squares to spare a root: with lodDistance 30, a renderer 31 away gives 961
            // > 900 and uses its far mesh. A lodDistance of 0 switches this off.
            if (glm::dot(d, d) > r->lodDistance * r->lodDistance) mesh = &r->lodMesh;
        }
        (mat.transparent ? transparentItems : items_)
            .push_back({(*mesh)->id(), mat.lookKey(), r, mesh});
    }

    rebuildDirty();
    for (StaticBatch* b : batches_) {
        if (!b->isActiveAndEnabled()) continue;
        for (const StaticBatch::Part& p : b->parts_) {
            if (!frustum.visible(bent(p.bounds, pivotZ, bend))) {
                ++stats_.culled;
                continue;
            }
            DrawCommand cmd;
            cmd.mesh = p.mesh;
            cmd.material = p.material;
            cmd.firstInstance = static_cast<uint32_t>(f.instances.size());
            cmd.instanceCount = 1;
            // Identity matrix and white tint: the merged part is drawn where its vertices already
            // are.
            f.instances.push_back(RenderInstance{});
            f.opaque.push_back(std::move(cmd));
            ++stats_.batchedDraws;
            stats_.triangles += p.mesh->triangleCount();
        }
    }

    // Merged groups: one draw each, their members moved by the bone palette.
    for (SkinnedMeshRenderer* r : skinned_) {
        if (!r->sharedMesh || r->sharedMesh->indices.empty()) continue;
        // Runs before the tests below, since it recounts the shown members and renews their
        // bounds. A group culled afterwards has still had its palette updated.
        if (r->refresh()) ++stats_.paletteUpdates;
        if (!r->anyShown()) continue;
        if (!frustum.visible(bent(r->worldBounds(), pivotZ, bend))) {
            ++stats_.culled;
            continue;
        }
        DrawCommand cmd;
        cmd.mesh = r->sharedMesh;
        cmd.material = r->material ? r->material : Material::defaultMaterial();
        cmd.firstInstance = static_cast<uint32_t>(f.instances.size());
        cmd.instanceCount = 1;
        cmd.bones = r->palette();
        f.instances.push_back(RenderInstance{});  // members' colours are in their vertices
        f.opaque.push_back(std::move(cmd));
        ++stats_.skinnedDraws;
        stats_.triangles += r->sharedMesh->triangleCount();
    }

    const auto emit = [&](std::vector<Item>& items, std::vector<DrawCommand>& out) {
        // Sorting puts equal mesh and look side by side, so each run becomes one instanced draw.
        // Keys (7,1), (7,1), (7,2) give two commands with 2 and 1 instances.
        std::sort(items.begin(), items.end());
        for (size_t i = 0; i < items.size();) {
            DrawCommand cmd;
            MeshRenderer& first = *items[i].renderer;
            cmd.mesh = *items[i].mesh;
            // The first member's material stands for the whole run; the colour is written per
            // instance below.
            cmd.material = first.material ? first.material : Material::defaultMaterial();
            cmd.firstInstance = static_cast<uint32_t>(f.instances.size());
            size_t j = i;
            for (; j < items.size() && items[j].meshId == items[i].meshId &&
                   items[j].look == items[i].look;
                 ++j) {
                MeshRenderer& r = *items[j].renderer;
                const Material& mat = r.material ? *r.material : *Material::defaultMaterial();
                f.instances.push_back({r.transform().localToWorldMatrix(), mat.color});
            }
            cmd.instanceCount = static_cast<uint32_t>(j - i);
            stats_.instances += static_cast<int>(cmd.instanceCount);
            stats_.triangles += cmd.mesh->triangleCount() * static_cast<int>(cmd.instanceCount);
            out.push_back(std::move(cmd));
            i = j;
        }
    };
    stats_.visibleRenderers = static_cast<int>(items_.size() + transparentItems.size());
    emit(items_, f.opaque);
    emit(transparentItems, f.transparent);
    // Back to front by each group's first instance; ties in the order made
    // (a stable sort without the buffer one allocates).
    std::sort(f.transparent.begin(), f.transparent.end(),
              [&](const DrawCommand& a, const DrawCommand& b) {
                  // Column 3 of the model matrix is the translation, so a group is placed by its
                  // first instance's origin.
                  const glm::vec3 pa(f.instances[a.firstInstance].model[3]),
                      pb(f.instances[b.firstInstance].model[3]);
                  const float da = glm::dot(pa - eye, pa - eye), db = glm::dot(pb - eye, pb - eye);
                  return da != db ? da > db : a.firstInstance < b.firstInstance;
              });
    (void)cam;
}

void RenderService::render() {
    stats_ = Stats{};
    if (renderersHaveHoles_) {
        // Must come before gather and must renumber every slot, or a later remove() would look at
        // the wrong index.
        renderers_.erase(std::remove(renderers_.begin(), renderers_.end(), nullptr),
                         renderers_.end());
        for (size_t i = 0; i < renderers_.size(); ++i)
            renderers_[i]->slot_ = static_cast<int32_t>(i);
        renderersHaveHoles_ = false;
    }
    RenderFrame& f = frame_;
    f.width = Screen::width();
    f.height = Screen::height();
    f.instances.clear();
    f.opaque.clear();
    f.transparent.clear();
    // Drops last frame's pointer, so an old UI list is not drawn once drawUi is off or the UI
    // system is gone.
    f.ui = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    // Nothing would look at the lists headless: skip them unless asked.
    const bool gatherLists = !renderer_->isNull() || gatherHeadless;
    if (Camera* cam = gatherLists ? Camera::main() : nullptr) {
        fillSettings(*cam);
        gather(*cam);
    } else {
        // Reached without a main camera or when headless gathering is off: the draw lists stay
        // empty and the frame is plain black.
        f.drawSky = false;
        f.clearColor = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // The UI needs no camera, and building its list counts towards gatherMs.
    if (drawUi)
        if (UiSystem* ui = UiSystem::existing()) f.ui = &ui->buildDrawList();
    stats_.sceneDraws = static_cast<int>(f.opaque.size() + f.transparent.size());
    const auto t1 = std::chrono::steady_clock::now();
    stats_.drawCalls = renderer_->submit(f);
    const auto t2 = std::chrono::steady_clock::now();
    stats_.gatherMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    stats_.submitMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
}

}  // namespace engine

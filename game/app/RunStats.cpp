/*
 * Sums frame timings until a second of the caller's clock has passed, then turns them into figures
 * and a printable line. The call that closes a second also samples the draw count, the camera's
 * view of the runner and the screen name, so those describe that one frame while the timings cover
 * them all. The figures then stay as they are until the next second closes.
 */
#include "game/app/RunStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderService.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunFraming.h"

void RunStats::measureRunner(Figures& f) {
    f.runnerShare = 0.0f;
    f.headTop = 0.0f;
    f.ahead = 0.0f;
    const engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    f.fieldOfView = camera->fieldOfView;
    PlayerScript* player = PlayerScript::instance.get();
    if (!player) return;
    engine::GameObject& runner = player->gameObject();
    // Half the frame's height at distance 1 from the eye: about 0.58 for a 60 degree view.
    // Dividing by it puts the top edge at 1.
    const float half = std::tan(glm::radians(camera->fieldOfView) * 0.5f);
    const RunFraming::Extent e = RunFraming::extentOf(*camera, runner);
    if (e.seen) {
        f.runnerShare = RunFraming::screenShare(*camera, runner);
        f.headTop = e.top / half;
    }
    // Where the top edge of the frame meets the street (y = 0), or the far
    // plane when it looks above the horizon.
    const engine::Transform& t = camera->transform();
    // A ray through the middle of the frame's top edge, turned into world space.
    const glm::vec3 dir = t.rotation() * glm::normalize(glm::vec3(0.0f, half, 1.0f));
    const glm::vec3 eye = t.position();
    float reach = camera->farClipPlane;
    // With the eye 5 up and a ray of y -0.1, z 0.99, the street is met 50 lengths out, 49.5 along
    // z.
    if (dir.y < 0.0f) reach = std::min(reach, -eye.y / dir.y * std::max(dir.z, 0.0f));
    f.ahead = std::max(0.0f, eye.z + reach - runner.transform().position().z);
}

bool RunStats::frame(double clock, double frameSeconds, const char* screen) {
    if (start_ < 0.0) start_ = clock;
    ++frames_;
    busy_ += frameSeconds;
    longest_ = std::max(longest_, frameSeconds);
    if (clock - start_ < 1.0) return false;
    last_ = Figures{};
    // The rate comes from the time spent in frames, not the clock: 60 frames costing 0.5 s in all
    // give 120.
    last_.fps = busy_ > 0.0 ? frames_ / busy_ : 0.0;
    last_.frameMs = 1000.0 * busy_ / frames_;
    last_.longestMs = 1000.0 * longest_;
    if (engine::RenderService* r = engine::RenderService::existing())
        last_.drawCalls = r->lastFrame().drawCalls;
    measureRunner(last_);
    last_.state = screen ? screen : "";
    if (last_.state == "hud") {
        const PlayerScript* p = PlayerScript::instance.get();
        // Flight wins when both end times are set.
        last_.state = !p                           ? "hud"
                      : p->flyEndTime > 0.0f       ? "flight"
                      : p->superJumpEndTime > 0.0f ? "superjump"
                                                   : "running";
    }
    // Counts from now rather than from start_ + 1, so a late close does not shorten the next
    // second.
    start_ = clock;
    frames_ = 0;
    busy_ = 0.0;
    longest_ = 0.0;
    return true;
}

std::string RunStats::line() const {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "fps=%.1f frame_ms=%.2f longest_ms=%.1f draws=%d runner_share=%.2f "
                  "head_top=%.2f ahead=%.0f fov=%.0f state=%s",
                  last_.fps, last_.frameMs, last_.longestMs, last_.drawCalls, last_.runnerShare,
                  last_.headTop, last_.ahead, last_.fieldOfView, last_.state.c_str());
    return buf;
}

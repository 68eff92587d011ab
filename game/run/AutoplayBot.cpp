#include "game/run/AutoplayBot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Intents.h"
#include "engine/physics/CharacterController.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/track/TrackPiece.h"

namespace {

constexpr float kRadius = 0.4f;  // the runner's capsule
constexpr float kFar = 1e6f;

bool isWall(TrackItemKind k) {
    return k == TrackItemKind::Tall || k == TrackItemKind::Traffic;
}
bool isSolid(TrackItemKind k) {
    return k == TrackItemKind::Parked || k == TrackItemKind::Low || k == TrackItemKind::Tall ||
           k == TrackItemKind::Traffic || k == TrackItemKind::Barrier;
}

// The time window in which a jump from the ground is above `height`, for the
// runner's jump model (vertical speed jump * fallSpeed, gravity applied first).
bool aboveWindow(const PlayerScript& p, float height, float& tUp, float& tDown) {
    const float v0 = (p.jumpUp - p.gravity * p.fallSpeed * 0.02f) * p.fallSpeed;
    const float a = 0.5f * p.gravity * p.fallSpeed * p.fallSpeed;
    const float disc = v0 * v0 - 4.0f * a * height;
    if (disc <= 0.0f) return false;
    tUp = (v0 - std::sqrt(disc)) / (2.0f * a);
    tDown = (v0 + std::sqrt(disc)) / (2.0f * a);
    return true;
}

}  // namespace

void AutoplayBot::collectHazards(float runnerZ, float ahead, std::vector<Hazard>& out) {
    out.clear();
    if (out.capacity() < 256) out.reserve(256);  // a horizon's worth, grown once
    Game* game = Game::instance.get();
    if (!game) return;
    const engine::Transform& root = game->transform();
    for (int s = 0; s < root.childCount(); ++s) {
        const engine::Transform* stage = root.child(s);
        for (int b = 0; b < stage->childCount(); ++b) {
            const engine::Transform* block = stage->child(b);
            if (block->gameObject().isDestroying()) continue;
            for (int i = 0; i < block->childCount(); ++i) {
                engine::GameObject& go = block->child(i)->gameObject();
                if (go.isDestroying() || !go.activeInHierarchy()) continue;
                TrackPiece* piece = go.GetComponent<TrackPiece>();
                if (!piece || !isSolid(piece->kind)) continue;
                const float zNear = go.transform().position().z;
                const float zFar = zNear + piece->length;
                if (zFar < runnerZ - 1.0f || zNear > runnerZ + ahead) continue;
                float speed = 0.0f;
                if (piece->kind == TrackItemKind::Traffic) speed = 6.0f;
                out.push_back({piece->kind, piece->lane, zNear, zFar, speed, piece});
            }
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Hazard& a, const Hazard& b) { return a.zNear < b.zNear; });
}

void AutoplayBot::Update() {
    if (phase_ != Phase::Idle) {
        advanceSwipe();
        return;
    }
    Game* game = Game::instance.get();
    PlayerScript* player = PlayerScript::instance.get();
    if (!game || !player || !game->isGameRunning) return;
    const Move move = decide();
    if (move != Move::None) startSwipe(move);
}

void AutoplayBot::startSwipe(Move move) {
    pending_ = move;
    lastMove = move;
    ++swipes;
    phase_ = Phase::Down;
}

// A finger's rhythm in intents: down, then the swipe, then the release, a frame
// each, so the swipe takes effect two frames after the decision.
void AutoplayBot::advanceSwipe() {
    engine::Intents& intents = engine::Intents::get();
    switch (phase_) {
        case Phase::Down: {
            using engine::Intent;
            const Intent i = pending_ == Move::Left    ? Intent::LaneLeft
                             : pending_ == Move::Right ? Intent::LaneRight
                             : pending_ == Move::Up    ? Intent::Jump
                                                       : Intent::Slide;
            intents.push(i);
            phase_ = Phase::Move;
            break;
        }
        case Phase::Move:
            intents.push(engine::Intent::Release);
            phase_ = Phase::Up;
            break;
        default:
            phase_ = Phase::Idle;
            break;
    }
}

AutoplayBot::Move AutoplayBot::decide() {
    PlayerScript& p = *PlayerScript::instance;
    const glm::vec3 pos = p.transform().position();
    const float v = std::max(p.runSpeed, 1.0f);
    // Units the runner covers before a swipe started now takes effect (two frames).
    const float lead = 2.0f * v * engine::Time::deltaTime();
    collectHazards(pos.z, hazards_);
    std::erase_if(ignored_, [](const auto& r) { return !r; });
    std::erase_if(handled_, [](const auto& r) { return !r; });
    auto known = [](const std::vector<engine::Ref<engine::Object>>& list, const TrackPiece* piece) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& r) { return r.get() == piece; });
    };
    // A deliberate miss is drawn once per hazard, when it first needs an answer.
    auto attend = [&](const Hazard& h) {
        if (known(ignored_, h.piece)) return false;
        if (known(handled_, h.piece)) return true;
        if (mistakes > 0.0f && rng().value() < mistakes) {
            ignored_.emplace_back(h.piece);
            return false;
        }
        handled_.emplace_back(h.piece);
        return true;
    };

    // Distance to the first wall of a lane, traffic counted by how soon it arrives.
    auto wallDist = [&](int lane) {
        for (const Hazard& h : hazards_) {
            if (h.lane != lane || !isWall(h.kind) || h.zFar < pos.z - kRadius) continue;
            const float gap = h.zNear - pos.z - kRadius;
            if (gap <= 0.0f) return 0.0f;
            return gap * v / (v + h.speed);
        }
        return kFar;
    };
    // Nothing solid alongside the path of a lane change into `lane`.
    auto clearToEnter = [&](int lane) {
        const float reach = v * 0.3f + lead;
        for (const Hazard& h : hazards_) {
            if (h.lane != lane) continue;
            const float ahead = h.zNear - h.speed * 0.4f;
            if (h.zFar > pos.z - 1.0f && ahead < pos.z + reach + 1.5f) return false;
        }
        return true;
    };

    const bool grounded = p.controller && p.controller->isGrounded;
    const bool settled = p.laneState == PlayerScript::LaneState::Still;
    const int lane = p.lane;

    // 1. A wall ahead in this lane: move to the lane that stays open longest.
    const float here = wallDist(lane);
    if (settled && here < 0.9f * v + 4.0f + lead) {
        const Hazard* wall = nullptr;
        for (const Hazard& h : hazards_)
            if (h.lane == lane && isWall(h.kind) && h.zFar >= pos.z - kRadius) {
                wall = &h;
                break;
            }
        if (wall && attend(*wall)) {
            int best = lane;
            float bestDist = here;
            for (int c : {lane - 1, lane + 1}) {
                if (c < -1 || c > 1 || !clearToEnter(c)) continue;
                const float d = wallDist(c);
                if (d > bestDist + 1.0f) {
                    best = c;
                    bestDist = d;
                }
            }
            if (best != lane) return best < lane ? Move::Left : Move::Right;
        }
    }

    // 2. Something to jump or to slide under in this lane.
    for (const Hazard& h : hazards_) {
        if (h.lane != lane || h.zFar < pos.z - kRadius) continue;
        if (isWall(h.kind)) break;
        const float d = h.zNear - (pos.z + kRadius);
        if (h.kind == TrackItemKind::Low) {
            if (d < 1.2f + lead && d > -0.3f && attend(h)) {
                const bool low = p.controller && p.controller->height < 1.0f;
                if (!low) return Move::Down;
            }
            break;
        }
        // Parked or barrier: leave the ground so the runner is above it from
        // its near edge to its far edge, centred in the time window.
        const float height = trackKindInfo(h.kind).height;
        float tUp = 0, tDown = 0;
        if (!aboveWindow(p, height + 0.05f, tUp, tDown)) break;
        const float span = (h.zFar - h.zNear) + 2.0f * kRadius;
        const float jumpAt = 0.5f * (v * (tUp + tDown) - span);
        if (grounded && p.canJump && d <= jumpAt + lead && d > v * tUp * 0.5f && attend(h))
            return Move::Up;
        break;
    }
    if (settled && grounded) return sideMistake(lane, pos.z, lead);
    return Move::None;
}

AutoplayBot::Move AutoplayBot::sideMistake(int lane, float runnerZ, float lead) {
    if (!(mistakes > 0.0f)) return Move::None;
    std::erase_if(besideDrawn_, [](const auto& r) { return !r; });
    PlayerScript& p = *PlayerScript::instance;
    const float v = std::max(p.runSpeed, 1.0f);
    // Where the runner is when the swipe takes effect, and how far on it
    // still must be beside the obstacle when the sideways motion meets it.
    const float from = runnerZ + lead;
    const float until = from + 0.35f * v + 1.0f;
    for (const Hazard& h : hazards_) {
        // Traffic is left out: it would meet the runner head-on, not from the side.
        if (h.kind == TrackItemKind::Traffic || std::abs(h.lane - lane) != 1) continue;
        if (h.zNear > from || h.zFar < until) continue;
        const bool drawn = std::any_of(besideDrawn_.begin(), besideDrawn_.end(),
                                       [&](const auto& r) { return r.get() == h.piece; });
        if (drawn) continue;
        besideDrawn_.emplace_back(h.piece);
        if (rng().value() >= mistakes) continue;
        ++sideMistakes;
        return h.lane < lane ? Move::Left : Move::Right;
    }
    return Move::None;
}

/*
 * Moves a value towards a target one step at a time, either by a share of the gap or at constant
 * speed; the overloads without dt pass in the current engine::Time::deltaTime().
 */
#include "game/run/HelperMath.h"

#include <cmath>

#include "engine/core/Time.h"

float HelperMath::smoothClose(float _source, float _destination, float _speed, float _tol) {
    return smoothClose(_source, _destination, _speed, _tol, engine::Time::deltaTime());
}

float HelperMath::smoothClose(float _source, float _destination, float _speed, float _tol,
                              float dt) {
    // From 0 to 10 with speed 5 and dt 0.02, k is 0.1 and v is 1. A k above 1 carries v past the
    // target, to 15 for k = 1.5, and the sign test below returns 10 instead.
    const float k = dt * _speed;
    const float v = (1.0f - k) * _source + k * _destination;
    if (std::fabs(v - _destination) < _tol) return _destination;
    // Passed the destination: the step ended on the far side of it.
    if ((_destination - _source) * (_destination - v) < 0.0f) return _destination;
    return v;
}

float HelperMath::linearCloseDiff(float _source, float _destination, float _speed) {
    return linearCloseDiff(_source, _destination, _speed, engine::Time::deltaTime());
}

float HelperMath::linearCloseDiff(float _source, float _destination, float _speed, float dt) {
    const float remaining = _destination - _source;
    if (remaining == 0.0f) return 0.0f;
    const float step = std::fabs(_speed * dt);
    if (step >= std::fabs(remaining)) return remaining;
    return remaining > 0.0f ? step : -step;
}

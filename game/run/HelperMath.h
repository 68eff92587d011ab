#pragma once

// Smoothing used by the runner and its camera. dt is the length of the
// current step in game time (the fixed step inside a physics step); the
// overloads with an explicit dt serve callers that integrate on their own.
class HelperMath {
public:
    HelperMath() = delete;

    // An exponential approach that snaps on arrival and never overshoots.
    static float smoothClose(float _source, float _destination, float _speed, float _tol);
    static float smoothClose(float _source, float _destination, float _speed, float _tol, float dt);

    // The signed step from _source towards _destination at constant speed,
    // cut to the remaining distance; 0 when they are equal.
    static float linearCloseDiff(float _source, float _destination, float _speed);
    static float linearCloseDiff(float _source, float _destination, float _speed, float dt);
};

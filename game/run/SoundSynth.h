#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

// The game's sounds, made at start-up by a small synthesiser (no recorded
// assets): effects, two music loops and a short distinct placeholder clip
// for every voice line.
class SoundSynth {
public:
    static constexpr int kSampleRate = 22050;

    // The clip of a sound board player by its field name ("coin", "bgm",
    // "Skin02Esc11"); made once per process and shared. Unknown names get a
    // short blip so a new player is never silent.
    static std::shared_ptr<const engine::AudioClip> clipFor(std::string_view playerName);
    // The same clip's name and length without its samples, for a board no
    // one hears (the null audio backend): made at once.
    static std::shared_ptr<const engine::AudioClip> silentClipFor(std::string_view playerName);
    // Makes the clips of these players not yet made, on several threads at
    // once (a board's worth takes tens of milliseconds on one).
    static void prepare(const std::vector<std::string_view>& names);

    // The generators, mono samples in [-1, 1] at kSampleRate.
    static std::vector<float> coinChime();
    static std::vector<float> jump(float startHz, float endHz, float seconds);
    static std::vector<float> whoosh(float seconds, float brightness);
    static std::vector<float> thump();
    static std::vector<float> splat();
    static std::vector<float> squeak();
    static std::vector<float> powerUp();
    static std::vector<float> chord(const std::vector<float>& hz, float seconds);
    static std::vector<float> flightLoop();
    static std::vector<float> punches();
    // An oncoming vehicle's engine, a one-second loop ("traffic").
    static std::vector<float> engineLoop();
    // Loops of `bars` bars; the intro is calmer than the run music.
    static std::vector<float> musicLoop(bool intro);
    // A babble of syllables whose pitch, count and vowel colour follow from
    // `seed`, so every line sounds apart; `low` for the older voices.
    static std::vector<float> voiceLine(unsigned seed, bool low);
};

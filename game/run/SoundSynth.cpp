/*
 * Makes the game's sounds by arithmetic. clipFor() hands a name to make(), which picks a
 * generator; the generators mix sine tones, sweeps and filtered noise into a float buffer and
 * scale it to a chosen peak, and the result is cached as a clip. Random sources are seeded from
 * constants or from the name, so a name gives the same samples each time and prepare() can build
 * many clips on several threads. Lengths are kept in two places: countFor() repeats what make()
 * would produce, so that silentClipFor() needs no synthesis.
 */
#include "game/run/SoundSynth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/Threads.h"
#include "engine/platform/Random.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = static_cast<float>(SoundSynth::kSampleRate);

// Rounds down to whole samples and treats a negative length as 0. Generators and countFor() both
// size through here, so equal seconds give equal counts.
size_t sampleCount(float seconds) {
    return static_cast<size_t>(std::max(0.0f, seconds) * kRate);
}

std::vector<float> silence(float seconds) {
    return std::vector<float>(sampleCount(seconds), 0.0f);
}

// A two-pole resonant filter (RBJ cookbook) for noise colour and vowels.
struct Biquad {
    // Coefficients are already divided by a0. The defaults pass the input through unchanged.
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs. A filter therefore belongs to one signal and must be fed
    // its samples in order.
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Gain is 1 at `hz` and falls off to both sides; a higher `q` makes the band narrower. At 750
    // Hz a q of 6 gives a band about 125 Hz wide.
    static Biquad bandPass(float hz, float q) {
        Biquad f;
        const float w = 2.0f * kPi * hz / kRate, alpha = std::sin(w) / (2.0f * q);
        const float a0 = 1.0f + alpha;
        f.b0 = alpha / a0;
        f.b1 = 0.0f;
        f.b2 = -alpha / a0;
        f.a1 = -2.0f * std::cos(w) / a0;
        f.a2 = (1.0f - alpha) / a0;
        return f;
    }
    // Leaves the lowest frequencies at gain 1 and weakens those above `hz`.
    static Biquad lowPass(float hz, float q) {
        Biquad f;
        const float w = 2.0f * kPi * hz / kRate, alpha = std::sin(w) / (2.0f * q);
        const float c = std::cos(w), a0 = 1.0f + alpha;
        f.b0 = (1.0f - c) * 0.5f / a0;
        f.b1 = (1.0f - c) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0f * c / a0;
        f.a2 = (1.0f - alpha) / a0;
        return f;
    }
    float operator()(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value moves first; the other way round both slots would hold the newest
        // sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

float noise(engine::Random& r) {
    return r.range(-1.0f, 1.0f);
}

// Keeps the loudest sample at `peak` and fades the ends a little against clicks.
void finish(std::vector<float>& s, float peak = 0.9f, float fadeMs = 4.0f) {
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::fabs(v));
    // An all-zero buffer has no peak to scale by, so it is left as it is instead of being divided
    // by 0.
    if (m > 0.0f)
        for (float& v : s) v *= peak / m;
    // Half the buffer is the limit, so in a very short sound the two fades cannot overlap. The
    // first and last samples become 0. Loops skip this function, because the fades would leave a
    // dip at each repeat.
    const size_t fade = std::min(s.size() / 2, static_cast<size_t>(fadeMs * 0.001f * kRate));
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

// A sine oscillator and a decaying envelope by recurrence: a rotation and a
// product per sample in place of sin and exp (the boards' music is made from
// millions of such samples at start-up). Doubles keep the drift far below
// what a 16-bit sample can show.
struct Partial {
    double c, s, x = 1.0, y = 0.0;  // rotation by w; (x, y) = (cos, sin) of the phase
    explicit Partial(double w) : c(std::cos(w)), s(std::sin(w)) {}
    // Gives the sine of the current phase, then turns (x, y) by w with the angle addition
    // formulas. The first result is 0, so a tone starts without a step.
    double next() {
        const double out = y;
        const double nx = x * c - y * s;
        y = x * s + y * c;
        x = nx;
        return out;
    }
};

// Adds a decaying sine tone at `start` seconds.
void addTone(std::vector<float>& s, float start, float hz, float seconds, float gain, float decay,
             float attack = 0.004f) {
    // Mixes into what is already there, and whatever runs past the end of `s` is dropped. `decay`
    // is per second: with 4, a tone has fallen to about e^-3.6 = 0.027 of its level after 0.9 s.
    const size_t from = static_cast<size_t>(start * kRate);
    const size_t n = static_cast<size_t>(seconds * kRate);
    Partial p(2.0 * kPi * hz / kRate);
    // The fall for one sample; multiplying `e` by it each time gives exp(-decay * t) without
    // calling exp in the loop.
    const double fall = std::exp(-static_cast<double>(decay) / kRate);
    double e = 1.0;
    for (size_t i = 0; i < n && from + i < s.size(); ++i, e *= fall) {
        const float t = static_cast<float>(i) / kRate;
        // Rises in a straight line over `attack` seconds, then stays at 1 and leaves the shape to
        // the decay.
        const double env = std::min(1.0f, t / attack) * e;
        s[from + i] += static_cast<float>(gain * env * p.next());
    }
}

// A soft square-ish tone (a few odd harmonics) for the music's lead.
void addPluck(std::vector<float>& s, size_t from, float hz, float seconds, float gain,
              float decay) {
    // Unlike addTone(), this does not stop at the end of `s` but carries on at its start, so `s`
    // must not be empty.
    const size_t n = static_cast<size_t>(seconds * kRate);
    const double w = 2.0 * kPi * hz / kRate;
    Partial p1(w), p3(3.0 * w), p5(5.0 * w);
    const double fall = std::exp(-static_cast<double>(decay) / kRate);
    double e = 1.0;
    for (size_t i = 0; i < n; ++i, e *= fall) {
        const size_t at = (from + i) % s.size();  // wraps: the loop stays seamless
        const float t = static_cast<float>(i) / kRate;
        const double env = std::min(1.0f, t / 0.005f) * e;
        s[at] += static_cast<float>(gain * env * (p1.next() + 0.3 * p3.next() + 0.12 * p5.next()));
    }
}

float midiHz(int note) {
    // Note 69 is 440 Hz and 12 notes make an octave: 81 gives 880 Hz, 57 gives 220 Hz.
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
}

// The 32-bit FNV-1a hash. It depends on the characters alone, so a voice line sounds the same in
// every run, and renaming a voice changes its sound. The unsigned product wraps by design.
unsigned nameSeed(std::string_view name) {
    unsigned h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

bool startsWith(std::string_view s, std::string_view p) {
    // substr() stops at the end of a shorter `s`, which then compares unequal.
    return s.substr(0, p.size()) == p;
}

// The names are the sound board's field names plus a few others, such as "traffic". A name that
// matches no case falls through to a voice line, so a misspelt effect gives babble, not an error.
// A new case or a changed length must be repeated in countFor().
std::vector<float> make(std::string_view name) {
    if (name == "coin") return SoundSynth::coinChime();
    if (name == "jump") return SoundSynth::jump(320.0f, 760.0f, 0.22f);
    if (name == "superJump") return SoundSynth::jump(220.0f, 1400.0f, 0.5f);
    if (name == "lane") return SoundSynth::whoosh(0.16f, 2400.0f);
    if (name == "slide") return SoundSynth::whoosh(0.45f, 900.0f);
    if (name == "thump") return SoundSynth::thump();
    if (name == "splat") return SoundSynth::splat();
    if (name == "squeak") return SoundSynth::squeak();
    if (name == "powerup") return SoundSynth::powerUp();
    if (name == "flying") return SoundSynth::flightLoop();
    if (name == "punches") return SoundSynth::punches();
    if (name == "traffic") return SoundSynth::engineLoop();
    if (name == "bgm") return SoundSynth::musicLoop(false);
    if (name == "introbgm") return SoundSynth::musicLoop(true);
    if (name == "obstacle") {
        auto s = SoundSynth::thump();
        auto crash = SoundSynth::splat();
        // The crash is longer (0.35 s against 0.25 s), so the thump is padded with silence before
        // the two are added.
        s.resize(std::max(s.size(), crash.size()), 0.0f);
        for (size_t i = 0; i < crash.size(); ++i) s[i] += 0.6f * crash[i];
        finish(s);
        return s;
    }
    if (name == "pause_") return SoundSynth::chord({660.0f, 880.0f}, 0.18f);
    if (name == "missionCompleted") {
        auto s = silence(1.1f);
        const int notes[] = {72, 76, 79, 84};
        // The notes start 0.11 s apart. The last begins at 0.33 s and would ring until 1.23 s, so
        // the end of the buffer cuts it at 1.1 s and finish() smooths the cut.
        for (int i = 0; i < 4; ++i) addTone(s, 0.11f * i, midiHz(notes[i]), 0.9f, 0.5f, 4.0f);
        addTone(s, 0.44f, midiHz(88), 0.6f, 0.25f, 5.0f);
        finish(s);
        return s;
    }
    if (name == "akbilCollected") {
        auto s = silence(0.7f);
        addTone(s, 0.0f, midiHz(88), 0.6f, 0.5f, 7.0f);
        addTone(s, 0.07f, midiHz(93), 0.6f, 0.5f, 7.0f);
        addTone(s, 0.07f, midiHz(100), 0.5f, 0.2f, 9.0f);
        finish(s);
        return s;
    }
    if (name == "cloakCollected") return SoundSynth::jump(400.0f, 1800.0f, 0.7f);
    // The results screen's fanfare: a bright major chord.
    if (name == "results") return SoundSynth::chord({523.25f, 659.25f, 783.99f, 1046.5f}, 1.4f);
    // Voice lines: older voices (the driver, grandfather) speak lower.
    const bool low = startsWith(name, "sofor") || startsWith(name, "dede") ||
                     startsWith(name, "Skin01Caught") || startsWith(name, "Skin01Tackle");
    return SoundSynth::voiceLine(nameSeed(name), low);
}

// The sample count make(name) gives, without making the samples: each case
// mirrors the length of its generator (a test holds the two together).
size_t countFor(std::string_view name) {
    // 16 beats, as in musicLoop(): 60 / 128 * 16 = 7.5 s for the run music and 60 / 96 * 16 = 10 s
    // for the intro.
    const auto musicSeconds = [](bool intro) { return 60.0f / (intro ? 96.0f : 128.0f) * 16.0f; };
    if (name == "coin") return sampleCount(0.4f);
    if (name == "jump") return sampleCount(0.22f);
    if (name == "superJump") return sampleCount(0.5f);
    if (name == "lane") return sampleCount(0.16f);
    if (name == "slide") return sampleCount(0.45f);
    if (name == "thump") return sampleCount(0.25f);
    if (name == "splat") return sampleCount(0.35f);
    if (name == "squeak") return sampleCount(0.5f);
    if (name == "powerup") return sampleCount(0.65f);
    if (name == "flying") return sampleCount(2.0f);
    if (name == "punches") return sampleCount(0.75f);
    if (name == "traffic") return sampleCount(1.0f);
    if (name == "bgm") return sampleCount(musicSeconds(false));
    if (name == "introbgm") return sampleCount(musicSeconds(true));
    // make() pads the thump to the length of the splat, so the longer one counts.
    if (name == "obstacle") return std::max(sampleCount(0.25f), sampleCount(0.35f));
    if (name == "pause_") return sampleCount(0.18f);
    if (name == "missionCompleted") return sampleCount(1.1f);
    if (name == "akbilCollected") return sampleCount(0.7f);
    if (name == "cloakCollected") return sampleCount(0.7f);
    if (name == "results") return sampleCount(1.4f);
    const bool low = startsWith(name, "sofor") || startsWith(name, "dede") ||
                     startsWith(name, "Skin01Caught") || startsWith(name, "Skin01Tackle");
    // The draws must keep the order and ranges of voiceLine(). The base pitch is drawn and thrown
    // away, because without it the syllable length would come from the wrong place in the
    // sequence. With 4 syllables of 0.15 s the line lasts 0.7 s.
    engine::Random r(nameSeed(name));  // the voice line's first draws
    const int syllables = r.range(2, 6);
    (void)(low ? r.range(95.0f, 130.0f) : r.range(150.0f, 230.0f));
    const float syllableSeconds = r.range(0.12f, 0.2f);
    return sampleCount(syllables * syllableSeconds + 0.1f);
}

}  // namespace

namespace {
// Guards `cache` and also the map of silent clips inside silentClipFor().
std::mutex cacheLock;
// std::less<> allows lookups by string_view without building a string first.
std::map<std::string, std::shared_ptr<const engine::AudioClip>, std::less<>> cache;
}  // namespace

std::shared_ptr<const engine::AudioClip> SoundSynth::clipFor(std::string_view playerName) {
    // Held during synthesis too, so two callers asking for one name cannot both make it. make()
    // must therefore never call back into clipFor(), as this mutex cannot be locked twice by one
    // thread.
    std::lock_guard<std::mutex> guard(cacheLock);
    if (auto it = cache.find(playerName); it != cache.end()) return it->second;
    auto clip =
        engine::AudioClip::fromSamples(std::string(playerName), make(playerName), kSampleRate);
    cache.emplace(std::string(playerName), clip);
    return clip;
}

std::shared_ptr<const engine::AudioClip> SoundSynth::silentClipFor(std::string_view playerName) {
    // Kept apart from `cache`, or a silent clip could be handed out later where a sounding one is
    // wanted.
    static std::map<std::string, std::shared_ptr<const engine::AudioClip>, std::less<>> silent;
    std::lock_guard<std::mutex> guard(cacheLock);
    if (auto it = silent.find(playerName); it != silent.end()) return it->second;
    auto clip = engine::AudioClip::make(std::string(playerName),
                                        static_cast<float>(countFor(playerName)) / kSampleRate);
    silent.emplace(std::string(playerName), clip);
    return clip;
}

void SoundSynth::prepare(const std::vector<std::string_view>& names) {
    std::vector<std::string_view> todo;
    {
        // The lock covers only the choice of work and is released before synthesis. Names already
        // cached or listed twice are left out.
        std::lock_guard<std::mutex> guard(cacheLock);
        for (std::string_view n : names)
            if (!cache.count(n) && std::find(todo.begin(), todo.end(), n) == todo.end())
                todo.push_back(n);
    }
    if (todo.empty()) return;
    // Each clip follows from its name alone, so they are made side by side.
    std::vector<std::shared_ptr<const engine::AudioClip>> made(todo.size());
    // fetch_add() gives each index to one thread only, so no two write the same element of `made`,
    // and a thread that draws a short clip simply takes the next one.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < todo.size();)
            made[i] =
                engine::AudioClip::fromSamples(std::string(todo[i]), make(todo[i]), kSampleRate);
    };
    // The calling thread works as well, so there is one helper fewer than cores, and at most 7: 4
    // cores give 3 helpers, 16 give 7. hardware_concurrency() may return 0 when it does not know;
    // max() turns that into no helpers instead of letting the subtraction wrap.
    const unsigned helpers =
        engine::kHasThreads
            ? std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()) - 1, 7u)
            : 0u;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    // The threads use this function's locals by reference, so they must end before `made` is read
    // and before the function returns.
    for (std::thread& t : threads) t.join();
    std::lock_guard<std::mutex> guard(cacheLock);
    // emplace() keeps an existing entry, so a clip that clipFor() cached in the meantime stays the
    // one in use.
    for (size_t i = 0; i < todo.size(); ++i) cache.emplace(std::string(todo[i]), made[i]);
}

std::vector<float> SoundSynth::coinChime() {
    auto s = silence(0.4f);
    // A short first note, then a higher one from 0.065 s with its octave on top. The longest ends
    // at 0.395 s, just inside the 0.4 s buffer.
    addTone(s, 0.0f, 987.77f, 0.08f, 0.6f, 12.0f);
    addTone(s, 0.065f, 1318.51f, 0.33f, 0.7f, 9.0f);
    addTone(s, 0.065f, 2637.0f, 0.2f, 0.15f, 18.0f);
    finish(s, 0.8f);
    return s;
}

std::vector<float> SoundSynth::jump(float startHz, float endHz, float seconds) {
    auto s = silence(seconds);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(s.size());
        // Moves by equal ratios, which the ear hears as an even glide: from 320 to 760 Hz the
        // midpoint is about 493 Hz, not 540. Both ends must be above 0.
        const float hz = startHz * std::pow(endHz / startHz, u);
        // Summing the phase keeps the wave unbroken while the pitch changes; computing it from hz
        // times time would bend the glide.
        phase += 2.0f * kPi * hz / kRate;
        // Full after the first thirtieth of the sound, then falls with the square of the time
        // left, reaching almost 0 at the end.
        const float env = std::min(1.0f, u * 30.0f) * (1.0f - u) * (1.0f - u);
        s[i] = env * (std::sin(phase) + 0.25f * std::sin(2.0f * phase));
    }
    finish(s, 0.7f);
    return s;
}

std::vector<float> SoundSynth::whoosh(float seconds, float brightness) {
    auto s = silence(seconds);
    // The brightness goes into the seed, so the lane change (2400) and the slide (900) get
    // different noise, each the same in every run.
    engine::Random r(nameSeed("whoosh") ^ static_cast<unsigned>(brightness));
    for (size_t i = 0; i < s.size(); ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(s.size());
        s[i] = noise(r) * std::sin(kPi * u);  // swells and falls like air rushing past
    }
    Biquad f = Biquad::bandPass(brightness, 0.9f);
    for (float& v : s) v = f(v);
    finish(s, 0.6f);
    return s;
}

std::vector<float> SoundSynth::thump() {
    auto s = silence(0.25f);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Drops from 120 Hz towards 40 Hz and is at about 69 Hz after 0.04 s, which gives the blow
        // its weight.
        const float hz = 40.0f + 80.0f * std::exp(-t * 25.0f);
        phase += 2.0f * kPi * hz / kRate;
        s[i] = std::exp(-t * 18.0f) * std::sin(phase);
    }
    finish(s, 0.95f);
    return s;
}

std::vector<float> SoundSynth::splat() {
    auto s = silence(0.35f);
    engine::Random r(7);
    Biquad lp = Biquad::lowPass(1400.0f, 0.8f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The decay comes after the filter, so it also damps the filter's ringing.
        s[i] = lp(noise(r)) * std::exp(-t * 14.0f);
    }
    finish(s, 0.9f);
    return s;
}

std::vector<float> SoundSynth::squeak() {
    auto s = silence(0.5f);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Wobbles 350 Hz up and down nine times a second while the centre sinks by 500 Hz a
        // second, from 1300 to 1050 Hz at the end.
        const float hz = 1300.0f + 350.0f * std::sin(2.0f * kPi * 9.0f * t) - 500.0f * t;
        phase += 2.0f * kPi * hz / kRate;
        // The last factor reaches 0 at 0.5 s, the buffer's length. If one changes, so must the
        // other: a longer buffer would make it negative and the sound would swell again.
        s[i] = std::sin(phase) * std::min(1.0f, t * 40.0f) * (1.0f - t / 0.5f);
    }
    finish(s, 0.5f);
    return s;
}

std::vector<float> SoundSynth::powerUp() {
    auto s = silence(0.65f);
    const int notes[] = {67, 71, 74, 79, 83};
    // The notes climb 0.07 s apart; the fifth runs from 0.28 to 0.63 s and so fits the 0.65 s
    // buffer.
    for (int i = 0; i < 5; ++i) addTone(s, 0.07f * i, midiHz(notes[i]), 0.35f, 0.5f, 8.0f);
    finish(s, 0.75f);
    return s;
}

std::vector<float> SoundSynth::chord(const std::vector<float>& hz, float seconds) {
    auto s = silence(seconds);
    // The tones last as long as the buffer and may still sound at its end: after 0.18 s about
    // e^-1.8 = 0.17 is left, which the fade in finish() takes to 0.
    for (float f : hz) addTone(s, 0.0f, f, seconds, 0.5f, 10.0f);
    finish(s, 0.6f);
    return s;
}

std::vector<float> SoundSynth::flightLoop() {
    // Wind: coloured noise with a slow swell; the tail is cross-faded into the
    // head so the loop has no seam.
    const float seconds = 2.0f, overlap = 0.25f;
    auto raw = silence(seconds + overlap);
    engine::Random r(11);
    Biquad bp = Biquad::bandPass(700.0f, 0.7f);
    for (size_t i = 0; i < raw.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The swell has a period of exactly `seconds`, so the extra tail has the same loudness as
        // the head it is mixed into.
        raw[i] = bp(noise(r)) * (0.7f + 0.3f * std::sin(2.0f * kPi * t / seconds));
    }
    auto s = silence(seconds);
    const size_t n = s.size(), ov = raw.size() - n;
    for (size_t i = 0; i < n; ++i) s[i] = raw[i];
    for (size_t i = 0; i < ov; ++i) {
        // At i = 0 only raw[n] counts, the sample that follows raw[n - 1] at the loop's end, so
        // the repeat joins up. The head's own noise then takes over across the 0.25 s.
        const float g = static_cast<float>(i) / static_cast<float>(ov);
        s[i] = s[i] * g + raw[n + i] * (1.0f - g);
    }
    // Scaled here and not by finish(), whose end fades would be heard as a gap in the wind.
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0.0f)
        for (float& v : s) v *= 0.6f / m;
    return s;
}

std::vector<float> SoundSynth::engineLoop() {
    // An idling engine: a low firing note with its harmonics, throbbing four
    // times a second, under a little filtered rumble. Whole cycles of every
    // part fit the second, so the loop has no seam; the rumble's tail is
    // cross-faded into its head.
    const float seconds = 1.0f;
    auto s = silence(seconds);
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float throb = 0.75f + 0.25f * std::sin(2.0f * kPi * 4.0f * t);
        float v = 0.0f;
        const float harmonics[] = {1.0f, 0.6f, 0.35f, 0.2f};
        for (int h = 0; h < 4; ++h)
            v += harmonics[h] * std::sin(2.0f * kPi * 48.0f * static_cast<float>(h + 1) * t);
        s[i] = v * throb;
    }
    engine::Random r(21);
    Biquad low = Biquad::lowPass(260.0f, 0.8f);
    std::vector<float> rumble(n);
    for (size_t i = 0; i < n; ++i) rumble[i] = low(r.range(-1.0f, 1.0f));
    const size_t ov = n / 8;
    for (size_t i = 0; i < n; ++i) {
        const float g = i < ov ? static_cast<float>(i) / static_cast<float>(ov) : 1.0f;
        const float tail = i < ov ? rumble[n - ov + i] * (1.0f - g) : 0.0f;
        s[i] += 1.5f * (rumble[i] * g + tail);
    }
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0.0f)
        for (float& v : s) v *= 0.35f / m;  // several cars may hum at once
    return s;
}

std::vector<float> SoundSynth::punches() {
    auto s = silence(0.75f);
    const auto hit = thump();
    engine::Random r(3);
    for (int k = 0; k < 3; ++k) {
        // Blows at 0.05, 0.25 and 0.45 s. A thump lasts 0.25 s, so each overlaps the next a little
        // and the last ends at 0.70 s, inside the buffer.
        const size_t from = static_cast<size_t>((0.05f + 0.2f * k) * kRate);
        for (size_t i = 0; i < hit.size() && from + i < s.size(); ++i) {
            const float t = static_cast<float>(i) / kRate;
            // The short burst of noise adds a smack to the dull thump. The random source runs on
            // from blow to blow, so the three do not sound identical.
            s[from + i] += hit[i] + 0.5f * noise(r) * std::exp(-t * 60.0f);
        }
    }
    finish(s, 0.9f);
    return s;
}

std::vector<float> SoundSynth::musicLoop(bool intro) {
    const float bpm = intro ? 96.0f : 128.0f;
    const int bars = 4, beatsPerBar = 4;
    const float beat = 60.0f / bpm;
    auto s = silence(beat * beatsPerBar * bars);
    // Turns a position or a length in beats into samples, so the same score serves both tempos.
    const auto at = [&](float beats) { return static_cast<size_t>(beats * beat * kRate); };
    // I - vi - IV - V in C.
    const int roots[] = {48, 45, 41, 43};
    // Semitones from root to third: 4 makes a major chord, 3 the minor one of the second bar.
    const int thirds[] = {4, 3, 4, 4};
    // Melody and hats share this source. One draw more or less, even for a hat, changes the melody
    // notes after it.
    engine::Random r(intro ? 21 : 22);
    for (int bar = 0; bar < bars; ++bar) {
        const int root = roots[bar];
        for (int b = 0; b < beatsPerBar; ++b) {
            const float pos = static_cast<float>(bar * beatsPerBar + b);
            // Bass on every beat (off-beat octave for the run music).
            addPluck(s, at(pos), midiHz(root - 12), beat * 0.9f, 0.45f, 5.0f);
            if (!intro) addPluck(s, at(pos + 0.5f), midiHz(root), beat * 0.45f, 0.25f, 9.0f);
            // Chord stabs.
            const int chordNotes[] = {root + 12, root + 12 + thirds[bar], root + 19};
            for (int n : chordNotes)
                addPluck(s, at(pos + (intro ? 0.0f : 0.5f)), midiHz(n),
                         beat * (intro ? 1.8f : 0.4f), intro ? 0.1f : 0.12f, intro ? 1.5f : 8.0f);
            // A melody note from the chord, chosen by the seeded source.
            const int pick = chordNotes[r.range(0, 3)] + 12;
            if (!intro || b % 2 == 0)
                addPluck(s, at(pos + (b % 2 ? 0.5f : 0.0f)), midiHz(pick), beat * 0.6f,
                         intro ? 0.12f : 0.16f, 6.0f);
            // Drums for the run music: kick on beats, hats between.
            if (!intro) {
                for (size_t i = 0; i < at(0.4f); ++i) {
                    const float t = static_cast<float>(i) / kRate;
                    // Wraps around like addPluck(), so a drum never writes past the buffer.
                    const size_t k = (at(pos) + i) % s.size();
                    s[k] += 0.5f * std::exp(-t * 20.0f) *
                            std::sin(2.0f * kPi * (50.0f + 90.0f * std::exp(-t * 30.0f)) * t);
                }
                for (size_t i = 0; i < at(0.1f); ++i) {
                    const float t = static_cast<float>(i) / kRate;
                    s[(at(pos + 0.5f) + i) % s.size()] += 0.08f * noise(r) * std::exp(-t * 80.0f);
                }
            }
        }
    }
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::fabs(v));
    // No finish() here either, since its fades would break the loop.
    if (m > 0.0f)
        for (float& v : s) v *= 0.7f / m;
    return s;
}

std::vector<float> SoundSynth::voiceLine(unsigned seed, bool low) {
    engine::Random r(seed);
    // Gives 2 to 5 syllables, as the upper bound is left out. countFor() repeats this draw and the
    // next two, so new draws must come after them.
    const int syllables = r.range(2, 6);
    const float base = low ? r.range(95.0f, 130.0f) : r.range(150.0f, 230.0f);
    const float syllableSeconds = r.range(0.12f, 0.2f);
    // The extra 0.1 s stays silent, because the syllables fill only the time before it.
    auto s = silence(syllables * syllableSeconds + 0.1f);
    // Vowel formants (F1, F2): a, e, i, o, u.
    const float formants[5][2] = {{750, 1200}, {500, 1800}, {300, 2300}, {500, 900}, {320, 800}};
    float phase = 0.0f;
    size_t pos = 0;
    for (int k = 0; k < syllables; ++k) {
        const int vowel = r.range(0, 5);
        // Fresh filters for each syllable, as the vowel changes. The swell is 0 at that moment, so
        // the change makes no click.
        Biquad f1 = Biquad::bandPass(formants[vowel][0], 6.0f);
        Biquad f2 = Biquad::bandPass(formants[vowel][1], 8.0f);
        // The pitch drifts over the syllable: a base of 100 Hz with a rise of 0.35 ends near 135
        // Hz, and a negative value lets it fall.
        const float rise = r.range(-0.25f, 0.35f);
        const size_t n = static_cast<size_t>(syllableSeconds * kRate);
        // Five cycles per syllable, used below as a wobble of 3 percent in pitch.
        Partial vibrato(2.0 * kPi * 5.0 / static_cast<double>(n));
        // Half a sine wave across the syllable: it rises from 0 to full in the middle and falls
        // back to almost 0.
        Partial swell(kPi / static_cast<double>(n));
        for (size_t i = 0; i < n && pos < s.size(); ++i, ++pos) {
            const float u = static_cast<float>(i) / static_cast<float>(n);
            const float hz =
                base * (1.0f + rise * u) * (1.0f + 0.03f * static_cast<float>(vibrato.next()));
            phase += hz / kRate;
            // The phase is counted in cycles and kept in [0, 1), so `saw` stays in [-1, 1). It
            // carries on from one syllable to the next.
            phase -= std::floor(phase);
            const float saw = 2.0f * phase - 1.0f;
            const float env = static_cast<float>(swell.next());
            // A sawtooth is rich in overtones; the two band-passes pick out those near the vowel's
            // formants, with the second at 0.6 of the first.
            s[pos] = env * (f1(saw) + 0.6f * f2(saw));
        }
    }
    finish(s, 0.8f);
    return s;
}

#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

// A sound: its name and length, and optionally its samples (mono float in
// [-1, 1]) for a backend that plays them. Shared by every source playing it.
struct AudioClip {
    std::string name;
    float length = 0.0f;  // seconds
    int sampleRate = 0;   // 0 when there are no samples
    std::vector<float> samples;

    // A clip known only by its length (headless runs, tests).
    static std::shared_ptr<const AudioClip> make(std::string name, float lengthSeconds) {
        auto c = std::make_shared<AudioClip>();
        c->name = std::move(name);
        c->length = lengthSeconds > 0.0f ? lengthSeconds : 0.0f;
        return c;
    }
    // The length follows from the samples.
    static std::shared_ptr<const AudioClip> fromSamples(std::string name, std::vector<float> pcm,
                                                        int sampleRate) {
        auto c = std::make_shared<AudioClip>();
        c->name = std::move(name);
        c->sampleRate = sampleRate > 0 ? sampleRate : 0;
        c->length = c->sampleRate ? static_cast<float>(pcm.size()) / c->sampleRate : 0.0f;
        c->samples = std::move(pcm);
        return c;
    }
};

}  // namespace engine

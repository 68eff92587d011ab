/*
 * Plays voices through OpenAL, with one source per voice and one buffer per clip, made when a
 * voice first takes the clip. Voices own their clips while buffers_ only watches them, so an
 * expired entry means no voice uses that buffer and it can be deleted. A listener pause is built
 * from pausing sources one by one, with `held` marking those to start again afterwards. The AL
 * calls need the context that open() made current.
 */
#include "engine/audio/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <stdlib.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/Log.h"

namespace engine {

namespace {

// Standard error pointed at /dev/null for its lifetime.
class QuietStderr {
public:
#ifdef _WIN32
    QuietStderr() = default;
#else
    QuietStderr() {
        // Text already buffered goes to the real standard error before the switch.
        std::fflush(stderr);
        // This copy is the way back; if dup fails, nothing is redirected and the destructor does
        // nothing.
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        // Descriptor 2 now refers to /dev/null by itself, so this one is no longer needed.
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        // Flushed before the restore, so text buffered during the quiet spell goes to /dev/null
        // too.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
#endif
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

// Each failure undoes the steps before it and returns null; on success the backend owns device and
// context. The last argument of setenv, 0, keeps a log level the user has already set.
std::unique_ptr<OpenALBackend> OpenALBackend::open() {
    // A missing device is reported in one line by the caller, not by the library.
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    ALCdevice* device = nullptr;
    {
        // The sound libraries under OpenAL print their own complaints when
        // probing finds no card; they go nowhere while the device opens.
        QuietStderr quiet;
        device = alcOpenDevice(nullptr);
    }
    if (!device) return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
    // AL calls act on the current context, and the constructor makes one right away.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::unique_ptr<OpenALBackend>(new OpenALBackend(device, context));
}

OpenALBackend::OpenALBackend(void* device, void* context) : device_(device), context_(context) {
    alListenerf(AL_GAIN, 1.0f);
}

OpenALBackend::~OpenALBackend() {
    // The order matters: AL refuses to delete a buffer still attached to a source, so sources go
    // first. Both need the current context, which is released only then, before it is destroyed
    // and the device closed.
    for (Voice& v : voices_)
        if (v.used) {
            alSourceStop(v.source);
            alDeleteSources(1, &v.source);
        }
    for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
}

const char* OpenALBackend::deviceName() const {
    return alcGetString(static_cast<ALCdevice*>(device_), ALC_DEVICE_SPECIFIER);
}

OpenALBackend::Voice* OpenALBackend::voice(VoiceId v) {
    if (v == 0 || v > voices_.size() || !voices_[v - 1].used) return nullptr;
    return &voices_[v - 1];
}

const OpenALBackend::Voice* OpenALBackend::voice(VoiceId v) const {
    if (v == 0 || v > voices_.size() || !voices_[v - 1].used) return nullptr;
    return &voices_[v - 1];
}

// Returns the clip's AL buffer, filling it on first use. The key is a bare address, which a new
// clip may get after an old one is freed; the expired weak_ptr reveals that, and the stale buffer
// is replaced instead of playing the old sound.
unsigned OpenALBackend::buffer(const std::shared_ptr<const AudioClip>& clip) {
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end() && !it->second.clip.expired()) return it->second.id;
    if (it != buffers_.end()) {
        alDeleteBuffers(1, &it->second.id);
        buffers_.erase(it);
    }
    ALuint id = 0;
    alGenBuffers(1, &id);
    std::vector<int16_t> pcm;
    int rate = clip->sampleRate;
    if (rate > 0 && !clip->samples.empty()) {
        pcm.resize(clip->samples.size());
        // Clamping keeps the conversion within int16_t: 1.0 gives 32767, -1.0 gives -32767 and 2.0
        // also gives 32767.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::clamp(clip->samples[i], -1.0f, 1.0f) * 32767.0f);
    } else {
        // A clip known only by its length plays as silence of that length.
        rate = 8000;
        // A length of 0.5 s gives 4000 zero samples; a length of 0 still gets one, so the buffer
        // is not empty.
        pcm.assign(std::max<size_t>(1, static_cast<size_t>(clip->length * rate)), 0);
    }
    // AL copies the samples, so pcm may go at the end of the call. The size is in bytes, two per
    // sample.
    alBufferData(id, AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), rate);
    buffers_[clip.get()] = Buffer{id, clip};
    return id;
}

VoiceId OpenALBackend::createVoice() {
    VoiceId id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        voices_.emplace_back();
        id = static_cast<VoiceId>(voices_.size());
    }
    Voice& v = voices_[id - 1];
    v = Voice{};
    v.used = true;
    alGenSources(1, &v.source);
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);  // no 3D placement: every sound at the ear
    alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return id;
}

void OpenALBackend::destroyVoice(VoiceId id) {
    Voice* v = voice(id);
    // An id that is unknown or already destroyed stops here, so it is not put into free_ twice.
    if (!v) return;
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    alDeleteSources(1, &v->source);
    *v = Voice{};
    free_.push_back(id);
}

void OpenALBackend::setClip(VoiceId id, std::shared_ptr<const AudioClip> clip) {
    Voice* v = voice(id);
    if (!v) return;
    // AL does not accept a new buffer on a playing or paused source, so it is stopped first. The
    // old clip stays owned by the voice until the new buffer is attached.
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, clip ? static_cast<ALint>(buffer(clip)) : 0);
    v->clip = std::move(clip);
    v->held = false;
}

void OpenALBackend::play(VoiceId id) {
    Voice* v = voice(id);
    if (!v || !v->clip) return;
    if (listenerPaused_) {
        v->held = true;  // starts when the listener pause ends
        return;
    }
    // AL resumes a paused source where it stood and starts a stopped one from the beginning.
    alSourcePlay(v->source);
}

void OpenALBackend::pause(VoiceId id) {
    Voice* v = voice(id);
    if (!v) return;
    // A held voice is not sounding, so dropping the mark is what keeps it from starting when the
    // listener pause ends.
    if (v->held) {
        v->held = false;
        alSourcePause(v->source);
        return;
    }
    ALint state = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(v->source);
}

void OpenALBackend::stop(VoiceId id) {
    Voice* v = voice(id);
    if (!v) return;
    v->held = false;
    alSourceStop(v->source);
    // Stopping leaves the source in AL_STOPPED; the rewind puts it back to its initial state at
    // position 0.
    alSourceRewind(v->source);
}

void OpenALBackend::setGain(VoiceId id, float gain) {
    if (Voice* v = voice(id)) alSourcef(v->source, AL_GAIN, std::max(0.0f, gain));
}

// A pitch of 0 or less becomes 0.01, so the voice creeps on at a hundredth of normal speed.
void OpenALBackend::setPitch(VoiceId id, float pitch) {
    // AL takes only positive pitches.
    if (Voice* v = voice(id)) alSourcef(v->source, AL_PITCH, std::max(0.01f, pitch));
}

void OpenALBackend::setLoop(VoiceId id, bool loop) {
    if (Voice* v = voice(id)) alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

bool OpenALBackend::isPlaying(VoiceId id) const {
    const Voice* v = voice(id);
    if (!v) return false;
    // AL does not report a held source as playing, so the mark has to answer before the source is
    // asked.
    if (v->held) return true;
    ALint state = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool OpenALBackend::isPaused(VoiceId id) const {
    const Voice* v = voice(id);
    // The listener pause puts sources into AL_PAUSED as well; the held check keeps that from
    // looking like a pause of the voice itself.
    if (!v || v->held) return false;
    ALint state = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    return state == AL_PAUSED;
}

float OpenALBackend::time(VoiceId id) const {
    const Voice* v = voice(id);
    if (!v) return 0.0f;
    ALfloat t = 0.0f;
    alGetSourcef(v->source, AL_SEC_OFFSET, &t);
    return t;
}

void OpenALBackend::setTime(VoiceId id, float seconds) {
    Voice* v = voice(id);
    if (!v || !v->clip) return;
    alSourcef(v->source, AL_SEC_OFFSET, std::clamp(seconds, 0.0f, v->clip->length));
}

void OpenALBackend::setListenerGain(float gain) {
    alListenerf(AL_GAIN, std::clamp(gain, 0.0f, 1.0f));
}

// Only sources playing at this moment are marked held, so a voice paused by its own pause() stays
// paused when the listener pause ends. Voices played during the pause were marked by play() and
// start here too.
void OpenALBackend::setListenerPaused(bool paused) {
    if (paused == listenerPaused_) return;
    listenerPaused_ = paused;
    for (Voice& v : voices_) {
        if (!v.used) continue;
        if (paused) {
            ALint state = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) {
                alSourcePause(v.source);
                v.held = true;
            }
        } else if (v.held) {
            v.held = false;
            alSourcePlay(v.source);
        }
    }
}

void OpenALBackend::update(double realSeconds) {
    // Buffers of clips nobody holds any more go every few seconds.
    sinceSweep_ += realSeconds;
    if (sinceSweep_ < 5.0) return;
    sinceSweep_ = 0.0;
    // Looks for expired clips only; erase returns the next entry, so the iterator moves on by
    // itself only when an entry is kept.
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        if (it->second.clip.expired()) {
            alDeleteBuffers(1, &it->second.id);
            it = buffers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine

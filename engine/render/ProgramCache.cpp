/*
 * Turns a linked GL program into a checksummed record on disk and back, so a later run can skip
 * the compile. loadCachedProgram derives the key, reads that key's file, validates it and offers
 * the binary to the driver. On a miss it returns 0 but leaves the key with the caller, who
 * compiles, calls prepareLink before linking and passes the same key to storeProgram. The
 * directory, counters and driver strings sit in one shared State; the GL entry points are loaded
 * separately and must be there before usable() can succeed.
 */
#include "engine/render/ProgramCache.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/render/GLFunctions.h"

namespace engine::gl {

namespace {

PFNGLGETINTEGERVPROC GetIntegervFn = nullptr;
PFNGLGETPROGRAMBINARYPROC GetProgramBinaryFn = nullptr;
PFNGLPROGRAMBINARYPROC ProgramBinaryFn = nullptr;
// Not required by usable(): without it only the retrievable hint in prepareLink is skipped.
PFNGLPROGRAMPARAMETERIPROC ProgramParameteriFn = nullptr;

constexpr char kMagic[4] = {'V', 'L', 'P', 'B'};
constexpr std::uint32_t kVersion = 1;
// Layout: magic at 0, version at 4, key at 8, format at 16, binary length at 20, checksum at 24,
// then the binary from 32. Moving a field means changing the encoder and decoder together and
// raising kVersion.
constexpr std::size_t kHeaderBytes = 32;

struct State {
    std::filesystem::path dir;
    ProgramCacheStats stats;
    std::string driver;  // the driver's strings, read once per context
};

State& state() {
    static State s;
    return s;
}

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;

// FNV-1a, relying on unsigned wrap-around. Taking the running hash as `h` lets calls be chained
// over several pieces.
std::uint64_t fnv1a(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// A part with its length in front, so "ab"+"c" and "a"+"bc" differ.
std::uint64_t mix(std::uint64_t h, std::string_view part) {
    const std::uint64_t n = part.size();
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(n >> (8 * i));
    return fnv1a(fnv1a(h, len, 8), part.data(), part.size());
}

// These helpers write the lowest byte first whatever the host's byte order: 0x0102 becomes 02 01
// 00 00.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}
std::uint64_t get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

// Whether this context can hand out binaries at all (asked once per context).
bool usable() {
    State& s = state();
    if (s.dir.empty() || !GetIntegervFn || !GetProgramBinaryFn || !ProgramBinaryFn) return false;
    // A negative count means "not asked yet". A driver that reports 0 formats is therefore asked
    // once, and the cache stays off for that context.
    if (s.stats.binaryFormats < 0) {
        GLint formats = 0;
        GetIntegervFn(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        s.stats.binaryFormats = formats;
        Log::debug("gl program cache: " + std::to_string(formats) + " binary formats");
        const auto str = [](GLenum name) {
            const auto* v = reinterpret_cast<const char*>(GetString(name));
            return std::string(v ? v : "?");
        };
        s.driver = str(GL_VENDOR) + "\n" + str(GL_RENDERER) + "\n" + str(GL_VERSION) + "\n" +
                   str(GL_SHADING_LANGUAGE_VERSION);
    }
    return s.stats.binaryFormats > 0;
}

std::filesystem::path fileFor(std::uint64_t key) {
    char name[32];
    // Zero-padded to 16 hex digits, so key 0x2a gives 000000000000002a.bin; with the terminator
    // that is 21 of the 32 chars.
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(key));
    return state().dir / name;
}

bool readFile(const std::filesystem::path& file, std::vector<std::uint8_t>& out) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // Checked before the resize, so an oversized file never decides how much memory is allocated.
    if (ec || size > kHeaderBytes + kMaxProgramBinaryBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A file that shrank after its size was taken reads short and fails here. An empty file passes
    // and is turned down by the decoder instead.
    return in.gcount() == static_cast<std::streamsize>(out.size());
}

}  // namespace

void setProgramCacheDirectory(std::filesystem::path dir) {
    State& s = state();
    s.dir = std::move(dir);
    s.stats = ProgramCacheStats{};
    s.driver.clear();
}

const std::filesystem::path& programCacheDirectory() {
    return state().dir;
}

const ProgramCacheStats& programCacheStats() {
    return state().stats;
}

std::vector<std::uint8_t> encodeProgramRecord(const ProgramRecord& r) {
    std::vector<std::uint8_t> out(kHeaderBytes + r.binary.size());
    std::memcpy(out.data(), kMagic, 4);
    put32(out.data() + 4, kVersion);
    put64(out.data() + 8, r.key);
    put32(out.data() + 16, r.format);
    put32(out.data() + 20, static_cast<std::uint32_t>(r.binary.size()));
    put64(out.data() + 24, fnv1a(kFnvOffset, r.binary.data(), r.binary.size()));
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!r.binary.empty()) std::memcpy(out.data() + kHeaderBytes, r.binary.data(), r.binary.size());
    return out;
}

bool decodeProgramRecord(const std::uint8_t* data, std::size_t size, std::uint64_t key,
                         ProgramRecord& out) {
    // The size test comes first because the reads below assume a full header, and because `size -
    // kHeaderBytes` would wrap around for anything shorter.
    if (!data || size < kHeaderBytes || std::memcmp(data, kMagic, 4) != 0) return false;
    if (get32(data + 4) != kVersion || get64(data + 8) != key) return false;
    const std::uint32_t length = get32(data + 20);
    // The length must match exactly, so both truncated files and trailing bytes fail: a 100-byte
    // binary needs a size of 132.
    if (length == 0 || length > kMaxProgramBinaryBytes || size - kHeaderBytes != length)
        return false;
    if (get64(data + 24) != fnv1a(kFnvOffset, data + kHeaderBytes, length)) return false;
    // `out` is written only after the checks have passed; on false it keeps its old contents.
    out.key = key;
    out.format = get32(data + 16);
    out.binary.assign(data + kHeaderBytes, data + size);
    return true;
}

std::uint64_t programKey(std::string_view driver, std::string_view header, std::string_view vertex,
                         std::string_view fragment) {
    // The leading tag feeds into each key, so changing it makes all earlier files miss.
    std::uint64_t h = mix(kFnvOffset, "velimo gl program 1");
    h = mix(h, driver);
    h = mix(h, header);
    h = mix(h, vertex);
    return mix(h, fragment);
}

void loadProgramBinaryFunctions(void* (*getProc)(const char*)) {
    GetIntegervFn = reinterpret_cast<PFNGLGETINTEGERVPROC>(getProc("glGetIntegerv"));
    GetProgramBinaryFn = reinterpret_cast<PFNGLGETPROGRAMBINARYPROC>(getProc("glGetProgramBinary"));
    ProgramBinaryFn = reinterpret_cast<PFNGLPROGRAMBINARYPROC>(getProc("glProgramBinary"));
    ProgramParameteriFn =
        reinterpret_cast<PFNGLPROGRAMPARAMETERIPROC>(getProc("glProgramParameteri"));
    // A new context: its formats and strings are asked again.
    state().stats.binaryFormats = -1;
    state().driver.clear();
}

unsigned loadCachedProgram(const std::string& header, const char* vertex, const char* fragment,
                           std::uint64_t& key) {
    // Zero tells storeProgram to do nothing, which is what the caller passes on when the cache is
    // off.
    key = 0;
    if (!usable()) return 0;
    State& s = state();
    // Must follow usable(), which fills in the driver strings hashed here.
    key = programKey(s.driver, header, vertex, fragment);
    std::vector<std::uint8_t> bytes;
    if (!readFile(fileFor(key), bytes)) return 0;  // not cached yet
    ProgramRecord record;
    if (!decodeProgramRecord(bytes.data(), bytes.size(), key, record)) {
        ++s.stats.rejected;
        return 0;
    }
    // Drains errors left by earlier calls, so the check below sees only what glProgramBinary
    // raised. The limit keeps a context that reports errors endlessly from hanging the loop.
    for (int i = 0; i < 16 && GetError() != GL_NO_ERROR; ++i) {
    }
    const unsigned p = CreateProgram();
    ProgramBinaryFn(p, record.format, record.binary.data(),
                    static_cast<GLsizei>(record.binary.size()));
    int ok = 0;
    // `ok` stays 0 if the driver raised an error, so a refused format and a failed link take the
    // same path below.
    if (GetError() == GL_NO_ERROR) GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {  // another driver build, or a damaged binary: compiled again and replaced
        DeleteProgram(p);
        ++s.stats.rejected;
        return 0;
    }
    ++s.stats.loaded;
    return p;
}

// The hint only affects a later link, hence the call before linking. The count goes up even with
// the cache off.
void prepareLink(unsigned program) {
    ++state().stats.compiled;
    if (ProgramParameteriFn && usable())
        ProgramParameteriFn(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

void storeProgram(std::uint64_t key, unsigned program) {
    if (!key || !usable()) return;
    GLint length = 0;
    GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<std::size_t>(length) > kMaxProgramBinaryBytes) return;
    ProgramRecord record;
    record.key = key;
    record.binary.resize(static_cast<std::size_t>(length));
    GLsizei got = 0;
    GLenum format = 0;
    GetProgramBinaryFn(program, length, &got, &format, record.binary.data());
    if (got <= 0) return;
    // The driver may write fewer bytes than it announced; trimming keeps the stored length and
    // checksum to the real ones.
    record.binary.resize(static_cast<std::size_t>(got));
    record.format = format;
    const std::vector<std::uint8_t> bytes = encodeProgramRecord(record);

    // Written aside and renamed into place: a reader never sees half a file.
    State& s = state();
    std::error_code ec;
    std::filesystem::create_directories(s.dir, ec);
    const std::filesystem::path file = fileFor(key);
    std::filesystem::path tmp = file;
    // The process id keeps two running copies from writing the same temporary file, and staying in
    // the same directory keeps the rename within one file system.
    tmp += ".tmp" + std::to_string(::getpid());
    {
        // The enclosing block closes the stream, flushing its buffer, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            return;
        }
    }
    // Replaces an existing file of that name, which is how a rejected binary gets superseded.
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return;
    }
    ++s.stats.stored;
}

}  // namespace engine::gl

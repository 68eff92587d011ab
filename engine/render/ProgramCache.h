#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::gl {

// Linked GL programs kept on disk between runs (glGetProgramBinary /
// glProgramBinary), so a start-up links from a binary instead of compiling.
// Every program made by buildProgram goes through it. A program's file is
// named by a hash of the driver's strings and the program's sources, so a
// driver update or a changed shader misses; a binary the driver refuses is
// compiled again and its file replaced. The files are untrusted input: size
// bounded, header and checksum checked before the driver sees them.

// Where the files go (one per program); empty switches the cache off (the
// default). Set it before the renderer builds its programs.
void setProgramCacheDirectory(std::filesystem::path dir);
const std::filesystem::path& programCacheDirectory();

// What happened to the programs built since the cache directory was set.
struct ProgramCacheStats {
    int binaryFormats = -1;  // the driver's GL_NUM_PROGRAM_BINARY_FORMATS (-1: not asked yet)
    int loaded = 0;          // linked from a cached binary
    int compiled = 0;        // compiled from source
    int stored = 0;          // binaries written
    int rejected = 0;        // files refused (malformed, or the driver would not link them)
};
const ProgramCacheStats& programCacheStats();

// One cached program as stored: the key it was made for, the driver's binary
// format and the binary.
struct ProgramRecord {
    std::uint64_t key = 0;
    std::uint32_t format = 0;
    std::vector<std::uint8_t> binary;
};

// The largest binary accepted; real ones are tens of kilobytes.
constexpr std::size_t kMaxProgramBinaryBytes = 8u << 20;

std::vector<std::uint8_t> encodeProgramRecord(const ProgramRecord& record);
// False for anything but a whole, well-formed record made for `key`.
bool decodeProgramRecord(const std::uint8_t* data, std::size_t size, std::uint64_t key,
                         ProgramRecord& out);

// The cache key of a program: the driver's identity and the exact sources.
std::uint64_t programKey(std::string_view driver, std::string_view header, std::string_view vertex,
                         std::string_view fragment);

// The optional entry points the cache needs; missing ones switch it off.
void loadProgramBinaryFunctions(void* (*getProc)(const char*));

// Used by buildProgram: a program linked from the cache for these sources, or
// 0 (then the caller compiles and hands the result to storeProgram).
unsigned loadCachedProgram(const std::string& header, const char* vertex, const char* fragment,
                           std::uint64_t& key);
// Before a compiled program is linked: counts it and asks the driver to keep
// its binary retrievable.
void prepareLink(unsigned program);
void storeProgram(std::uint64_t key, unsigned program);

}  // namespace engine::gl

// The program cache's file records: what reaches the driver's glProgramBinary
// comes from disk, so anything but a whole record made for the same key and
// sources is refused.
#include "engine/render/ProgramCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using engine::gl::decodeProgramRecord;
using engine::gl::encodeProgramRecord;
using engine::gl::programKey;
using engine::gl::ProgramRecord;

namespace {

ProgramRecord sample() {
    ProgramRecord r;
    r.key =
        programKey("Mesa\nllvmpipe\n4.5", "#version 330 core\n", "void main(){}", "out vec4 c;");
    r.format = 0x8e5b;
    // The product wraps at 256, for example 37 * 7 = 259 is stored as 3, so the 300 bytes cover
    // high and low values.
    for (int i = 0; i < 300; ++i) r.binary.push_back(static_cast<std::uint8_t>(i * 7));
    return r;
}

}  // namespace

TEST(ProgramCacheRecord, RoundTripsItsBinaryAndFormat) {
    const ProgramRecord r = sample();
    const std::vector<std::uint8_t> bytes = encodeProgramRecord(r);
    ProgramRecord back;
    // The record must decode before its fields are worth comparing, hence the ASSERT.
    ASSERT_TRUE(decodeProgramRecord(bytes.data(), bytes.size(), r.key, back));
    EXPECT_EQ(back.format, r.format);
    EXPECT_EQ(back.binary, r.binary);
}

TEST(ProgramCacheRecord, RefusesDamagedOrForeignRecords) {
    const ProgramRecord r = sample();
    const std::vector<std::uint8_t> good = encodeProgramRecord(r);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::uint64_t key;
    };
    // Each case spoils one thing and leaves the rest valid, so a refusal points to that check. The
    // first keeps the bytes intact and asks with a key that differs in one bit.
    const Case cases[] = {
        {"another program's key", [](auto&) {}, r.key ^ 1},
        {"empty file", [](auto& b) { b.clear(); }, r.key},
        {"header only", [](auto& b) { b.resize(32); }, r.key},
        {"cut short", [](auto& b) { b.pop_back(); }, r.key},
        {"trailing bytes", [](auto& b) { b.push_back(0); }, r.key},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, r.key},
        {"another version", [](auto& b) { b[4] = 9; }, r.key},
        {"a flipped binary byte", [](auto& b) { b[100] ^= 0x40; }, r.key},
        {"a length past the bound",
         [](auto& b) {
             // Read as a little-endian 32-bit number, these bytes give 0x7fffffff, or 2147483647,
             // while the sample's binary has 300 bytes.
             b[20] = b[21] = b[22] = 0xff;
             b[23] = 0x7f;
         },
         r.key},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so damage does not add up.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        ProgramRecord out;
        EXPECT_FALSE(decodeProgramRecord(bytes.data(), bytes.size(), c.key, out)) << c.what;
    }
    ProgramRecord out;
    // A null pointer with size 0 must be refused without being read.
    EXPECT_FALSE(decodeProgramRecord(nullptr, 0, r.key, out));
}

TEST(ProgramCacheRecord, KeyChangesWithTheDriverAndEverySource) {
    // The same four parts must give the same key again, or a stored record could never be matched.
    // The last check uses "ab" + "c" and "a" + "bc", which both join to "abc" and would collide if
    // the parts were simply run together.
    const std::uint64_t k = programKey("driver", "head", "vs", "fs");
    EXPECT_EQ(k, programKey("driver", "head", "vs", "fs"));
    EXPECT_NE(k, programKey("driver 2", "head", "vs", "fs"));
    EXPECT_NE(k, programKey("driver", "head2", "vs", "fs"));
    EXPECT_NE(k, programKey("driver", "head", "vs2", "fs"));
    EXPECT_NE(k, programKey("driver", "head", "vs", "fs2"));
    // Parts are length-delimited: moving text from one to the next is another key.
    EXPECT_NE(programKey("ab", "c", "vs", "fs"), programKey("a", "bc", "vs", "fs"));
}

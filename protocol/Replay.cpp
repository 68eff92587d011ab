/*
 * Packs a recorded run into a compact byte string and reads it back. writeBody lays down header,
 * claim, start state, frame times and events; writeReplay adds a CRC-32 of all of it, while
 * replayFingerprint hashes the same body without claim and user. readReplay takes the parts in the
 * same order, refuses any that breaks a limit, and hands over the result only once the last byte
 * is accounted for. Frame times depend on a RiceModel that writer and reader each step through the
 * same values, so a change to the model or to the order of fields must be made on both sides.
 */
#include "protocol/Replay.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace protocol {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'V', 'R', 'P', 'L'};

// The bits of one as the other (the browser's library has no std::bit_cast).
template <class To, class From>
To bitsAs(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    // Copying the bytes is defined behaviour, where reading through a cast pointer is not. 1.0f
    // comes out as 0x3f800000, so clocks return from a file bit for bit.
    std::memcpy(&to, &from, sizeof to);
    return to;
}

constexpr std::uint32_t kMaxValue = 0x7fffffffu;  // a profile value, as the game keeps it

// Collects the file in memory, which lets writeReplay take the checksum over everything written so
// far.
class Writer {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    template <class T>
    void le(T v) {
        // Shifting fixes the order to low byte first on any machine: a 16-bit 0x1234 is written as
        // 34 12.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
    // Seven bits per byte, lowest group first, with the top bit set while more follow. 300 becomes
    // AC 02: its low seven bits are 2C, plus 80, and 2 remains. Values below 128 take one byte.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    std::vector<std::uint8_t> out;
};

// Every read checks what is left first: a short or hostile file fails, never over-reads.
class Reader {
public:
    // The reader keeps a view and no copy, so the bytes must outlive it. at_ moves only after a
    // check against left(), so it cannot pass the end and left() cannot wrap.
    explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
    template <class T>
    bool le(T& v) {
        if (left() < sizeof(T)) return false;
        std::uint64_t x = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) x |= std::uint64_t{b_[at_ + i]} << (8 * i);
        at_ += sizeof(T);
        v = static_cast<T>(x);
        return true;
    }
    // Undoes Writer::varint and refuses spellings the writer never makes, such as 80 00 for zero.
    // That way a value has one byte form only.
    bool varint(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (left() == 0) return false;
            const std::uint8_t byte = b_[at_++];
            // One spelling per value: no trailing zero groups, nothing past 64 bits.
            if (shift > 0 && byte == 0) return false;
            // Nine groups have filled 63 bits, so the tenth byte has room for a single bit.
            // Anything above 1, including a set continuation bit, would not fit.
            if (shift == 63 && byte > 1) return false;
            v |= std::uint64_t{byte & 0x7fu} << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;  // longer than any 64-bit value
    }
    bool bytes(void* p, std::size_t n) {
        if (left() < n) return false;
        std::copy_n(b_.data() + at_, n, static_cast<std::uint8_t*>(p));
        at_ += n;
        return true;
    }
    std::size_t left() const { return b_.size() - at_; }

private:
    std::span<const std::uint8_t> b_;
    std::size_t at_ = 0;
};

// Frame times: each frame's ticks less the mean of the four before (at the
// start, one step each), zigzagged, in an adaptive Rice code on a bit string,
// low bit first. A window's frame lengths are mostly noise: this spends
// little more than their entropy, a bit or two a frame at a steady rate.
constexpr std::uint32_t kRiceEscape = 24;  // this many ones: the ticks follow as 10 bits
constexpr std::uint32_t kRawTickBits = 10;
// An escaped frame stores its ticks in 10 bits, at most 1023. A larger limit would lose high bits
// there, so the two constants have to move together.
static_assert(kMaxFrameTicks < (1u << kRawTickBits));
constexpr std::uint32_t kRiceWindow = 8;  // frames the residuals' mean is taken over, about

// The state that decides how the next frame is coded: the last four tick counts give the
// prediction, and a fading sum of residuals gives the Rice parameter. Both sides must ask
// predicted() and k() for a frame before they add() it, since the reader does not know the frame
// until then.
class RiceModel {
public:
    explicit RiceModel(std::uint32_t nominal) { recent_.fill(nominal); }
    // The smallest k for which n_ times 2^k reaches sum_, roughly the binary logarithm of the mean
    // residual. The starting sum 4 and count 1 give 2; sum 20 and count 4 give 3, as 16 is short
    // of 20 and 32 is not. The loop ends because n_ is never 0.
    std::uint32_t k() const {
        std::uint32_t k = 0;
        while ((n_ << k) < sum_) ++k;
        return k;
    }
    std::int64_t predicted() const {
        // Widened to 64 bits before adding, so the sum cannot overflow. The division drops the
        // fraction: 10, 10, 11, 11 predicts 10.
        return (std::int64_t{recent_[0]} + recent_[1] + recent_[2] + recent_[3]) / 4;
    }
    void add(std::uint32_t ticks, std::uint64_t z) {
        recent_[at_] = ticks;
        at_ = (at_ + 1) % recent_.size();
        sum_ += z;
        // Halving both keeps their ratio, and so the mean, while older residuals lose weight. The
        // count starts at 1, falls from 8 to 4 after seven frames, and from then on every four.
        if (++n_ >= kRiceWindow) {
            sum_ >>= 1;
            n_ >>= 1;
        }
    }

private:
    std::array<std::uint32_t, 4> recent_{};
    std::size_t at_ = 0;
    std::uint64_t sum_ = 4, n_ = 1;
};

// Folds signed differences into small unsigned ones: 0, -1, 1, -2 become 0, 1, 2, 3. A small miss
// in either direction then gets a short code.
std::uint64_t zigzag(std::int64_t d) {
    return d >= 0 ? std::uint64_t(d) << 1 : (std::uint64_t(-d) << 1) - 1;
}

std::uint32_t nominalTicks(std::uint16_t stepsPerSecond) {
    // A rate of 0 gives 0 in place of a division by zero. The writer does not check the rate;
    // readReplay refuses 0 before it gets here.
    return stepsPerSecond ? kReplayTicksPerSecond / stepsPerSecond : 0;
}

// Packs bits into the bytes of a Writer, lowest bit first. The last, partly filled byte is written
// only by the destructor, so the object must be gone before anything else goes to the same Writer.
class BitWriter {
public:
    explicit BitWriter(Writer& w) : w_(w) {}
    ~BitWriter() {
        if (used_) w_.out.push_back(byte_);
    }
    void put(std::uint64_t v, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) bit((v >> i) & 1u);
    }
    void bit(std::uint64_t b) {
        // b must be 0 or 1, since a higher bit would spill into positions not yet used.
        byte_ = static_cast<std::uint8_t>(byte_ | (b << used_));
        if (++used_ == 8) {
            w_.out.push_back(byte_);
            byte_ = 0;
            used_ = 0;
        }
    }

private:
    Writer& w_;
    std::uint8_t byte_ = 0;
    std::uint32_t used_ = 0;
};

// The runs of equal frames are unrolled and coded one by one, after the total count. The BitWriter
// ends with this function, so its last byte is out before writeBody goes on to the events.
void writeFrameTimes(Writer& w, const Replay& r) {
    std::uint64_t frames = 0;
    for (const FrameTimes& f : r.frameTimes) frames += f.count;
    w.varint(frames);
    BitWriter bits(w);
    RiceModel m(nominalTicks(r.stepsPerSecond));
    for (const FrameTimes& f : r.frameTimes)
        for (std::uint32_t i = 0; i < f.count; ++i) {
            // With a prediction of 10 and 13 ticks the difference 3 becomes z = 6. At k = 2 the
            // quotient q is 1, written as 1 0, then come the low two bits of 6 as 0 1: four bits
            // for the frame.
            const std::uint64_t z = zigzag(std::int64_t{f.ticks} - m.predicted());
            const std::uint32_t k = m.k();
            const std::uint64_t q = z >> k;
            if (q < kRiceEscape) {
                // q ones and the zero that ends them, written in one call as a number of q + 1
                // bits whose top bit is 0.
                bits.put((std::uint64_t{1} << q) - 1, static_cast<std::uint32_t>(q) + 1);
                bits.put(z, k);
            } else {
                // No closing zero follows these ones: the reader stops counting at the same limit
                // and goes straight to the raw ticks.
                bits.put((std::uint64_t{1} << kRiceEscape) - 1, kRiceEscape);
                bits.put(f.ticks, kRawTickBits);
            }
            // The residual enters the model even after an escape, so one outlier widens the codes
            // that follow. The reader works out the same z for that case.
            m.add(f.ticks, z);
        }
}

// Takes a byte from the Reader only when a bit of it is needed; used_ starts at 8 to mean that
// none is loaded. After the last frame the Reader therefore stands exactly at the event count.
class BitReader {
public:
    explicit BitReader(Reader& r) : r_(r) {}
    bool bit(std::uint32_t& b) {
        if (used_ == 8) {
            if (!r_.le(byte_)) return false;
            used_ = 0;
        }
        b = (byte_ >> used_++) & 1u;
        return true;
    }
    bool get(std::uint64_t& v, std::uint32_t n) {
        v = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t b = 0;
            if (!bit(b)) return false;
            v |= std::uint64_t{b} << i;
        }
        return true;
    }
    // The rest of the last byte: zero, so that a bit string has one spelling.
    bool paddingClear() const { return used_ == 8 || (byte_ >> used_) == 0; }

private:
    Reader& r_;
    std::uint8_t byte_ = 0;
    std::uint32_t used_ = 8;
};

// Empty on success, else why.
const char* readFrameTimes(Reader& r, Replay& p) {
    std::uint64_t frames = 0;
    if (!r.varint(frames)) return "truncated frame times";
    // A replay without frame times is valid whatever its step count. If there are some, there must
    // be exactly one per step.
    if (frames == 0) return "";
    if (frames < p.steps) return "frame times short of the steps";
    if (frames > p.steps) return "frame times past the last step";
    // Each frame takes a bit at least: a count past what is left is a lie.
    if (frames > std::uint64_t{r.left()} * 8) return "more frame times than bytes";
    BitReader bits(r);
    RiceModel m(nominalTicks(p.stepsPerSecond));
    for (std::uint64_t i = 0; i < frames; ++i) {
        std::uint64_t q = 0;
        // Counts ones until a zero or the escape limit. b starts at 1 only as a placeholder,
        // because each round reads a new bit first.
        for (std::uint32_t b = 1; q < kRiceEscape; ++q) {
            if (!bits.bit(b)) return "truncated frame times";
            if (b == 0) break;
        }
        const std::uint32_t k = m.k();
        std::int64_t ticks = 0;
        std::uint64_t z = 0;
        if (q < kRiceEscape) {
            std::uint64_t low = 0;
            if (!bits.get(low, k)) return "truncated frame times";
            z = (q << k) | low;
            // Undoes zigzag: an even z of 6 gives 3, an odd z of 5 gives -2 - 1 = -3.
            const std::int64_t d = (z & 1) ? -std::int64_t(z >> 1) - 1 : std::int64_t(z >> 1);
            ticks = m.predicted() + d;
        } else {
            std::uint64_t raw = 0;
            if (!bits.get(raw, kRawTickBits)) return "truncated frame times";
            ticks = static_cast<std::int64_t>(raw);
            z = zigzag(ticks - m.predicted());
            // The escape is accepted only where the short code could not hold the residual,
            // matching the writer's choice.
            if ((z >> k) < kRiceEscape) return "frame time spelt long";
        }
        // A decoded difference can lead below 0 or past the limit, so the range is checked before
        // the cast to 32 bits and before the model sees the value.
        if (ticks < 0 || ticks > std::int64_t{kMaxFrameTicks}) return "bad frame times";
        const auto t = static_cast<std::uint32_t>(ticks);
        // Equal neighbours join into one run. The runs may be split differently from the writer's,
        // but they stand for the same frames and encode to the same bytes.
        if (!p.frameTimes.empty() && p.frameTimes.back().ticks == t)
            ++p.frameTimes.back().count;
        else
            p.frameTimes.push_back({t, 1});
        m.add(t, z);
    }
    if (!bits.paddingClear()) return "bits after the last frame time";
    return "";
}

// Clocks are written as raw bits so that a replay starts from exactly the recorded values, without
// rounding. readStart takes the fields in this order.
void writeStart(Writer& w, const ReplayStart& s) {
    w.le(s.randomState);
    w.le(bitsAs<std::uint64_t>(s.time));
    w.le(bitsAs<std::uint64_t>(s.fixedTime));
    w.le(bitsAs<std::uint64_t>(s.realtime));
    w.le(bitsAs<std::uint64_t>(s.accumulator));
    w.le(bitsAs<std::uint32_t>(s.timeScale));
    w.varint(s.frameCount);
    w.varint(s.akbils);
    for (const std::uint32_t level : s.upgrades) w.varint(level);
    w.varint(s.missionSet);
    // Counters past the limit are dropped here, because readStart refuses a file that claims more.
    // The word below is cut for the same reason.
    const std::size_t n = std::min(s.missionCounters.size(), kMaxMissionCounters);
    w.varint(n);
    for (std::size_t i = 0; i < n; ++i) w.varint(s.missionCounters[i]);
    w.le(s.skin);
    w.le(s.hintsSeen);
    w.varint(s.letters);
    const std::size_t wn = std::min(s.word.size(), kMaxWord);
    w.le(static_cast<std::uint8_t>(wn));
    w.bytes(s.word.data(), wn);
    w.le(static_cast<std::uint8_t>(s.wordSucceed ? 1 : 0));
}

// Writes everything except the checksum. Without the claim, both the claimed results and the user
// name are left out.
void writeBody(Writer& w, const Replay& r, bool withClaim) {
    w.bytes(kMagic.data(), kMagic.size());
    w.le(kReplayVersion);
    w.le(r.compat);
    w.le(r.seed);
    w.le(r.stepsPerSecond);
    w.le(r.rulesDigest);
    w.le(r.contentDigest);
    w.le(r.steps);
    if (withClaim) {
        w.le(r.claim.score);
        w.le(r.claim.coins);
        w.le(r.claim.distanceDm);
        w.le(r.claim.runs);
        w.le(r.claim.deaths);
        w.le(r.claim.revives);
        const std::size_t n = std::min(r.user.size(), kMaxUser);
        w.le(static_cast<std::uint8_t>(n));
        w.bytes(r.user.data(), n);
    }
    writeStart(w, r.start);
    writeFrameTimes(w, r);
    w.varint(r.events.size());
    std::uint32_t last = 0;
    for (const ReplayEvent& e : r.events) {
        // Events store the distance from the one before. After an event at step 100, one at 103 of
        // kind 2 is 3 * 16 + 2 = 50, a single byte. The list should be in step order: an earlier
        // step is written as distance 0 and reads back at the latest step so far.
        const std::uint32_t delta = e.step >= last ? e.step - last : 0;
        last = std::max(last, e.step);
        w.varint((std::uint64_t{delta} << 4) | static_cast<std::uint8_t>(e.kind));
        // Phase sits in the low two bits, the argument above it: phase 1 with argument 3 gives 13.
        if (e.isAction()) w.le(static_cast<std::uint8_t>((e.phase & 3u) | (e.arg << 2u)));
    }
}

// Bounds a value before narrowing it, so the cast loses nothing; v stays as it was on failure.
bool readValue(Reader& r, std::uint32_t& v) {
    std::uint64_t x = 0;
    if (!r.varint(x) || x > kMaxValue) return false;
    v = static_cast<std::uint32_t>(x);
    return true;
}

// Empty on success, else why.
const char* readStart(Reader& r, ReplayStart& s) {
    std::uint64_t t = 0, ft = 0, rt = 0, acc = 0;
    std::uint32_t scale = 0;
    if (!r.le(s.randomState) || !r.le(t) || !r.le(ft) || !r.le(rt) || !r.le(acc) || !r.le(scale) ||
        !r.varint(s.frameCount))
        return "truncated start state";
    s.time = bitsAs<double>(t);
    s.fixedTime = bitsAs<double>(ft);
    s.realtime = bitsAs<double>(rt);
    s.accumulator = bitsAs<double>(acc);
    s.timeScale = bitsAs<float>(scale);
    // Clocks a game could have reached: finite, not negative, the scale at most a few times.
    for (const double d : {s.time, s.fixedTime, s.realtime, s.accumulator})
        if (!(d >= 0.0 && d < 1e9)) return "impossible clocks in the start state";
    // Both clock tests are written as the negation of a valid range so that NaN fails too: every
    // comparison with it is false.
    if (!(s.timeScale >= 0.0f && s.timeScale <= 16.0f))
        return "impossible clocks in the start state";
    if (!readValue(r, s.akbils)) return "bad start state";
    for (std::uint32_t& level : s.upgrades)
        if (!readValue(r, level)) return "bad start state";
    std::uint64_t n = 0;
    if (!readValue(r, s.missionSet) || !r.varint(n)) return "bad start state";
    // Checked before the resize, so a false count in a file cannot ask for a huge allocation.
    if (n > kMaxMissionCounters) return "too many mission counters";
    s.missionCounters.resize(static_cast<std::size_t>(n));
    for (std::uint32_t& c : s.missionCounters)
        if (!readValue(r, c)) return "bad start state";
    std::uint8_t wn = 0, succeed = 0;
    if (!r.le(s.skin) || !r.le(s.hintsSeen) || !readValue(r, s.letters) || !r.le(wn))
        return "bad start state";
    if (wn > kMaxWord) return "word of the day too long";
    s.word.resize(wn);
    if (!r.bytes(s.word.data(), wn) || !r.le(succeed) || succeed > 1) return "bad start state";
    s.wordSucceed = succeed == 1;
    return "";
}

}  // namespace

// FNV-1a over the bytes, continuing from h: passing in the last result chains several pieces as if
// they were one text.
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h) {
    for (const char c : bytes) {
        // char may be signed. Without the cast a byte such as 0xE9 would be sign-extended and flip
        // all the upper bits on some machines only.
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The common reflected CRC-32, one table lookup per byte; the text "123456789" gives 0xCBF43926.
// The table is built once, on the first call.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// One number for the names and contents of all regular files under dir. 0 means that there is no
// digest: the walk failed, found no file, or a file could not be opened.
std::uint64_t digestTree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec || files.empty()) return 0;
    // Directory order is the file system's: sort, so every machine sums the same.
    std::sort(files.begin(), files.end());
    std::uint64_t h = fnv1a64("");
    for (const fs::path& f : files) {
        // The path is taken relative to dir and with forward slashes, so the same tree gives the
        // same digest wherever it lies.
        h = fnv1a64(fs::relative(f, dir, ec).generic_string(), h);
        // The zero byte keeps name and content apart; otherwise file "ab" holding "c" would sum
        // like file "a" holding "bc". Its length is given because a plain "\0" would count as
        // empty.
        h = fnv1a64(std::string_view("\0", 1), h);
        std::ifstream in(f, std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in), {}};
        if (!in.good() && !in.eof()) return 0;
        h = fnv1a64(data, h);
    }
    return h;
}

std::vector<std::uint8_t> writeReplay(const Replay& r) {
    Writer w;
    writeBody(w, r, true);
    w.le(crc32(w.out));
    // out is a member and not a local variable, so without the move it would be copied.
    return std::move(w.out);
}

// Two replays of the same run get the same number even if they name different users or claim
// different results, while a change to the start state, frame times or events enters the hash.
std::uint64_t replayFingerprint(const Replay& r) {
    Writer w;
    writeBody(w, r, false);
    const std::string_view s(reinterpret_cast<const char*>(w.out.data()), w.out.size());
    return fnv1a64(s);
}

bool readReplay(std::span<const std::uint8_t> bytes, Replay& out, std::string& error) {
    auto fail = [&](const char* why) {
        error = why;
        return false;
    };
    error.clear();
    if (bytes.size() > kMaxReplayBytes) return fail("larger than a replay can be");
    // Four bytes of magic, two of version and four of checksum. With these ten present the next
    // few reads cannot fail, so their results are not tested.
    if (bytes.size() < kMagic.size() + 2 + 4) return fail("too short to be a replay");
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return fail("not a replay");
    const auto body = bytes.first(bytes.size() - 4);
    Reader tail(bytes.last(4));
    std::uint32_t sum = 0;
    tail.le(sum);
    Reader r(body);
    std::array<std::uint8_t, 4> magic{};
    std::uint16_t version = 0;
    r.bytes(magic.data(), magic.size());
    r.le(version);
    // Comes before the checksum so that a file in another format version is reported as that and
    // not as damaged.
    if (version != kReplayVersion) return fail("replay format version not known here");
    if (crc32(body) != sum) return fail("checksum does not match: the file is damaged");

    // Filled in place of out, which therefore keeps its old content on every failure.
    Replay p;
    std::uint8_t userLen = 0;
    const bool header = r.le(p.compat) && r.le(p.seed) && r.le(p.stepsPerSecond) &&
                        r.le(p.rulesDigest) && r.le(p.contentDigest) && r.le(p.steps) &&
                        r.le(p.claim.score) && r.le(p.claim.coins) && r.le(p.claim.distanceDm) &&
                        r.le(p.claim.runs) && r.le(p.claim.deaths) && r.le(p.claim.revives) &&
                        r.le(userLen);
    if (!header) return fail("truncated header");
    if (p.steps > kMaxReplaySteps) return fail("longer than a replay can be");
    if (p.stepsPerSecond == 0 || p.stepsPerSecond > 1000) return fail("bad step rate");
    if (userLen > kMaxUser) return fail("user name too long");
    p.user.resize(userLen);
    if (!r.bytes(p.user.data(), userLen)) return fail("truncated header");
    if (const char* why = readStart(r, p.start); *why) return fail(why);
    if (const char* why = readFrameTimes(r, p); *why) return fail(why);
    std::uint64_t count = 0;
    if (!r.varint(count)) return fail("truncated event count");
    // Each event takes a byte at least: a count past what is left is a lie.
    if (count > r.left()) return fail("more events than bytes");
    // The count has just been held against the bytes left, so the reservation is bounded by the
    // file's size.
    p.events.reserve(static_cast<std::size_t>(count));
    std::uint64_t step = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t v = 0;
        if (!r.varint(v)) return fail("truncated event");
        ReplayEvent e;
        const auto kind = static_cast<std::uint8_t>(v & 15);
        if (kind >= static_cast<std::uint8_t>(ReplayEvent::Kind::Count))
            return fail("unknown event kind");
        e.kind = static_cast<ReplayEvent::Kind>(kind);
        // Added in 64 bits and checked at each event: the old step is below a 32-bit count and the
        // distance below 2^60, so the sum cannot wrap. With 0 steps any event is refused.
        step += v >> 4;
        if (step >= p.steps) return fail("event past the last step");
        e.step = static_cast<std::uint32_t>(step);
        if (e.isAction()) {
            std::uint8_t b = 0;
            if (!r.le(b)) return fail("truncated event");
            e.phase = b & 3u;
            e.arg = static_cast<std::uint8_t>(b >> 2u);
            // Six bits are stored for the argument, but only 0 to 3 are accepted.
            if (e.arg > 3) return fail("bad action argument");
        }
        p.events.push_back(e);
    }
    if (r.left() != 0) return fail("bytes after the last event");
    out = std::move(p);
    return true;
}

bool readReplayFile(const std::filesystem::path& file, Replay& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return false;
    }
    std::vector<std::uint8_t> bytes;
    char buf[16384];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and ends the loop, so its bytes are taken by gcount
        // before the stream is tested again.
        bytes.insert(bytes.end(), buf, buf + in.gcount());
        // Tested per chunk, so an oversized file is given up early and not loaded whole.
        if (bytes.size() > kMaxReplayBytes) {
            error = "larger than a replay can be";
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read " + file.string();
        return false;
    }
    return readReplay(bytes, out, error);
}

bool writeReplayFile(const std::filesystem::path& file, const Replay& r, std::string& error) {
    const std::vector<std::uint8_t> bytes = writeReplay(r);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the one check below covers a failed open, write
    // or flush. The old content is gone by then, as the file was emptied on opening.
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace protocol

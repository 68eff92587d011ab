// The payload cipher beside libmcrypt's rijndael-256 (the module opened once,
// each message initialised, as its users do), with the AES instructions and
// forced onto the portable table rounds; and the preference store's hot path.
#include <benchmark/benchmark.h>
#include <mcrypt.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/StoredSettings.h"
#include "game/profile/Encryption.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "protocol/Rijndael256.h"
#include "protocol/TextCodec.h"

using protocol::Base64;
using protocol::Rijndael256;

namespace {

constexpr std::size_t kTextBytes = 2048;

// A 2 KiB JSON-like text with some Turkish letters, as game data looks.
std::string sampleText(unsigned seed) {
    static const char* words[] = {"\"upgrades\":",
                                  "{\"magnet\":3,",
                                  "\"missions\":[1,2,3],",
                                  "\"\xC5\x9F"
                                  "ehir\",",
                                  "\"\xC4\xB0stanbul\",",
                                  "\"skin\":1}",
                                  "\"ba\xC4\x9Flant\xC4\xB1\",",
                                  "4500,"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < kTextBytes) s += words[rng() % 8];
    s.resize(kTextBytes);
    while ((static_cast<unsigned char>(s.back()) & 0xC0) == 0x80 ||
           static_cast<unsigned char>(s.back()) >= 0xC0)
        s.back() = 'x';  // do not end in a cut letter
    return s;
}

std::vector<std::uint8_t> settingBytes(const char* name) {
    std::string out;
    const char* why = nullptr;
    Base64::decode(engine::BuildSettings::get(name), out, why);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

void BM_Encryption_EncryptDecrypt_2KiB(benchmark::State& state) {
    const std::string text = sampleText(1);
    for (auto _ : state) {
        std::string cipherText = Encryption::Encrypt(text);
        std::string plain = Encryption::Decrypt(cipherText);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_Encryption_EncryptDecrypt_2KiB);

// The same as on a processor without the AES instructions, and with one
// portable implementation both ways.
void BM_Encryption_EncryptDecrypt_2KiB_Portable(benchmark::State& state) {
    Rijndael256::useBestPortableRounds();
    BM_Encryption_EncryptDecrypt_2KiB(state);
    Rijndael256::useBestRounds();
}
BENCHMARK(BM_Encryption_EncryptDecrypt_2KiB_Portable);

void BM_Encryption_EncryptDecrypt_2KiB_ShuffleRounds(benchmark::State& state) {
    Rijndael256::useRounds(Rijndael256::Rounds::Shuffle);
    BM_Encryption_EncryptDecrypt_2KiB(state);
    Rijndael256::useBestRounds();
}
BENCHMARK(BM_Encryption_EncryptDecrypt_2KiB_ShuffleRounds);

void BM_Encryption_EncryptDecrypt_2KiB_TableRounds(benchmark::State& state) {
    Rijndael256::useRounds(Rijndael256::Rounds::Table);
    BM_Encryption_EncryptDecrypt_2KiB(state);
    Rijndael256::useBestRounds();
}
BENCHMARK(BM_Encryption_EncryptDecrypt_2KiB_TableRounds);

void BM_Encryption_Encrypt_2KiB(benchmark::State& state) {
    const std::string text = sampleText(1);
    for (auto _ : state) {
        std::string cipherText = Encryption::Encrypt(text);
        benchmark::DoNotOptimize(cipherText.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_Encryption_Encrypt_2KiB);

void BM_Encryption_Decrypt_2KiB(benchmark::State& state) {
    const std::string cipherText = Encryption::Encrypt(sampleText(1));
    for (auto _ : state) {
        std::string plain = Encryption::Decrypt(cipherText);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_Encryption_Decrypt_2KiB);

// The block cipher alone, with its key schedule made per message: what the
// comparison with mcrypt below is like for like with.
void BM_Rijndael256_CbcBothWays_2KiB(benchmark::State& state) {
    const std::vector<std::uint8_t> key = settingBytes("cipherKey"), iv = settingBytes("cipherIv");
    const std::string text = sampleText(1);
    std::vector<std::uint8_t> buf(kTextBytes + 32);
    for (auto _ : state) {
        std::memcpy(buf.data(), text.data(), kTextBytes);
        std::memset(buf.data() + kTextBytes, 32, 32);
        Rijndael256 enc(key.data());
        enc.encryptCbc(iv.data(), buf.data(), buf.data(), buf.size() / 32);
        Rijndael256 dec(key.data());
        dec.decryptCbc(iv.data(), buf.data(), buf.data(), buf.size() / 32);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_Rijndael256_CbcBothWays_2KiB);

void BM_Rijndael256_CbcBothWays_2KiB_ShuffleRounds(benchmark::State& state) {
    Rijndael256::useRounds(Rijndael256::Rounds::Shuffle);
    BM_Rijndael256_CbcBothWays_2KiB(state);
    Rijndael256::useBestRounds();
}
BENCHMARK(BM_Rijndael256_CbcBothWays_2KiB_ShuffleRounds);

void BM_Rijndael256_CbcBothWays_2KiB_TableRounds(benchmark::State& state) {
    Rijndael256::useRounds(Rijndael256::Rounds::Table);
    BM_Rijndael256_CbcBothWays_2KiB(state);
    Rijndael256::useBestRounds();
}
BENCHMARK(BM_Rijndael256_CbcBothWays_2KiB_TableRounds);

// libmcrypt as its users use it: the module opened once, each message
// initialised (key schedule and IV) and run; the cipher only (no Base64, no
// UTF-8), so the comparison favours it.
struct McryptUser {
    MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr,
                                   const_cast<char*>("cbc"), nullptr);
    std::vector<std::uint8_t> key = settingBytes("cipherKey"), iv = settingBytes("cipherIv");
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kTextBytes + 32), ivCopy;
    ~McryptUser() { mcrypt_module_close(td); }

    void message(const std::string& text) {
        std::memcpy(buf.data(), text.data(), kTextBytes);
        std::memset(buf.data() + kTextBytes, 32, 32);  // PKCS#7: one block of 32s
        for (int decrypt = 0; decrypt < 2; ++decrypt) {
            ivCopy = iv;
            mcrypt_generic_init(td, key.data(), 32, ivCopy.data());
            if (decrypt)
                mdecrypt_generic(td, buf.data(), static_cast<int>(buf.size()));
            else
                mcrypt_generic(td, buf.data(), static_cast<int>(buf.size()));
            mcrypt_generic_deinit(td);
        }
        benchmark::DoNotOptimize(buf.data());
    }
};

void BM_Mcrypt_EncryptDecrypt_2KiB(benchmark::State& state) {
    McryptUser mcrypt;
    const std::string text = sampleText(1);
    for (auto _ : state) mcrypt.message(text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_Mcrypt_EncryptDecrypt_2KiB);

// Full Encrypt and Decrypt (Base64 and UTF-8 included) and libmcrypt's
// cipher alone, 2,000 messages of each in turn, nine rounds: the medians per
// message and the speed-up over libmcrypt, for each implementation (the
// argument: 0 tables, 1 byte shuffles, 2 wide byte shuffles, 3 AES
// instructions; where one is not available the best one runs, as the label
// says; -1 the best without the AES instructions, the portable path a
// processor without them runs).
void BM_CipherVsMcrypt(benchmark::State& state) {
    if (state.range(0) < 0)
        Rijndael256::useBestPortableRounds();
    else
        Rijndael256::useRounds(static_cast<Rijndael256::Rounds>(state.range(0)));
    McryptUser mcrypt;
    const std::string text = sampleText(1);
    auto time = [](auto&& f) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 2000; ++i) f();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                   .count() /
               2000.0;
    };
    auto ours = [&] {
        std::string cipherText = Encryption::Encrypt(text);
        std::string plain = Encryption::Decrypt(cipherText);
        benchmark::DoNotOptimize(plain.data());
    };
    std::vector<double> a, b, speedUp;
    for (auto _ : state)
        for (int round = 0; round < 9; ++round) {
            a.push_back(time(ours));
            b.push_back(time([&] { mcrypt.message(text); }));
            speedUp.push_back(b.back() / a.back());
        }
    const Rijndael256::Rounds enc = Rijndael256::active(Rijndael256::Direction::Encrypt),
                              dec = Rijndael256::active(Rijndael256::Direction::Decrypt);
    state.SetLabel(enc == dec ? std::string(Rijndael256::name(enc))
                              : std::string(Rijndael256::name(enc)) + " to encipher, " +
                                    Rijndael256::name(dec) + " to decipher");
    Rijndael256::useBestRounds();
    bench::interleavedCounters(state, "ours", a, "mcrypt", b, "speed_up", speedUp);
}
BENCHMARK(BM_CipherVsMcrypt)
    ->Arg(3)
    ->Arg(-1)
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The hot path: the value is visible at once and the commit is left to the
// next frame end, so no database work is in here.
void BM_SecuredPlayerPrefs_SetString_2KiB(benchmark::State& state) {
    bench::ScratchDir dir;
    const std::string values[2] = {sampleText(1), sampleText(2)};
    std::size_t k = 0;
    for (auto _ : state) SecuredPlayerPrefs::SetString("gameData", values[k++ & 1]);
}
BENCHMARK(BM_SecuredPlayerPrefs_SetString_2KiB);

// The group commit of one 2 KiB entry, measured apart from the set before it.
void BM_SecuredPlayerPrefs_Save_2KiB(benchmark::State& state) {
    bench::ScratchDir dir;
    const std::string values[2] = {sampleText(1), sampleText(2)};
    std::size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SecuredPlayerPrefs::SetString("gameData", values[k++ & 1]);
        state.ResumeTiming();
        SecuredPlayerPrefs::Save();
    }
}
BENCHMARK(BM_SecuredPlayerPrefs_Save_2KiB);

// A coin pickup: the wallet reads and writes the balance.
void BM_SecuredPlayerPrefs_CoinPickup(benchmark::State& state) {
    bench::ScratchDir dir;
    SecuredPlayerPrefs::SetInt("coins", 0);
    for (auto _ : state)
        SecuredPlayerPrefs::SetInt("coins", SecuredPlayerPrefs::GetInt("coins") + 2);
}
BENCHMARK(BM_SecuredPlayerPrefs_CoinPickup);

}  // namespace

BENCHMARK_MAIN();

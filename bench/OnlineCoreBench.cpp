// The online client's text codecs on 1 MiB of data, each beside a
// reference over the very same bytes in the same run:
//   base64 encode: Base64Encode beside OpenSSL's EVP_EncodeBlock;
//   base64 decode: Base64Decode beside EVP_DecodeBlock, on the text that
//                  Base64Encode made;
//   UTF-8 to UTF-16: NarrowString::ToWide (counted buffer included) beside
//                  a plain loop that widens every byte into a char16_t
//                  array (no validation: the floor of any conversion).
//
// Pairing: every iteration runs ours and the reference once each
// (alternating which goes first, so neither always finds the caches warm),
// times both, reports ours as the benchmark's time (manual time) and
//   vs_openssl / vs_copy = reference time / our time
// as a counter, so 1.0 is as fast as the reference and 0.5 half its speed.
// Before timing, both sides must produce the same bytes.
//
// Inputs: pseudo-random bytes for base64; for UTF-8, "ascii" is English
// text and "mixed" cycles through ASCII, Latin accents, CJK and emoji (1 to
// 4 bytes per character).
#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/String.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PairedBench.h"

#include <openssl/evp.h>

namespace {

constexpr uint32_t kOnlineBenchBytes = 1024 * 1024;

std::vector<uint8_t> MakeRandomBytes()
{
    std::vector<uint8_t> bytes(kOnlineBenchBytes);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (uint8_t& b : bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        b = uint8_t(state >> 56);
    }
    return bytes;
}

std::string MakeUtf8(bool mixed)
{
    const char* pieces[] = {"The quick brown fox jumps over the lazy dog. ", "caf\xC3\xA9 na\xC3\xAFve ",
                            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ", "\xF0\x9F\x98\x80 "};
    std::string text;
    for (size_t i = 0; text.size() < kOnlineBenchBytes; ++i) text += pieces[mixed ? i % 4 : 0];
    // Cut at a character boundary.
    size_t size = kOnlineBenchBytes;
    while ((uint8_t(text[size]) & 0xC0) == 0x80) --size;
    text.resize(size);
    return text;
}

void BM_Base64Encode_vs_openssl(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeRandomBytes();
    const uint32_t textSize = (kOnlineBenchBytes + 2) / 3 * 4 + 1;
    std::vector<char> ours(textSize);
    std::vector<unsigned char> theirs(textSize);
    uint32_t capacity = textSize;
    if (!Base64Encode(bytes.data(), kOnlineBenchBytes, ours.data(), capacity) ||
        EVP_EncodeBlock(theirs.data(), bytes.data(), int(kOnlineBenchBytes)) != int(capacity) ||
        std::memcmp(ours.data(), theirs.data(), capacity) != 0) {
        state.SkipWithError("Base64Encode and EVP_EncodeBlock disagree");
        return;
    }
    benchpair::RunPaired(
        state, "vs_openssl", kOnlineBenchBytes,
        [&] {
            uint32_t size = textSize;
            benchmark::DoNotOptimize(Base64Encode(bytes.data(), kOnlineBenchBytes, ours.data(), size));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(EVP_EncodeBlock(theirs.data(), bytes.data(), int(kOnlineBenchBytes)));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_Base64Encode_vs_openssl)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Base64Decode_vs_openssl(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeRandomBytes();
    const uint32_t textSize = (kOnlineBenchBytes + 2) / 3 * 4 + 1;
    std::vector<char> text(textSize);
    uint32_t textLength = textSize;
    Base64Encode(bytes.data(), kOnlineBenchBytes, text.data(), textLength);
    // EVP_DecodeBlock keeps the zeros the padding stands for: room for them.
    std::vector<uint8_t> ours(kOnlineBenchBytes + 3);
    std::vector<unsigned char> theirs(kOnlineBenchBytes + 3);
    uint32_t produced = kOnlineBenchBytes;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    if (!Base64Decode(text.data(), textLength, ours.data(), produced) || produced != kOnlineBenchBytes ||
        EVP_DecodeBlock(theirs.data(), in, int(textLength)) < int(kOnlineBenchBytes) ||
        std::memcmp(ours.data(), bytes.data(), kOnlineBenchBytes) != 0 ||
        std::memcmp(theirs.data(), bytes.data(), kOnlineBenchBytes) != 0) {
        state.SkipWithError("Base64Decode and EVP_DecodeBlock disagree");
        return;
    }
    benchpair::RunPaired(
        state, "vs_openssl", kOnlineBenchBytes,
        [&] {
            uint32_t size = kOnlineBenchBytes;
            benchmark::DoNotOptimize(Base64Decode(text.data(), textLength, ours.data(), size));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(EVP_DecodeBlock(theirs.data(), in, int(textLength)));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_Base64Decode_vs_openssl)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Utf8ToUtf16_vs_copy(benchmark::State& state)
{
    const bool mixed = state.range(0) != 0;
    state.SetLabel(mixed ? "mixed" : "ascii");
    const std::string utf8 = MakeUtf8(mixed);
    const Corvex::NarrowString text(utf8.data(), uint32_t(utf8.size()), false);
    std::vector<char16_t> copy(utf8.size());
    Corvex::WideString wide;
    if (!text.ToWide(wide) || wide.Length() == 0 || (!mixed && wide.Length() != utf8.size())) {
        state.SkipWithError("ToWide failed");
        return;
    }
    benchpair::RunPaired(
        state, "vs_copy", kOnlineBenchBytes,
        [&] {
            Corvex::WideString out;
            benchmark::DoNotOptimize(text.ToWide(out));
            benchmark::DoNotOptimize(out.c_str());
        },
        [&] {
            const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
            for (size_t i = 0; i < utf8.size(); ++i) copy[i] = in[i];
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_Utf8ToUtf16_vs_copy)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

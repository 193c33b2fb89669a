/*
 * Both directions work from tables built at compile time: encoding fetches two characters for each
 * 12 bits, decoding turns a byte into its 6-bit value or into a marker for padding or for bytes to
 * skip. The encoder checks its room once before writing, the decoder before each group. Decoding
 * takes runs of plain groups quickly and hands anything else to a byte-by-byte path, both sharing
 * one input position and one output count.
 */
#include "corvex/internal/core/Base64.h"

#include <array>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kIgnored = 0xFF;
constexpr uint8_t kPadding = 0xFE;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (uint8_t& entry : table) entry = kIgnored;
    for (int value = 0; value < 64; ++value) table[static_cast<uint8_t>(kBase64Alphabet[value])] = uint8_t(value);
    table['*'] = 62; // aliases that some senders use in place of + and /
    table['-'] = 63;
    table['='] = kPadding;
    return table;
}
constexpr std::array<uint8_t, 256> kBase64Decode = MakeDecodeTable();

// Two output characters per 12 bits of input, so a group of three bytes
// takes two look-ups.
constexpr std::array<std::array<char, 2>, 4096> MakeEncodePairs()
{
    std::array<std::array<char, 2>, 4096> pairs{};
    for (int value = 0; value < 4096; ++value) {
        pairs[value] = {kBase64Alphabet[value >> 6], kBase64Alphabet[value & 63]};
    }
    return pairs;
}
constexpr std::array<std::array<char, 2>, 4096> kBase64Pairs = MakeEncodePairs();

} // namespace

bool Base64Encode(const uint8_t* input, uint32_t length, char* output, uint32_t& capacity)
{
    // Widened to 64 bits so that a length near the 32-bit limit cannot wrap. For 4 bytes this is
    // (4 + 2) / 3 * 4 = 8 characters.
    const uint64_t needed = (uint64_t(length) + 2) / 3 * 4;
    if (output == nullptr || uint64_t(capacity) < needed + 1 || (input == nullptr && length > 0)) {
        return false;
    }
    char* out = output;
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = (uint32_t(input[i]) << 16) | (uint32_t(input[i + 1]) << 8) | input[i + 2];
        const std::array<char, 2>& high = kBase64Pairs[group >> 12];
        const std::array<char, 2>& low = kBase64Pairs[group & 4095];
        out[0] = high[0];
        out[1] = high[1];
        out[2] = low[0];
        out[3] = low[1];
        out += 4;
    }
    const uint32_t rest = length - i;
    // One or two bytes are left, and a missing second byte counts as zero bits. The single byte
    // 0x4D gives the values 19 and 16, so "TQ==" is written.
    if (rest > 0) {
        const uint32_t b0 = input[i];
        const uint32_t b1 = rest == 2 ? input[i + 1] : 0;
        out[0] = kBase64Alphabet[b0 >> 2];
        out[1] = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[2] = rest == 2 ? kBase64Alphabet[(b1 & 15) << 2] : '=';
        out[3] = '=';
        out += 4;
    }
    *out = '\0';
    capacity = static_cast<uint32_t>(out - output);
    return true;
}

bool Base64Decode(const char* input, uint32_t length, uint8_t* output, uint32_t& capacity)
{
    if (input == nullptr && length > 0) {
        return false;
    }
    const auto* in = reinterpret_cast<const uint8_t*>(input);
    uint32_t produced = 0;
    uint32_t accumulator = 0;
    uint32_t values = 0;
    uint32_t perGroup = 3; // lowered by each "=", for the rest of the input
    uint32_t i = 0;
    while (i < length) {
        // Whole groups of four plain characters, the common case.
        if (values == 0 && perGroup == 3) {
            while (i + 4 <= length) {
                const uint32_t a = kBase64Decode[in[i]], b = kBase64Decode[in[i + 1]];
                const uint32_t c = kBase64Decode[in[i + 2]], d = kBase64Decode[in[i + 3]];
                // Real values stay below 64 and both markers lie above, so one test on the
                // combined bits finds any of them. Too little room also ends the loop, and the
                // slower path below then reports the failure.
                if ((a | b | c | d) >= 64 || produced + 3 > capacity) {
                    break;
                }
                const uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
                output[produced] = uint8_t(group >> 16);
                output[produced + 1] = uint8_t(group >> 8);
                output[produced + 2] = uint8_t(group);
                produced += 3;
                i += 4;
            }
            if (i >= length) {
                break;
            }
        }
        uint32_t value = kBase64Decode[in[i++]];
        if (value == kIgnored) {
            continue;
        }
        if (value == kPadding) {
            // Without this guard a fourth "=" would wrap the unsigned count.
            if (perGroup > 0) {
                --perGroup;
            }
            // Padding still fills a place in the group, as zero bits, so that the group can
            // complete. For "TQ==" perGroup falls from 3 to 1 and the accumulator ends as
            // 0x4D0000, of which only the top byte is written.
            value = 0;
        }
        accumulator = (accumulator << 6) | value;
        if (++values < 4) {
            continue;
        }
        if (uint64_t(produced) + perGroup > capacity) {
            return false;
        }
        if (perGroup >= 1) output[produced++] = uint8_t(accumulator >> 16);
        if (perGroup >= 2) output[produced++] = uint8_t(accumulator >> 8);
        if (perGroup >= 3) output[produced++] = uint8_t(accumulator);
        accumulator = 0;
        values = 0;
    }
    // The input stopped inside a group, as with "TQ" lacking its padding. `capacity` keeps the
    // caller's value on this failure.
    if (values != 0) {
        return false;
    }
    capacity = produced;
    return true;
}

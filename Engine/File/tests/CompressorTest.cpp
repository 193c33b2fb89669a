/*
 * Packs a 20000-byte patterned buffer, expands it again, and then checks that expansion refuses a
 * storage size that is off by one, extra or missing bytes, and garbage. CompressAll drains a
 * Compressor in pieces of a chosen size, so the same input can be packed with different steps and
 * the results compared. The packed block is also the base from which the refused variants are
 * built.
 */
#include "Engine/File/Compressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// All of the compressor's output, taken in pieces of `step` bytes.
std::vector<uint8_t> CompressAll(const std::vector<uint8_t>& input, size_t step)
{
    Compressor compressor(input.data(), input.size());
    std::vector<uint8_t> out;
    std::vector<uint8_t> piece(step);
    while (!compressor.IsFinished()) {
        // Only the first `produced` bytes of piece belong to this round; the rest may be left from
        // an earlier one, so just that prefix is appended.
        const size_t produced = compressor.Compress(piece.data(), piece.size());
        EXPECT_LE(produced, step);
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(produced));
    }
    EXPECT_EQ(compressor.Compress(piece.data(), piece.size()), 0u);
    return out;
}

TEST(Compressor, BlocksExpandOnlyIntoStorageOfTheirExactSize)
{
    std::vector<uint8_t> input(20000);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>((i * 31) ^ (i >> 7));
    const std::vector<uint8_t> packed = CompressAll(input, 7); // tiny steps
    EXPECT_EQ(packed, CompressAll(input, 16384));

    std::vector<uint8_t> back(input.size());
    ASSERT_TRUE(Expander::Expand(packed.data(), packed.size(), back.data(), back.size()));
    EXPECT_EQ(back, input);

    std::vector<uint8_t> withTail = packed;
    withTail.push_back(0);
    std::vector<uint8_t> larger(input.size() + 1);
    const struct {
        const char* name;
        // A reference avoids copying the blocks. The temporary in the last row lives as long as
        // the array, because brace initialisation of an aggregate extends its lifetime.
        const std::vector<uint8_t>& block;
        size_t storage;
    } refused[] = {
        {"storage too small", packed, input.size() - 1},
        {"storage too large", packed, larger.size()},
        {"bytes after the block", withTail, input.size()},
        {"block cut short", std::vector<uint8_t>(packed.begin(), packed.end() - 1), input.size()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Expander::Expand(c.block.data(), c.block.size(), larger.data(), c.storage));
    }
    const uint8_t garbage[] = {1, 2, 3, 4};
    EXPECT_FALSE(Expander::Expand(garbage, sizeof garbage, larger.data(), 4));

    // Nothing in, a valid empty block out.
    const std::vector<uint8_t> empty = CompressAll({}, 16);
    EXPECT_TRUE(Expander::Expand(empty.data(), empty.size(), larger.data(), 0));
}

} // namespace

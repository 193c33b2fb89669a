#include "Src/Lua/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line of `length` characters that names its index (as far as it fits).
std::u16string NumberedLine(size_t index, size_t length)
{
    std::u16string text;
    for (char c : std::to_string(index)) text.push_back(static_cast<char16_t>(c));
    text.resize(length, static_cast<char16_t>(u'a' + index % 26));
    text.resize(length);
    return text;
}

// After every line the output holds exactly the newest lines, each with its
// own text, and almost the whole buffer's worth of them.
TEST(ConsoleOutput, KeepsTheNewestLinesIntactAcrossWraps)
{
    struct Case {
        const char* name;
        std::vector<size_t> lengths; // repeated in turn
        size_t lines;
        int wraps;
    };
    const Case cases[] = {
        {"once, with room left at the end", {50}, 300, 1},
        {"exactly at the end", {95}, 128, 1},
        {"twice, lines of every length", {95, 7, 60, 0, 33, 1, 80}, 700, 2},
        {"often, long and short in turn", {95, 2}, 2000, 6},
        {"a long line where short ones ended", {3, 3, 3, 3, 3, 3, 3, 3, 3, 95, 95, 95}, 3000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleOutput output;
        std::vector<std::u16string> added;
        int wraps = 0;
        for (size_t i = 0; i < c.lines; ++i) {
            const uint32_t before = output.GetWritePosition();
            added.push_back(NumberedLine(i, c.lengths[i % c.lengths.size()]));
            output.AddLine(added.back());
            const bool wrapped = output.GetWritePosition() <= before;
            if (wrapped) ++wraps;
            // Each line checked would take long: around the wraps and now and then.
            if (!wrapped && i % 17 != 0 && i + 1 != c.lines) continue;

            const size_t kept = output.GetLineCount();
            ASSERT_GE(kept, 1u);
            ASSERT_LE(kept, added.size());
            size_t cost = 0;
            for (size_t k = 0; k < kept; ++k) {
                const std::u16string& expected = added[added.size() - kept + k];
                ASSERT_EQ(std::u16string(output.GetLine(k)), expected) << "line " << k << " after " << i;
                cost += expected.size() + 1;
            }
            ASSERT_LE(cost, ConsoleOutput::kBufferSize);
            if (wraps > 0) {
                ASSERT_GE(cost, ConsoleOutput::kBufferSize - 2 * (ConsoleOutput::kMaxLineLength + 1));
            }
        }
        EXPECT_GE(wraps, c.wraps);
        EXPECT_EQ(std::u16string(output.GetLineFromNewest(0)), added.back());
    }
}

TEST(ConsoleOutput, ClearingForgetsTheLinesAndACopyHoldsTheSame)
{
    ConsoleOutput output;
    for (size_t i = 0; i < 400; ++i) output.AddLine(NumberedLine(i, 40));
    ConsoleOutput copy;
    copy.CopyFrom(output);
    ASSERT_EQ(copy.GetLineCount(), output.GetLineCount());
    for (size_t k = 0; k < output.GetLineCount(); ++k) EXPECT_EQ(copy.GetLine(k), output.GetLine(k));

    output.ClearLines();
    EXPECT_EQ(output.GetLineCount(), 0u);
    EXPECT_TRUE(output.GetLineFromNewest(0).empty());
    output.AddLine(u"after");
    ASSERT_EQ(output.GetLineCount(), 1u);
    EXPECT_EQ(std::u16string(output.GetLine(0)), u"after");
    EXPECT_EQ(std::u16string(copy.GetLineFromNewest(0)), NumberedLine(399, 40)); // the copy keeps its own

    output.AddLine(std::u16string(200, u'x')); // cut to the longest line
    EXPECT_EQ(output.GetLineFromNewest(0).size(), ConsoleOutput::kMaxLineLength);
}

} // namespace

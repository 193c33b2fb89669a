/*
 * Checks the string class and NetworkArray: when they allocate, who owns a buffer, and what
 * survives a change. Strings are tested as owners and as views of foreign characters, then through
 * the UTF-8 and UTF-16 conversions, where malformed input is replaced and does not make the call
 * fail. The array tests follow element order, capacity and object lifetime, using Tracked to count
 * live objects and buffer addresses to show that strings are moved and not copied.
 */
#include "corvex/internal/core/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace {

using Corvex::NarrowString;
using Corvex::WideString;

TEST(OnlineString, ReservesPowersOfTwoWithRoomForTheTerminator)
{
    struct Case {
        uint32_t length;
        uint32_t capacity;
    };
    // The capacity includes the terminator and starts at 64: 63 units plus the zero just fit,
    // while 64 units need 65 places and go to 128.
    for (const Case& c : {Case{0, 64}, Case{63, 64}, Case{64, 128}, Case{200, 256}}) {
        SCOPED_TRACE(c.length);
        WideString text;
        ASSERT_TRUE(text.Reserve(c.length, false));
        EXPECT_EQ(text.Capacity(), c.capacity);
        EXPECT_EQ(text.c_str()[0], 0);
    }
}

TEST(OnlineString, AViewIsNeverWrittenAndGetsItsOwnBufferOnChange)
{
    const char viewed[] = "constant";
    // The false argument makes a view that points at the caller's characters, so they must outlive
    // it or its first change.
    NarrowString view(viewed, 8, false);
    EXPECT_FALSE(view.OwnsText());
    EXPECT_EQ(view.c_str(), viewed);
    EXPECT_TRUE(view == "constant");
    view += "!";
    EXPECT_TRUE(view.OwnsText());
    EXPECT_TRUE(view == "constant!");
    EXPECT_STREQ(viewed, "constant");

    NarrowString cleared(viewed, 8, false);
    // Clearing a view cannot put a zero into the viewed text, so the string has to point elsewhere
    // afterwards.
    cleared.Clear();
    EXPECT_EQ(cleared.c_str()[0], 0);
    EXPECT_NE(cleared.c_str(), viewed);
    NarrowString owned("abc");
    const char* buffer = owned.c_str();
    owned.Clear();
    EXPECT_EQ(owned.c_str(), buffer); // an owned buffer is kept
    EXPECT_EQ(owned.Length(), 0u);
}

TEST(OnlineString, CopiesConcatenatesAndComparesByUnits)
{
    NarrowString a("left");
    const NarrowString b = a + "/" + NarrowString("right");
    EXPECT_TRUE(b == "left/right");
    EXPECT_TRUE(a == "left");
    NarrowString c(b);
    EXPECT_TRUE(c == b);
    EXPECT_NE(c.c_str(), b.c_str());
    EXPECT_FALSE(c == "left/righ");
    EXPECT_TRUE((NarrowString() + NarrowString()).IsEmpty());
    // The source lies inside the string's own buffer, so the assignment must not destroy it before
    // the copy is done.
    c = c.c_str() + 5; // assigning a part of its own text
    EXPECT_TRUE(c == "right");
    NarrowString grow("x");
    // Appends the string's own last character. Past 63 units the buffer is replaced while the
    // source still points into the old one, which therefore has to live until the copy is made.
    for (int i = 0; i < 100; ++i) grow += grow.c_str() + grow.Length() - 1;
    EXPECT_EQ(grow.Length(), 101u);
}

TEST(OnlineString, BuffersAreCountedOnTheNetworkHeap)
{
    // Only the difference is compared, since other live objects may hold allocations already.
    const int32_t before = GetNetworkAllocationCount();
    {
        WideString text(u"counted");
        NarrowString view("not counted", 11, false);
        EXPECT_EQ(GetNetworkAllocationCount(), before + 1);
    }
    EXPECT_EQ(GetNetworkAllocationCount(), before);
}

TEST(OnlineString, ConvertsBetweenUtf8AndUtf16)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // One replacement character stands for each longest valid start of a sequence. E2 82 is such a
    // start and gives one; in ED A0 80 the A0 may not follow ED, so each of the three bytes is
    // replaced by itself.
    const Case cases[] = {
        {"ascii", "plain text, long enough for whole blocks", u"plain text, long enough for whole blocks"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "a\xE2\x82", u"a\uFFFD"},
        {"truncated then ascii", "\xE2\x82z", u"\uFFFDz"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"never a lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"ends at a zero", std::string("ab\0cd", 5), u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old text must be gone after the conversion, not extended.
        WideString wide(u"old");
        ASSERT_TRUE(NarrowString(c.utf8.data(), uint32_t(c.utf8.size())).ToWide(wide));
        EXPECT_EQ(std::u16string(wide.c_str(), wide.Length()), c.utf16);
    }
}

TEST(OnlineString, Utf16ToUtf8ReplacesLoneSurrogates)
{
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"pair", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
        {"lone high", std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
        {"lone low", std::u16string{u'x', 0xDE00}, "x\xEF\xBF\xBD"},
        {"high at the end", std::u16string{u'x', 0xD83D}, "x\xEF\xBF\xBD"},
        {"mixed widths", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NarrowString utf8("old");
        ASSERT_TRUE(WideString(c.utf16.data(), uint32_t(c.utf16.size())).ToUtf8(utf8));
        EXPECT_EQ(std::string(utf8.c_str(), utf8.Length()), c.utf8);
    }
}

// Counts its live objects: constructors add one and the destructor takes one away, while
// assignment leaves the count alone because both sides already exist. The declared copy
// constructor rules out an implicit move constructor, so moves are copies and are counted as well.
struct Tracked {
    static inline int live = 0;
    int value = 0;
    Tracked(int v = 0) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};

TEST(OnlineArray, GrowsBySixteensAndKeepsOrderAroundInsertsAndErases)
{
    {
        NetworkArray<Tracked> array;
        for (int i = 0; i < 17; ++i) ASSERT_TRUE(array.PushBack(Tracked(i)));
        EXPECT_EQ(array.Capacity(), 32u);
        // Fills the array exactly to its capacity of 32, so that the next insert has to grow it.
        ASSERT_TRUE(array.Resize(32, Tracked(99)));
        ASSERT_TRUE(array.Insert(5, Tracked(-1))); // a full array grows around the gap
        EXPECT_EQ(array.Capacity(), 64u);
        EXPECT_EQ(array[4].value, 4);
        EXPECT_EQ(array[5].value, -1);
        EXPECT_EQ(array[6].value, 5);
        EXPECT_EQ(array[17].value, 16);
        // Removes 2, 3, 4 and the inserted -1. The returned pointer stands at the element that
        // followed them, and 33 minus 4 leaves 29.
        Tracked* at = array.Erase(array.begin() + 2, array.begin() + 6);
        EXPECT_EQ(at->value, 5);
        EXPECT_EQ(array.Count(), 29u);
        // The unused capacity holds no constructed objects, so the live count equals the element
        // count.
        EXPECT_EQ(Tracked::live, 29);
        NetworkArray<Tracked> copy;
        copy = array;
        EXPECT_EQ(copy.Count(), 29u);
        EXPECT_EQ(copy[28].value, 99);
        array.Resize(3, Tracked());
        EXPECT_EQ(array[2].value, 5);
        array.PushBack(array[0]); // an element of the array itself
        EXPECT_EQ(array[3].value, 0);
    }
    EXPECT_EQ(Tracked::live, 0);
}

// Growing, inserting and erasing move the elements: a string keeps its
// buffer. Byte arrays shift and copy as the element-wise forms would.
TEST(OnlineArray, ElementsMoveAndBytesShift)
{
    NetworkArray<Corvex::NarrowString> strings;
    ASSERT_TRUE(strings.PushBack(Corvex::NarrowString("first")));
    const char* buffer = strings[0].Data();
    // 41 elements pass the capacities 16 and 32, so the first string is moved to new storage more
    // than once.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(strings.PushBack(Corvex::NarrowString("more")));
    ASSERT_TRUE(strings.Insert(0, Corvex::NarrowString("head")));
    EXPECT_EQ(strings[1].Data(), buffer);
    strings.Erase(strings.begin(), strings.begin() + 1);
    EXPECT_EQ(strings[0].Data(), buffer);
    EXPECT_TRUE(strings[0] == "first");

    NetworkArray<uint8_t> bytes;
    const uint8_t source[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(bytes.Assign(source, source + 5));
    ASSERT_TRUE(bytes.Insert(2, 9));
    // The bytes are now 1, 2, 9, 3, 4, 5 and fourteen sevens; erasing indexes 1 and 2 takes out
    // the 2 and the 9 and leaves 18.
    ASSERT_TRUE(bytes.Resize(20, 7));
    bytes.Erase(bytes.begin() + 1, bytes.begin() + 3);
    const std::vector<uint8_t> expected = {1, 3, 4, 5, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    NetworkArray<uint8_t> copy;
    // The assignment must replace this element, not append after it.
    ASSERT_TRUE(copy.PushBack(42));
    copy = bytes;
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.end()), expected);
}

} // namespace

// The lookups' key lists: JSON arrays of names or IDs read strictly and
// bounded, as the client writes them and as anyone else might not.
#include <gtest/gtest.h>

#include "tools/OnlineService/KeyLists.h"

namespace {

using OnlineService::ParseIdList;
using OnlineService::ParseNameList;

TEST(KeyListsTest, NameListsAreFlatArraysOfStrings)
{
    struct Case {
        const char* text;
        std::vector<std::string> names; // empty with `read` false: refused
        bool read;
    };
    const Case cases[] = {
        {"[]", {}, true},
        {"[\"alice\"]", {"alice"}, true},
        {"[\"bob\",\"Alice\"]", {"bob", "Alice"}, true},
        {" [ \"a\" ,\r\n\"b\" ] ", {"a", "b"}, true},
        {"[\"say \\\"hi\\\"\",\"back\\\\slash\",\"a\\/b\"]", {"say \"hi\"", "back\\slash", "a/b"}, true},
        {"[\"\xc3\xa9t\xc3\xa9\"]", {"\xc3\xa9t\xc3\xa9"}, true},
        {"[\"\"]", {""}, true},
        {"", {}, false},
        {"[", {}, false},
        {"[\"a\"", {}, false},
        {"[\"a\",]", {}, false},
        {"[,\"a\"]", {}, false},
        {"[\"a\" \"b\"]", {}, false},
        {"[[\"a\"]]", {}, false},
        {"[1]", {}, false},
        {"[null]", {}, false},
        {"{\"a\":1}", {}, false},
        {"\"a\"", {}, false},
        {"[\"a\"] x", {}, false},
        {"[\"a\"][]", {}, false},
        {"[\"a\\u0041\"]", {}, false},
        {"[\"a\\n\"]", {}, false},
        {"[\"a\nb\"]", {}, false},
        {"[\"a\\\"]", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with an entry so that the parser has to clear it, for an empty array as well as
        // for a refused text. The row with a comma after "a" must come back empty too, not with
        // the one name already read.
        std::vector<std::string> names{"left over"};
        std::string reason;
        // No row comes near 100 names, so each refusal is about form and gives the one fixed
        // reason.
        EXPECT_EQ(ParseNameList(c.text, 100, names, reason), c.read) << reason;
        EXPECT_EQ(names, c.names);
        if (!c.read) {
            EXPECT_EQ(reason, "not a JSON array of strings");
        }
    }
}

TEST(KeyListsTest, IdListsAreFlatArraysOfInt64)
{
    struct Case {
        const char* text;
        std::vector<int64_t> ids;
        bool read;
    };
    // Both ends of int64 are read exactly, and one step past either end is refused, not wrapped or
    // clamped. Fractions and exponents are refused although JSON allows them, so 1e3 is not read
    // as 1000.
    const Case cases[] = {
        {"[]", {}, true},
        {"[1,2,3]", {1, 2, 3}, true},
        {"[ -1 , 0 ]", {-1, 0}, true},
        {"[9223372036854775807,-9223372036854775808]", {INT64_MAX, INT64_MIN}, true},
        {"[9223372036854775808]", {}, false},
        {"[-9223372036854775809]", {}, false},
        {"[99999999999999999999999]", {}, false},
        {"[01]", {}, false},
        {"[-]", {}, false},
        {"[+1]", {}, false},
        {"[1.5]", {}, false},
        {"[1e3]", {}, false},
        {"[\"1\"]", {}, false},
        {"[[1]]", {}, false},
        {"[1,]", {}, false},
        {"[1 2]", {}, false},
        {"1", {}, false},
        {"[1]]", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The leftover 42 must be gone after every row, whether the list is read or refused.
        std::vector<int64_t> ids{42};
        std::string reason;
        EXPECT_EQ(ParseIdList(c.text, 100, ids, reason), c.read) << reason;
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(KeyListsTest, MoreKeysThanTheBoundRefuseTheList)
{
    // 100 is the last count accepted and 101 the first refused; 0 gives a plain empty array.
    for (const size_t count : {size_t(0), size_t(1), size_t(100), size_t(101), size_t(5000)}) {
        SCOPED_TRACE(count);
        std::string names = "[", ids = "[";
        for (size_t i = 0; i < count; ++i) {
            // The comma goes before every entry but the first, so a count of 2 gives ["p0","p1"]
            // and [0,1].
            names += std::string(i > 0 ? "," : "") + "\"p" + std::to_string(i) + "\"";
            ids += std::string(i > 0 ? "," : "") + std::to_string(i);
        }
        names += "]", ids += "]";
        std::vector<std::string> nameOut;
        std::vector<int64_t> idOut;
        std::string reason;
        const bool within = count <= 100;
        EXPECT_EQ(ParseNameList(names, 100, nameOut, reason), within);
        // A list over the bound yields no keys at all, rather than its first 100.
        EXPECT_EQ(nameOut.size(), within ? count : 0u);
        EXPECT_EQ(ParseIdList(ids, 100, idOut, reason), within);
        EXPECT_EQ(idOut.size(), within ? count : 0u);
        if (!within) {
            EXPECT_EQ(reason, "more than 100 keys");
        }
    }
}

} // namespace

/*
 * Exercises the localiser through its public functions: tables from a data folder are loaded,
 * queried, overridden and unloaded, then number formats, comparisons and conversions are checked
 * on literal values. The table set is shared by the whole process, so the tests that load files
 * use a fixture that empties it around them. A CaptureSink gathers trace lines; where the lines
 * are counted it is created after the load, which keeps the malformed lines of the sample tables
 * out of the count.
 */
#include "Engine/Loc/Localizer.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kData = GRAVETIDE_TEST_DATA;

// Clears on both sides of a test, so neither tables nor the memory of reported ids leak from one
// to the next. The alias is removed here too, even after tests that never added it, so a failed
// assertion cannot leave it behind.
class LocalizerTest : public ::testing::Test {
protected:
    void SetUp() override { Localizer::ResUnloadAll(); }
    void TearDown() override
    {
        Localizer::ResUnloadAll();
        FilePath::RemoveAlias("Locale", "fixture");
    }
    static Localizer::ResourceList LoadEnglish() { return Localizer::ResLoadFolder((kData + "/english").c_str()); }
};

TEST_F(LocalizerTest, LoadsTablesWithEscapesCommentsAndOverrides)
{
    // Created before the load, since malformed lines are traced while the files are parsed.
    db::CaptureSink capture;
    const Localizer::ResourceList files = LoadEnglish();
    // Fatal on a mismatch, because the next lines index both entries.
    ASSERT_EQ(files.size(), 2u); // readme.txt is no table
    EXPECT_EQ(files[0], kData + "/english/a_base.loc");
    EXPECT_EQ(files[1], kData + "/english/b_override.loc");

    struct Case {
        uint32_t id;
        bool present;
        const char16_t* text;
    };
    const Case cases[] = {
        {1500, true, u"Computer %1%"},                          // BOM and CRLF stripped
        {1675, true, u"Line one\nline two\tTabbed \\ back\\q"}, // unknown escape kept
        {1700, true, u"Base text"},
        {1701, true, u"Override from b"}, // later file wins
        {1802, true, u"Gr\u00F6\u00DFe"}, // UTF-8 decoded
        {4294967295u, true, u"Largest id"},
        {1900, true, u""}, // present, empty text
        {12, false, u""},  // "12x" was malformed
        {1234, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Localizer::HasString(c.id), c.present);
        // Ids 1900 and 12 both give the empty text here; the HasString check above is what
        // separates a present empty entry from a missing one.
        EXPECT_EQ(Localizer::GetString(c.id).text, c.text);
    }
    // The three malformed lines are reported with their line numbers.
    EXPECT_TRUE(capture.Contains("LOC -- " + files[0] + "(10): malformed line skipped"));
    // The number in brackets counts comment and blank lines as well, so it is the line's place in
    // the file.
    EXPECT_TRUE(capture.Contains("LOC -- " + files[0] + "(11): malformed line skipped"));
    EXPECT_TRUE(capture.Contains("LOC -- " + files[0] + "(12): malformed line skipped"));
}

TEST_F(LocalizerTest, LaterLoadOverridesAndUnloadRestores)
{
    // Loaded first, so that the mod folder lies on top of it: id 1700 then comes from the mod
    // table, and 2000 exists in no other.
    const Localizer::ResourceList engine = LoadEnglish();
    ASSERT_FALSE(engine.empty());
    // Alias path, the way the game names its folders.
    ASSERT_TRUE(FilePath::AddAlias("Locale", "fixture", 0, FilePathHD::Create(kData.c_str(), 1)));
    const Localizer::ResourceList mod = Localizer::ResLoadFolder("Locale:mod");
    ASSERT_EQ(mod.size(), 1u);
    EXPECT_EQ(Localizer::GetString(1700).text, u"Mod text");
    EXPECT_EQ(Localizer::GetString(2000).text, u"Mod only");

    // Takes away the newest table only. The base entry for 1700 was covered, not replaced, so it
    // shows again, while 2000 is gone.
    Localizer::ResUnload(mod);
    EXPECT_EQ(Localizer::GetString(1700).text, u"Base text");
    EXPECT_FALSE(Localizer::HasString(2000));
    Localizer::ResUnload(engine);
    EXPECT_FALSE(Localizer::HasString(1700));
}

TEST_F(LocalizerTest, FolderWithoutTablesFails)
{
    db::CaptureSink capture;
    EXPECT_TRUE(Localizer::ResLoadFolder((kData + "/empty").c_str()).empty());
    // A folder that does not exist ends like one without tables: an empty list and a trace line.
    EXPECT_TRUE(Localizer::ResLoadFolder((kData + "/missing").c_str()).empty());
    EXPECT_TRUE(Localizer::ResLoadFolder("").empty());
    EXPECT_TRUE(Localizer::ResLoadFolder(nullptr).empty());
    EXPECT_TRUE(capture.Contains("LOC -- No string tables in '" + kData + "/missing'"));
}

TEST_F(LocalizerTest, FormatTextFillsMarkers)
{
    ASSERT_FALSE(LoadEnglish().empty());
    // Passed to FormatText as it stands: ArgView reads the array as text up to its terminator.
    char16_t digits[32];
    ASSERT_TRUE(Localizer::ConvertNumber2Localized("%d", 3, digits));
    EXPECT_EQ(Localizer::FormatText(1500, digits).text, u"Computer 3");
    EXPECT_EQ(Localizer::FormatText(1800, u"1", std::u16string(u"02"), LocString(u"03"), u"04").text,
              u"1d 02h 03m 04s");
    // Markers without an argument stay; "%1title%", "100%" and "%5%" are no markers.
    EXPECT_EQ(Localizer::FormatText(1800, u"9").text, u"9d %2%h %3%m %4%s");
    // The text has no "%1%" marker, so the argument A goes unused and B fills "%2%".
    EXPECT_EQ(Localizer::FormatText(1801, u"A", u"B").text, u"%1title%Credits 100% %5% B");
    // An argument holding a marker is not expanded again.
    EXPECT_EQ(Localizer::FormatText(1500, u"%1%").text, u"Computer %1%");
    // A wide literal as first argument selects the overload that takes the format itself. Markers
    // pick arguments by number, so their order in the text is free.
    EXPECT_EQ(Localizer::FormatText(u"%2% before %1%", u"x", u"y").text, u"y before x");
    // A missing id gives the visible placeholder.
    EXPECT_EQ(Localizer::FormatText(4242, u"x").text, u"$4242");
}

TEST_F(LocalizerTest, MissingStringIsReportedOncePerId)
{
    ASSERT_FALSE(LoadEnglish().empty());
    // Created after LoadEnglish, as the total below counts every line and the load traces
    // malformed ones.
    db::CaptureSink capture;
    // A screen asks for its text every frame: one line per id, whichever way it is asked.
    for (int frame = 0; frame < 1000; ++frame) {
        EXPECT_EQ(Localizer::FormatText(4242).text, u"$4242");
        Localizer::ConvertLocIDToString(std::u16string_view(u"$4242"));
        Localizer::ConvertLocIDToString(std::u16string_view(u"$4343"));
    }
    EXPECT_EQ(capture.Count("LOC -- Missing string 4242"), 1u);
    EXPECT_EQ(capture.Count("LOC -- Missing string 4343"), 1u);
    EXPECT_EQ(capture.Lines().size(), 2u);

    // Many distinct missing ids stop at a cap with one closing line.
    capture.Clear();
    // The two ids above already hold two of the 1024 places. Of these 2000 ids the first 1022 are
    // traced, the next one brings the closing line and the rest are silent, which makes 1023
    // lines.
    for (uint32_t id = 100000; id < 102000; ++id) Localizer::FormatText(id);
    EXPECT_EQ(capture.Lines().size(), 1024u - 2u + 1u);
    EXPECT_EQ(capture.Count("LOC -- Too many missing strings; no further ones are reported"), 1u);

    // Unloading everything starts the reporting afresh.
    Localizer::ResUnloadAll();
    // Empties the sink alone; it is ResUnloadAll above that makes the localiser forget 4242, which
    // had been reported before.
    capture.Clear();
    Localizer::FormatText(4242);
    EXPECT_EQ(capture.Count("LOC -- Missing string 4242"), 1u);
}

TEST_F(LocalizerTest, ConvertLocIdToString)
{
    ASSERT_FALSE(LoadEnglish().empty());
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // An id is looked up only for a '$' followed by 1 to 10 digits that fit 32 bits. The other
    // rows come back unchanged.
    const Case cases[] = {
        {u"$1700", u"Base text"},
        {u"$4294967295", u"Largest id"},
        {u"$4242", u"$4242"},               // missing: the placeholder is the id itself
        {u"$99999999999", u"$99999999999"}, // too big for an id: plain text
        {u"$17x0", u"$17x0"},
        {u"$", u"$"},
        {u"1700", u"1700"},
        {u"Plain text", u"Plain text"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Localizer::LocString2String(LocString(c.in)));
        EXPECT_EQ(Localizer::ConvertLocIDToString(std::u16string_view(c.in)).text, c.out);
    }
    EXPECT_EQ(Localizer::ConvertLocIDToString(std::string_view("$1802")).text, u"Gr\u00F6\u00DFe");
}

TEST(LocalizerNumbers, ConvertsWithSafeFormatsOnly)
{
    struct Case {
        const char16_t* format;
        int32_t number;
        size_t size;
        bool ok;
        const char16_t* text;
    };
    // The smallest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal. Rows marked false expect an empty buffer, not one left as it was.
    const Case cases[] = {
        {u"%d", 42, 32, true, u"42"},
        {u"%d", -2147483647 - 1, 32, true, u"-2147483648"},
        {u"%02d", 5, 8, true, u"05"},
        {u"%02d", 123, 8, true, u"123"},
        {u"%d%%", 50, 8, true, u"50%"},
        {u"%x", 255, 8, true, u"ff"},
        {u"%d", 1234567, 8, true, u"1234567"}, // 7 units and the terminator fit
        {u"%d", 12345678, 8, false, u""},      // one too many
        {u"%s", 1, 32, false, u""},            // would read a pointer
        {u"%n", 1, 32, false, u""},
        {u"%d %d", 1, 32, false, u""},
        {u"%*d", 1, 32, false, u""},
        {u"%I64d", 1, 32, false, u""},
        {u"no number", 1, 32, false, u""},
        {u"%", 1, 32, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Localizer::LocString2String(LocString(c.format)));
        char16_t buffer[32];
        // A visible mark, so a failing conversion that forgot to empty the buffer would show up as
        // a wrong text. The array is larger than some sizes passed in; c.size alone sets the limit
        // under test.
        buffer[0] = u'?';
        EXPECT_EQ(Localizer::ConvertNumber2Localized(buffer, c.size, c.number, c.format), c.ok);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    // A null buffer has to be turned down before the first unit is written.
    EXPECT_FALSE(Localizer::ConvertNumber2Localized(nullptr, 0, 1, u"%d"));
    // Room for one digit and the terminator: "10" needs three units and fails, "7" fits exactly.
    // The size is deduced from the array.
    char16_t small[2];
    EXPECT_FALSE(Localizer::ConvertNumber2Localized("%d", 10, small));
    EXPECT_TRUE(Localizer::ConvertNumber2Localized("%d", 7, small));
    EXPECT_EQ(std::u16string(small), u"7");
}

TEST(LocalizerText, ComparisonsFoldCase)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
        bool strict;
        int sort; // sign of CompareSort(a, b)
    };
    // U+00D7 and U+00F7 lie 32 apart like the letter pairs around them, so a plain range rule
    // would wrongly match them. "abc" against "AB" gives 1 because the shorter text is a prefix
    // and sorts first.
    const Case cases[] = {
        {u"Player", u"pLAYER", true, false, 0},
        {u"Player", u"Player", true, true, 0},
        {u"\u00C9LITE \u00D8", u"\u00E9lite \u00F8", true, false, 0},     // Latin-1
        {u"\u00D7", u"\u00F7", false, false, -1},                         // multiply/divide signs are no pair
        {u"\u0178", u"\u00FF", true, false, 0},                           // Y diaeresis
        {u"\u0141\u00F3d\u017A", u"\u0142\u00D3D\u0179", true, false, 0}, // Latin Extended-A
        {u"\u0394\u0418", u"\u03B4\u0438", true, false, 0},               // Greek, Cyrillic
        {u"abc", u"ABD", false, false, -1},
        {u"abc", u"AB", false, false, 1},
        {u"", u"", true, true, 0},
        {u"b", u"A", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Localizer::LocString2String(LocString(c.a)) + " / " + Localizer::LocString2String(LocString(c.b)));
        EXPECT_EQ(Localizer::CompareEqual(c.a, c.b), c.equal);
        EXPECT_EQ(Localizer::CompareStrict(c.a, c.b), c.strict);
        const int sort = Localizer::CompareSort(c.a, c.b);
        // Reduced to its sign, since the contract promises only below, equal to or above zero.
        EXPECT_EQ((sort > 0) - (sort < 0), c.sort);
        // Swapping the arguments must flip the sign, or a sort using this order would be
        // inconsistent.
        const int reverse = Localizer::CompareSort(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sort);
    }
}

TEST(LocalizerText, NarrowAndWideRoundTrip)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\x9F"
    // directly before an e would swallow it.
    const LocString wide = Localizer::String2LocString("Gr\xC3\xB6\xC3\x9F"
                                                       "e \xF0\x9F\x99\x82");
    // The last character takes four bytes in UTF-8 and two units in UTF-16 (D83D DE42), so the
    // round trip covers surrogate pairs too.
    EXPECT_EQ(wide.text, u"Gr\u00F6\u00DFe \U0001F642");
    EXPECT_EQ(Localizer::LocString2String(wide), "Gr\xC3\xB6\xC3\x9F"
                                                 "e \xF0\x9F\x99\x82");
    EXPECT_EQ(Localizer::ConvertLocToString(u"abc").text, u"abc");
    EXPECT_TRUE(LocString::EmptyString.empty());
}

} // namespace

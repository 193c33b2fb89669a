/*
 * Checks the two byte blocks a stats report is stored as, one for definitions and one for records,
 * against fixtures put together by hand. The same sample exists twice, as bytes from ReportBytes
 * and as calls on WorldwideStatsService, so writer and reader are each compared with bytes that
 * neither of them produced. Reading needs both blocks, because a record carries only table and
 * field ids and takes its value types from the definitions. The failure tests cut, extend or patch
 * the fixture bytes and expect a refusal; the patching test also watches how much memory the
 * reader asks for.
 */
#include "corvex/internal/core/StatsReport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/WorldwideStatsService.h"

namespace StatsBlocksTest {

using Corvex::StatsReport;

// Little-endian bytes, built item by item.
class ReportBytes {
public:
    // The number items copy the value's own memory, so the little-endian layout holds on a
    // little-endian host.
    ReportBytes& U8(uint8_t v) { return Raw(&v, 1); }
    ReportBytes& U16(uint16_t v) { return Raw(&v, 2); }
    ReportBytes& U32(uint32_t v) { return Raw(&v, 4); }
    ReportBytes& U64(uint64_t v) { return Raw(&v, 8); }
    ReportBytes& F32(float v) { return Raw(&v, 4); }
    // A string is a 32-bit byte count and then the bytes, with no terminator: "map" takes 4 + 3 =
    // 7 bytes. The offsets in the patching test count on this.
    ReportBytes& Str(const std::string& s) { return U32(uint32_t(s.size())).Raw(s.data(), s.size()); }
    ReportBytes& Raw(const void* p, size_t n)
    {
        text.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string text;
};

// The sample report's definitions: a "match" table with a field of four
// types and a "player" table under it with the other two.
std::string SampleDefinitions()
{
    ReportBytes b;
    // The name, the value 1 and a 16-bit field count, which therefore sits at 4 + 15 + 4 = 23.
    b.Str("gravetide.match").U32(1).U16(6);
    // Each field is its id, name, one type byte and the id of its table. Ids run from 0 across the
    // whole report, not per table.
    b.U32(0).Str("map").U8(3).U32(0);
    b.U32(1).Str("seconds").U8(1).U32(0);
    b.U32(2).Str("ratio").U8(2).U32(0);
    b.U32(3).Str("started").U8(5).U32(0);
    b.U32(4).Str("profileID").U8(4).U32(1);
    b.U32(5).Str("score").U8(0).U32(1);
    b.U16(2);
    // Each table is its id, name, parent id, a 16-bit field count and the ids of its fields. A
    // parent of -2 marks a top-level table; "player" has parent 0, which is "match".
    b.U32(0).Str("match").U32(uint32_t(-2)).U16(4).U32(0).U32(1).U32(2).U32(3);
    b.U32(1).Str("player").U32(0).U16(2).U32(4).U32(5);
    return b.text;
}

// One match record holding two player records (the second sets one field).
std::string SampleRecords()
{
    ReportBytes b;
    b.U32(1);
    // A record is its table id, value count, values, child count and then the children themselves.
    // A value is a field id followed by the bare bytes of that field's type, so only the
    // definitions tell how many bytes to read.
    b.U32(0).U32(4).U32(0).Str("Ridge").U32(1).U32(1234).U32(2).F32(0.5f).U32(3).U64(0x0102030405060708);
    b.U32(2);
    // The closing zero is the player's own child count, written even when it has no children.
    b.U32(1).U32(2).U32(4).U64(uint64_t(-5)).U32(5).U32(77).U32(0);
    b.U32(1).U32(1).U32(5).U32(uint32_t(-3)).U32(0);
    return b.text;
}

// Builds the sample through the builder and keeps it stored.
StatsReport* BuildSample(Corvex::WorldwideStatsService& stats)
{
    // EXPECT is used throughout because the ASSERT macros only compile in functions that return
    // void.
    EXPECT_TRUE(stats.BeginReport(7));
    EXPECT_TRUE(stats.SetReportHeader("gravetide.match", 1));
    // Ids follow the order of these calls, map 0 to score 5, so moving one changes the written
    // bytes and breaks the match with SampleDefinitions.
    const int32_t match = stats.AddTable(StatsReport::kTopLevel, "match");
    const int32_t map = stats.AddField(match, "map", StatsReport::kString);
    const int32_t seconds = stats.AddField(match, "seconds", StatsReport::kUnsignedInt);
    const int32_t ratio = stats.AddField(match, "ratio", StatsReport::kFloat);
    const int32_t started = stats.AddField(match, "started", StatsReport::kUnsignedInt64);
    const int32_t player = stats.AddTable(match, "player");
    const int32_t profile = stats.AddField(player, "profileID", StatsReport::kInt64);
    const int32_t score = stats.AddField(player, "score", StatsReport::kInt);
    EXPECT_TRUE(stats.EndDefinitions());
    EXPECT_TRUE(stats.BeginRecord(match));
    EXPECT_TRUE(stats.SetField(map, "Ridge"));
    EXPECT_TRUE(stats.SetField(seconds, uint32_t(1234)));
    EXPECT_TRUE(stats.SetField(ratio, 0.5f));
    EXPECT_TRUE(stats.SetField(started, uint64_t(0x0102030405060708)));
    // The match record is still open here, which is what nests the player in it. The last of the
    // three EndRecord calls closes the match.
    EXPECT_TRUE(stats.BeginRecord(player));
    EXPECT_TRUE(stats.SetField(profile, int64_t(-5)));
    EXPECT_TRUE(stats.SetField(score, int32_t(77)));
    EXPECT_TRUE(stats.EndRecord());
    EXPECT_TRUE(stats.BeginRecord(player));
    EXPECT_TRUE(stats.SetField(score, int32_t(-3)));
    EXPECT_TRUE(stats.EndRecord());
    EXPECT_TRUE(stats.EndRecord());
    int32_t requestId = 0;
    EXPECT_TRUE(stats.EndReport(true, &requestId));
    EXPECT_EQ(requestId, -1);
    // The pointer is borrowed from the service's stored list, so the caller must keep the service
    // alive while using it.
    return stats.GetStoredReports().IsEmpty() ? nullptr : stats.GetStoredReports()[0].report.Get();
}

std::string DefinitionsOf(const StatsReport& report)
{
    Corvex::BinaryStream::WriteStream out;
    EXPECT_TRUE(report.WriteDefinitions(out));
    // A std::string must not be built from a null pointer, even with size 0, hence the empty
    // literal for a stream without data.
    return std::string(out.GetData() ? out.GetData() : "", out.GetSize());
}

std::string RecordsOf(const StatsReport& report)
{
    Corvex::BinaryStream::WriteStream out;
    EXPECT_TRUE(report.WriteRecords(out));
    return std::string(out.GetData() ? out.GetData() : "", out.GetSize());
}

bool ReadReport(const std::string& definitions, const std::string& records, StatsReport& report)
{
    return Corvex::ReadStatsReport(definitions.data(), uint32_t(definitions.size()), records.data(),
                                   uint32_t(records.size()), report);
}

TEST(StatsReportBlocks, SampleWritesTheFixtureBytes)
{
    Corvex::WorldwideStatsService stats;
    const StatsReport* report = BuildSample(stats);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(DefinitionsOf(*report), SampleDefinitions());
    EXPECT_EQ(RecordsOf(*report), SampleRecords());
}

TEST(StatsReportBlocks, ReadBackEqualsTheWritten)
{
    StatsReport report;
    ASSERT_TRUE(ReadReport(SampleDefinitions(), SampleRecords(), report));
    EXPECT_EQ(report.name, "gravetide.match");
    EXPECT_EQ(report.value, 1);
    ASSERT_EQ(report.records.Count(), 1u);
    const StatsReport::Record& match = *report.records[0];
    ASSERT_EQ(match.children.Count(), 2u);
    // The records block holds nesting but no parent ids, so the reader has to set these links
    // itself.
    EXPECT_EQ(match.children[1]->parent, &match);
    EXPECT_EQ(match.parent, nullptr);
    ASSERT_NE(match.FindValue(0), nullptr);
    EXPECT_EQ(match.FindValue(0)->ToString(), "Ridge");
    EXPECT_EQ(match.children[0]->FindValue(4)->ToString(), "-5");
    EXPECT_EQ(DefinitionsOf(report), SampleDefinitions());
    EXPECT_EQ(RecordsOf(report), SampleRecords());

    // An empty records block is a report without records.
    ASSERT_TRUE(
        Corvex::ReadStatsReport(SampleDefinitions().data(), uint32_t(SampleDefinitions().size()), nullptr, 0, report));
    // The report still held the first read's record and fields, so this also shows that a read
    // replaces them: 6 fields, not 12. The reference `match` belongs to the first read and is not
    // used from here on.
    EXPECT_TRUE(report.records.IsEmpty());
    EXPECT_EQ(report.fields.Count(), 6u);
}

TEST(StatsReportBlocks, ValuesPrintAsText)
{
    struct Case {
        StatsReport::FieldValue* value;
        const char* text;
    } cases[] = {
        {new StatsReport::FieldValueInt(0, INT32_MIN), "-2147483648"},
        {new StatsReport::FieldValueUnsignedInt(0, 4000000000u), "4000000000"},
        {new StatsReport::FieldValueFloat(0, 0.1f), "0.1"},
        {new StatsReport::FieldValueFloat(0, 1234567.f), "1.23457e+06"},
        {new StatsReport::FieldValueString(0, "a b"), "a b"},
        {new StatsReport::FieldValueInt64(0, INT64_MIN), "-9223372036854775808"},
        {new StatsReport::FieldValueUnsignedInt64(0, UINT64_MAX), "18446744073709551615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Floats print with six significant digits, so 1234567 becomes 1.23457e+06; the integer
        // cases are mostly the ends of their ranges.
        EXPECT_EQ(c.value->ToString(), c.text);
        // The check above is not fatal, so a mismatch still reaches this delete.
        delete c.value;
    }
}

TEST(StatsReportBlocks, WritersStopAtTheirBounds)
{
    StatsReport report;
    report.name = "r";
    // One more field than a 16-bit count can hold (65,535).
    ASSERT_TRUE(report.fields.Resize(65536, StatsReport::FieldDef()));
    Corvex::BinaryStream::WriteStream out;
    EXPECT_FALSE(report.WriteDefinitions(out));
    // The block ends after a count of zero, with no field entry behind it.
    EXPECT_EQ(std::string(out.GetData(), out.GetSize()), ReportBytes().Str("r").U32(0).U16(0).text);

    StatsReport typed;
    typed.fields.PushBack(StatsReport::FieldDef());
    // The type is written as one byte, which ends at 255.
    typed.fields[0].type = 300;
    Corvex::BinaryStream::WriteStream cut;
    EXPECT_FALSE(typed.WriteDefinitions(cut));
    // The refused type leaves the id (-1 by default) and the empty name as the last items written.
    EXPECT_EQ(std::string(cut.GetData(), cut.GetSize()),
              ReportBytes().Str("").U32(0).U16(1).U32(uint32_t(-1)).Str("").text);
}

TEST(StatsReportBlocks, EveryTruncationFails)
{
    const std::string definitions = SampleDefinitions();
    const std::string records = SampleRecords();
    db::CaptureSink capture;
    for (size_t length = 0; length < definitions.size(); ++length) {
        SCOPED_TRACE(length);
        StatsReport report;
        EXPECT_FALSE(ReadReport(definitions.substr(0, length), records, report));
        EXPECT_TRUE(report.fields.IsEmpty());
    }
    // Starts at 1, since an empty records block is valid.
    for (size_t length = 1; length < records.size(); ++length) {
        SCOPED_TRACE(length);
        StatsReport report;
        EXPECT_FALSE(ReadReport(definitions, records.substr(0, length), report));
        EXPECT_TRUE(report.records.IsEmpty());
    }
    // ReportBytes past the end are not a block a writer made either.
    StatsReport report;
    EXPECT_FALSE(ReadReport(definitions + "x", records, report));
    EXPECT_FALSE(ReadReport(definitions, records + "x", report));
}

// The largest single block asked of the network heap while one lives.
class LargestBlock final : public Corvex::MemoryAccessor {
public:
    // The network heap takes ownership of its accessor, so it gets a separate Watcher that reports
    // back through a reference to `largest`. The destructor takes the Watcher out again before
    // that member goes away.
    LargestBlock() { SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Watcher(largest))); }
    ~LargestBlock() override { SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>()); }
    void* Allocate(uint32_t size) override { return std::malloc(size); }
    void Free(void* pointer) override { std::free(pointer); }
    uint32_t largest = 0;

private:
    class Watcher final : public Corvex::MemoryAccessor {
    public:
        explicit Watcher(uint32_t& largest) : m_largest(largest) {}
        void* Allocate(uint32_t size) override
        {
            // Keeps the largest single request, not the sum, since one oversized list is what the
            // test looks for.
            if (size > m_largest) m_largest = size;
            return std::malloc(size);
        }
        void Free(void* pointer) override { std::free(pointer); }

    private:
        uint32_t& m_largest;
    };
};

std::string Patched(std::string bytes, size_t at, const std::string& with)
{
    // Overwrites in place: the length stays the same, so offsets behind the patch remain valid.
    return bytes.replace(at, with.size(), with);
}

// A count of `kPadded` put at `at`, the block padded with zeros to that
// many bytes: a count within the block's length, but past the bytes left.
constexpr uint32_t kPadded = 4000;

std::string PaddedCount(const std::string& bytes, size_t at)
{
    // With the count at offset 8, 4000 entries are claimed while 4000 - 12 = 3988 bytes follow. A
    // check against the whole block's length would let that through.
    std::string padded = Patched(bytes, at, ReportBytes().U32(kPadded).text);
    padded.resize(kPadded, '\0');
    return padded;
}

// A chain of `depth` tables, each under the one before, and one record of
// each nested in the one above.
std::string ChainDefinitions(uint32_t depth)
{
    ReportBytes b;
    b.Str("chain").U32(0).U16(0).U16(uint16_t(depth));
    for (uint32_t i = 0; i < depth; ++i) b.U32(i).Str("t").U32(i == 0 ? uint32_t(-2) : i - 1).U16(0);
    return b.text;
}

std::string ChainRecords(uint32_t depth)
{
    ReportBytes b;
    // The leading 1 is the top-level count on the first pass and the previous record's child count
    // on later ones. The zero after the loop is the innermost record's child count.
    for (uint32_t i = 0; i < depth; ++i) b.U32(1).U32(i).U32(0);
    b.U32(0);
    return b.text;
}

TEST(StatsReportBlocks, LyingBlocksAreRefusedWithoutLargeBlocks)
{
    const std::string defs = SampleDefinitions();
    const std::string recs = SampleRecords();
    // Offsets into the sample records: the match's value count, its first
    // string's length, its children's count and the first player's table.
    const size_t matchValueCount = 8;
    const size_t mapLength = 16;
    // The sum is 53: three counts or ids of 4 bytes, "Ridge" with id and length (13), two 8-byte
    // entries and one of 12. A change to SampleRecords must be carried over here.
    const size_t childCount = 4 + 4 + 4 + (4 + 4 + 5) + 8 + 8 + 12;
    const size_t firstPlayer = childCount + 4;
    // Skips the player's table id and value count, 57 + 8 = 65, to reach its first field id.
    const size_t firstPlayerField = firstPlayer + 8;
    // Each case damages one block and leaves the other as it was, except the nesting case, which
    // brings its own pair.
    struct Case {
        const char* what;
        std::string definitions;
        std::string records;
    } cases[] = {
        {"top-level count past the bytes left", defs, PaddedCount(recs, 0)},
        {"value count past the bytes left", defs, PaddedCount(recs, matchValueCount)},
        {"more values than the table has fields", defs, Patched(recs, matchValueCount, ReportBytes().U32(5).text)},
        {"child count past the bytes left", defs, PaddedCount(recs, childCount)},
        {"string length of 65,536", defs, Patched(recs, mapLength, ReportBytes().U32(65536).text)},
        {"field id out of range", defs, Patched(recs, firstPlayerField, ReportBytes().U32(6).text)},
        {"field of another table", defs, Patched(recs, firstPlayerField, ReportBytes().U32(1).text)},
        {"a field set twice", defs, Patched(recs, firstPlayerField, ReportBytes().U32(5).text)},
        {"child table at the top level", defs, Patched(recs, 4, ReportBytes().U32(1).text)},
        {"top-level table nested", defs, Patched(recs, firstPlayer, ReportBytes().U32(0).text)},
        {"unknown table", defs, Patched(recs, firstPlayer, ReportBytes().U32(9).text)},
        {"field count past the bytes left", Patched(defs, 4 + 15 + 4, ReportBytes().U16(0xffff).text), recs},
        {"name length of 65,536", Patched(defs, 0, ReportBytes().U32(65536).text), recs},
        {"field of an unknown table", Patched(defs, 4 + 15 + 4 + 2 + 4 + 7 + 1, ReportBytes().U32(2).text), recs},
        {"a field id not its position", Patched(defs, 4 + 15 + 4 + 2, ReportBytes().U32(1).text), recs},
        {"a table its own parent", Patched(defs, defs.size() - 4 * 2 - 2 - 4, ReportBytes().U32(1).text), recs},
        {"a table listing another's field", Patched(defs, defs.size() - 4, ReportBytes().U32(3).text), recs},
        {"nesting past the bound", ChainDefinitions(StatsReport::kMaxRecordDepth + 1),
         ChainRecords(StatsReport::kMaxRecordDepth + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A patch that happened to write the bytes already there would test nothing, so each case
        // must differ from the sample.
        ASSERT_NE(c.definitions + c.records, defs + recs);
        StatsReport report;
        db::CaptureSink capture;
        LargestBlock watch;
        EXPECT_FALSE(ReadReport(c.definitions, c.records, report));
        // Copying the padded block takes 4,096 bytes; a list sized to its
        // count would take eight times that.
        EXPECT_LE(watch.largest, 4096u);
        // A refusal leaves nothing half read, even where the definitions were fine and only the
        // records were damaged.
        EXPECT_TRUE(report.records.IsEmpty());
        EXPECT_TRUE(report.fields.IsEmpty());
    }
    // The bound itself is allowed.
    StatsReport deep;
    EXPECT_TRUE(
        ReadReport(ChainDefinitions(StatsReport::kMaxRecordDepth), ChainRecords(StatsReport::kMaxRecordDepth), deep));
}

TEST(StatsReportBlocks, ACorruptRecordLogsEachLevelOnce)
{
    std::string recs = SampleRecords();
    // The cut falls in the last child count, so everything before it reads well and the failure
    // starts at the innermost level.
    recs.resize(recs.size() - 2); // inside the second player
    db::CaptureSink capture;
    StatsReport report;
    EXPECT_FALSE(ReadReport(SampleDefinitions(), recs, report));
    size_t corrupt = 0;
    for (const std::string& line : LinesStarting(capture, "")) {
        corrupt += line.find("StatsReport::Record::Read - corrupt stream") != std::string::npos ? 1 : 0;
    }
    // One line from the second player and one from the match that holds it; the first player was
    // read whole and logs nothing.
    EXPECT_EQ(corrupt, 2u);
}

} // namespace StatsBlocksTest

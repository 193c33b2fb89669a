// The manager's stats service posting reports: the finished game's report
// (its blocks byte for byte), the job's form in order over the fixture's
// call list, the reply's result range, stored reports posted by match id,
// and the block bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchReport.h"
#include "corvex/internal/core/StatsReport.h"
#include "corvex/internal/core/WorldwideStatsPostingService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace StatsPostingTest {

using Corvex::MatchReportValues;
using Corvex::StatsPostReportEvent;

struct PostHeard {
    int32_t jobId = -1;
    int32_t resultCode = -1;
    int32_t result = -99;
};

class PostEvents final : public Corvex::LeaderboardListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        if (auto* post = dynamic_cast<const StatsPostReportEvent*>(&e)) {
            EXPECT_EQ(e.GetCode(), Corvex::EventCodes::StatsPostReportEvent);
            heard.push_back({post->info.jobId, post->info.resultCode, post->info.result});
        }
    }
    std::vector<PostHeard> heard;
};

MatchReportValues TwoPlayerMatch()
{
    MatchReportValues values;
    values.map = "Glacier Pass";
    values.seconds = 1820;
    values.matchType = MatchReportValues::kOneVsOne;
    values.players.push_back({1001, 0, 0, MatchReportValues::kWon, 5400});
    values.players.push_back({1002, 2, 1, MatchReportValues::kLost, 3100});
    return values;
}

class ReportBytes {
public:
    ReportBytes& U8(uint8_t v) { return Raw(&v, 1); }
    ReportBytes& U16(uint16_t v) { return Raw(&v, 2); }
    ReportBytes& U32(uint32_t v) { return Raw(&v, 4); }
    ReportBytes& U64(uint64_t v) { return Raw(&v, 8); }
    ReportBytes& Str(const std::string& s) { return U32(uint32_t(s.size())).Raw(s.data(), s.size()); }
    ReportBytes& Raw(const void* p, size_t n)
    {
        text.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string text;
};

std::string Decoded(const std::string& text)
{
    std::string bytes(text.size(), '\0');
    uint32_t capacity = uint32_t(bytes.size());
    EXPECT_TRUE(Base64Decode(text.data(), uint32_t(text.size()), reinterpret_cast<uint8_t*>(bytes.data()), capacity));
    bytes.resize(capacity);
    return bytes;
}

TEST(MatchReport, BlocksHoldTheAgreedLayout)
{
    std::string definitions;
    std::string records;
    ASSERT_TRUE(Corvex::WriteMatchReportBlocks(TwoPlayerMatch(), definitions, records));

    ReportBytes d;
    d.Str("gravetide.match").U32(1).U16(8);
    const struct {
        const char* name;
        uint8_t type;
        uint32_t table;
    } fields[] = {{"map", 3, 0},  {"seconds", 1, 0}, {"matchType", 0, 0}, {"profileID", 4, 1},
                  {"race", 0, 1}, {"team", 0, 1},    {"outcome", 0, 1},   {"score", 0, 1}};
    for (uint32_t i = 0; i < 8; ++i) d.U32(i).Str(fields[i].name).U8(fields[i].type).U32(fields[i].table);
    d.U16(2).U32(0).Str("match").U32(uint32_t(-2)).U16(3).U32(0).U32(1).U32(2);
    d.U32(1).Str("player").U32(0).U16(5).U32(3).U32(4).U32(5).U32(6).U32(7);
    EXPECT_EQ(definitions, d.text);

    ReportBytes r;
    r.U32(1).U32(0).U32(3).U32(0).Str("Glacier Pass").U32(1).U32(1820).U32(2).U32(1).U32(2);
    r.U32(1).U32(5).U32(3).U64(1001).U32(4).U32(0).U32(5).U32(0).U32(6).U32(1).U32(7).U32(5400).U32(0);
    r.U32(1).U32(5).U32(3).U64(1002).U32(4).U32(2).U32(5).U32(1).U32(6).U32(0).U32(7).U32(3100).U32(0);
    EXPECT_EQ(records, r.text);

    // A report already in progress is left alone.
    Corvex::WorldwideStatsService stats;
    ASSERT_TRUE(stats.BeginReport(3));
    EXPECT_FALSE(Corvex::BuildMatchReport(stats, 4, TwoPlayerMatch()));
    EXPECT_EQ(stats.GetContext().matchId, 3u);
    EXPECT_TRUE(stats.GetContext().report->tables.IsEmpty());
}

class StatsPostingServiceTest : public AccountTest::AccountServiceTest {
protected:
    Corvex::WorldwideStatsPostingService& Stats() { return manager->GetStatsService(); }

    // Posts the two-player match at once; the job's request ID.
    int32_t PostMatch(uint64_t matchId)
    {
        EXPECT_TRUE(Corvex::BuildMatchReport(Stats(), matchId, TwoPlayerMatch()));
        int32_t requestId = -2;
        EXPECT_TRUE(Stats().EndReport(false, &requestId));
        return requestId;
    }

    // Listeners bind to the manager that exists when they are made.
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        events = std::make_unique<PostEvents>();
    }
    void TearDown() override
    {
        events.reset();
        AccountServiceTest::TearDown();
    }

    std::unique_ptr<PostEvents> events;
};

TEST_F(StatsPostingServiceTest, PostsTheFormInOrderAndDispatchesTheResult)
{
    SignIn();
    const int32_t requestId = PostMatch(0x0000000100000002);
    ASSERT_NE(requestId, -1);
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/stats/reportMatch");
    std::vector<std::string> names;
    for (const auto& pair : call->GetRequest().GetParams()) names.emplace_back(pair.name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"matchID", "name", "value", "definitions", "records"}));
    EXPECT_EQ(Param(*call, "matchID"), "4294967298");
    EXPECT_EQ(Param(*call, "name"), "gravetide.match");
    EXPECT_EQ(Param(*call, "value"), "1");
    std::string definitions;
    std::string records;
    ASSERT_TRUE(Corvex::WriteMatchReportBlocks(TwoPlayerMatch(), definitions, records));
    EXPECT_EQ(Decoded(Param(*call, "definitions")), definitions);
    EXPECT_EQ(Decoded(Param(*call, "records")), records);
    EXPECT_EQ(Param(*call, "records").back(), '='); // padded: 164 bytes

    call->SetResponse("[0]");
    Pump();
    ASSERT_EQ(events->heard.size(), 1u);
    EXPECT_EQ(events->heard[0].jobId, requestId);
    EXPECT_EQ(events->heard[0].result, StatsPostReportEvent::kKept);
    EXPECT_EQ(PendingCall(), nullptr);
}

TEST_F(StatsPostingServiceTest, RepliesReadIntoTheResultRange)
{
    SignIn();
    const struct {
        const char* reply; // null: the call failed
        int32_t result;
        int32_t resultCode;
    } cases[] = {
        {"[0]", 0, -1},    {"[1]", 1, -1},  {"[2]", 2, -1},
        {"[3]", 3, -1},    {"[4]", 4, -1},  {"[-1]", -1, -1},
        {"[9]", 1, -1},    {"[-7]", 1, -1}, {"[", -1, Corvex::kResultBadReply},
        {nullptr, -1, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply != nullptr ? c.reply : "failed call");
        events->heard.clear();
        const int32_t requestId = PostMatch(5);
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        if (c.reply != nullptr) {
            call->SetResponse(c.reply);
        } else {
            call->SetFailure(0, "unreachable", -3);
        }
        Pump();
        ASSERT_EQ(events->heard.size(), 1u);
        EXPECT_EQ(events->heard[0].jobId, requestId);
        EXPECT_EQ(events->heard[0].result, c.result);
        EXPECT_EQ(events->heard[0].resultCode, c.resultCode);
    }
}

TEST_F(StatsPostingServiceTest, StoredReportsPostUnderTheirMatch)
{
    SignIn();
    ASSERT_TRUE(Corvex::BuildMatchReport(Stats(), 41, TwoPlayerMatch()));
    ASSERT_TRUE(Stats().EndReport(true, nullptr));
    ASSERT_TRUE(Corvex::BuildMatchReport(Stats(), 42, TwoPlayerMatch()));
    ASSERT_TRUE(Stats().EndReport(true, nullptr));
    Pump();
    EXPECT_EQ(PendingCall(), nullptr);

    EXPECT_TRUE(Stats().PostStoredStats(42));
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Param(*call, "matchID"), "42");
    ASSERT_EQ(Stats().GetStoredReports().Count(), 1u);
    EXPECT_EQ(Stats().GetStoredReports()[0].matchId, 41u);
    EXPECT_FALSE(Stats().PostStoredStats(42));
    call->SetResponse("[3]");
    Pump();
    ASSERT_EQ(events->heard.size(), 1u);
    EXPECT_EQ(events->heard[0].result, StatsPostReportEvent::kAlreadyReported);
}

TEST_F(StatsPostingServiceTest, BlocksPastTheBoundMakeNoJob)
{
    SignIn();
    MatchReportValues values = TwoPlayerMatch();
    std::string definitions;
    std::string records;
    ASSERT_TRUE(Corvex::WriteMatchReportBlocks(values, definitions, records));
    const size_t besidesMap = records.size() - values.map.size();
    const uint32_t bound = Corvex::WorldwideStatsPostingService::kMaxBlockBytes;
    for (const size_t recordsSize : {size_t(bound), size_t(bound + 1)}) {
        SCOPED_TRACE(recordsSize);
        values.map.assign(recordsSize - besidesMap, 'm');
        ASSERT_TRUE(Corvex::BuildMatchReport(Stats(), 5, values));
        int32_t requestId = 0;
        EXPECT_TRUE(Stats().EndReport(false, &requestId));
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        if (recordsSize <= bound) {
            EXPECT_NE(requestId, -1);
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(Decoded(Param(*call, "records")).size(), recordsSize);
            call->SetResponse("[0]");
            Pump();
        } else {
            EXPECT_EQ(requestId, -1);
            EXPECT_EQ(call, nullptr);
        }
    }
    EXPECT_EQ(events->heard.size(), 1u);
}

} // namespace StatsPostingTest

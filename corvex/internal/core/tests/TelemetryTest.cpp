/*
 * Tests how telemetry reports are sampled, encoded, grouped into uploads and answered. A report
 * passes through SetData, which returns -1 on refusal or the job id of the upload it joined;
 * forced reports skip the sampling decision. Uploads start only when events are pumped, so the
 * tests call SetData first, pump, and then answer the pending call by hand. Most tests use a
 * logged-in fixture whose shutdown needs the calls to be finished, which is why uploads are ended
 * before it.
 */
#include "corvex/internal/core/WorldwideTelemetryService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using Corvex::TelemetrySampler;
using Corvex::WorldwideTelemetryService;
using Pairs = Corvex::TelemetryInterface::Pairs;

// Uses the stored length rather than the terminator, so a zero byte inside the text would be kept.
std::string Str(const Corvex::NarrowString& text)
{
    return std::string(text.c_str(), text.Length());
}

// The starting values 99 and -7 differ from the results the tests expect (0 and -1), so a field
// that was never filled in shows up.
struct HeardUpload {
    int32_t result = 99;
    int32_t jobId = -7;
    std::vector<std::string> tables;
    std::vector<int32_t> sequenceIds;
};

// Copies what it needs out of each upload event, so the checks can run after the callback has
// returned. The test only declares one before pumping and makes no separate call to register it.
class UploadListener final : public Corvex::EventListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        auto* upload = dynamic_cast<const Corvex::TelemetrySetDataEvent*>(&e);
        if (upload == nullptr) return;
        HeardUpload heard;
        heard.result = upload->info.result;
        heard.jobId = upload->info.jobId;
        for (const Corvex::NarrowString& table : upload->info.tables) heard.tables.push_back(Str(table));
        for (int32_t id : upload->info.sequenceIds) heard.sequenceIds.push_back(id);
        heard_.push_back(heard);
    }
    std::vector<HeardUpload> heard_;
};

// A key "k" with a value of n characters: its text is 8 + n bytes.
Pairs PairsOfTextLength(size_t textLength)
{
    // The eight fixed characters are {"k":""}, so a length of 10 gives two v's. Lengths under 8
    // would wrap around in the unsigned subtraction.
    return {{"k", std::string(textLength - 8, 'v')}};
}

class TelemetryTest : public AccountTest::AccountServiceTest {
protected:
    // The shutdown waits on the test clock for the call driver to run
    // empty: end the uploads first.
    void TearDown() override
    {
        // The manager is cleared below, so a TearDown without a new SetUp does not flush through a
        // stale pointer.
        if (manager != nullptr) Flush();
        AccountServiceTest::TearDown();
        manager = nullptr;
    }
    WorldwideTelemetryService& Telemetry() { return manager->GetTelemetryService(); }
    // Starts every waiting upload, fails its call and ends it.
    void Flush()
    {
        Pump();
        // The loop ends because a failed call no longer counts as pending. The Pump before it
        // turns waiting uploads into calls, and the one after it delivers their results to
        // listeners.
        while (Corvex::WorldwideCallContext* call = PendingCall()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        }
        Pump();
    }
};

TEST(TelemetrySampling, TheShareIsComparedWithTheDraw)
{
    struct Case {
        double share;
        int32_t draw;
        bool reports;
    };
    // A draw reports when it is at most share * 100. As doubles, 0.29 * 100 and 0.57 * 100 come
    // out just below 29 and 57, so cutting off the fraction would lose those draws; rounding 99.9
    // up would wrongly let 100 report for 0.999.
    const Case cases[] = {
        {0.5, 50, true},
        {0.5, 51, false},
        {0.01, 1, true},
        {0.01, 2, false},
        {0, 1, false},
        {-0.5, 1, false},
        {1, 100, true},
        {2.5, 100, true},
        {0.999, 100, false},
        {0.29, 29, true},
        {0.57, 57, true},
        {0.57, 58, false},
        {std::numeric_limits<double>::quiet_NaN(), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.share) + " against " + std::to_string(c.draw));
        EXPECT_EQ(TelemetrySampler::Reports(c.share, c.draw), c.reports);
    }
}

TEST(TelemetrySampling, EachProcessDrawsForItselfAndAboutTheShareReports)
{
    // Two clients started alike must not draw alike.
    TelemetrySampler first;
    TelemetrySampler second;
    std::vector<int32_t> a;
    std::vector<int32_t> b;
    for (int i = 0; i < 32; ++i) {
        a.push_back(first.Draw());
        b.push_back(second.Draw());
    }
    EXPECT_NE(a, b);

    int reporting = 0;
    // Both start outside the range 1 to 100, so the first draw replaces them. With 4000 clients
    // the chance of missing either end is about 0.99^4000, practically zero.
    int lowest = 101;
    int highest = 0;
    constexpr int kClients = 4000;
    for (int i = 0; i < kClients; ++i) {
        TelemetrySampler client;
        const int32_t draw = client.Draw();
        lowest = std::min(lowest, draw);
        highest = std::max(highest, draw);
        if (TelemetrySampler::Reports(0.5, draw)) ++reporting;
    }
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 100);
    // Half of 4000 with a standard deviation of about 32.
    EXPECT_GT(reporting, 1800);
    // The limits lie 200 from the mean of 2000, more than six standard deviations, so chance alone
    // will hardly fail the test.
    EXPECT_LT(reporting, 2200);
}

TEST_F(TelemetryTest, TheClientSettingDecidesOnceAndAForcedReportGoesRegardless)
{
    // The seeded sampler's first draw, r: a share of r / 100 reports, one
    // of (r - 1) / 100 does not.
    TelemetrySampler probe(7);
    const int32_t draw = probe.Draw();
    char at[16];
    char below[16];
    // A draw of 37 gives "0.37", which just reports, and "0.36", which just does not.
    std::snprintf(at, sizeof at, "%.2f", draw / 100.0);
    std::snprintf(below, sizeof below, "%.2f", (draw - 1) / 100.0);
    struct Case {
        const char* setting; // null: no such setting
        bool reports;
    };
    const Case cases[] = {{nullptr, true}, {"", true},    {"1", true}, {"3", true},
                          {"0", false},    {"-1", false}, {at, true},  {below, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "<none>");
        // The decision is made once per manager, so each case needs a new one. The first pass
        // takes down the one the test framework set up.
        TearDown();
        SetUp();
        if (c.setting != nullptr) manager->SetClientSetting("CX_TELEMREPORTPCT", c.setting);
        // The same seed as the probe, so the service's first draw is the `draw` that `at` and
        // `below` were made from.
        Telemetry().SetSampler(TelemetrySampler(7));
        const int32_t id = Telemetry().SetData("t", 1, {{"a", "1"}}, false);
        EXPECT_TRUE(Telemetry().IsSampled());
        EXPECT_EQ(Telemetry().IsReporting(), c.reports);
        EXPECT_EQ(id != -1, c.reports);
        // Final for the process, whatever the setting says later.
        manager->SetClientSetting("CX_TELEMREPORTPCT", c.reports ? "0" : "1");
        EXPECT_EQ(Telemetry().SetData("t", 1, {{"a", "1"}}, false) != -1, c.reports);
        // Goes out even where the setting has switched this client off.
        EXPECT_NE(Telemetry().SetData("t", 1, {{"a", "1"}}, true), -1);
    }
}

TEST(TelemetryBeforeLogin, SamplingWaitsForAConnectionAndOnlyForcedReportsGo)
{
    Corvex::TestClock clock;
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    WorldwideTelemetryService& telemetry = manager->GetTelemetryService();
    // Refused without making the sampling decision, which is still open when a connection comes.
    // The forced report below takes sequence number 1 and leaves it open too.
    EXPECT_EQ(telemetry.SetData("t", 1, {{"a", "1"}}, false), -1);
    EXPECT_FALSE(telemetry.IsSampled());
    EXPECT_EQ(telemetry.GetSequence(), 0u);
    EXPECT_NE(telemetry.SetData("t", 1, {{"a", "1"}}, true), -1);
    EXPECT_FALSE(telemetry.IsSampled());
    EXPECT_EQ(telemetry.GetSequence(), 1u);
    // Nothing sends without a login service: end the upload by hand, as the
    // shutdown waits on the test clock.
    manager->DispatchEvents();
    Corvex::WorldwideCallContext* call = manager->GetWorldwideService().GetCallManager().GetNextPendingCall();
    ASSERT_NE(call, nullptr);
    call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
    // Lets the failed call finish before Destroy.
    manager->DispatchEvents();
    Corvex::NetworkManager::Destroy();
}

TEST_F(TelemetryTest, KeysWithCapitalsAreRefusedBeforeTheyTakeASequenceNumber)
{
    struct Case {
        const char* key;
        bool accepted;
    };
    // A capital anywhere in the key is enough for refusal. An empty key and bytes outside ASCII
    // are accepted.
    const Case cases[] = {{"Map", false}, {"mAP", false}, {"map_2", true}, {"", true}, {"caf\xc3\xa9", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const uint32_t before = Telemetry().GetSequence();
        // One bad key refuses the whole report, although "ok" beside it is fine. It is forced so
        // that sampling cannot be the cause.
        const int32_t id = Telemetry().SetData("t", 1, {{"ok", "1"}, {c.key, "x"}}, true);
        EXPECT_EQ(id != -1, c.accepted);
        EXPECT_EQ(Telemetry().GetSequence(), before + (c.accepted ? 1 : 0));
    }
}

TEST_F(TelemetryTest, ReportsBetweenTwoFramesShareOneUpload)
{
    UploadListener listener;
    clock.Advance(250);
    const int32_t first = Telemetry().SetData("Match", 3, {{"map", "x"}}, false);
    ASSERT_NE(first, -1);
    clock.Advance(10);
    // Joins the waiting upload although its table name differs and it has no pairs; the id
    // returned names the upload, not the report.
    EXPECT_EQ(Telemetry().SetData("Match\"Start", 4, {}, false), first);
    EXPECT_EQ(Telemetry().SetData("Config", 5, {{"cpu", "8"}}, false), first);

    Pump(); // the upload starts: later reports need a new one
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Str(call->GetRequest().GetPath()), "/game/telemetry/setData");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardConnection);
    std::vector<std::string> names;
    for (const auto& param : call->GetRequest().GetParams()) names.push_back(Str(param.name));
    EXPECT_EQ(names, (std::vector<std::string>{"tables", "versions", "timeOffsets", "seqIDs", "data"}));
    // The five parameters are parallel lists: entry i of each belongs to the same report. The
    // quote in the second table name must be escaped to keep the list valid JSON.
    EXPECT_EQ(Param(*call, "tables"), "[\"Match\",\"Match\\\"Start\",\"Config\"]");
    EXPECT_EQ(Param(*call, "versions"), "[3,4,5]");
    // Offsets are taken when SetData is called, 250 and then 250 + 10, not when the upload starts.
    EXPECT_EQ(Param(*call, "timeOffsets"), "[250,260,260]");
    EXPECT_EQ(Param(*call, "seqIDs"), "[1,2,3]");
    EXPECT_EQ(Param(*call, "data"), "[\"eyJtYXAiOiJ4In0=\",\"e30=\",\"eyJjcHUiOiI4In0=\"]");

    const int32_t second = Telemetry().SetData("Match", 3, {{"map", "y"}}, false);
    EXPECT_NE(second, -1);
    EXPECT_NE(second, first);

    call->SetResponse("[0]");
    Pump();
    ASSERT_EQ(listener.heard_.size(), 1u);
    EXPECT_EQ(listener.heard_[0].result, 0);
    EXPECT_EQ(listener.heard_[0].jobId, first);
    EXPECT_EQ(listener.heard_[0].tables, (std::vector<std::string>{"Match", "Match\"Start", "Config"}));
    EXPECT_EQ(listener.heard_[0].sequenceIds, (std::vector<int32_t>{1, 2, 3}));
    Flush();
    ASSERT_EQ(listener.heard_.size(), 2u);
    EXPECT_EQ(listener.heard_[1].result, -1);
    // Numbering runs on across uploads, so this report is 4 and not 1. The HTTP failure from Flush
    // arrives as result -1.
    EXPECT_EQ(listener.heard_[1].sequenceIds, (std::vector<int32_t>{4}));
}

TEST_F(TelemetryTest, AnUploadTakesAtMost200ReportsAndLessThan200000Characters)
{
    // 13 reports of 15,360 characters make 199,680; the next fits only
    // while the total stays below 200,000.
    struct Case {
        const char* what;
        uint32_t count;  // reports before the last
        size_t eachText; // text length of each of them
        size_t lastText; // text length of the last
        bool lastJoins;
    };
    // Base64 turns each 3 characters into 4: 237 become 316 and 240 become 320. In the first two
    // cases a text of 10 takes 16, about 3,200 in all, so only the count decides. Just the encoded
    // pairs are added up: 14 table names of one letter would already push 199,996 over the limit.
    const Case cases[] = {
        {"the 200th report", 199, 10, 10, true},
        {"the 201st report", 200, 10, 10, false},
        {"199,996 characters", 13, 11520, 237, true},  // 316 more
        {"200,000 characters", 13, 11520, 240, false}, // 320 more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t id = -1;
        for (uint32_t i = 0; i < c.count; ++i) {
            const int32_t next = Telemetry().SetData("t", 1, PairsOfTextLength(c.eachText), true);
            ASSERT_NE(next, -1);
            if (i > 0) {
                EXPECT_EQ(next, id);
            }
            id = next;
        }
        const int32_t last = Telemetry().SetData("t", 1, PairsOfTextLength(c.lastText), true);
        // The last report is accepted in every case; one that does not fit gets a new upload
        // instead of a refusal.
        ASSERT_NE(last, -1);
        EXPECT_EQ(last == id, c.lastJoins);
        // Empties the queue, or the next case would start by joining this one's upload.
        Flush();
    }
}

TEST_F(TelemetryTest, PairsAreEncodedAsAJsonObjectInBase64)
{
    struct Case {
        Pairs pairs;
        std::string text;
    };
    const Case cases[] = {
        {{}, "{}"},
        {{{"a", "b"}}, R"({"a":"b"})"},
        {{{"a", "1"}, {"b", ""}, {"", "c"}}, R"({"a":"1","b":"","":"c"})"},
        {{{"k", "line\nend\ttab\\slash\"quote"}}, R"({"k":"line\nend\ttab\\slash\"quote"})"},
        {{{"k", std::string("\x01\x1f\r", 3)}}, R"({"k":"\u0001\u001f\u000d"})"},
        {{{"k\"", "\x7f caf\xc3\xa9 /"}}, "{\"k\\\"\":\"\x7f caf\xc3\xa9 /\"}"},
        {{{"k", std::string("a\0b", 3)}}, R"({"k":"a\u0000b"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WorldwideTelemetryService::PairsText(c.pairs), c.text);
        Corvex::NarrowString encoded;
        ASSERT_TRUE(WorldwideTelemetryService::EncodePairs(c.pairs, encoded));
        std::vector<uint8_t> decoded(c.text.size() + 3);
        // Goes in as the buffer's size and comes back as the number of bytes decoded, which the
        // comparison below uses.
        uint32_t capacity = static_cast<uint32_t>(decoded.size());
        ASSERT_TRUE(::Base64Decode(encoded.c_str(), encoded.Length(), decoded.data(), capacity));
        EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + capacity), c.text);
    }
}

TEST_F(TelemetryTest, PairsBeyond15360EncodedCharactersAreRefused)
{
    struct Case {
        size_t text;
        bool accepted;
    };
    // 11520 / 3 * 4 is exactly 15360. One more character starts another group of four, making
    // 15364.
    const Case cases[] = {{11520, true}, {11521, false}, {20000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Corvex::NarrowString encoded;
        EXPECT_EQ(WorldwideTelemetryService::EncodePairs(PairsOfTextLength(c.text), encoded), c.accepted);
        // A refusal leaves the output empty rather than cut short.
        EXPECT_EQ(encoded.Length(), c.accepted ? 15360u : 0u);
        EXPECT_EQ(Telemetry().SetData("t", 1, PairsOfTextLength(c.text), true) != -1, c.accepted);
    }
    // A refused report takes no sequence number: the server sees no gap.
    EXPECT_NE(Telemetry().SetData("t", 1, {{"a", "1"}}, true), -1);
    Pump();
    ASSERT_NE(PendingCall(), nullptr);
    // Number 1 went to the report of 11520 characters and 2 to the small one; the two refused
    // between them used none.
    EXPECT_EQ(Param(*PendingCall(), "seqIDs"), "[1,2]");
}

} // namespace

/*
 * Exercises the process-wide statistics graph and the small start/stop timer that sits beside it.
 * Samples go in through channel handles, land in a fixed-size ring per channel and update a mean
 * and a maximum; Update then passes the channels to the registered sinks, which a recording sink
 * makes visible here. Handles are counted by name: creating an existing name adds a holder, and
 * the channel goes with its last one. As the graph is shared by the whole process, a channel or
 * sink left behind by one test would show up in the next one's results.
 */
#include "Engine/Util/StatGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Keeps one Call per Draw, so the length of calls counts the updates this sink saw. last holds
// copies of the channels from the latest Draw, which stay readable after the graph changes or
// destroys its own.
struct RecordingSink : StatGraph::Sink {
    struct Call {
        std::vector<std::string> names;
        bool visible;
    };
    std::vector<Call> calls;
    std::vector<StatGraph::Channel> last;

    void Draw(const StatGraph::Channel* const* first, const StatGraph::Channel* const* end, bool visible) override
    {
        Call call{{}, visible};
        // Only the latest update is kept in full; without this, last[0] would stay the first
        // channel ever drawn.
        last.clear();
        for (auto it = first; it != end; ++it) {
            call.names.push_back((*it)->name);
            last.push_back(**it);
        }
        calls.push_back(call);
    }
};

// The stat graph is process-wide: every test destroys what it creates.
TEST(StatGraph, RingKeepsNewestSamplesWithSummaries)
{
    const StatGraph::Handle h = StatGraph::ChannelCreate("test_ring");
    ASSERT_TRUE(h.IsValid());
    const size_t n = StatGraph::kSampleCount;
    // Three samples more than the ring holds: n+1, n+2 and n+3 overwrite slots 0, 1 and 2, which
    // leaves slot 3, holding 4, as the oldest.
    for (size_t i = 1; i <= n + 3; ++i) StatGraph::ChannelSubmit(h, static_cast<float>(i));

    const StatGraph::Channel* c = StatGraph::ChannelGet(h);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->samples.size(), n);
    EXPECT_EQ(c->oldest, 3u);
    EXPECT_EQ(c->samples[c->oldest], 4.0f);                   // oldest kept
    // The newest sample sits just before the oldest, wrapping round: (3 + n - 1) % n = 2, the slot
    // written last.
    EXPECT_EQ(c->samples[(c->oldest + n - 1) % n], n + 3.0f); // newest
    // The ring now holds the consecutive whole numbers 4 to n+3, whose mean is that of the first
    // and the last. summary[0] is the mean and summary[1] the maximum.
    EXPECT_FLOAT_EQ(c->summary[0], (4.0f + (n + 3.0f)) / 2.0f);
    EXPECT_FLOAT_EQ(c->summary[1], n + 3.0f);
    StatGraph::ChannelDestroy(h);
    EXPECT_EQ(StatGraph::ChannelGet(h), nullptr);
}

TEST(StatGraph, SinksSeeChannelsInCreationOrder)
{
    RecordingSink sink;
    const StatGraph::Handle fps = StatGraph::ChannelCreate("test_fps");
    const StatGraph::Handle tris = StatGraph::ChannelCreate("test_tris");
    // The second create returns the same id but counts as a further holder, so "test_fps" needs
    // two destroys below.
    const StatGraph::Handle again = StatGraph::ChannelCreate("test_fps"); // same channel
    EXPECT_EQ(again.id, fps.id);
    EXPECT_FALSE(StatGraph::ChannelEnabled(fps));
    StatGraph::ChannelEnable(tris, true);
    EXPECT_TRUE(StatGraph::ChannelEnabled(tris));
    // fps is still disabled here. The sample is recorded all the same, as the check on last[0]
    // shows: enabling does not gate submission.
    StatGraph::ChannelSubmit(fps, 60.0f);

    StatGraph::Register(&sink);
    StatGraph::Register(&sink); // once
    StatGraph::SetVisible(true);
    StatGraph::Update();
    StatGraph::SetVisible(false);
    // One call after a double registration: a sink is held once, and a single Unregister at the
    // end is enough.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].names, (std::vector<std::string>{"test_fps", "test_tris"}));
    EXPECT_TRUE(sink.calls[0].visible);
    EXPECT_EQ(sink.last[0].samples, std::vector<float>{60.0f});
    EXPECT_TRUE(sink.last[1].enabled);
    EXPECT_NE(sink.last[0].colour, sink.last[1].colour);

    StatGraph::ChannelDestroy(fps); // one of two handles: still there
    // Sinks are drawn while the graph is hidden too; they only get visible as false and decide for
    // themselves.
    StatGraph::Update();
    EXPECT_EQ(sink.calls[1].names.size(), 2u);
    EXPECT_FALSE(sink.calls[1].visible);
    StatGraph::ChannelDestroy(again);
    StatGraph::ChannelDestroy(tris);
    StatGraph::Update();
    // The sink is still called when no channels are left, with an empty range.
    EXPECT_TRUE(sink.calls[2].names.empty());

    StatGraph::Unregister(&sink);
    StatGraph::Update();
    // The count stays at 3, so the update after Unregister did not reach the sink.
    EXPECT_EQ(sink.calls.size(), 3u);
}

TEST(StatGraph, InvalidHandlesDoNothing)
{
    const StatGraph::Handle none;
    EXPECT_FALSE(none.IsValid());
    StatGraph::ChannelSubmit(none, 1.0f);
    StatGraph::ChannelEnable(none, true);
    EXPECT_FALSE(StatGraph::ChannelEnabled(none));
    StatGraph::ChannelDestroy(none);
    const StatGraph::Handle h = StatGraph::ChannelCreate("test_gone");
    StatGraph::ChannelDestroy(h);
    // h still carries the id it was given, so this shows that a stale id is looked up and not
    // found, unlike the default handle above, which is invalid from the start.
    StatGraph::ChannelSubmit(h, 1.0f); // destroyed: ignored
    StatGraph::ChannelDestroy(h);
    EXPECT_EQ(StatGraph::ChannelGet(h), nullptr);
}

TEST(StatGraph, FindLooksUpWithoutCreatingOrHolding)
{
    RecordingSink sink;
    StatGraph::Register(&sink);
    for (const char* unknown : {"test_unknown", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(unknown ? unknown : "(null)");
        EXPECT_FALSE(StatGraph::ChannelFind(unknown).IsValid());
    }
    StatGraph::Update();
    // Draw ran exactly once and saw no channels, so the three failed look-ups left nothing behind.
    // This also depends on earlier tests having destroyed theirs.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(sink.calls[0].names.empty()) << "a lookup creates nothing";

    const StatGraph::Handle made = StatGraph::ChannelCreate("test_found");
    const StatGraph::Handle found = StatGraph::ChannelFind("test_found");
    EXPECT_EQ(found.id, made.id);
    EXPECT_FALSE(StatGraph::ChannelFind("test_Found").IsValid()) << "names compare exactly";
    // A found handle works like the created one as long as the channel lives: enabling through it
    // shows through made.
    StatGraph::ChannelEnable(found, true);
    EXPECT_TRUE(StatGraph::ChannelEnabled(made));

    // The found handle holds no reference: the creator's destroy ends it.
    StatGraph::ChannelDestroy(made);
    EXPECT_EQ(StatGraph::ChannelGet(found), nullptr);
    EXPECT_FALSE(StatGraph::ChannelFind("test_found").IsValid());
    StatGraph::Unregister(&sink);
}

// Handles keep reaching their own channel while channels before, between
// and after them come and go: every submission lands on its channel only,
// a destroyed one answers nothing, and one made after the others is found.
TEST(StatGraph, HandlesFindTheirChannelAmongManyAsOthersGo)
{
    constexpr int kChannels = 40;
    std::vector<StatGraph::Handle> handles;
    for (int i = 0; i < kChannels; ++i)
        handles.push_back(StatGraph::ChannelCreate(("test_many_" + std::to_string(i)).c_str()));
    // Each found once before the others go (look-ups remember places).
    for (int i = 0; i < kChannels; ++i) StatGraph::ChannelSubmit(handles[i], -1.0f);
    // The first, the last and every third in between go, in no order.
    std::vector<bool> gone(kChannels, false);
    // These are the multiples of 3 from 0 to 39, 14 of the 40 channels. The shuffled order moves
    // the survivors' places by a different amount each time, so a remembered place that is not
    // checked again would point at a wrong channel.
    for (int i : {kChannels - 1, 0, 3, 30, 9, 6, 27, 12, 24, 15, 21, 18, 33, 36}) {
        StatGraph::ChannelDestroy(handles[i]);
        gone[i] = true;
    }
    const StatGraph::Handle late = StatGraph::ChannelCreate("test_many_late");
    // Submits through the destroyed handles as well: their samples must vanish and not reach a
    // neighbour that moved into the old place.
    for (int i = 0; i < kChannels; ++i) StatGraph::ChannelSubmit(handles[i], static_cast<float>(i));
    StatGraph::ChannelSubmit(late, 100.0f);
    for (int i = 0; i < kChannels; ++i) {
        SCOPED_TRACE(i);
        const StatGraph::Channel* channel = StatGraph::ChannelGet(handles[i]);
        if (gone[i]) {
            EXPECT_EQ(channel, nullptr);
            continue;
        }
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->name, "test_many_" + std::to_string(i));
        // Exactly two samples, the -1 from before the removals and the channel's own number from
        // after. A misdirected submission would add a third value or change one.
        EXPECT_EQ(channel->samples, (std::vector<float>{-1.0f, static_cast<float>(i)}));
    }
    ASSERT_NE(StatGraph::ChannelGet(late), nullptr);
    EXPECT_EQ(StatGraph::ChannelGet(late)->samples, std::vector<float>{100.0f});
    EXPECT_EQ(StatGraph::ChannelFind("test_many_late").id, late.id);
    for (int i = 0; i < kChannels; ++i)
        if (!gone[i]) StatGraph::ChannelDestroy(handles[i]);
    StatGraph::ChannelDestroy(late);
    // Channel 1 survived the removals above, so its absence shows that the final clean-up loop
    // worked.
    EXPECT_FALSE(StatGraph::ChannelFind("test_many_1").IsValid());
}

double FakeClock(void* context)
{
    // The context is the test's own double, read anew on each call, so a test moves time by
    // assigning to that variable.
    return *static_cast<double*>(context);
}

// The summary as a full scan of the ring gives it: float sum in storage
// order, largest folded from the first stored sample.
void ScanSummary(const std::vector<float>& samples, float out[2])
{
    float sum = 0.0f;
    // Needs at least one sample: front() on an empty vector is undefined.
    float largest = samples.front();
    for (float v : samples) {
        sum += v;
        // std::max keeps its first argument unless that one is smaller. So a NaN already in
        // largest stays, a NaN in v is passed over, and of two zeros with different signs the one
        // stored first wins. The kept maximum has to follow these same rules.
        largest = std::max(largest, v);
    }
    out[0] = sum / static_cast<float>(samples.size());
    out[1] = largest;
}

bool SameBits(float a, float b)
{
    // Compares the bytes because == would call 0.0 and -0.0 equal and a NaN different from itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The summary kept up as samples arrive equals the full scan's, bit for bit
// (sign of zero, NaN, infinity included) after every sample, over several
// laps of the ring. Where the float scan rounds its sum the kept mean is the
// exactly summed one, so those cases compare within a float's precision.
TEST(StatGraph, KeptSummaryEqualsFullScan)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const size_t n = StatGraph::kSampleCount;
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool exactSums; // every float partial sum of the scan is exact
    };
    std::vector<Case> cases;
    // Builds a case by calling make with the sample numbers 0 to count - 1. The counts are
    // multiples of the ring size n, some with a few more, so the ring wraps and some cases end in
    // the middle of a lap.
    auto add = [&](const char* name, bool exact, auto make, size_t count) {
        Case c{name, {}, exact};
        for (size_t i = 0; i < count; ++i) c.samples.push_back(make(i));
        cases.push_back(std::move(c));
    };
    add(
        "rising counts", true, [](size_t i) { return static_cast<float>(i * 37 % 1000); }, 3 * n + 7);
    // The largest leaves the ring with every sample.
    add(
        "falling", true, [](size_t i) { return 1000.0f - static_cast<float>(i); }, 3 * n);
    // The peak 64 comes back every 7 samples, so when one copy leaves the ring the maximum must
    // stay 64 as long as another is still held.
    add(
        "repeated peaks", true, [](size_t i) { return i % 7 == 0 ? 64.0f : static_cast<float>(i % 5) * 0.25f; },
        3 * n + 1);
    add(
        "negative", true, [](size_t i) { return -1.0f - static_cast<float>(i % 11) * 0.5f; }, 2 * n + 3);
    // Runs of three +0.0 and three -0.0 take turns, so the maximum is decided by storage order
    // alone and its sign changes as slots are overwritten.
    add(
        "signed zeros", true, [](size_t i) { return (i / 3) % 2 ? -0.0f : 0.0f; }, 3 * n);
    // The zeros are the largest values here: sample 4 is +0.0, sample 13 is -0.0, sample 22 is
    // +0.0 again.
    add(
        "zeros under negatives", true, [](size_t i) { return i % 9 == 4 ? (i % 2 ? -0.0f : 0.0f) : -2.0f; }, 3 * n);
    add(
        "large and small", true, [](size_t i) { return i % 13 == 0 ? 65536.0f : 0.125f; }, 3 * n);
    add(
        "unusual samples", true,
        [&](size_t i) {
            // Samples 60 and 61 put both infinities in the ring, whose sum is NaN. Samples 130 and
            // 131 add up to 6e38, beyond the float range, so the scan's mean is infinite and the
            // kept one must be too. Once such samples leave the ring, the summary has to be finite
            // again.
            switch (i) {
            case 5: return nan;
            case 20: return inf;
            case 60: return -inf;
            case 61: return inf;
            case 130: return 3e38f;
            case 131: return 3e38f;
            default: return static_cast<float>(i % 17);
            }
        },
        5 * n);
    // The NaN lies in slot 0, where the scan starts, so the maximum stays NaN until sample n
    // overwrites that slot.
    add(
        "NaN stored first", true, [&](size_t i) { return i == 0 ? nan : static_cast<float>(i); }, 2 * n);
    add(
        "fps", false, [](size_t i) { return 59.7f + 0.013f * static_cast<float>(i % 23); }, 4 * n);
    add(
        "bytes to megabytes", false, [](size_t i) { return static_cast<float>(512u + i * 977u) / 1048576.0f; }, 4 * n);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A channel per case, so each starts with an empty ring and no sums carried over.
        const StatGraph::Handle h = StatGraph::ChannelCreate((std::string("test_summary_") + c.name).c_str());
        for (size_t i = 0; i < c.samples.size(); ++i) {
            StatGraph::ChannelSubmit(h, c.samples[i]);
            const StatGraph::Channel* ch = StatGraph::ChannelGet(h);
            ASSERT_NE(ch, nullptr);
            float want[2];
            ScanSummary(ch->samples, want);
            ASSERT_TRUE(SameBits(ch->summary[1], want[1]))
                << "sample " << i << ": " << ch->summary[1] << " vs " << want[1];
            // The maximum is compared by bits in every case, the mean only where the scan's own
            // sum has no rounding. Otherwise a relative 1e-6 is allowed, about 0.00006 for a mean
            // near 60.
            if (c.exactSums)
                ASSERT_TRUE(SameBits(ch->summary[0], want[0]))
                    << "sample " << i << ": " << ch->summary[0] << " vs " << want[0];
            else
                ASSERT_NEAR(ch->summary[0], want[0], std::fabs(want[0]) * 1e-6f) << "sample " << i;
        }
        StatGraph::ChannelDestroy(h);
    }
}

TEST(PerfBlock, MeasuresStartToStopWhileActive)
{
    double now = 10.0;
    PerfBlock block("frameTotal", FakeClock, &now);
    EXPECT_EQ(block.GetName(), "frameTotal");
    EXPECT_TRUE(block.IsActive());
    block.Stop(); // no start: ignored
    EXPECT_EQ(block.GetLastTime(), 0.0);
    block.Start();
    // The clock moves from 10.0 to 10.25. Both values are exact in binary, so the difference is
    // exactly 0.25.
    now = 10.25;
    block.Stop();
    EXPECT_DOUBLE_EQ(block.GetLastTime(), 0.25);

    block.SetActive(false);
    block.Start();
    // Had the inactive block measured, the last time would now be 9.75; it keeps the 0.25 from
    // before.
    now = 20.0;
    block.Stop();
    EXPECT_DOUBLE_EQ(block.GetLastTime(), 0.25);

    // Without a clock argument the block uses its own, so all that can be checked is that time did
    // not run backwards.
    PerfBlock real("real");
    real.Start();
    real.Stop();
    EXPECT_GE(real.GetLastTime(), 0.0);
}

} // namespace

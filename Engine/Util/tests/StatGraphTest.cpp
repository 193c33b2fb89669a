#include "Engine/Util/StatGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    for (size_t i = 1; i <= n + 3; ++i) StatGraph::ChannelSubmit(h, static_cast<float>(i));

    const StatGraph::Channel* c = StatGraph::ChannelGet(h);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->samples.size(), n);
    EXPECT_EQ(c->oldest, 3u);
    EXPECT_EQ(c->samples[c->oldest], 4.0f);                   // oldest kept
    EXPECT_EQ(c->samples[(c->oldest + n - 1) % n], n + 3.0f); // newest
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
    const StatGraph::Handle again = StatGraph::ChannelCreate("test_fps"); // same channel
    EXPECT_EQ(again.id, fps.id);
    EXPECT_FALSE(StatGraph::ChannelEnabled(fps));
    StatGraph::ChannelEnable(tris, true);
    EXPECT_TRUE(StatGraph::ChannelEnabled(tris));
    StatGraph::ChannelSubmit(fps, 60.0f);

    StatGraph::Register(&sink);
    StatGraph::Register(&sink); // once
    StatGraph::SetVisible(true);
    StatGraph::Update();
    StatGraph::SetVisible(false);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].names, (std::vector<std::string>{"test_fps", "test_tris"}));
    EXPECT_TRUE(sink.calls[0].visible);
    EXPECT_EQ(sink.last[0].samples, std::vector<float>{60.0f});
    EXPECT_TRUE(sink.last[1].enabled);
    EXPECT_NE(sink.last[0].colour, sink.last[1].colour);

    StatGraph::ChannelDestroy(fps); // one of two handles: still there
    StatGraph::Update();
    EXPECT_EQ(sink.calls[1].names.size(), 2u);
    EXPECT_FALSE(sink.calls[1].visible);
    StatGraph::ChannelDestroy(again);
    StatGraph::ChannelDestroy(tris);
    StatGraph::Update();
    EXPECT_TRUE(sink.calls[2].names.empty());

    StatGraph::Unregister(&sink);
    StatGraph::Update();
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
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(sink.calls[0].names.empty()) << "a lookup creates nothing";

    const StatGraph::Handle made = StatGraph::ChannelCreate("test_found");
    const StatGraph::Handle found = StatGraph::ChannelFind("test_found");
    EXPECT_EQ(found.id, made.id);
    EXPECT_FALSE(StatGraph::ChannelFind("test_Found").IsValid()) << "names compare exactly";
    StatGraph::ChannelEnable(found, true);
    EXPECT_TRUE(StatGraph::ChannelEnabled(made));

    // The found handle holds no reference: the creator's destroy ends it.
    StatGraph::ChannelDestroy(made);
    EXPECT_EQ(StatGraph::ChannelGet(found), nullptr);
    EXPECT_FALSE(StatGraph::ChannelFind("test_found").IsValid());
    StatGraph::Unregister(&sink);
}

double FakeClock(void* context)
{
    return *static_cast<double*>(context);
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
    now = 10.25;
    block.Stop();
    EXPECT_DOUBLE_EQ(block.GetLastTime(), 0.25);

    block.SetActive(false);
    block.Start();
    now = 20.0;
    block.Stop();
    EXPECT_DOUBLE_EQ(block.GetLastTime(), 0.25);

    PerfBlock real("real");
    real.Start();
    real.Stop();
    EXPECT_GE(real.GetLastTime(), 0.0);
}

} // namespace

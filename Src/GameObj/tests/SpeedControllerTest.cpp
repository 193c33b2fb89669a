// The speed-controller record of the simulation controller: its statistics
// channels and where the script's six tuning values go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Util/StatGraph.h"
#include "Src/GameObj/LocalNetwork.h"
#include "Src/GameObj/SimulationController.h"

namespace {

// Looks at the simulation controller's pacing record from outside, through its statistics channels
// and its tuning fields. In the first test a registered sink receives the channels when
// StatGraph::Update runs and copies their names, so creation order can be compared with the order
// of the record's own array. The second test keeps a reference to the record inside a controller
// and reads it before and after one setter call.
class ChannelOrder final : public StatGraph::Sink {
public:
    void Draw(const StatGraph::Channel* const* first, const StatGraph::Channel* const* end, bool) override
    {
        // Each draw rebuilds the list, so it never mixes the channels of two updates.
        names.clear();
        for (auto at = first; at != end; ++at) names.push_back((*at)->name);
    }
    std::vector<std::string> names;
};

// The order of the record's channel array, which is not the order of creation: simRate is index 0
// here but is created last.
const char* const kFieldOrder[] = {"simRate",          "netRemoteQueue",  "netTargetQueue",  "netLocalQueue",
                                   "netPerfectPeriod", "netTargetPeriod", "netCurrentPeriod"};

TEST(SpeedController, ChannelsAreCreatedInTheirOrderAndGoWithTheRecord)
{
    ChannelOrder sink;
    StatGraph::Register(&sink);
    {
        SpeedController speed;
        for (size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(kFieldOrder[i]);
            const StatGraph::Channel* channel = StatGraph::ChannelGet(speed.channels[i]);
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->name, kFieldOrder[i]);
        }
        StatGraph::Update();
        std::vector<std::string> created;
        for (const std::string& name : sink.names) {
            // The graph may hold channels of other owners, so just these names are kept; rfind
            // with position 0 matches "net" at the start of a name alone.
            if (name.rfind("net", 0) == 0 || name == "simRate") created.push_back(name);
        }
        EXPECT_EQ(created,
                  (std::vector<std::string>{"netTargetQueue", "netRemoteQueue", "netLocalQueue", "netPerfectPeriod",
                                            "netTargetPeriod", "netCurrentPeriod", "simRate"}));
    }
    // The record was destroyed at the brace above, and its channels must have gone with it.
    for (const char* name : kFieldOrder) EXPECT_FALSE(StatGraph::ChannelFind(name).IsValid()) << name;
    StatGraph::Unregister(&sink);
}

TEST(SpeedController, TheScriptsTuningValuesLandInTheirFields)
{
    SimulationController controller(std::make_unique<DummyNetwork>());
    const SpeedController& speed = controller.GetSpeedController();
    EXPECT_EQ(speed.targetQueue, 3);
    EXPECT_EQ(speed.lowestQueue, 2147483647);
    EXPECT_EQ(speed.sampleWindow, 40);
    // Six different values, so two swapped arguments would show up in the checks below.
    controller.SetSpeedControllerParameters(11, 12, 1.5f, 0.25f, 0.5f, 0.125f);
    EXPECT_EQ(speed.sampleWindow, 11);
    EXPECT_EQ(speed.minQueue, 12);
    EXPECT_FLOAT_EQ(speed.maxPeriodFactor, 1.5f);
    EXPECT_FLOAT_EQ(speed.periodDownGain, 0.25f);
    EXPECT_FLOAT_EQ(speed.minPeriodFactor, 0.5f);
    EXPECT_FLOAT_EQ(speed.periodUpGain, 0.125f);
    EXPECT_FLOAT_EQ(controller.GetSimRate(), 8.0f) << "the pacing does not read them";
}

} // namespace

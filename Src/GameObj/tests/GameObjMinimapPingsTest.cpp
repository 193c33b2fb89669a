// The mission scripts' lasting minimap pings reach the game screen's
// minimap once the in-game screens offer one, under the minimap's ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Src/GameObj/MinimapPingTarget.h"
#include "Src/GameObj/ZarvPersistentState.h"
#include "Src/GameObj/tests/RunningGameRig.h"

namespace {

// Exercises lasting pings from the persistent state through to a minimap. The recorder keeps each
// added ping as one line of text and each removal as an id, and the test attaches it to the
// running rig's ui only after trying a ping without one.
class RecordingMinimap final : public MinimapPingTarget {
public:
    int32_t AddPing(float x, float z, float lifetime, const char* pictureName) override
    {
        // std::to_string writes six decimals, so 10.5f is recorded as "10.500000".
        added.push_back(std::string(pictureName) + " " + std::to_string(x) + " " + std::to_string(z) + " " +
                        std::to_string(lifetime));
        return nextId++;
    }
    void RemovePing(int32_t id) override { removed.push_back(id); }

    std::vector<std::string> added;
    std::vector<int32_t> removed;
    int32_t nextId = 0xFFFF;
};

TEST(GameObjMinimapPings, TheScriptsPingsGoToTheGameScreensMinimapAndAreRemovedThere)
{
    runninggame::Rig rig;
    rig.AddPlayer(1, 1);
    rig.AddSlot(PlayerType::Human, 1);
    rig.Start();
    ASSERT_NE(rig.ui, nullptr);
    ZarvPersistentState* state = rig.game.GetZarvPersistentState();
    ASSERT_NE(state, nullptr);

    // Without a minimap nothing is made.
    EXPECT_EQ(state->AddMinimapPing("art/ping.tga", 1.0f, 2.0f), 0);

    RecordingMinimap minimap;
    rig.ui->minimap = &minimap;
    const int32_t id = state->AddMinimapPing("art/ping.tga", 10.5f, -4.0f);
    EXPECT_NE(id, 0);
    // A count of one also shows that the earlier ping, refused with 0, was not kept and delivered
    // late.
    ASSERT_EQ(minimap.added.size(), 1u);
    EXPECT_EQ(minimap.added[0], "art/ping.tga 10.500000 -4.000000 -1.000000");
    state->RemoveMinimapPing(id);
    EXPECT_EQ(minimap.removed, std::vector<int32_t>{0xFFFF});
    // The recorder is destroyed before the rig, so the ui must not keep its address into teardown.
    rig.ui->minimap = nullptr;
}

} // namespace

// The simulated world drawn every frame of a headless skirmish: the game
// runs the simulation visuals over the world's entities and its world view
// draws them through the render handlers on the null device, which the
// visuals' own stat channels show.
#include "Src/App/tests/VisualAppTest.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/StatGraph.h"
#include "Src/GameSetup/AppConfig.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraManager.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GameUIHolder.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts the passes SimVis runs it in.
class PassCounter final : public SimVisHandler {
public:
    PassCounter() : SimVisHandler("PassCounter", 100.0f) {}
    void Update(const SimVisFrameContext&) override { ++updates; }
    void Render(const SimVisFrameContext&) override { ++renders; }
    uint32_t updates = 0;
    uint32_t renders = 0;
};

class TellanAppVisualsTest : public VisualAppTest {
protected:
    // The channel's newest sample; -1 without one.
    static float Newest(const char* name)
    {
        const StatGraph::Channel* channel = StatGraph::ChannelGet(StatGraph::ChannelFind(name));
        if (!channel || channel->samples.empty()) return -1.0f;
        return channel->samples[(channel->oldest + channel->samples.size() - 1) % channel->samples.size()];
    }
};

TEST_F(TellanAppVisualsTest, EveryFrameOfASkirmishDrawsItsEntitiesThroughTheVisuals)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    float mostCandidates = 0.0f, mostDrawn = 0.0f;
    PassCounter counter;
    uint32_t mostModels = 0;
    uint32_t framesSeen = 0;
    for (int i = 0; i < 400; ++i) {
        Frame();
        SimVis* visuals = SimVis::Instance();
        if (!visuals || !game->GetWorld() || game->GetWorld()->GetGameTicks() == 0) continue;
        ++framesSeen;
        // The channels carry what the last frame counted.
        EXPECT_EQ(Newest("simvis_rendercount"), static_cast<float>(visuals->GetRenderCount()));
        EXPECT_EQ(Newest("simvis_dynamiccount"), static_cast<float>(visuals->GetDynamicCandidateCount()));
        mostCandidates = std::max(mostCandidates, Newest("simvis_dynamiccount"));
        mostDrawn = std::max(mostDrawn, Newest("simvis_rendercount"));
        if (framesSeen == 1) visuals->AddHandler(&counter);
        if (auto* ui = dynamic_cast<GameUI*>(game->GetGameUI()); ui && ui->GetScreen()) {
            mostModels = std::max(mostModels, ui->GetScreen()->GetWorldView().GetAnimatorHandler().GetDrawnCount());
        }
    }
    EXPECT_GT(framesSeen, 100u);
    EXPECT_GT(mostCandidates, 0.0f);
    EXPECT_GT(mostDrawn, 0.0f);
    // The animator pass drew the models of the entities in view.
    EXPECT_GT(mostModels, 0u);
    // From the frame it joined on, the world view drew every frame through
    // the handlers.
    EXPECT_EQ(counter.renders, framesSeen - 1);
    EXPECT_EQ(counter.updates, framesSeen - 1);
    // The world view's passes are in place and the animators drew.
    ASSERT_NE(SimVis::Instance(), nullptr);
    std::vector<std::string> names;
    SimVis::Instance()->GetHandlerNames(names);
    EXPECT_EQ(names.size(), 23u);
    SimVis::Instance()->RemoveHandler(&counter);
}

} // namespace

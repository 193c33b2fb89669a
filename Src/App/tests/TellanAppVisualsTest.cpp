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
#include "Src/GameObj/GUI/WorldViewSM.h"
#include "Engine/Plat/Input.h"
#include "Src/GameObj/GameUIHolder.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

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

// The frames of the skirmish go through the game screen and its world view:
// the screen is the active one in its normal layout, the world view's
// passes stand in their order with the three debug passes off, its state
// machine rests idle, and the world is drawn by the widget's own render
// callback (a hidden widget draws nothing). A pan drag pushed through the
// platform's queue reaches the state machine, which holds the widget
// library's mouse lock until it is released.
TEST_F(TellanAppVisualsTest, TheSkirmishsFramesRunThroughTheGameScreenAndItsWorldView)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    PassCounter counter;
    GameScreen* screen = nullptr;
    uint32_t framesSeen = 0;
    for (int i = 0; i < 200; ++i) {
        Frame();
        auto* ui = dynamic_cast<GameUI*>(game->GetGameUI());
        if (!ui || !ui->GetScreen() || !game->GetWorld() || game->GetWorld()->GetGameTicks() == 0) continue;
        screen = ui->GetScreen();
        SimVisWidget& view = screen->GetWorldView();
        ASSERT_NE(view.GetStateMachine(), nullptr);
        EXPECT_EQ(view.GetPositionPicker().GetLocalPlayer(), game->GetLocalPlayer());
        if (framesSeen++ == 0) {
            EXPECT_NE(game->GetLocalPlayer(), nullptr) << "the player the game is watched as";
            std::vector<std::string> names;
            std::vector<std::string> off;
            for (const SimVisHandler* handler : view.GetHandlers()) {
                names.push_back(handler->GetName());
                if (!handler->IsEnabled()) off.push_back(handler->GetName());
            }
            EXPECT_EQ(names.size(), 22u);
            EXPECT_EQ(names.front(), "EnviroHandler");
            EXPECT_EQ(names.back(), "BoundVolumeHandler");
            EXPECT_EQ(off, (std::vector<std::string>{"TerrainOverlayHandler", "markers_handler", "zarvgroups_handler",
                                                     "BoundVolumeHandler"}));
            SimVis::Instance()->AddHandler(&counter);
        } else {
            EXPECT_EQ(counter.renders, framesSeen - 1);
        }
        EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive(GameScreen::kScreenName));
        EXPECT_EQ(screen->GetMode(), UIInterface::kModeNormal);
        EXPECT_EQ(view.GetStateMachine()->GetState(), WorldViewSM::kIdle);
        EXPECT_EQ(view.GetStateMachine()->GetInputMode(), WorldViewSM::kInputEnabled);
        if (framesSeen == 20) break;
    }
    ASSERT_EQ(framesSeen, 20u);
    SimVisWidget& view = screen->GetWorldView();
    const uint32_t drawn = counter.renders;
    view.GetWidget().SetVisible(false);
    Frame();
    EXPECT_EQ(counter.renders, drawn);
    view.GetWidget().SetVisible(true);
    Frame();
    EXPECT_EQ(counter.renders, drawn + 1);

    // The camera the world is drawn through has the widget's rectangle.
    const UI::Rect2f rect = view.GetWidget().GetRect();
    const MathPrim::Rect2f viewport = ra::CameraManager::Instance()->GetCamera().viewport;
    EXPECT_EQ(viewport.x0, rect.left);
    EXPECT_EQ(viewport.x1, rect.right);
    EXPECT_EQ(viewport.y0, rect.top);
    EXPECT_EQ(viewport.y1, rect.bottom);

    for (const auto& [kind, state, locked] : {std::tuple{Plat::InputEventKind::Press, WorldViewSM::kCamera, true},
                                              std::tuple{Plat::InputEventKind::Release, WorldViewSM::kIdle, false}}) {
        Plat::InputEvent event;
        event.kind = kind;
        event.key = Plat::InputKey::MouseMiddle;
        event.x = (rect.left + rect.right) * 0.5f;
        event.y = (rect.top + rect.bottom) * 0.5f;
        Plat::Input::PushEvent(event);
        Plat::Input::Poll();
        Frame();
        EXPECT_EQ(view.GetStateMachine()->GetState(), state) << kind;
        EXPECT_EQ(view.GetWidget().HasMouseLock(), locked) << kind;
    }
    SimVis::Instance()->RemoveHandler(&counter);
}

} // namespace

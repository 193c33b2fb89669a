// The animator pass in a headless skirmish: every frame it draws the
// models of the animators the frame put in the render list, each at the
// level of detail its distance to the camera gives.
#include "Src/App/tests/VisualAppTest.h"

#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "math/CameraDesc.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisSceneGraph.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class AnimatorPassSkirmishTest : public VisualAppTest {};

// Advances one frame at a time, then recounts the render list by hand and compares the result with
// what the world view's animator pass reports for that same frame.
TEST_F(AnimatorPassSkirmishTest, EachFrameDrawsTheListedModelsAtTheirLevelOfDetail)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    uint32_t framesChecked = 0, mostDrawn = 0;
    for (int i = 0; i < 400; ++i) {
        Frame();
        SimVis* visuals = SimVis::Instance();
        auto* ui = dynamic_cast<GameUI*>(game->GetGameUI());
        // Frames before the interface, the screen and a ticking world exist are skipped, not
        // failed.
        if (!visuals || !ui || !ui->GetScreen() || !game->GetWorld() || game->GetWorld()->GetGameTicks() == 0) continue;
        const AnimatorHandler& pass = ui->GetScreen()->GetWorldView().GetAnimatorHandler();
        const CameraDesc& camera = visuals->GetCamera();
        uint32_t withModel = 0, listed = 0;
        for (SimVisSceneGraphNode* node : visuals->GetRenderList()) {
            if (node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
            ++listed;
            const SimVisAnimator& animator = static_cast<SimVisAnimatorNode*>(node)->GetAnimator();
            if (animator.GetModelInstance().GetModel() && !animator.IsHidden()) ++withModel;
            const float distanceSq = (camera.GetPosition() - animator.GetRenderPosition()).LengthSquared();
            // Both limits are squared distances, and they treat equality differently. With both
            // limits at 100 and the camera 10 away, 100 > 100 fails and gives render mode 0, while
            // 100 <= 100 holds and gives overlay mode 1.
            EXPECT_EQ(animator.GetRenderMode(), animator.GetGameMeshLodDistSq() > distanceSq ? 1 : 0);
            EXPECT_EQ(animator.GetOverlayMode(), animator.GetGameSkinningLodDistSq() <= distanceSq ? 1 : 0);
        }
        // The two lists together hold as many entries as the render list has animators, hidden or
        // without a model included; the drawn count leaves those out.
        EXPECT_EQ(pass.GetOrdinaryList().size() + pass.GetOccludeeList().size(), listed);
        EXPECT_EQ(pass.GetDrawnCount(), withModel);
        mostDrawn = std::max(mostDrawn, pass.GetDrawnCount());
        ++framesChecked;
    }
    // Without these two lower bounds the test would pass when each frame was skipped or nothing
    // was ever drawn.
    EXPECT_GT(framesChecked, 50u);
    EXPECT_GT(mostDrawn, 0u);
}

} // namespace

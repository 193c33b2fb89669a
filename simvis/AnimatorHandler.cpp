#include "simvis/AnimatorHandler.h"

#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "math/CameraDesc.h"
#include "math/Matrix44f.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisSceneGraph.h"

namespace {

struct OcclusionSwitches {
    bool option = true;
    bool shown = true;
};

OcclusionSwitches& Occlusion()
{
    static OcclusionSwitches switches;
    return switches;
}

} // namespace

void AnimatorHandler::SetOcclusionOption(bool on)
{
    Occlusion().option = on;
}

bool AnimatorHandler::GetOcclusionOption()
{
    return Occlusion().option;
}

void AnimatorHandler::SetOcclusionShown(bool shown)
{
    Occlusion().shown = shown;
}

bool AnimatorHandler::IsOcclusionShown()
{
    return Occlusion().shown;
}

bool AnimatorHandler::IsOcclusionActive()
{
    return Occlusion().option && Occlusion().shown;
}

void AnimatorHandler::Render(const SimVisFrameContext& context)
{
    m_drawnCount = 0;
    if (!IsEnabled() || !context.renderList || !context.camera) return;
    const SimTerrain* terrain = context.world ? context.world->GetTerrain() : nullptr;
    const float width = terrain ? terrain->GetWidth() : 0.0f;
    const float depth = terrain ? terrain->GetDepth() : 0.0f;
    for (SimVisSceneGraphNode* node : *context.renderList) {
        if (node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
        SimVisAnimator& animator = static_cast<SimVisAnimatorNode*>(node)->GetAnimator();
        RenderModelInstance& instance = animator.GetModelInstance();
        if (instance.GetModel() == nullptr || animator.IsHidden()) continue;
        const Math::Matrix44f placed = Math::Matrix44f::FromMatrix43(animator.GetRenderTransform());
        vxPushMatrix(kModelViewStack);
        vxMultMatrix(kModelViewStack, &placed.m[0][0]);
        instance.Render(kRenderMode, &context.camera->view, nullptr, width, depth, false);
        vxPopMatrix(kModelViewStack);
        ++m_drawnCount;
    }
}

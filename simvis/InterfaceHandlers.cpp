/*
 * Draws the drag rectangle over the world and puts the sound listener at the camera. The rectangle
 * takes two steps: Update copies the box and its colour from the selection controller, and Render
 * turns that copy into screen vertices, so a frame shows what the last Update saw. Render saves
 * and restores the matrices and depth states it changes. The listener is set straight from the
 * frame's camera.
 */
#include "simvis/InterfaceHandlers.h"

#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Simulation/SelectionCL.h"
#include "math/CameraDesc.h"

namespace {

se::Vector3f SoundVector(const Math::Vector3f& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

BandBoxHandler::BandBoxHandler() : SimVisHandler(kName, kOrder)
{
    // A flat view: no projection, identity view matrix.
    m_view.SetProjectionKind(0);
    m_view.SetNearFar(0.5f, 100.0f);
}

void BandBoxHandler::Update(const SimVisFrameContext& context)
{
    (void)context;
    if (!m_selection) return;
    m_rect = m_selection->GetBoxRect();
    m_colour = m_selection->GetBandBoxColour();
}

void BandBoxHandler::Render(const SimVisFrameContext& context)
{
    (void)context;
    if (m_rect == MathPrim::Rect2f::Empty()) return;
    // Window units 0..1 (y down) to the device's -1..1 (y up), pulled in by
    // a thousandth so the lines stay on screen at the edges.
    const float left = 2.0f * m_rect.x0 - 0.999f;
    // A box over the whole window (0 to 1) gives left -0.999 and right 0.999; the offsets differ
    // because each side moves inward.
    const float right = 2.0f * m_rect.x1 - 1.001f;
    const float top = -(2.0f * m_rect.y0 - 0.999f);
    const float bottom = -(2.0f * m_rect.y1 - 1.001f);
    vx::ImmediateVertex strip[5];
    // The first corner is repeated as the fifth, since a line strip does not close itself.
    const float corners[5][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < 5; ++i) {
        strip[i].x = corners[i][0];
        strip[i].y = corners[i][1];
        strip[i].z = 1.0f;
        strip[i].diffuse = m_colour;
    }
    vxPushMatrix(kProjectionStack);
    vxPushMatrix(kModelViewStack);
    m_view.Apply();
    vx::ScopedStates saved{vx::SavedState::DepthFunc, vx::SavedState::DepthWrite};
    vxSetDepthWrite(false);
    vxSetDepthFunc(kDepthAlways);
    vxDrawPrimitives(nullptr, kLineStrip, strip, 5);
    // Undone in reverse order: states, view, then the two matrix stacks.
    saved.Restore();
    m_view.Restore();
    vxPopMatrix(kModelViewStack);
    vxPopMatrix(kProjectionStack);
}

void SoundHandler::Render(const SimVisFrameContext& context)
{
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    if (!IsEnabled() || !sound || !context.camera) return;
    const CameraDesc& camera = *context.camera;
    sound->SetListener(SoundVector(camera.GetPosition()), SoundVector(camera.GetForward()), SoundVector(camera.GetUp()),
                       0.0f);
}

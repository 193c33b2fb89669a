/*
 * Applies the camera view and the depth-write change on construction and undoes them once, through
 * Restore() or the destructor, whichever comes first.
 */
#include "Simulation/DecalDrawPass.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "math/CameraDesc.h"

DecalDrawPass::DecalDrawPass(const CameraDesc& camera, bool cameraPass)
    : m_cameraPass(cameraPass), m_saved{vx::SavedState::DepthWrite}
{
    if (m_cameraPass) {
        m_view.SetFromCamera(camera);
        m_view.SetNearFar(camera.near + 0.001f, camera.far);
        m_view.Apply();
    }
    vxSetDepthWrite(false);
}

DecalDrawPass::~DecalDrawPass()
{
    Restore();
}

void DecalDrawPass::Restore()
{
    // Makes the destructor's call do nothing after an explicit Restore().
    if (m_restored) return;
    m_restored = true;
    if (m_cameraPass) m_view.Restore();
    m_saved.Restore();
}

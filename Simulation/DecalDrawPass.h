#pragma once
// What both kinds of decal change on the device to draw over the ground,
// and give back afterwards: in a pass of their own (camera pass) the
// camera's view with the near plane moved out a hair, and always no depth
// writes, so decals lying on the ground never hide each other or what is
// drawn after them. Made when the draw begins; Restore() gives the view and
// then the depth write back, once; the destructor does it when Restore()
// was not called. Main thread, inside the frame's render.
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/View.h"

struct CameraDesc;

class DecalDrawPass {
public:
    DecalDrawPass(const CameraDesc& camera, bool cameraPass);
    ~DecalDrawPass();
    DecalDrawPass(const DecalDrawPass&) = delete;
    DecalDrawPass& operator=(const DecalDrawPass&) = delete;

    void Restore();

private:
    vx::View m_view;
    bool m_cameraPass;
    bool m_restored = false;
    vx::ScopedStates m_saved;
};

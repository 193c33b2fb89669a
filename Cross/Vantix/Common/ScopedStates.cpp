/*
 * Reads the chosen render states into a fixed array of slots and later writes them back through
 * the matching setters. The constructor fills one slot for each listed state, and a slot uses only
 * the field its state needs: an integer, four floats or a texture pointer. Restore walks the slots
 * from first to last, so its switch must handle the same states, with the same fields, as the
 * constructor's.
 */
#include "Cross/Vantix/Common/ScopedStates.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>

namespace vx {

ScopedStates::ScopedStates(std::initializer_list<SavedState> states)
{
    // The loop below stores without a bounds check, so the count is tested first. The twelve
    // distinct states just fit; a thirteenth entry can only be a repeat.
    if (states.size() > static_cast<size_t>(kMaxStates)) {
        dbFatalf("VANTIX - ScopedStates: %d states, at most %d", static_cast<int>(states.size()), kMaxStates);
    }
    for (SavedState state : states) {
        Saved& s = m_saved[m_count++];
        s.state = state;
        switch (state) {
        case SavedState::DepthFunc: s.value = vxGetDepthFunc(); break;
        case SavedState::DepthWrite: s.value = vxGetDepthWrite() ? 1 : 0; break;
        case SavedState::CullMode: s.value = vxGetCullMode(); break;
        case SavedState::FillMode: s.value = vxGetFillMode(); break;
        case SavedState::StencilEnable: s.value = vxIsStencilEnabled() ? 1 : 0; break;
        // The cast keeps all 32 bits: a mask of 0xFFFFFFFF is held as -1 and becomes 0xFFFFFFFF
        // again in Restore.
        case SavedState::StencilWriteMask: s.value = static_cast<int32_t>(vxGetStencilWriteMask()); break;
        case SavedState::ColourWriteMask: s.value = static_cast<int32_t>(vxGetColourWriteMask()); break;
        case SavedState::LightMask: s.value = static_cast<int32_t>(vxGetLightMask()); break;
        case SavedState::AmbientColour: std::copy_n(vxGetAmbientColour(), 4, s.rect); break;
        case SavedState::RenderTarget: s.target = vxGetRenderTarget(); break;
        case SavedState::DepthBuffer: s.value = vxGetDepthBuffer(); break;
        case SavedState::Viewport: vxGetViewport(s.rect); break;
        }
    }
}

void ScopedStates::Restore()
{
    // Without the flag, the destructor would run the setters again after an explicit Restore and
    // undo what the caller has set since.
    if (m_restored) return;
    m_restored = true;
    for (int i = 0; i < m_count; ++i) {
        const Saved& s = m_saved[i];
        switch (s.state) {
        case SavedState::DepthFunc: vxSetDepthFunc(s.value); break;
        case SavedState::DepthWrite: vxSetDepthWrite(s.value != 0); break;
        case SavedState::CullMode: vxSetCullMode(s.value); break;
        case SavedState::FillMode: vxSetFillMode(s.value); break;
        case SavedState::StencilEnable: vxEnableStencil(s.value != 0); break;
        case SavedState::StencilWriteMask: vxSetStencilWriteMask(static_cast<uint32_t>(s.value)); break;
        case SavedState::ColourWriteMask: vxSetColourWriteMask(static_cast<uint32_t>(s.value)); break;
        case SavedState::LightMask: vxSetLightMask(static_cast<uint32_t>(s.value)); break;
        case SavedState::AmbientColour: vxSetAmbientColour(s.rect); break;
        case SavedState::RenderTarget: vxSetRenderTarget(s.target); break;
        case SavedState::DepthBuffer: vxSetDepthBuffer(s.value); break;
        case SavedState::Viewport: vxSetViewport(s.rect); break;
        }
    }
}

} // namespace vx

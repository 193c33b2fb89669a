#pragma once
// Saves render states of the device layer when made and puts them back when
// it goes (or at Restore, whichever comes first), for code that changes a
// few states to draw and must leave them as it found them:
//
//   vx::ScopedStates saved{vx::SavedState::DepthFunc, vx::SavedState::DepthWrite};
//   vxSetDepthFunc(kDepthAlways);
//   vxSetDepthWrite(false);
//   ... draw ...
//   saved.Restore(); // or at the end of the scope
//
// The states are read back from the layer's cache (no device call) and set
// again through the same vx* functions, one by one in the order listed, so
// that a caller for which the order matters (a render target before its
// depth buffer) says so. A state listed twice is restored twice. Setting a
// state back follows that function's own rules (most do nothing without a
// device). Main thread only, as the layer.
#include <cstdint>
#include <initializer_list>

namespace vx {

class Texture;

enum class SavedState : uint8_t {
    DepthFunc,
    DepthWrite,
    CullMode,
    FillMode,
    StencilEnable,
    StencilWriteMask,
    ColourWriteMask,
    LightMask,
    AmbientColour,
    RenderTarget,
    DepthBuffer,
    Viewport,
};

class ScopedStates {
public:
    static constexpr int kMaxStates = 12;

    // Saves each state listed (up to kMaxStates; more is a fatal error).
    ScopedStates(std::initializer_list<SavedState> states);
    ~ScopedStates() { Restore(); }
    ScopedStates(const ScopedStates&) = delete;
    ScopedStates& operator=(const ScopedStates&) = delete;

    // Sets the saved states back now, in the order listed; later calls and
    // the destructor then do nothing.
    void Restore();

private:
    struct Saved {
        SavedState state = SavedState::DepthFunc;
        int32_t value = 0;                        // the state's value, as an int32 for the masks
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // the ambient colour or the viewport
        Texture* target = nullptr;
    };

    Saved m_saved[kMaxStates];
    int m_count = 0;
    bool m_restored = false;
};

} // namespace vx

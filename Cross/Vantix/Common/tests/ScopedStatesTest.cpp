// The scoped save and restore of render states: every state comes back as
// it was, in the order listed, once, also on an early return.
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/tests/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using vxtest::CountingDevice;
using vxtest::DeviceLayerTest;

namespace {

using vx::SavedState;

// One render state with the means to change and check it, so that a single test body can run over
// states whose setters and getters have different types.
struct StateCase {
    const char* name;
    SavedState state;
    // The two values must differ, or the test could not tell a restored state from one that was
    // never changed.
    std::function<void(int)> set; // 0: the value to keep, 1: another
    std::function<bool()> isKept;
};

// These fractions are exact in binary, so the comparisons after a restore can use plain equality.
const float kAmbientKept[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kAmbientOther[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kViewportKept[4] = {0.0f, 0.5f, 0.25f, 1.0f};
const float kViewportOther[4] = {0.0f, 1.0f, 0.0f, 1.0f};

// The setters and getters act on the currently open device, so a device must be open before any of
// these functions is called. A new state needs a row here with two distinct values.
std::vector<StateCase> StateCases()
{
    return {
        {"depth func", SavedState::DepthFunc, [](int v) { vxSetDepthFunc(v ? 7 : 2); },
         [] { return vxGetDepthFunc() == 2; }},
        {"depth write", SavedState::DepthWrite, [](int v) { vxSetDepthWrite(v == 0); },
         [] { return vxGetDepthWrite(); }},
        {"cull mode", SavedState::CullMode, [](int v) { vxSetCullMode(v ? 0 : 2); },
         [] { return vxGetCullMode() == 2; }},
        {"fill mode", SavedState::FillMode, [](int v) { vxSetFillMode(v ? 0 : 1); },
         [] { return vxGetFillMode() == 1; }},
        {"stencil", SavedState::StencilEnable, [](int v) { vxEnableStencil(v == 0); },
         [] { return vxIsStencilEnabled(); }},
        {"stencil write mask", SavedState::StencilWriteMask,
         [](int v) { vxSetStencilWriteMask(v ? 0xFFFFFFFFu : 0x0Fu); },
         [] { return vxGetStencilWriteMask() == 0x0Fu; }},
        {"colour write mask", SavedState::ColourWriteMask, [](int v) { vxSetColourWriteMask(v ? 15u : 8u); },
         [] { return vxGetColourWriteMask() == 8u; }},
        {"light mask", SavedState::LightMask, [](int v) { vxSetLightMask(v ? 0u : 0x81u); },
         [] { return vxGetLightMask() == 0x81u; }},
        {"ambient colour", SavedState::AmbientColour,
         [](int v) { vxSetAmbientColour(v ? kAmbientOther : kAmbientKept); },
         [] { return std::equal(kAmbientKept, kAmbientKept + 4, vxGetAmbientColour()); }},
        {"depth buffer", SavedState::DepthBuffer, [](int v) { vxSetDepthBuffer(v ? 1 : 2); },
         [] { return vxGetDepthBuffer() == 2; }},
        {"viewport", SavedState::Viewport, [](int v) { vxSetViewport(v ? kViewportOther : kViewportKept); },
         [] {
             // The viewport is read into an array of the caller, unlike the ambient colour, whose
             // getter returns a pointer to the values.
             float rect[4];
             vxGetViewport(rect);
             return std::equal(rect, rect + 4, kViewportKept);
         }},
    };
}

} // namespace

TEST_F(DeviceLayerTest, ScopedStatesPutEachStateBackAtTheEndOfItsScope)
{
    ASSERT_TRUE(OpenNull());
    for (const StateCase& c : StateCases()) {
        SCOPED_TRACE(c.name);
        // The kept value has to be in place before the guard is built, since the constructor is
        // what records it.
        c.set(0);
        {
            vx::ScopedStates saved{c.state};
            c.set(1);
            // Without this check, a setter that did nothing would make the restore appear to work.
            ASSERT_FALSE(c.isKept()) << "the other value was not set";
        }
        EXPECT_TRUE(c.isKept());
        // An early return restores as the end of the scope does.
        auto drawAndLeave = [&](bool early) {
            vx::ScopedStates saved{c.state};
            c.set(1);
            if (early) return;
            saved.Restore();
        };
        // The return leaves the lambda before the explicit Restore, so the destructor alone has to
        // put the value back.
        drawAndLeave(true);
        EXPECT_TRUE(c.isKept());
    }
}

TEST_F(DeviceLayerTest, ScopedStatesRestoreInTheOrderListedAndOnlyOnce)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    struct Case {
        const char* name;
        std::vector<SavedState> order;
        // The device's log in the order expected. For the depth buffer the entry includes the
        // value passed, so it also shows which value came back.
        std::vector<std::string> calls;
    };
    // The same three states in opposite orders: a fixed order inside the guard would pass one case
    // and fail the other.
    const Case kCases[] = {
        {"target first",
         {SavedState::RenderTarget, SavedState::DepthBuffer, SavedState::StencilEnable},
         {"SetRenderTarget", "SetDepthBuffer 1", "EnableStencil"}},
        {"depth buffer first",
         {SavedState::StencilEnable, SavedState::DepthBuffer, SavedState::RenderTarget},
         {"EnableStencil", "SetDepthBuffer 1", "SetRenderTarget"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The list below takes exactly three entries by index, so a case with fewer would read
        // past the end.
        ASSERT_EQ(c.order.size(), 3u);
        {
            vx::ScopedStates saved{c.order[0], c.order[1], c.order[2]};
            // Emptying the log after the guard is built keeps out whatever the constructor or the
            // previous case logged, leaving just the calls made by Restore.
            device->calls.clear();
            saved.Restore();
            EXPECT_EQ(device->calls, c.calls);
            // Cleared again before the scope closes, so any entry found afterwards comes from the
            // destructor, which must do nothing once Restore has run.
            device->calls.clear();
        }
        EXPECT_TRUE(device->calls.empty()) << "restored again at the end of the scope";
    }
}

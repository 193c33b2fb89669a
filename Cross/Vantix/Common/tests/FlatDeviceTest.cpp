// The flat device functions: scene nesting, drawing outside a scene, the
// state cache's three rules, lights, the mode change and the window hooks.
#include "Cross/Vantix/Common/tests/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using vxtest::CountingDevice;
using vxtest::DeviceLayerTest;

// The layer counts scene depth, and only the outermost begin and end reach the device. After two
// begins the first end merely lowers the depth from 2 to 1, so the scene is still open.
TEST_F(DeviceLayerTest, NestedScenesReachTheDeviceOnce)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(vxBeginScene());
    EXPECT_TRUE(vxBeginScene());
    EXPECT_TRUE(vxIsInScene());
    EXPECT_TRUE(vxEndScene());
    EXPECT_TRUE(vxIsInScene());
    EXPECT_TRUE(vxEndScene());
    EXPECT_FALSE(vxIsInScene());
    EXPECT_EQ(device->Count("BeginScene"), 1u);
    EXPECT_EQ(device->Count("EndScene"), 1u);
    // Unmatched end at depth 0.
    EXPECT_FALSE(vxEndScene());
    EXPECT_EQ(device->Count("EndScene"), 1u);
}

// A refused begin must not raise the depth. If it did, the second begin would pass as a nested one
// and never reach the device, and the count below would be 1 instead of 2.
TEST_F(DeviceLayerTest, RefusedSceneLeavesDepthAtZero)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    device->beginResult = false;
    EXPECT_FALSE(vxBeginScene());
    EXPECT_FALSE(vxIsInScene());
    device->beginResult = true;
    EXPECT_TRUE(vxBeginScene());
    EXPECT_EQ(device->Count("BeginScene"), 2u);
}

TEST_F(DeviceLayerTest, DrawingOutsideASceneIsDropped)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    vx::ImmediateVertex v[3];
    // Returns 0 without asking the device, which would have answered 7.
    EXPECT_EQ(vxDrawPrimitives(nullptr, vx::PRIM_TRIANGLELIST, v, 3), 0);

    // A prim set is given back through Release, not delete, so the pointer carries its own
    // deleter.
    std::unique_ptr<vx::PrimSet, void (*)(vx::PrimSet*)> prims(vxCreatePrimSet(), [](vx::PrimSet* p) { p->Release(); });
    // Given indices so that it is not skipped for being empty. The missing scene is then the only
    // reason for the draw to be dropped.
    prims->SetIndexCount(3);
    vxDrawPrimSet(prims.get());
    EXPECT_EQ(device->Count("DrawPrimitives") + device->Count("DrawPrimSet"), 0u);

    ASSERT_TRUE(vxBeginScene());
    // The same call inside a scene returns the device's own result, passed through unchanged.
    EXPECT_EQ(vxDrawPrimitives(nullptr, vx::PRIM_TRIANGLELIST, v, 3), 7);
    vxDrawPrimSet(prims.get());
    prims->SetIndexCount(0); // an empty prim set is skipped
    vxDrawPrimSet(prims.get());
    // One call each: neither the draws made before the scene nor the empty prim set have been
    // recorded. The scene is left open here and the fixture ends it.
    EXPECT_EQ(device->Count("DrawPrimitives"), 1u);
    EXPECT_EQ(device->Count("DrawPrimSet"), 1u);
}

// The letters mark what a setter does to the cache. D setters are dropped when there is no device,
// A setters are recorded regardless, and S setters are recorded only when the device accepts the
// call.
TEST_F(DeviceLayerTest, NoDeviceMeansNoCallsButAlwaysRulesStillRecord)
{
    const float rect[4] = {0.25f, 0.75f, 0.1f, 0.9f};
    vxSetViewport(rect); // D: dropped
    float got[4];
    vxGetViewport(got);
    // Still the default rectangle, which starts 0, 1, and not the 0.25, 0.75 passed in.
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[1], 1.0f);

    vxSetCullMode(2); // D
    EXPECT_EQ(vxGetCullMode(), 1);
    vxSetDepthFunc(2);
    EXPECT_EQ(vxGetDepthFunc(), vx::kCompareAlways);

    vxEnableStencil(true); // A: recorded
    EXPECT_TRUE(vxIsStencilEnabled());
    EXPECT_TRUE(vxEnableFog(true));
    EXPECT_TRUE(vxIsFogEnabled());
    EXPECT_EQ(vxSetLightMask(0x5), 0x5u);
    EXPECT_EQ(vxGetLightMask(), 0x5u);

    EXPECT_FALSE(vxBeginScene());
    EXPECT_FALSE(vxSetDepthBuffer(2)); // S
    // The refused buffer 2 leaves the cached value at 1.
    EXPECT_EQ(vxGetDepthBuffer(), 1);
    EXPECT_EQ(vxCreateShader(), nullptr);
    EXPECT_EQ(vxControl(17, nullptr), 0);
    // Without a device a mode change reports 0, the same value as a change the device refuses.
    EXPECT_EQ(vxSetMode(vxGetMode()), 0);
}

// The cached depth buffer must name what the device really uses, so a refused call leaves it at 1
// and an accepted one moves it to 2.
TEST_F(DeviceLayerTest, SuccessOnlyRulesFollowTheDevice)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    device->targetResult = false;
    EXPECT_FALSE(vxSetDepthBuffer(2));
    EXPECT_EQ(vxGetDepthBuffer(), 1);
    device->targetResult = true;
    EXPECT_TRUE(vxSetDepthBuffer(2));
    EXPECT_EQ(vxGetDepthBuffer(), 2);
}

TEST_F(DeviceLayerTest, ResetStateRestoresDefaults)
{
    ASSERT_TRUE(OpenNull());
    // Each value set here differs from its default, so the checks after the reset cannot pass by
    // accident.
    vxSetCullMode(0);
    vxSetDepthWrite(true);
    vxSetStencilFunc(3, 4, 5);
    vxSetColourWriteMask(8);
    vxDestroyDevice();
    // Destroying the device keeps the cache.
    EXPECT_EQ(vxGetCullMode(), 0);
    // With no device open the reset returns -1, yet it still puts the cache back.
    EXPECT_EQ(vxResetState(), -1);
    EXPECT_EQ(vxGetCullMode(), 1);
    EXPECT_FALSE(vxGetDepthWrite());
    EXPECT_EQ(vxGetColourWriteMask(), 15u);
    int32_t cmp, ref;
    uint32_t mask;
    vxGetStencilFunc(&cmp, &ref, &mask);
    EXPECT_EQ(cmp, 7);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    // Resetting the state must not bring a device into being.
    EXPECT_EQ(vxGetDevice(), nullptr);
}

TEST_F(DeviceLayerTest, ModeChangeReappliesTargets)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    const float viewport[4] = {0.0f, 0.5f, 0.0f, 0.5f};
    const float clip[4] = {0.1f, 0.4f, 0.1f, 0.4f};
    // Buffer 2 is not the default, so its return after the mode change shows that the cached value
    // was used.
    ASSERT_TRUE(vxSetDepthBuffer(2));
    vxSetViewport(viewport);
    vxSetClipRect(clip);

    vx::DisplayMode mode;
    mode.width = 800;
    mode.height = 600;
    device->modeResult = 0;
    // Forgets the set-up calls, so the comparison below covers vxSetMode alone.
    device->calls.clear();
    EXPECT_EQ(vxSetMode(&mode), 0);
    // A refused mode stops right there: the targets are not set again.
    EXPECT_EQ(device->calls, std::vector<std::string>{"SetMode"});

    device->modeResult = 2;
    device->calls.clear();
    EXPECT_EQ(vxSetMode(&mode), 2);
    // After an accepted mode the depth buffer and render target are set first, then the two
    // rectangles. These come back with the numbers they were given, not scaled to the new size.
    const std::vector<std::string> expected = {"SetMode", "SetDepthBuffer 2", "SetRenderTarget",
                                               "SetViewport 0.000000,0.500000,0.000000,0.500000",
                                               "SetClipRect 0.100000,0.400000,0.100000,0.400000"};
    EXPECT_EQ(device->calls, expected);
}

// The mask has one bit for each of the lights 0 to 7. Clearing bit 3, worth 8, turns 0xFF into
// 0xF7. No device is opened, as the mask is recorded without one.
TEST_F(DeviceLayerTest, LightMaskBitsAndRangeErrors)
{
    vxSetLightMask(0xFF);
    vxEnableLight(3, false);
    EXPECT_EQ(vxGetLightMask(), 0xF7u);
    EXPECT_FALSE(vxIsLightEnabled(3));
    vxEnableLight(3, true);
    EXPECT_TRUE(vxIsLightEnabled(3));
    try {
        // Index 8 is the first one out of range. The try block is there because the message text
        // is checked too, which EXPECT_THROW does not do.
        vxIsLightEnabled(8);
        ADD_FAILURE() << "no range error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bitset");
    }
    EXPECT_THROW(vxEnableLight(8, true), std::out_of_range);
}

TEST_F(DeviceLayerTest, SaveAndRestoreLighting)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    vx::LightDesc light;
    light.type = vx::LightDesc::Point;
    light.range = 42.0f;
    vxSetLight(2, &light);
    // Bit 2 gives mask 4, so light 2 is the only one a restore has to send.
    vxSetLightMask(1u << 2);
    const float ambient[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    vxSetAmbientColour(ambient);

    vx::LightingState saved;
    vxSaveLighting(&saved);
    EXPECT_EQ(saved.lightMask, 4u);
    EXPECT_EQ(saved.lights[2].range, 42.0f);

    // A state saved with mask 0 sets only the ambient colour and the mask.
    vx::LightingState empty;
    device->calls.clear();
    vxRestoreLighting(&empty);
    EXPECT_EQ(device->calls, (std::vector<std::string>{"SetAmbientColour", "SetLightMask"}));
    EXPECT_EQ(vxGetLightMask(), 0u);
    EXPECT_EQ(vxGetAmbientColour()[0], 0.0f);

    device->calls.clear();
    vxRestoreLighting(&saved);
    // One SetLight call and not eight: lights outside the saved mask are left as they are. The
    // mask is sent last, after the light it enables.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"SetLight 2", "SetAmbientColour", "SetLightMask"}));
    EXPECT_EQ(vxGetLightMask(), 4u);
    vx::LightDesc back;
    vxGetLight(2, &back);
    EXPECT_EQ(back.range, 42.0f);
    EXPECT_EQ(vxGetAmbientColour()[1], 0.25f);
}

TEST_F(DeviceLayerTest, TransformedLightUsesTheModelView)
{
    CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    // Rotate +x to +y (row vectors) and translate by (10, 20, 30).
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    vxLoadMatrix(vx::MATRIX_MODELVIEW, m);

    vx::LightDesc spot;
    spot.type = vx::LightDesc::Spot;
    spot.position[0] = 1.0f;
    spot.direction[0] = 1.0f;
    // Cleared so that the direction is exactly +x, whatever z the record starts with.
    spot.direction[2] = 0.0f;
    vxSetLightTransformed(1, &spot);
    EXPECT_FLOAT_EQ(device->lastLight.position[0], 10.0f);
    EXPECT_FLOAT_EQ(device->lastLight.position[1], 21.0f);
    EXPECT_FLOAT_EQ(device->lastLight.position[2], 30.0f);
    EXPECT_FLOAT_EQ(device->lastLight.direction[0], 0.0f);
    EXPECT_FLOAT_EQ(device->lastLight.direction[1], 1.0f); // no translation for a direction

    // A directional light keeps its position, a point light its direction.
    vx::LightDesc directional = spot;
    directional.type = vx::LightDesc::Directional;
    vxSetLightTransformed(1, &directional);
    EXPECT_FLOAT_EQ(device->lastLight.position[0], 1.0f);
    vx::LightDesc point = spot;
    point.type = vx::LightDesc::Point;
    vxSetLightTransformed(1, &point);
    EXPECT_FLOAT_EQ(device->lastLight.direction[0], 1.0f);
    vx::LightDesc cached;
    vxGetLight(1, &cached);
    // The cache holds the transformed light: y is 21, not the 0 that was passed in. What
    // vxGetLight returns is therefore already in the space the device was given.
    EXPECT_FLOAT_EQ(cached.position[1], 21.0f);
}

namespace {

// The state vxResetState leaves alone, as it stands before main runs (and so
// before any test has set it): taken while the test program's globals are
// built.
struct StateAtProgramStart {
    vx::LightDesc lights[8];
    vx::FogDesc fog;
    vx::DisplayMode mode;
    StateAtProgramStart()
    {
        // These getters run before main with no device open, so they can only report the layer's
        // own stored state.
        for (int32_t i = 0; i < 8; ++i) vxGetLight(i, &lights[i]);
        vxGetFog(&fog);
        // A copy, because the record behind the pointer changes with later mode changes.
        mode = *vxGetMode();
    }
};
// Has to stay a namespace-scope object. Built on first use instead, it would take its picture
// after other tests had changed the lights and the mode.
const StateAtProgramStart g_stateAtProgramStart;

// Looks at the raw memory, padding included, so it is stricter than comparing the fields one by
// one.
template <typename Record>
bool AllBytesZero(const Record& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0; });
}

} // namespace

// Needs no fixture, since it reads only the snapshot. It therefore gives the same answer wherever
// it falls in the test order.
TEST(DeviceLayerStart, StateThatResetLeavesStartsZeroed)
{
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(AllBytesZero(g_stateAtProgramStart.lights[i]));
    }
    EXPECT_TRUE(AllBytesZero(g_stateAtProgramStart.fog));
    EXPECT_EQ(g_stateAtProgramStart.mode.width, 0);
    EXPECT_EQ(g_stateAtProgramStart.mode.height, 0);
    EXPECT_EQ(g_stateAtProgramStart.mode.bitsPerPixel, 0);
    EXPECT_EQ(g_stateAtProgramStart.mode.refreshRate, 0);
    EXPECT_EQ(g_stateAtProgramStart.mode.surfaceFlags, 0);
    EXPECT_EQ(g_stateAtProgramStart.mode.modeFlags, 0);
}

namespace {

// A window system of two windows, the game window under a top-level one.
class FakeWindows : public vx::WindowServices {
public:
    // Only the addresses of these two members matter: they serve as the window handles, and their
    // values are not read.
    int game = 0;
    int top = 0;
    std::vector<std::string> events;

    vx::WindowHandle GetWindowHandle() override { return &game; }
    // The top window has no parent, and the null returned for it ends a walk up the chain.
    vx::WindowHandle GetParentWindow(vx::WindowHandle w) override { return w == &game ? &top : nullptr; }
    void SubclassWindow(vx::WindowHandle w, vx::WindowProc cb) override { events.push_back(Name(w, cb, "hook")); }
    void UnSubclassWindow(vx::WindowHandle w, vx::WindowProc cb) override { events.push_back(Name(w, cb, "unhook")); }
    void ValidateWindow(vx::WindowHandle w) override
    {
        events.push_back(w == &game ? "validate game" : "validate other");
    }

private:
    // Builds event text such as "hook game gameproc". Any window other than the game's is written
    // as top, and any procedure other than vxGameWindowProc as topproc.
    std::string Name(vx::WindowHandle w, vx::WindowProc cb, const char* what)
    {
        return std::string(what) + (w == &game ? " game" : " top") +
               (cb == vxGameWindowProc ? " gameproc" : " topproc");
    }
};

} // namespace

TEST_F(DeviceLayerTest, WindowHooksAndPaintValidation)
{
    FakeWindows windows;
    vxSetWindowServices(&windows);
    ASSERT_TRUE(OpenNull());

    // A non-null argument asks for the hooks and a null one removes them.
    int hook = 1;
    EXPECT_EQ(vxControl(vx::CONTROL_HOOK_WINDOW, &hook), 0);
    EXPECT_EQ(vxGetGameWindow(), &windows.game);
    // The game window is hooked first, then the one above it. Unhooking at the end of the test
    // runs in the opposite order.
    EXPECT_EQ(windows.events, (std::vector<std::string>{"hook game gameproc", "hook top topproc"}));

    // The null device validates the window on a paint message with a zero
    // first parameter, and consumes nothing.
    windows.events.clear();
    // An arbitrary start value that shows whether the procedure writes a result for a message it
    // does not consume.
    int32_t result = 99;
    EXPECT_FALSE(vxGameWindowProc(result, &windows.game, vx::WM_PAINT_MESSAGE, 0, 0));
    EXPECT_FALSE(vxGameWindowProc(result, &windows.game, vx::WM_PAINT_MESSAGE, 1, 0));
    EXPECT_EQ(result, 99);
    // Two paint messages but one event: the message with first parameter 1 was passed over.
    EXPECT_EQ(windows.events, std::vector<std::string>{"validate game"});

    windows.events.clear();
    vxControl(vx::CONTROL_HOOK_WINDOW, nullptr);
    EXPECT_EQ(vxGetGameWindow(), nullptr);
    EXPECT_EQ(windows.events, (std::vector<std::string>{"unhook top topproc", "unhook game gameproc"}));
}

// The fixture has removed any window services, so there is no window to find. The hook request
// still returns 0 and records no game window, and the unhook request must cope with nothing having
// been hooked.
TEST_F(DeviceLayerTest, HookWithoutWindowServicesOnlyForwards)
{
    ASSERT_TRUE(OpenNull());
    int hook = 1;
    EXPECT_EQ(vxControl(vx::CONTROL_HOOK_WINDOW, &hook), 0);
    EXPECT_EQ(vxGetGameWindow(), nullptr);
    vxControl(vx::CONTROL_HOOK_WINDOW, nullptr);
}

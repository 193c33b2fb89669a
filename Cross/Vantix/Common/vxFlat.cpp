// The flat device functions and their render-state cache.
#include "Cross/Vantix/Common/Vantix.h"

#include "Cross/Vantix/Common/DeviceLayerGlobals.h"
#include "Engine/Debug/Debug.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace vx {

// Forwards the program's rendering calls to the active device and keeps a copy of the state in the
// shared layer globals, so that state getters can answer from there. One group of setters does
// nothing without a device and updates the cache only alongside it; another, for lighting, fog and
// the stencil switch, stores the value even when no device is active. Scenes nest through a depth
// counter, and draw calls are dropped outside a scene. After a successful mode change the cached
// targets and rectangles are sent to the device again.
DeviceLayerGlobals::DeviceLayerGlobals()
{
    // The light cache starts all zero, not with a LightDesc's defaults.
    const auto zeroLight = std::bit_cast<LightDesc>(std::array<unsigned char, sizeof(LightDesc)>{});
    for (LightDesc& light : lights) light = zeroLight;
}

DeviceLayerGlobals& DeviceLayerGlobals::Instance()
{
    // Built on the first call, so it is ready whichever function is used first. The driver code in
    // vxDriver.cpp works on this same object.
    static DeviceLayerGlobals s_globals;
    return s_globals;
}

} // namespace vx

namespace {

vx::DeviceLayerGlobals& G()
{
    return vx::DeviceLayerGlobals::Instance();
}

vx::Device* Dev()
{
    return G().device;
}

// The light cache holds eight lights; the bit tests of the mask raise the
// standard library's range error, as the lighting code has always done.
void CheckLightBit(int32_t index)
{
    if (index < 0 || index > 7) throw std::out_of_range("bitset");
}

// The softer counterpart of CheckLightBit: a bad index is traced and the caller returns, where the
// mask functions throw.
bool ValidLightSlot(int32_t index, const char* function)
{
    if (index >= 0 && index <= 7) return true;
    dbTracef("VANTIX - %s: light index %d out of range", function, index);
    return false;
}

void Copy4(float* to, const float* from)
{
    // Both pointers must be non-null and hold four floats that don't overlap.
    std::memcpy(to, from, 4 * sizeof(float));
}

} // namespace

vx::Device* vxGetDevice()
{
    return Dev();
}

int32_t vxResetState()
{
    vx::DeviceLayerGlobals& g = G();
    // Only forgets the pointer; Close, Release and the unloading of the library are the work of
    // vxDestroyDevice, which must run before this. Lights, fog, display mode and the built-in
    // table keep their contents.
    g.device = nullptr;
    g.driverList.clear();
    g.cache = vx::RenderStateCache{};
    g.gameWindow = nullptr;
    return -1;
}

void vxResetResources()
{
    if (Dev()) Dev()->ResetResources();
}

vx::Shader* vxCreateShader()
{
    return Dev() ? Dev()->CreateShader() : nullptr;
}

vx::Texture* vxCreateTexture()
{
    return Dev() ? Dev()->CreateTexture() : nullptr;
}

vx::VertexSet* vxCreateVertexSet()
{
    return Dev() ? Dev()->CreateVertexSet() : nullptr;
}

vx::PrimSet* vxCreatePrimSet()
{
    return Dev() ? Dev()->CreatePrimSet() : nullptr;
}

bool vxBeginScene()
{
    vx::DeviceLayerGlobals& g = G();
    if (!g.device) return false;
    // Only the outermost begin reaches the device. If it refuses, the depth stays 0 and no
    // matching end is owed.
    if (g.cache.sceneDepth == 0 && !g.device->BeginScene()) return false;
    ++g.cache.sceneDepth;
    return true;
}

bool vxEndScene()
{
    vx::DeviceLayerGlobals& g = G();
    if (!g.device || g.cache.sceneDepth == 0) return false;
    // Begin, begin, end, end takes the depth 1, 2, 1, 0, and the device ends its scene only at the
    // last step. Inner ends return true; the outermost returns the device's answer, with the depth
    // at 0 even if that is false.
    if (--g.cache.sceneDepth == 0) return g.device->EndScene();
    return true;
}

bool vxIsInScene()
{
    return G().cache.sceneDepth > 0;
}

int32_t vxPresent()
{
    return Dev() ? Dev()->Present() : 0;
}

void vxClear(int32_t flags, uint32_t colour, float depth, int32_t stencil)
{
    if (Dev()) Dev()->Clear(flags, colour, depth, stencil);
}

int32_t vxDeviceReservedA(int32_t value)
{
    if (Dev()) Dev()->ReservedA(value);
    return 0;
}

void vxNextFrame()
{
    if (Dev()) Dev()->NextFrame();
}

bool vxSetDepthBuffer(int32_t selector)
{
    // The cache changes only once the device has accepted the selector, so vxSetMode later puts
    // back a value that worked.
    if (!Dev() || !Dev()->SetDepthBuffer(selector)) return false;
    G().cache.depthBuffer = selector;
    return true;
}

int32_t vxGetDepthBuffer()
{
    return G().cache.depthBuffer;
}

bool vxSetRenderTarget(vx::Texture* target)
{
    if (!Dev() || !Dev()->SetRenderTarget(target)) return false;
    // Only the pointer is kept and no reference is taken here. The texture must outlive its time
    // as target, because vxSetMode passes it to the device again.
    G().cache.renderTarget = target;
    return true;
}

vx::Texture* vxGetRenderTarget()
{
    return G().cache.renderTarget;
}

void vxDrawPrimSet(vx::PrimSet* primSet)
{
    vx::DeviceLayerGlobals& g = G();
    // Outside a scene, or with no indices, the draw is dropped without a trace.
    if (!g.device || g.cache.sceneDepth <= 0 || !primSet || primSet->GetIndexCount() == 0) return;
    g.device->DrawPrimSet(primSet);
}

int32_t vxDrawPrimitives(vx::Shader* shader, int32_t type, const vx::ImmediateVertex* vertices, uint16_t count)
{
    vx::DeviceLayerGlobals& g = G();
    // A null vertex pointer is accepted only with a count of 0, and that call still goes to the
    // device.
    if (!g.device || g.cache.sceneDepth <= 0 || (!vertices && count > 0)) return 0;
    return g.device->DrawPrimitives(shader, type, vertices, count);
}

int32_t vxBeginBatch()
{
    return Dev() ? Dev()->BeginBatch() : 0;
}

void vxEndBatch()
{
    if (Dev()) Dev()->EndBatch();
}

void vxSetViewport(const float* rect)
{
    if (!Dev() || !rect) return;
    Dev()->SetViewport(rect);
    // Four floats in the order left, right, top, bottom are copied, so the caller's array may
    // change afterwards.
    Copy4(G().cache.viewport, rect);
}

void vxGetViewport(float* rect)
{
    Copy4(rect, G().cache.viewport);
}

void vxSetClipRect(const float* rect)
{
    if (!Dev() || !rect) return;
    Dev()->SetClipRect(rect);
    Copy4(G().cache.clipRect, rect);
}

void vxGetClipRect(float* rect)
{
    Copy4(rect, G().cache.clipRect);
}

void vxLoadMatrix(int32_t stack, const float* matrix)
{
    if (Dev()) Dev()->LoadMatrix(stack, matrix);
}

void vxMultMatrix(int32_t stack, const float* matrix)
{
    if (Dev()) Dev()->MultMatrix(stack, matrix);
}

void vxPushMatrix(int32_t stack)
{
    if (Dev()) Dev()->PushMatrix(stack);
}

void vxPopMatrix(int32_t stack)
{
    if (Dev()) Dev()->PopMatrix(stack);
}

void vxGetMatrix(int32_t stack, float* matrix)
{
    // Matrices aren't cached: the device holds the stacks. With no device the caller's array is
    // left unwritten, so it needs a value of its own beforehand.
    if (Dev()) Dev()->GetMatrix(stack, matrix);
}

void vxSetCullMode(int32_t mode)
{
    if (!Dev()) return;
    Dev()->SetCullMode(mode);
    G().cache.cullMode = mode;
}

int32_t vxGetCullMode()
{
    return G().cache.cullMode;
}

// These three entries do nothing: neither the device nor the cache sees the call.
void vxEmptyEntryA(int32_t, int32_t) {}
void vxEmptyEntryB(int32_t, int32_t) {}
void vxEmptyEntryC(int32_t, int32_t) {}

void vxSetFillMode(int32_t mode)
{
    if (!Dev()) return;
    Dev()->SetFillMode(mode);
    G().cache.fillMode = mode;
}

int32_t vxGetFillMode()
{
    return G().cache.fillMode;
}

void vxSetLight(int32_t index, const vx::LightDesc* light)
{
    if (!light || !ValidLightSlot(index, "vxSetLight")) return;
    // Stored before the device is looked at, so vxGetLight returns the new light even when no
    // device is active.
    G().lights[index] = *light;
    if (Dev()) Dev()->SetLight(index, light);
}

void vxGetLight(int32_t index, vx::LightDesc* light)
{
    if (!light || !ValidLightSlot(index, "vxGetLight")) return;
    *light = G().lights[index];
}

void vxSetLightTransformed(int32_t index, const vx::LightDesc* light)
{
    if (!light || !ValidLightSlot(index, "vxSetLightTransformed")) return;
    // Without a device there is no matrix to apply, and the light is stored as given.
    vx::LightDesc copy = *light;
    if (vx::Device* device = Dev()) {
        float m[16];
        device->GetMatrix(vx::MATRIX_MODELVIEW, m);
        if (copy.type != vx::LightDesc::Directional) {
            const float* p = light->position;
            // Row vector times matrix, with the translation in m[12] to m[14]: under a pure move
            // by (10, 0, 0) the position (1, 2, 3) becomes (11, 2, 3). It reads from the caller's
            // light because the copy is overwritten component by component.
            for (int c = 0; c < 3; ++c) copy.position[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        }
        if (copy.type != vx::LightDesc::Point) {
            const float* d = light->direction;
            // Directions leave out the translation row, so moving the model view doesn't turn the
            // light. A light that is neither Point nor Directional has both parts transformed.
            for (int c = 0; c < 3; ++c) copy.direction[c] = d[0] * m[c] + d[1] * m[4 + c] + d[2] * m[8 + c];
        }
        device->SetLight(index, &copy);
    }
    // The cache receives the transformed light, so passing the result of vxGetLight back in would
    // transform it twice.
    G().lights[index] = copy;
}

void vxSetAmbientColour(const float* rgba)
{
    if (!rgba) return;
    Copy4(G().cache.ambient, rgba);
    if (Dev()) Dev()->SetAmbientColour(rgba);
}

const float* vxGetAmbientColour()
{
    return G().cache.ambient;
}

void vxEnableLight(int32_t index, bool enable)
{
    // Must come before the shift, and it throws even when no device is active.
    CheckLightBit(index);
    // With mask 1, enabling light 2 gives 5, and then disabling light 0 gives 4.
    uint32_t& mask = G().cache.lightMask;
    if (enable)
        mask |= 1u << index;
    else
        mask &= ~(1u << index);
    if (Dev()) Dev()->EnableLight(index, enable);
}

bool vxIsLightEnabled(int32_t index)
{
    CheckLightBit(index);
    return (G().cache.lightMask >> index) & 1u;
}

uint32_t vxSetLightMask(uint32_t mask)
{
    // Replaces the whole mask unchecked; bits above 7 are kept but have no cached light behind
    // them.
    G().cache.lightMask = mask;
    if (Dev()) Dev()->SetLightMask(mask);
    return mask;
}

uint32_t vxGetLightMask()
{
    return G().cache.lightMask;
}

void vxSaveLighting(vx::LightingState* state)
{
    if (!state) return;
    const vx::DeviceLayerGlobals& g = G();
    state->lightMask = g.cache.lightMask;
    Copy4(state->ambient, g.cache.ambient);
    // Copies only enabled lights: mask 5 saves lights 0 and 2, and the other slots of the state
    // keep what they held. Those slots mean nothing to a reader of the state.
    for (int i = 0; i < 8; ++i)
        if (state->lightMask & (1u << i)) state->lights[i] = g.lights[i];
}

void vxRestoreLighting(const vx::LightingState* state)
{
    if (!state) return;
    vx::DeviceLayerGlobals& g = G();
    for (int i = 0; i < 8; ++i) {
        // A light that was off at the time of saving has no saved description, so its cached one
        // is left alone.
        if (!(state->lightMask & (1u << i))) continue;
        g.lights[i] = state->lights[i];
        if (g.device) g.device->SetLight(i, &state->lights[i]);
    }
    Copy4(g.cache.ambient, state->ambient);
    if (g.device) {
        g.device->SetAmbientColour(state->ambient);
        // Sent after the descriptions, so that the device already has the restored lights when the
        // mask switches them on.
        g.device->SetLightMask(state->lightMask);
    }
    g.cache.lightMask = state->lightMask;
}

void vxSetDepthWrite(bool enable)
{
    // Without a device the request is dropped and vxGetDepthWrite goes on reporting the old value.
    if (!Dev()) return;
    Dev()->SetDepthWrite(enable);
    G().cache.depthWrite = enable;
}

bool vxGetDepthWrite()
{
    return G().cache.depthWrite;
}

void vxSetDepthFunc(int32_t comparison)
{
    if (!Dev()) return;
    Dev()->SetDepthFunc(comparison);
    G().cache.depthFunc = comparison;
}

int32_t vxGetDepthFunc()
{
    return G().cache.depthFunc;
}

void vxSetDepthRange(float nearValue, float farValue)
{
    if (!Dev()) return;
    Dev()->SetDepthRange(nearValue, farValue);
    G().cache.depthRange[0] = nearValue;
    G().cache.depthRange[1] = farValue;
}

// Both pointers are written without a test, so neither may be null.
void vxGetDepthRange(float* nearValue, float* farValue)
{
    *nearValue = G().cache.depthRange[0];
    *farValue = G().cache.depthRange[1];
}

void vxSetDepthBias(float bias)
{
    if (!Dev()) return;
    Dev()->SetDepthBias(bias);
    G().cache.depthBias = bias;
}

float vxGetDepthBias()
{
    return G().cache.depthBias;
}

void vxEnableStencil(bool enable)
{
    // Unlike the other stencil setters, this one records the switch even without a device.
    G().cache.stencilEnable = enable;
    if (Dev()) Dev()->EnableStencil(enable);
}

bool vxIsStencilEnabled()
{
    return G().cache.stencilEnable;
}

void vxSetStencilWriteMask(uint32_t mask)
{
    if (!Dev()) return;
    Dev()->SetStencilWriteMask(mask);
    G().cache.stencilWriteMask = mask;
}

uint32_t vxGetStencilWriteMask()
{
    return G().cache.stencilWriteMask;
}

void vxSetStencilFunc(int32_t comparison, int32_t reference, uint32_t mask)
{
    if (!Dev()) return;
    Dev()->SetStencilFunc(comparison, reference, mask);
    G().cache.stencilFunc = comparison;
    G().cache.stencilRef = reference;
    G().cache.stencilMask = mask;
}

void vxGetStencilFunc(int32_t* comparison, int32_t* reference, uint32_t* mask)
{
    *comparison = G().cache.stencilFunc;
    *reference = G().cache.stencilRef;
    *mask = G().cache.stencilMask;
}

void vxSetStencilOps(int32_t fail, int32_t depthFail, int32_t pass)
{
    if (!Dev()) return;
    Dev()->SetStencilOps(fail, depthFail, pass);
    // The slots hold fail, depth fail and pass in that order, and vxGetStencilOps relies on it.
    G().cache.stencilOps[0] = fail;
    G().cache.stencilOps[1] = depthFail;
    G().cache.stencilOps[2] = pass;
}

void vxGetStencilOps(int32_t* fail, int32_t* depthFail, int32_t* pass)
{
    *fail = G().cache.stencilOps[0];
    *depthFail = G().cache.stencilOps[1];
    *pass = G().cache.stencilOps[2];
}

void vxSetFog(const vx::FogDesc* fog)
{
    if (!fog) return;
    // The fog description sits outside the render-state cache, so vxResetState clears the fog
    // switch but not this.
    G().fog = *fog;
    if (Dev()) Dev()->SetFog(fog);
}

void vxGetFog(vx::FogDesc* fog)
{
    *fog = G().fog;
}

bool vxEnableFog(bool enable)
{
    G().cache.fogEnable = enable;
    // The return value is the device's answer, while vxIsFogEnabled reports what was asked for;
    // the two can differ.
    return Dev() ? Dev()->EnableFog(enable) : enable;
}

bool vxIsFogEnabled()
{
    return G().cache.fogEnable;
}

void vxSetColourWriteMask(uint32_t mask)
{
    if (!Dev()) return;
    Dev()->SetColourWriteMask(mask);
    G().cache.colourWriteMask = mask;
}

uint32_t vxGetColourWriteMask()
{
    return G().cache.colourWriteMask;
}

void* vxGetUIRenderer()
{
    return Dev() ? Dev()->GetUIRenderer() : nullptr;
}

void vxDeviceReservedB()
{
    // Despite its name this calls the interface's ReservedD; the interface's ReservedB takes two
    // integers and isn't called here.
    if (Dev()) Dev()->ReservedD();
}

const vx::DisplayMode* vxGetMode()
{
    vx::DeviceLayerGlobals& g = G();
    if (g.device) {
        // Asks the device each time and keeps the last answer, which is what a caller gets once
        // the device is gone. The pointer leads to the shared record, so later calls may change
        // what it shows.
        if (const vx::DisplayMode* mode = g.device->GetMode()) g.mode = *mode;
    }
    return &g.mode;
}

int32_t vxSetMode(const vx::DisplayMode* mode)
{
    vx::DeviceLayerGlobals& g = G();
    if (!g.device || !mode) return 0;
    const int32_t result = g.device->SetMode(mode);
    // Only 2 means the mode was set; on 0 (failed) or 1 (fatal) the stored mode and the device's
    // targets are left as they were.
    if (result != 2) return result;
    g.mode = *mode;
    // A mode change loses the device's targets: put back what the program
    // believes is set.
    g.device->SetDepthBuffer(g.cache.depthBuffer);
    // These calls go straight to the device because the cache already holds the values, and their
    // results are ignored. Other cached state, such as cull mode or lights, isn't sent again.
    g.device->SetRenderTarget(g.cache.renderTarget);
    g.device->SetViewport(g.cache.viewport);
    g.device->SetClipRect(g.cache.clipRect);
    return 2;
}

#pragma once
// The device layer's entry points. The program never holds a device: every
// draw and render state goes through these flat functions over the one
// active device, which a driver library or the built-in null device
// provides.
//
// With no active device every forwarding function makes no device call and
// returns 0, null or false. Most render states keep a cached copy so that
// callers can read a state back, save and restore it without asking the
// device; getters never call the device. When the copy is written:
//   D  after the device call, only when a device exists
//   A  always, device or not (a later device can be brought up to date)
//   S  only when the device reports success
//
// Driver libraries (Linux): files named "vx*.so" without '_' in the
// drivers folder (Plat::File::GetPathDrivers()), exporting
//   DriverArray vxInspectDLL(int32_t* version, int32_t* revision, int32_t* status)
//   vx::Device* vxCreateDevice(int32_t adapter, const char* name)
// (see vxDriver.h). A description named "Null" opens the null device.
//
// Main thread only; the state is program-wide and unguarded.
#include "Cross/Vantix/Common/vxInterfaces.h"

#include <cstdint>
#include <vector>

// --- Driver discovery and device opening ----------------------------------

// Lists every usable device of every driver library in `folder` (a prefix:
// it ends in a path separator), then of the built-in drivers. *status ends
// with the last status a driver wrote (1: no supported device).
const std::vector<vx::DriverDesc>& vxEnumerateDrivers(int32_t* status, const char* folder);
// The same list for a set-up that names its device: the library named
// after the device ("<folder>vx<name in lower case>.so", e.g. vxnull.so for
// "Null") is asked first, and when it lists that device (name without
// regard to case) on `adapter`, the other libraries are never loaded and
// the list holds its devices and the built-in drivers'. Otherwise, or with
// no name, every library is asked as vxEnumerateDrivers does. Inspecting a
// driver can cost a great deal: the OpenGL driver starts its libraries and a
// software rasteriser, tens of megabytes that stay mapped for the run.
const std::vector<vx::DriverDesc>& vxEnumerateDriversFor(int32_t* status, const char* folder, const char* deviceName,
                                                         int32_t adapter);
const std::vector<vx::DriverDesc>& vxGetDriverList();
// False when a device is already open or creation fails (traced).
bool vxOpenDevice(const vx::DriverDesc* desc);
// Closes and releases the device and unloads its library; the state cache
// is left as it was.
void vxDestroyDevice();
// The active driver's description, refreshed from the device when open.
const vx::DriverDesc* vxGetDriverInfo();
// The device currently open, or null (for the layer's own helpers and tests).
vx::Device* vxGetDevice();
// Forgets the device and the driver list and resets every cached state to
// its default. Returns -1.
int32_t vxResetState();

// --- Resources ----------------------------------------------------------------
void vxResetResources();
vx::Shader* vxCreateShader();
vx::Texture* vxCreateTexture();
vx::VertexSet* vxCreateVertexSet();
vx::PrimSet* vxCreatePrimSet();

// --- Frame ----------------------------------------------------------------------
// Scenes nest: only the outermost begin and end reach the device. False from
// begin means the frame must not draw (depth stays 0). An end at depth 0 is
// false.
bool vxBeginScene();
bool vxEndScene();
bool vxIsInScene();
int32_t vxPresent();
void vxClear(int32_t flags, uint32_t colour, float depth, int32_t stencil);
int32_t vxDeviceReservedA(int32_t value);
void vxNextFrame();

// --- Targets (S) ----------------------------------------------------------------
bool vxSetDepthBuffer(int32_t selector);
int32_t vxGetDepthBuffer();
bool vxSetRenderTarget(vx::Texture* target);
vx::Texture* vxGetRenderTarget();

// --- Drawing (only inside a scene) -------------------------------------------
// Skips a prim set with no indices.
void vxDrawPrimSet(vx::PrimSet* primSet);
// Returns the device's result, or 0 (nothing drawn) outside a scene.
int32_t vxDrawPrimitives(vx::Shader* shader, int32_t type, const vx::ImmediateVertex* vertices, uint16_t count);
int32_t vxBeginBatch();
void vxEndBatch();

// --- Viewport and clip rectangle (D): left, right, top, bottom ---------------
void vxSetViewport(const float* rect);
void vxGetViewport(float* rect);
void vxSetClipRect(const float* rect);
void vxGetClipRect(float* rect);

// --- Matrix stacks: 0 projection, 1 model-view -------------------------------
void vxLoadMatrix(int32_t stack, const float* matrix);
void vxMultMatrix(int32_t stack, const float* matrix);
void vxPushMatrix(int32_t stack);
void vxPopMatrix(int32_t stack);
void vxGetMatrix(int32_t stack, float* matrix);

// --- Rasteriser (D) -------------------------------------------------------------
void vxSetCullMode(int32_t mode); // 0 none, 1 and 2 the two windings
int32_t vxGetCullMode();
void vxEmptyEntryA(int32_t, int32_t);
void vxEmptyEntryB(int32_t, int32_t);
void vxEmptyEntryC(int32_t, int32_t);
void vxSetFillMode(int32_t mode); // 0 solid, 1 wireframe
int32_t vxGetFillMode();

// --- Lights (A) -------------------------------------------------------------------
// Light indices 0 to 7; EnableLight / IsLightEnabled throw std::out_of_range
// ("bitset") above 7, the others refuse such an index with a trace.
void vxSetLight(int32_t index, const vx::LightDesc* light);
void vxGetLight(int32_t index, vx::LightDesc* light);
// The light given in model space: position and direction are taken through
// the top of the model-view stack before the device sees them.
void vxSetLightTransformed(int32_t index, const vx::LightDesc* light);
void vxSetAmbientColour(const float* rgba);
const float* vxGetAmbientColour();
void vxEnableLight(int32_t index, bool enable);
bool vxIsLightEnabled(int32_t index);
uint32_t vxSetLightMask(uint32_t mask);
uint32_t vxGetLightMask();
void vxSaveLighting(vx::LightingState* state);
void vxRestoreLighting(const vx::LightingState* state);

// --- Depth and stencil -----------------------------------------------------------
void vxSetDepthWrite(bool enable); // D
bool vxGetDepthWrite();
void vxSetDepthFunc(int32_t comparison); // D; 2 less-or-equal, 7 always
int32_t vxGetDepthFunc();
void vxSetDepthRange(float nearValue, float farValue); // D
void vxGetDepthRange(float* nearValue, float* farValue);
void vxSetDepthBias(float bias); // D
float vxGetDepthBias();
void vxEnableStencil(bool enable); // A
bool vxIsStencilEnabled();
void vxSetStencilWriteMask(uint32_t mask); // D
uint32_t vxGetStencilWriteMask();
void vxSetStencilFunc(int32_t comparison, int32_t reference, uint32_t mask); // D
void vxGetStencilFunc(int32_t* comparison, int32_t* reference, uint32_t* mask);
void vxSetStencilOps(int32_t fail, int32_t depthFail, int32_t pass); // D
void vxGetStencilOps(int32_t* fail, int32_t* depthFail, int32_t* pass);

// --- Fog (A) and colour writes (D) ----------------------------------------------
void vxSetFog(const vx::FogDesc* fog);
void vxGetFog(vx::FogDesc* fog);
bool vxEnableFog(bool enable);
bool vxIsFogEnabled();
void vxSetColourWriteMask(uint32_t mask);
uint32_t vxGetColourWriteMask();

void* vxGetUIRenderer();
void vxDeviceReservedB();

// --- Display mode ------------------------------------------------------------------
// The cached mode, refreshed from the device when one is open.
const vx::DisplayMode* vxGetMode();
// 0 failed, 1 fatal, 2 set. On 2 the mode is cached and the cached depth
// buffer, render target, viewport and clip rectangle are re-applied.
int32_t vxSetMode(const vx::DisplayMode* mode);

// --- Control side channel ------------------------------------------------------------
// CONTROL_HOOK_WINDOW with non-null data hooks the game window and its
// top-level window (see vxWindow.h), with null unhooks them; every
// operation is then forwarded to the device. Null without a device.
intptr_t vxControl(int32_t operation, void* data);

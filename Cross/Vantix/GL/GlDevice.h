#pragma once
// A device that draws with OpenGL's compatibility profile through EGL: the
// frame is an RGBA8 colour buffer with a 24-bit depth and 8-bit stencil
// buffer in a framebuffer object of the mode's size, and Present sets it
// aside (drawing goes on in a second colour buffer) so that the frame grab
// returns the last presented picture. Off
// screen until the window hook names an X11 window; from then on Present
// also copies the frame into the window and swaps its buffers.
//
// It starts from the null device: everything it does not draw for real yet
// keeps the null device's behaviour (states kept, nothing drawn), so the
// device is complete and safe where its drawing is not.
//
// Every state call goes through the device's GlStateCache, which leaves out
// the calls that change nothing; kGlControlStateCache switches it off and
// kGlControlStateCounts tells how many calls it made and left out.
//
// The frame follows the conventions of the program's matrices: row vectors,
// clip depth 0 to 1, the viewport's top at the top of the picture.
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/GL/GlFrameRate.h"
#include "Cross/Vantix/GL/GlFunctions.h"
#include "Cross/Vantix/GL/GlShaderGraph.h"
#include "Cross/Vantix/GL/GlStateCache.h"
#include "Cross/Vantix/GL/GlTexture.h"
#include "Cross/Vantix/GL/GlWindowSurface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

// The description the driver lists and the open device reports.
const DriverDesc& GlDriverDescription();

// EGL's display without a window system, initialised, with a config that
// has the frame's buffers; false (and a trace line) when there is none.
bool OpenGlDisplay(EGLDisplay* display, EGLConfig* config);

class GlDevice : public NullDevice {
public:
    GlDevice() = default;
    ~GlDevice() override;

    // Makes the context and the frame; false (traced) when EGL or OpenGL
    // cannot run.
    bool Open() override;
    void Close() override;
    const DriverDesc* GetDriverInfo() override { return &GlDriverDescription(); }
    // Resizes the frame to the mode's size (the null device's bookkeeping
    // otherwise). Sizes outside what OpenGL renders are refused (0).
    int32_t SetMode(const DisplayMode* mode) override;
    Texture* CreateTexture() override;
    VertexSet* CreateVertexSet() override;
    PrimSet* CreatePrimSet() override;
    // The window hook (its data a Plat::NativeWindow, or null) moves the
    // device into an X11 window, or back off screen for null or no window
    // system; a window that cannot be drawn into leaves the device off
    // screen (one trace line). The context is made anew on the window's
    // display: the frame is made again at its size, and resources made
    // before the hook (the program makes none before it) are lost.
    // kGlControlSwapInterval tells the swap interval; kGlControlStateCache
    // and kGlControlStateCounts switch and count the state cache;
    // kGlControlProgramCount tells how many shader-graph programs are made.
    // Besides the frame grab (2 and 3): 6 sets the projection offset, x and
    // y as fractions of the frame (the picture moves right and up), with
    // null or zeros for none; 7 with 1 ends the jitter and the offset with
    // it (7 with null, while it runs, changes nothing). Only the frame is
    // offset, never a texture drawn into.
    intptr_t Control(int32_t operation, void* data) override;
    // 1 the frame's depth buffer, 2 an off-screen one of the render
    // target's size; the frame itself always draws with its own.
    bool SetDepthBuffer(int32_t selector) override;
    // Draws into a renderable texture of this device from now on, null back
    // into the frame. The viewport and clip rectangle are fractions of what
    // is drawn into.
    bool SetRenderTarget(Texture* target) override;
    int32_t Present() override;
    void Clear(int32_t flags, uint32_t colour, float depth, int32_t stencil) override;
    // Draws the prim set's index range over its vertex set with its
    // shader. Every index drawn is checked against the vertex count first:
    // a prim set with an index past its vertices is refused whole (traced
    // once per prim set), so nothing is ever read past the vertices. The
    // index range is cut to the index array; the vertex range is not
    // needed, as the vertices are drawn from memory.
    void DrawPrimSet(PrimSet* primSet) override;
    int32_t DrawPrimitives(Shader* shader, int32_t type, const ImmediateVertex* vertices, int32_t count) override;
    void SetViewport(const float* rect) override;
    void SetClipRect(const float* rect) override;
    Shader* CreateShader() override;
    // Cull mode 1 culls faces that wind counter-clockwise on the screen,
    // 2 clockwise ones, 0 none.
    void SetCullMode(int32_t mode) override;
    void SetFillMode(int32_t mode) override;
    void SetDepthWrite(bool enable) override;
    void SetDepthFunc(int32_t comparison) override;
    void SetDepthRange(float nearValue, float farValue) override;
    // In depth units (the range 0 to 1), added to every depth drawn.
    void SetDepthBias(float bias) override;
    void EnableStencil(bool enable) override;
    void SetStencilWriteMask(uint32_t mask) override;
    void SetStencilFunc(int32_t comparison, int32_t reference, uint32_t mask) override;
    // 0 keep, 1 zero, 2 replace, 3 and 4 saturating increment and
    // decrement, 5 invert, 6 and 7 wrapping increment and decrement.
    void SetStencilOps(int32_t fail, int32_t depthFail, int32_t pass) override;
    // Bit 0 red, 1 green, 2 blue, 3 alpha.
    void SetColourWriteMask(uint32_t mask) override;
    // Lights 0 to 7, in eye space (the space after the model-view matrix,
    // as the device layer's transformed lights give them); type 3 lights
    // as a directional light. A spot's cone angles are whole angles: full
    // light inside half the inner one, none outside half the outer one,
    // the falloff as the power between. Other indices are ignored.
    void SetLight(int32_t index, const LightDesc* light) override;
    void SetAmbientColour(const float* rgba) override;
    // Light i is on while bit i of the mask is set; EnableLight sets or
    // clears one bit of the same mask. A light node lights with the lights
    // that are on and in its own mask.
    void EnableLight(int32_t index, bool enable) override;
    void SetLightMask(uint32_t mask) override;
    // Fog by the eye-space depth: mode 0 linear from start to end, 1
    // exponential and 2 squared exponential by the density.
    void SetFog(const FogDesc* fog) override;
    // Returns the state set.
    bool EnableFog(bool enable) override;

private:
    // The context's limits and first states and a frame of that size, on
    // the context just made current.
    bool StartContext(int32_t width, int32_t height);
    void HookWindow(const Plat::NativeWindow* window);
    // The mode's vsync as the window's swap interval (MODE_NOVSYNC: 0).
    void ApplySwapInterval();
    // The frame into the window's back buffer, and the buffers swapped;
    // the window's frame rate traced once a period.
    void PresentToWindow();
    bool MakeFrame(int32_t width, int32_t height);
    void FreeFrame();
    // Binds the render target's framebuffer, or the frame's.
    void BindDrawTarget();
    // Before drawing into the frame: the last presented picture copied back
    // into a stale frame, unless `clearsWhole` (a colour clear of the whole
    // frame is what comes, which makes the old picture unseen).
    void RestoreFrame(bool clearsWhole);
    bool AttachTarget();
    void FreeTarget();
    void ApplyRectangles();
    void ApplyMatrices();
    // The shader-wide states (blend, alpha test) and the shader's program;
    // false when the draw must be left out.
    bool ApplyShader(Shader* shader);

    // What the context holds, shared with the textures (which may be
    // released after the device); declared before the graph that uses it.
    std::shared_ptr<GlStateCache> m_state = std::make_shared<GlStateCache>();

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_inWindow = false;
    uint64_t m_windowId = 0;
    int32_t m_swapInterval = -1;
    bool m_swapFailed = false;
    GlFrameRate m_windowFrameRate;
    void* m_library = nullptr;
    GLint m_maxSize = 0;
    GlTextureLimits m_textureLimits;

    // The frame drawn into and the frame last presented take turns in two
    // colour buffers: Present hands the drawn one to m_shown and draws on
    // in the other, so no picture is copied per frame. The one drawn into
    // then holds an older picture: m_frameStale until the frame is cleared
    // whole, or the presented picture is copied in before anything else
    // draws into it (RestoreFrame), so drawing always goes on over the
    // last presented picture as with one buffer.
    GLuint m_frame = 0;
    GLuint m_frameBuffers[2] = {0, 0}; // the colour buffer drawn into, depth and stencil
    GLuint m_shown = 0;
    GLuint m_shownBuffer = 0; // the colour buffer last presented
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_hasShown = false;
    bool m_frameStale = false;
    bool m_packInvert = false; // the grab's rows turned over by the read itself

    // The texture drawn into (0: the frame), its framebuffer and its
    // off-screen depth and stencil buffer.
    GLuint m_target = 0;
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
    GLuint m_targetFrame = 0;
    GLuint m_targetDepth = 0;
    int32_t m_targetDepthSize[2] = {0, 0};
    int32_t m_depthBuffer = 1;
    float m_projectionOffset[2] = {0.0f, 0.0f};

    float m_viewport[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float m_clipRect[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    GLint m_viewportPixels[4] = {0, 0, 0, 0}; // x, y from the top, width, height

    bool m_depthWrite = true;
    uint32_t m_stencilWriteMask = 0xFFFFFFFFu;
    uint32_t m_colourWriteMask = 0xFu;

    GlShaderGraph m_graph{*m_state};
    GlLighting m_lighting;
    GlFog m_fog;
    std::vector<uint16_t> m_indices; // a prim set's indices at its draw

    std::vector<uint8_t> m_grabPixels;
    FrameGrab m_grab;
};

// Comparison codes of depth, stencil and alpha tests: 0 less, 1 equal,
// 2 less or equal, 3 greater, 4 not equal, 5 greater or equal, 6 never,
// 7 always. Anything else is taken as always.
GLenum ComparisonOf(int32_t comparison);

// A null shader that also keeps its alpha test, which the device draws.
class GlShader : public NullShader {
public:
    explicit GlShader(NullDevice* owner) : NullShader(owner) {}

    void SetAlphaCompare(int32_t comparison) override { m_alphaCompare = comparison; }
    int32_t GetAlphaCompare() override { return m_alphaCompare; }
    void SetAlphaReference(uint8_t reference) override { m_alphaReference = reference; }
    uint8_t GetAlphaReference() override { return m_alphaReference; }

private:
    int32_t m_alphaCompare = kCompareAlways;
    uint8_t m_alphaReference = 0;
};

} // namespace vx

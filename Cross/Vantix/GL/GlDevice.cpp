#include "Cross/Vantix/GL/GlDevice.h"

#include "Cross/Vantix/Common/NullDisplayModes.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "Cross/Vantix/GL/GlVertexSet.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace vx {
namespace {

// The driver cannot reach the program's log: its trace lines go to the
// standard error stream, with the device layer's prefix.
void Trace(const char* text)
{
    std::fprintf(stderr, "VANTIX - OpenGL driver: %s\n", text);
}

// The super-screenshot's controls: the projection offset and the end of
// the jitter.
constexpr int32_t kControlProjectionOffset = 6;
constexpr int32_t kControlProjectionJitter = 7;

constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;

GLenum PrimitiveMode(int32_t type, int32_t count, int32_t* used)
{
    // Whole primitives only: a trailing partial one is left out, as a
    // rasteriser would drop it anyway.
    switch (type) {
    case PRIM_POINTLIST: *used = count; return GL_POINTS;
    case PRIM_LINELIST: *used = count - count % 2; return GL_LINES;
    case PRIM_LINESTRIP: *used = count >= 2 ? count : 0; return GL_LINE_STRIP;
    case PRIM_TRIANGLELIST: *used = count - count % 3; return GL_TRIANGLES;
    case PRIM_TRIANGLESTRIP: *used = count >= 3 ? count : 0; return GL_TRIANGLE_STRIP;
    case PRIM_TRIANGLEFAN: *used = count >= 3 ? count : 0; return GL_TRIANGLE_FAN;
    default: *used = 0; return GL_POINTS;
    }
}

GLenum BlendFactorOf(int32_t factor)
{
    switch (factor) {
    case Blend_Zero: return GL_ZERO;
    case Blend_One: return GL_ONE;
    case 2: return GL_SRC_COLOR;
    case 3: return GL_ONE_MINUS_SRC_COLOR;
    case Blend_DestColour: return GL_DST_COLOR;
    case 5: return GL_ONE_MINUS_DST_COLOR;
    case Blend_SrcAlpha: return GL_SRC_ALPHA;
    case Blend_InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case 8: return GL_DST_ALPHA;
    case 9: return GL_ONE_MINUS_DST_ALPHA;
    default: return GL_ONE;
    }
}

bool HasExtension(const char* wanted)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, wanted) == 0) return true;
    }
    return false;
}

// Whether the context takes S3TC blocks as they are. The variable
// GRAVETIDE_GL_DECODE_BLOCKS (set to anything but "0") makes the driver
// decode them itself, as on a context without the extension.
bool UploadsCompressedBlocks()
{
    const char* decode = std::getenv("GRAVETIDE_GL_DECODE_BLOCKS");
    if (decode && std::strcmp(decode, "0") != 0) return false;
    return HasExtension("GL_EXT_texture_compression_s3tc");
}

// Rows `a` and `b` of `rowBytes` each swapped, through `scratch`.
void SwapRows(uint8_t* a, uint8_t* b, uint8_t* scratch, size_t rowBytes)
{
    std::memcpy(scratch, a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, scratch, rowBytes);
}

GLenum StencilOpOf(int32_t op)
{
    static constexpr GLenum kOps[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                      GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 0 && op < 8 ? kOps[op] : GL_KEEP;
}

} // namespace

GLenum ComparisonOf(int32_t comparison)
{
    static constexpr GLenum kComparisons[] = {GL_LESS,     GL_EQUAL,  GL_LEQUAL, GL_GREATER,
                                              GL_NOTEQUAL, GL_GEQUAL, GL_NEVER,  GL_ALWAYS};
    return comparison >= 0 && comparison < 8 ? kComparisons[comparison] : GL_ALWAYS;
}

const DriverDesc& GlDriverDescription()
{
    static const DriverDesc s_desc = [] {
        DriverDesc d;
        static constexpr uint8_t kId[16] = {0x3A, 0x91, 0x5C, 0x0E, 0x77, 0x42, 0x4B, 0x1D,
                                            0xA8, 0x63, 0x2F, 0xC4, 0x90, 0x5B, 0xE1, 0x07};
        std::memcpy(d.id, kId, sizeof kId);
        d.name = kGlDeviceName;
        d.description = "OpenGL compatibility profile through EGL, off screen";
        d.modes = NullDisplayModes();
        // A depth-24 stencil-8 frame with colour write masks, as the null
        // device reports.
        d.capabilityFlags = kNullDriverCapabilities;
        return d;
    }();
    return s_desc;
}

bool OpenGlDisplay(EGLDisplay* display, EGLConfig* config)
{
    // Traces why when the library or a function is missing.
    if (!LoadGlFunctions()) return false;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        Trace("EGL has no platform displays; the device cannot run");
        return false;
    }
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        Trace("no EGL display without a window system could be opened; the device cannot run");
        return false;
    }
    static constexpr EGLint kAttributes[] = {EGL_SURFACE_TYPE,
                                             EGL_PBUFFER_BIT,
                                             EGL_RENDERABLE_TYPE,
                                             EGL_OPENGL_BIT,
                                             EGL_RED_SIZE,
                                             8,
                                             EGL_GREEN_SIZE,
                                             8,
                                             EGL_BLUE_SIZE,
                                             8,
                                             EGL_ALPHA_SIZE,
                                             8,
                                             EGL_DEPTH_SIZE,
                                             24,
                                             EGL_STENCIL_SIZE,
                                             8,
                                             EGL_NONE};
    EGLint found = 0;
    if (!eglChooseConfig(d, kAttributes, config, 1, &found) || found < 1) {
        Trace("EGL offers no OpenGL configuration with depth and stencil; the device cannot run");
        eglTerminate(d);
        return false;
    }
    *display = d;
    return true;
}

// --- GlDevice --------------------------------------------------------------------

GlDevice::~GlDevice()
{
    Close();
}

bool GlDevice::Open()
{
    if (m_context != EGL_NO_CONTEXT) return true;
    GlSurfaces surfaces;
    if (!MakeOffscreenSurfaces(&surfaces)) return false;
    m_display = surfaces.display;
    m_surface = surfaces.surface;
    m_context = surfaces.context;
    if (!StartContext(kDefaultWidth, kDefaultHeight)) {
        Trace("the frame buffer could not be made");
        Close();
        return false;
    }
    return true;
}

bool GlDevice::StartContext(int32_t width, int32_t height)
{
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &m_maxSize);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_textureLimits.maxSize);
    m_textureLimits.compressedBlocks = UploadsCompressedBlocks();
    m_packInvert = HasExtension("GL_MESA_pack_invert");
    // The program's conventions: clip depth 0 to 1, and the first row of
    // the frame (and of a texture drawn into) is its top, so the viewport's
    // top needs no flipping. The grab's rows are turned over at Present.
    // A new context holds OpenGL's defaults, not what the last one held.
    m_state->Invalidate();
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    m_state->Enable(GL_DEPTH_TEST, true);
    m_state->DepthFunc(GL_LEQUAL);
    m_state->Enable(GL_CULL_FACE, false);
    m_state->Enable(GL_LIGHTING, false);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return MakeFrame(width, height);
}

void GlDevice::HookWindow(const Plat::NativeWindow* window)
{
    if (m_context == EGL_NO_CONTEXT) return;
    const bool toWindow = window && window->system != Plat::NativeWindow::None;
    if (!toWindow && !m_inWindow) return;
    if (toWindow && m_inWindow && window->window == m_windowId) return;
    GlSurfaces next;
    if (!(toWindow ? MakeWindowSurfaces(*window, &next) : MakeOffscreenSurfaces(&next))) {
        // Drawing goes on where it was; the attempt may have changed what
        // is current.
        eglMakeCurrent(m_display, m_surface, m_surface, m_context);
        m_state->Invalidate();
        return;
    }
    // The old context's objects go with it.
    const int32_t width = m_width > 0 ? m_width : kDefaultWidth;
    const int32_t height = m_height > 0 ? m_height : kDefaultHeight;
    eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    FreeTarget();
    m_graph.Release();
    FreeFrame();
    GlSurfaces old{m_display, m_surface, m_context, m_inWindow};
    DestroySurfaces(&old);
    eglMakeCurrent(next.display, next.surface, next.surface, next.context);
    m_display = next.display;
    m_surface = next.surface;
    m_context = next.context;
    m_inWindow = next.window;
    m_windowId = m_inWindow ? window->window : 0;
    m_swapInterval = -1;
    m_swapFailed = false;
    m_windowFrameRate.Reset();
    if (!StartContext(width, height) && !MakeFrame(kDefaultWidth, kDefaultHeight))
        Trace("no frame could be made on the new context; nothing is drawn");
    ApplySwapInterval();
}

void GlDevice::ApplySwapInterval()
{
    if (!m_inWindow) return;
    const int32_t interval = (GetMode()->modeFlags & MODE_NOVSYNC) ? 0 : 1;
    if (interval == m_swapInterval) return;
    // A surface that keeps its own interval still shows every frame.
    if (!eglSwapInterval(m_display, interval)) Trace("the window's swap interval could not be set");
    m_swapInterval = interval;
}

void GlDevice::Close()
{
    if (m_display == EGL_NO_DISPLAY) return;
    if (m_context != EGL_NO_CONTEXT) {
        FreeTarget();
        m_graph.Release();
        FreeFrame();
    }
    // The display is left initialised (DestroySurfaces says why).
    GlSurfaces surfaces{m_display, m_surface, m_context, m_inWindow};
    DestroySurfaces(&surfaces);
    eglReleaseThread();
    m_surface = EGL_NO_SURFACE;
    m_context = EGL_NO_CONTEXT;
    m_display = EGL_NO_DISPLAY;
    m_inWindow = false;
    m_windowId = 0;
    m_swapInterval = -1;
    m_state->Invalidate();
}

bool GlDevice::MakeFrame(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > m_maxSize || height > m_maxSize) return false;
    FreeFrame();
    glGenFramebuffers(1, &m_frame);
    glGenRenderbuffers(2, m_frameBuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, m_frameBuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_frameBuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frame);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_frameBuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_frameBuffers[1]);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    glGenFramebuffers(1, &m_shown);
    glGenRenderbuffers(1, &m_shownBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_shownBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_shown);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_shownBuffer);
    // The same depth and stencil buffer as the frame's, so that the two
    // framebuffers can trade places at Present.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_frameBuffers[1]);
    const bool shownComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, m_frame);
    if (!complete || !shownComplete) {
        FreeFrame();
        return false;
    }
    m_width = width;
    m_height = height;
    m_hasShown = false;
    m_frameStale = false;
    ApplyRectangles();
    return true;
}

void GlDevice::FreeFrame()
{
    if (m_frame) glDeleteFramebuffers(1, &m_frame);
    if (m_shown) glDeleteFramebuffers(1, &m_shown);
    if (m_frameBuffers[0]) glDeleteRenderbuffers(2, m_frameBuffers);
    if (m_shownBuffer) glDeleteRenderbuffers(1, &m_shownBuffer);
    m_frame = m_shown = m_shownBuffer = 0;
    m_frameBuffers[0] = m_frameBuffers[1] = 0;
    m_width = m_height = 0;
    m_hasShown = false;
    m_frameStale = false;
}

int32_t GlDevice::SetMode(const DisplayMode* mode)
{
    if (mode && m_context != EGL_NO_CONTEXT && (mode->width != m_width || mode->height != m_height)) {
        if (mode->width <= 0 || mode->height <= 0 || mode->width > m_maxSize || mode->height > m_maxSize) {
            Trace("the mode's size is beyond what OpenGL draws; the mode is refused");
            return 0;
        }
        if (!MakeFrame(mode->width, mode->height)) {
            Trace("no frame of the mode's size could be made; the mode is refused");
            // The old frame is gone with the failed attempt: put back one
            // of the default size, so that drawing stays safe.
            MakeFrame(kDefaultWidth, kDefaultHeight);
            return 0;
        }
    }
    const int32_t result = NullDevice::SetMode(mode);
    ApplySwapInterval();
    return result;
}

Texture* GlDevice::CreateTexture()
{
    try {
        return std::make_unique<GlTexture>(m_textureLimits, m_state).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GlDevice::BindDrawTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_target ? m_targetFrame : m_frame);
}

void GlDevice::RestoreFrame(bool clearsWhole)
{
    // Drawing into a texture leaves the frame as it is.
    if (!m_frameStale || m_target) return;
    m_frameStale = false;
    if (clearsWhole) return;
    // The same size and no turn: a plain copy of the pixels.
    m_state->Enable(GL_SCISSOR_TEST, false);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_shown);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frame);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindDrawTarget();
    ApplyRectangles();
}

bool GlDevice::AttachTarget()
{
    if (!m_targetFrame) glGenFramebuffers(1, &m_targetFrame);
    glBindFramebuffer(GL_FRAMEBUFFER, m_targetFrame);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
    GLuint depth = m_frameBuffers[1];
    if (m_depthBuffer == 2) {
        if (!m_targetDepth || m_targetDepthSize[0] != m_targetWidth || m_targetDepthSize[1] != m_targetHeight) {
            if (!m_targetDepth) glGenRenderbuffers(1, &m_targetDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, m_targetDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_targetWidth, m_targetHeight);
            m_targetDepthSize[0] = m_targetWidth;
            m_targetDepthSize[1] = m_targetHeight;
        }
        depth = m_targetDepth;
    }
    // The frame's depth buffer may be of another size: OpenGL then draws
    // where both reach.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlDevice::FreeTarget()
{
    if (m_targetFrame) glDeleteFramebuffers(1, &m_targetFrame);
    if (m_targetDepth) glDeleteRenderbuffers(1, &m_targetDepth);
    m_targetFrame = m_targetDepth = 0;
    m_targetDepthSize[0] = m_targetDepthSize[1] = 0;
    m_target = 0;
}

bool GlDevice::SetRenderTarget(Texture* target)
{
    if (m_context == EGL_NO_CONTEXT) return !target;
    auto* texture = dynamic_cast<GlTexture*>(target);
    if (target && (!texture || !texture->IsRenderable() || !texture->GetName())) return false;
    m_target = texture ? texture->GetName() : 0;
    m_targetWidth = texture ? texture->GetWidth() : 0;
    m_targetHeight = texture ? texture->GetHeight() : 0;
    if (m_target && !AttachTarget()) {
        Trace("a texture could not be drawn into; drawing goes on into the frame");
        m_target = 0;
        BindDrawTarget();
        ApplyRectangles();
        return false;
    }
    BindDrawTarget();
    ApplyRectangles();
    return true;
}

bool GlDevice::SetDepthBuffer(int32_t selector)
{
    if (selector != 1 && selector != 2) return false;
    m_depthBuffer = selector;
    if (m_context == EGL_NO_CONTEXT || !m_target) return true;
    if (AttachTarget()) return true;
    // Without a depth buffer of its own the target keeps the frame's.
    m_depthBuffer = 1;
    AttachTarget();
    return false;
}

intptr_t GlDevice::Control(int32_t operation, void* data)
{
    switch (operation) {
    case CONTROL_HOOK_WINDOW:
        HookWindow(static_cast<const Plat::NativeWindow*>(data));
        return NullDevice::Control(operation, data);
    case kGlControlSwapInterval: return m_inWindow ? m_swapInterval : -1;
    case CONTROL_SET_LIBRARY: m_library = data; return 0;
    case CONTROL_GET_LIBRARY: return reinterpret_cast<intptr_t>(m_library);
    case CONTROL_GRAB_FRAME: {
        if (!m_hasShown || m_context == EGL_NO_CONTEXT) return 0;
        const size_t rowBytes = static_cast<size_t>(m_width) * 4;
        m_grabPixels.resize(rowBytes * static_cast<size_t>(m_height + (m_packInvert ? 0 : 1)));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_shown);
        // The grab's first row is the picture's bottom, the row order of
        // the program's image files (a TGA saved as it is stored, bottom
        // row first), so a screenshot or a tile of a composite is saved the
        // right way up without a copy of its own; the frame's first row is
        // its top. The read turns the rows over where it can, else they are
        // swapped here (through the spare row past the picture).
        if (m_packInvert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, m_grabPixels.data());
        if (m_packInvert) {
            glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        } else {
            uint8_t* pixels = m_grabPixels.data();
            uint8_t* spare = pixels + rowBytes * static_cast<size_t>(m_height);
            for (int32_t top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom)
                SwapRows(pixels + rowBytes * static_cast<size_t>(top), pixels + rowBytes * static_cast<size_t>(bottom),
                         spare, rowBytes);
        }
        BindDrawTarget();
        // The framebuffers were bound around the record.
        m_state->Invalidate();
        m_grab.width = m_width;
        m_grab.height = m_height;
        m_grab.pixels = m_grabPixels.data();
        return reinterpret_cast<intptr_t>(&m_grab);
    }
    case kGlControlStateCache: m_state->SetEnabled(data != nullptr); return 1;
    case kGlControlStateCounts: return reinterpret_cast<intptr_t>(&m_state->GetCounts());
    case kGlControlProgramCount: return static_cast<intptr_t>(m_graph.GetProgramCount());
    case CONTROL_RELEASE_GRAB:
        m_grabPixels.clear();
        m_grabPixels.shrink_to_fit();
        m_grab = FrameGrab{};
        return 1;
    case kControlProjectionOffset: {
        const auto* offset = static_cast<const float*>(data);
        for (int i = 0; i < 2; ++i) {
            // A wild value would throw the picture off the frame.
            const float value = offset ? offset[i] : 0.0f;
            m_projectionOffset[i] = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
        }
        ApplyRectangles();
        return 1;
    }
    case kControlProjectionJitter:
        if (reinterpret_cast<intptr_t>(data) == 1) {
            m_projectionOffset[0] = m_projectionOffset[1] = 0.0f;
            ApplyRectangles();
        }
        return 1;
    default: return NullDevice::Control(operation, data);
    }
}

int32_t GlDevice::Present()
{
    if (m_context != EGL_NO_CONTEXT && m_frame) {
        // The frame drawn becomes the one shown; a stale frame has had
        // nothing drawn since the last Present, whose picture stays shown.
        if (!m_frameStale) {
            std::swap(m_frame, m_shown);
            std::swap(m_frameBuffers[0], m_shownBuffer);
            m_frameStale = true;
        }
        // Scissor would limit the copy into the window.
        m_state->Enable(GL_SCISSOR_TEST, false);
        if (m_inWindow) PresentToWindow();
        BindDrawTarget();
        glFlush();
        // A frame whose draws built code for new programs freed what the
        // code generator took: given back before the battle grows on.
        if (m_graph.TakeProgramsMade()) ReleaseFreeHeapPages();
        m_hasShown = true;
        // The copies bound framebuffers around the record, and the window's
        // swap may leave its context as the window system likes.
        m_state->Invalidate();
        ApplyRectangles();
    }
    // With vsync the window's swap waits for the screen; without, or off
    // screen, the null device's pacing applies.
    if (m_inWindow && m_swapInterval == 1) return 0;
    return NullDevice::Present();
}

void GlDevice::PresentToWindow()
{
    EGLint width = 0;
    EGLint height = 0;
    eglQuerySurface(m_display, m_surface, EGL_WIDTH, &width);
    eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &height);
    if (width > 0 && height > 0) {
        // The frame's first row is its top, the window's its bottom: the
        // copy turns it over, and scales it when the window has another size.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_shown);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const bool sameSize = width == m_width && height == m_height;
        glBlitFramebuffer(0, 0, m_width, m_height, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
    }
    if (eglSwapBuffers(m_display, m_surface)) {
        m_swapFailed = false;
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        double fps = 0.0;
        if (m_windowFrameRate.Count(now, &fps)) {
            char line[64];
            std::snprintf(line, sizeof line, "%.1f fps in the window", fps);
            Trace(line);
        }
    } else if (!m_swapFailed) {
        // Once until a swap works again: a window going away fails every frame.
        Trace("the frame could not be shown in the window");
        m_swapFailed = true;
    }
}

void GlDevice::Clear(int32_t flags, uint32_t colour, float depth, int32_t stencil)
{
    if (m_context == EGL_NO_CONTEXT) return;
    GLbitfield mask = 0;
    if (flags & CLEAR_COLOUR) {
        glClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f,
                     static_cast<float>(colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH) {
        glClearDepth(std::clamp(depth, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
        glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask) return;
    // A colour clear of the viewport that is the whole frame leaves nothing
    // of the old picture to see.
    const bool whole = (mask & GL_COLOR_BUFFER_BIT) && m_viewportPixels[0] == 0 && m_viewportPixels[1] == 0 &&
                       m_viewportPixels[2] == m_width && m_viewportPixels[3] == m_height;
    RestoreFrame(whole);
    // A clear writes every channel whatever the write masks drawing uses.
    m_state->ColorMask(true, true, true, true);
    m_state->DepthMask(true);
    m_state->StencilMask(0xFFFFFFFFu);
    // A clear fills the viewport, as a screen device's does, whatever the
    // clip rectangle: a view clears its own part of the frame only.
    m_state->Scissor(m_viewportPixels[0], m_viewportPixels[1], m_viewportPixels[2], m_viewportPixels[3]);
    glClear(mask);
    ApplyRectangles();
    SetColourWriteMask(m_colourWriteMask);
    SetDepthWrite(m_depthWrite);
    SetStencilWriteMask(m_stencilWriteMask);
}

Shader* GlDevice::CreateShader()
{
    try {
        return std::make_unique<GlShader>(this).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GlDevice::SetCullMode(int32_t mode)
{
    if (m_context == EGL_NO_CONTEXT) return;
    if (mode != 1 && mode != 2) {
        m_state->Enable(GL_CULL_FACE, false);
        return;
    }
    m_state->Enable(GL_CULL_FACE, true);
    m_state->CullFace(GL_BACK);
    // The faces kept are the winding named front; OpenGL judges it with
    // the clip space's y, which points up the screen.
    m_state->FrontFace(mode == 1 ? GL_CW : GL_CCW);
}

void GlDevice::SetFillMode(int32_t mode)
{
    if (m_context != EGL_NO_CONTEXT) m_state->PolygonMode(mode == 1 ? GL_LINE : GL_FILL);
}

void GlDevice::SetDepthWrite(bool enable)
{
    m_depthWrite = enable;
    if (m_context != EGL_NO_CONTEXT) m_state->DepthMask(enable);
}

void GlDevice::SetDepthFunc(int32_t comparison)
{
    if (m_context != EGL_NO_CONTEXT) m_state->DepthFunc(ComparisonOf(comparison));
}

void GlDevice::SetDepthRange(float nearValue, float farValue)
{
    if (m_context == EGL_NO_CONTEXT || !std::isfinite(nearValue) || !std::isfinite(farValue)) return;
    m_state->DepthRange(std::clamp(nearValue, 0.0f, 1.0f), std::clamp(farValue, 0.0f, 1.0f));
}

void GlDevice::SetDepthBias(float bias)
{
    if (m_context == EGL_NO_CONTEXT || !std::isfinite(bias)) return;
    if (bias == 0.0f) {
        m_state->Enable(GL_POLYGON_OFFSET_FILL, false);
        return;
    }
    // Offset units are the 24-bit depth buffer's steps.
    m_state->Enable(GL_POLYGON_OFFSET_FILL, true);
    m_state->PolygonOffset(0.0f, bias * 16777216.0f);
}

void GlDevice::EnableStencil(bool enable)
{
    if (m_context == EGL_NO_CONTEXT) return;
    m_state->Enable(GL_STENCIL_TEST, enable);
}

void GlDevice::SetStencilWriteMask(uint32_t mask)
{
    m_stencilWriteMask = mask;
    if (m_context != EGL_NO_CONTEXT) m_state->StencilMask(mask);
}

void GlDevice::SetStencilFunc(int32_t comparison, int32_t reference, uint32_t mask)
{
    // The reference stands left of the comparison: 2 (less or equal) with
    // reference 1 passes where the stencil is at least 1.
    if (m_context != EGL_NO_CONTEXT) m_state->StencilFunc(ComparisonOf(comparison), reference, mask);
}

void GlDevice::SetStencilOps(int32_t fail, int32_t depthFail, int32_t pass)
{
    if (m_context != EGL_NO_CONTEXT) m_state->StencilOp(StencilOpOf(fail), StencilOpOf(depthFail), StencilOpOf(pass));
}

void GlDevice::SetColourWriteMask(uint32_t mask)
{
    m_colourWriteMask = mask;
    if (m_context == EGL_NO_CONTEXT) return;
    m_state->ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

void GlDevice::SetViewport(const float* rect)
{
    std::memcpy(m_viewport, rect, sizeof m_viewport);
    ApplyRectangles();
}

void GlDevice::SetClipRect(const float* rect)
{
    std::memcpy(m_clipRect, rect, sizeof m_clipRect);
    ApplyRectangles();
}

void GlDevice::ApplyRectangles()
{
    // Fractions of what is drawn into: the render target or the frame.
    const int32_t width = m_target ? m_targetWidth : m_width;
    const int32_t height = m_target ? m_targetHeight : m_height;
    if (m_context == EGL_NO_CONTEXT || width <= 0) return;
    // Fractions: left, right, top, bottom. Clamped so that a wild
    // rectangle never reaches OpenGL as an error.
    auto pixels = [](float fraction, int32_t size) {
        if (!std::isfinite(fraction)) return 0;
        return static_cast<GLint>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(size)));
    };
    const GLint vx0 = pixels(m_viewport[0], width);
    const GLint vx1 = pixels(m_viewport[1], width);
    const GLint vy0 = pixels(m_viewport[2], height);
    const GLint vy1 = pixels(m_viewport[3], height);
    m_viewportPixels[0] = vx0;
    m_viewportPixels[1] = vy0;
    m_viewportPixels[2] = std::max(0, vx1 - vx0);
    m_viewportPixels[3] = std::max(0, vy1 - vy0);
    // The projection offset moves the picture inside the frame by a
    // fraction of its size, sub-pixel steps included; rows count down
    // from the top, so up is a smaller row.
    const float offsetX = m_target ? 0.0f : m_projectionOffset[0] * static_cast<float>(width);
    const float offsetY = m_target ? 0.0f : -m_projectionOffset[1] * static_cast<float>(height);
    m_state->Viewport(static_cast<float>(vx0) + offsetX, static_cast<float>(vy0) + offsetY,
                      static_cast<float>(m_viewportPixels[2]), static_cast<float>(m_viewportPixels[3]));
    const GLint cx0 = pixels(m_clipRect[0], width);
    const GLint cx1 = pixels(m_clipRect[1], width);
    const GLint cy0 = pixels(m_clipRect[2], height);
    const GLint cy1 = pixels(m_clipRect[3], height);
    m_state->Scissor(cx0, cy0, std::max(0, cx1 - cx0), std::max(0, cy1 - cy0));
    m_state->Enable(GL_SCISSOR_TEST, true);
}

void GlDevice::ApplyMatrices()
{
    // Row-vector matrices in rows are column-vector matrices in columns:
    // OpenGL takes the same sixteen floats.
    float m[16];
    GetMatrix(MATRIX_PROJECTION, m);
    m_state->LoadMatrix(GL_PROJECTION, m);
    GetMatrix(MATRIX_MODELVIEW, m);
    m_state->LoadMatrix(GL_MODELVIEW, m);
}

bool GlDevice::ApplyShader(Shader* shader)
{
    int32_t source = Blend_One;
    int32_t destination = Blend_Zero;
    if (shader) shader->GetBlendFactors(&source, &destination);
    if (source == Blend_One && destination == Blend_Zero) {
        m_state->Enable(GL_BLEND, false);
    } else {
        m_state->Enable(GL_BLEND, true);
        m_state->BlendFunc(BlendFactorOf(source), BlendFactorOf(destination));
    }

    const int32_t compare = shader ? shader->GetAlphaCompare() : kCompareAlways;
    if (compare == kCompareAlways || ComparisonOf(compare) == GL_ALWAYS) {
        m_state->Enable(GL_ALPHA_TEST, false);
    } else {
        m_state->Enable(GL_ALPHA_TEST, true);
        m_state->AlphaFunc(ComparisonOf(compare), static_cast<float>(shader->GetAlphaReference()) / 255.0f);
    }
    return m_graph.Apply(shader, m_lighting, m_fog);
}

int32_t GlDevice::DrawPrimitives(Shader* shader, int32_t type, const ImmediateVertex* vertices, int32_t count)
{
    if (m_context == EGL_NO_CONTEXT || !vertices || count <= 0) return 0;
    int32_t used = 0;
    const GLenum mode = PrimitiveMode(type, count, &used);
    if (used <= 0) return 0;
    RestoreFrame(false);
    ApplyMatrices();
    if (ApplyShader(shader)) {
        BindImmediateVertices(vertices);
        glDrawArrays(mode, 0, used);
        UnbindVertexSlots();
    }
    m_graph.Finish();
    return 0;
}

void GlDevice::DrawPrimSet(PrimSet* primSet)
{
    if (m_context == EGL_NO_CONTEXT || !primSet || !primSet->GetVertexSet()) return;
    const int32_t total = primSet->GetIndexCount();
    int32_t first = 0;
    int32_t count = 0;
    primSet->GetIndexRange(&first, &count);
    // The range is cut to the index array.
    first = std::clamp(first, 0, total);
    count = std::clamp(count, 0, total - first);
    int32_t used = 0;
    const GLenum mode = PrimitiveMode(primSet->GetPrimitiveType(), count, &used);
    if (used <= 0) return;

    GlVertexArrays arrays;
    VertexSet& vertices = *primSet->GetVertexSet();
    const int32_t vertexCount = vertices.GetCount();
    m_indices.resize(static_cast<size_t>(used));
    primSet->GetIndices(first, used, m_indices.data());
    const bool inRange =
        std::all_of(m_indices.begin(), m_indices.end(), [&](uint16_t index) { return index < vertexCount; });
    if (!inRange || !arrays.Bind(vertices)) {
        auto* own = dynamic_cast<GlPrimSet*>(primSet);
        if (!own || !own->refusalTraced) {
            Trace(inRange ? "a prim set's vertex set has no positions; it is not drawn"
                          : "a prim set has an index past its vertex set; it is not drawn");
            if (own) own->refusalTraced = true;
        }
        return;
    }
    RestoreFrame(false);
    ApplyMatrices();
    if (ApplyShader(primSet->GetShader())) glDrawElements(mode, used, GL_UNSIGNED_SHORT, m_indices.data());
    arrays.Unbind();
    m_graph.Finish();
}

VertexSet* GlDevice::CreateVertexSet()
{
    try {
        return std::make_unique<GlVertexSet>().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PrimSet* GlDevice::CreatePrimSet()
{
    try {
        return std::make_unique<GlPrimSet>().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GlDevice::SetLight(int32_t index, const LightDesc* light)
{
    if (index >= 0 && index < 8 && light) m_lighting.lights[index] = *light;
}

void GlDevice::SetAmbientColour(const float* rgba)
{
    if (rgba) std::copy(rgba, rgba + 4, m_lighting.ambient);
}

void GlDevice::EnableLight(int32_t index, bool enable)
{
    if (index < 0 || index >= 8) return;
    if (enable) {
        m_lighting.mask |= 1u << index;
    } else {
        m_lighting.mask &= ~(1u << index);
    }
}

void GlDevice::SetLightMask(uint32_t mask)
{
    m_lighting.mask = mask & 0xFFu;
}

void GlDevice::SetFog(const FogDesc* fog)
{
    if (fog) m_fog.desc = *fog;
}

bool GlDevice::EnableFog(bool enable)
{
    m_fog.enabled = enable;
    return enable;
}

} // namespace vx

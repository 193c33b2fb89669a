/*
 * Collects debug shapes and texts in named displays and draws them all in one pass. The add
 * methods only store records, and shapes without a list of their own are broken into lines at that
 * point. Render then walks the displays: world shapes first, world texts next, the screen overlay
 * last. One vertex buffer serves every batch, so batches must follow one another and never
 * overlap. A transient display is emptied either at the end of its turn in Render or by
 * ClearTickDisplays, as its clear-on-tick flag says.
 */
#include "Cross/RenderAnim/DebugRenderProxyImp.h"

#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Window.h"
#include "math/MathPrim.h"
#include "math/StringHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

DebugRender::Cube DebugRender::CubeOfBox(const MathPrim::OBBf& box, uint32_t colour)
{
    Math::Vector3f corners[8];
    box.GetCorners(corners);
    Cube cube;
    for (int i = 0; i < 8; ++i) {
        cube.corners[i][0] = corners[i].x;
        cube.corners[i][1] = corners[i].y;
        cube.corners[i][2] = corners[i].z;
    }
    cube.colour = colour;
    return cube;
}

namespace {

constexpr float kDebugTwoPi = 6.2831855f;
// One sixteenth of a turn, shared by circles, ellipses and sphere discs. The 48 vertices reserved
// for a disc are 16 steps of 3, so that number and the loop limits of 16 must change together with
// this one.
constexpr float kDebugStep = kDebugTwoPi / 16.0f; // 0.3926991
constexpr int32_t kDebugPointList = 0;
constexpr int32_t kDebugLineList = 1;
constexpr int32_t kDebugTriangleList = 3;
constexpr int32_t kDebugDepthAlways = 7;

// Storing and searching both cut names here, so an overlong name reaches the same display each
// time. The name must not be null; the callers test that first.
std::string DebugDisplayKey(const char* name)
{
    return std::string(name, strnlen(name, DebugRenderProxyImp::kMaxNameLength));
}

void DebugSetPosition(vx::ImmediateVertex& v, float x, float y, float z)
{
    v.x = x;
    v.y = y;
    v.z = z;
}

// (x, y, z, 1) through a row-vector 4x4 matrix.
void DebugTransformPoint(const float* m, const float in[4], float out[4])
{
    // Elements 12 to 14 hold the translation, which counts in full because the points start with a
    // fourth component of 1. Each output reads all four inputs, so in and out must be different
    // arrays.
    for (int c = 0; c < 4; ++c) {
        out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
    }
}

} // namespace

DebugRenderProxyImp::Batch::Batch(std::array<vx::ImmediateVertex, kVertexBufferSize>& buffer, int32_t type)
    : m_buffer(buffer), m_type(type)
{}

vx::ImmediateVertex* DebugRenderProxyImp::Batch::Reserve(int32_t count, uint32_t colour)
{
    // Callers reserve a whole primitive at a time, so a flush falls between primitives and never
    // splits one. The test uses >=, so a request that would exactly fill the buffer also flushes
    // first. One request must be smaller than the buffer. The returned pointer is good only until
    // the next call, which may start again at the front.
    if (m_used + count >= kVertexBufferSize) Flush();
    vx::ImmediateVertex* first = &m_buffer[static_cast<size_t>(m_used)];
    for (int32_t i = 0; i < count; ++i) {
        // The buffer still holds vertices of earlier batches, so each one is reset before the
        // colour is set; the caller then has only positions to fill in.
        first[i] = vx::ImmediateVertex{};
        first[i].diffuse = colour;
    }
    m_used += count;
    return first;
}

void DebugRenderProxyImp::Batch::Flush()
{
    // An empty batch makes no draw call, so a list without records costs nothing here.
    if (m_used == 0) return;
    vxDrawPrimitives(nullptr, m_type, m_buffer.data(), static_cast<uint16_t>(m_used));
    m_used = 0;
}

// Empties the records only. The display keeps its place in the map and its shown, transient,
// in-front and clear-on-tick flags, so later additions behave as before.
void DebugRenderProxyImp::Display::Clear()
{
    points2D.clear();
    lines2D.clear();
    triangles2D.clear();
    points3D.clear();
    lines3D.clear();
    triangles3D.clear();
    spheres.clear();
    texts2D.clear();
    texts3D.clear();
}

DebugRenderProxyImp::DebugRenderProxyImp(DebugTextRenderer* text) : m_text(text) {}

DebugRenderProxyImp::~DebugRenderProxyImp() = default;

DebugRenderProxyImp::Display* DebugRenderProxyImp::Find(const char* name)
{
    return const_cast<Display*>(static_cast<const DebugRenderProxyImp*>(this)->Find(name));
}

const DebugRenderProxyImp::Display* DebugRenderProxyImp::Find(const char* name) const
{
    if (!name) return nullptr;
    // A query names the display as it was stored: cut to the key's length.
    const std::string wanted = DebugDisplayKey(name);
    // Compares without regard to case and gives the first match in map order. Unlike FindOrAdd it
    // never creates a display, so asking about an unknown name leaves the map as it was and reads
    // as false.
    for (const auto& [key, display] : m_displays) {
        if (StrEqualsNoCase(key.c_str(), wanted.c_str())) return &display;
    }
    return nullptr;
}

DebugRenderProxyImp::Display* DebugRenderProxyImp::FindOrAdd(const char* name)
{
    if (!name) return nullptr;
    // Makes the display on first use, so flags may be set before anything is drawn into it, and
    // records may arrive before any flag. A null name gives null, and the setters and add methods
    // then do nothing.
    return &m_displays[DebugDisplayKey(name)];
}

void DebugRenderProxyImp::GetDisplayNames(std::vector<const char*>& names) const
{
    names.clear();
    // These point into the map's own keys, so an entry must not be erased while a caller may still
    // hold them; clearing a display leaves its key in place.
    for (const auto& entry : m_displays) names.push_back(entry.first.c_str());
}

void DebugRenderProxyImp::SetShown(const char* name, bool shown)
{
    if (Display* d = FindOrAdd(name)) d->shown = shown;
}

bool DebugRenderProxyImp::IsShown(const char* name) const
{
    const Display* d = Find(name);
    return d && d->shown;
}

void DebugRenderProxyImp::SetTransient(const char* name, bool transient)
{
    if (Display* d = FindOrAdd(name)) d->transient = transient;
}

bool DebugRenderProxyImp::IsTransient(const char* name) const
{
    const Display* d = Find(name);
    return d && d->transient;
}

void DebugRenderProxyImp::SetAlwaysInFront(const char* name, bool alwaysInFront)
{
    if (Display* d = FindOrAdd(name)) d->alwaysInFront = alwaysInFront;
}

bool DebugRenderProxyImp::IsAlwaysInFront(const char* name) const
{
    const Display* d = Find(name);
    return d && d->alwaysInFront;
}

void DebugRenderProxyImp::SetClearOnTick(const char* name, bool clearOnTick)
{
    if (Display* d = FindOrAdd(name)) d->clearOnTick = clearOnTick;
}

bool DebugRenderProxyImp::IsClearOnTick(const char* name) const
{
    const Display* d = Find(name);
    return d && d->clearOnTick;
}

void DebugRenderProxyImp::ClearDisplay(const char* name)
{
    if (!name) return;
    const std::string wanted = DebugDisplayKey(name);
    for (auto& [key, display] : m_displays) {
        if (StrEqualsNoCase(key.c_str(), wanted.c_str())) display.Clear();
    }
}

void DebugRenderProxyImp::ClearTickDisplays()
{
    for (auto& [key, display] : m_displays) {
        // Takes the transient displays that Render leaves alone, so their records stay over
        // several frames until the next tick. Clearing by name empties records without touching
        // the map's structure, so the loop over it stays valid.
        if (display.transient && display.clearOnTick) ClearDisplay(key.c_str());
    }
}

// Gives the look shared by all debug texts, with the same colour at top and bottom so there is no
// gradient. The box is not set here: each caller fills in left, right, top and bottom before using
// the format.
TextFormat DebugRenderProxyImp::MakeTextFormat(uint32_t colour)
{
    TextFormat format;
    format.SetFontName(kTypeface);
    format.horizontalAlignment = 0;
    format.paragraphFormat = 1;
    format.textColourTop = colour;
    format.textColourBottom = colour;
    // Debug text is never edited: every other colour is white.
    format.selectedTextColourTop = format.selectedTextColourBottom = 0xFFFFFFFFu;
    format.selectionColourTop = format.selectionColourBottom = 0xFFFFFFFFu;
    format.caretColourTop = format.caretColourBottom = 0xFFFFFFFFu;
    format.dropShadow = 1;
    return format;
}

float DebugRenderProxyImp::GetTextHeight() const
{
    return m_text ? m_text->GetTypefaceHeight(kTypeface) : 0.0f;
}

float DebugRenderProxyImp::GetTextWidth(const char* text) const
{
    if (!m_text || !text) return 0.0f;
    TextFormat format = MakeTextFormat(0xFFFFFFFFu);
    // Measures inside the full unit square, the same fractions of the screen that the draw calls
    // use for their boxes. The width is the difference of the first two extents.
    format.left = 0.0f;
    format.right = 1.0f;
    format.top = 0.0f;
    format.bottom = 1.0f;
    const LocString wide = Localizer::String2LocString(text);
    float extent[4] = {};
    m_text->MeasureText(extent, wide.c_str(), format);
    return extent[1] - extent[0];
}

void DebugRenderProxyImp::AddText3D(const DebugRender::Text3D& text, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->texts3D.push_back(text);
}

void DebugRenderProxyImp::AddText2D(const DebugRender::Text2D& text, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->texts2D.push_back(text);
}

void DebugRenderProxyImp::AddSphere(const DebugRender::Sphere& sphere, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->spheres.push_back(sphere);
}

void DebugRenderProxyImp::AddCircle3D(const DebugRender::Circle3D& circle, const char* name)
{
    Display* d = FindOrAdd(name);
    if (!d) return;
    // The last segment ends at angle 0 exactly, so the circle closes.
    float a = 0.0f;
    // With radius 1 the first segment runs from (1, 0) to about (0.924, 0.383) in x and z, y
    // staying at the centre's height. The angle is a running sum, so rounding decides whether the
    // sixteenth step passes two pi; if it does not, one more, very short segment closes the
    // circle.
    do {
        const float next = a + kDebugStep;
        const float b = next >= kDebugTwoPi ? 0.0f : next;
        d->lines3D.push_back({circle.x + circle.radius * std::cos(a), circle.y, circle.z + circle.radius * std::sin(a),
                              circle.x + circle.radius * std::cos(b), circle.y, circle.z + circle.radius * std::sin(b),
                              circle.colour});
        a = next;
    } while (a <= kDebugTwoPi);
}

void DebugRenderProxyImp::AddCube(const DebugRender::Cube& cube, const char* name)
{
    Display* d = FindOrAdd(name);
    if (!d) return;
    // Four edges of the face 0 to 3, four of the face 4 to 7, then the four that join corner i to
    // corner i + 4. Corners given in another order would draw diagonals.
    static constexpr int kEdges[12][2] = {{0, 1}, {0, 3}, {2, 1}, {2, 3}, {4, 5}, {4, 7},
                                          {6, 5}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges) {
        const float* p = cube.corners[edge[0]];
        const float* q = cube.corners[edge[1]];
        d->lines3D.push_back({p[0], p[1], p[2], q[0], q[1], q[2], cube.colour});
    }
}

void DebugRenderProxyImp::AddTriangle3D(const DebugRender::Triangle3D& triangle, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->triangles3D.push_back(triangle);
}

void DebugRenderProxyImp::AddLine3D(const DebugRender::Line& line, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->lines3D.push_back(line);
}

void DebugRenderProxyImp::AddPoint3D(const DebugRender::Point3D& point, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->points3D.push_back(point);
}

void DebugRenderProxyImp::AddEllipse2D(const DebugRender::Ellipse2D& ellipse, const char* name)
{
    Display* d = FindOrAdd(name);
    if (!d) return;
    float px = ellipse.x;
    float py = ellipse.y + ellipse.radiusY;
    float t = 0.0f;
    // Starts at the point radiusY from the centre along y, hence sine for x and cosine for y. Each
    // segment begins where the last one ended, so there are no gaps: with both radii 1 around the
    // origin the first goes from (0, 1) to about (0.383, 0.924).
    for (int i = 0; i < 16; ++i) {
        t += kDebugStep;
        const float nx = ellipse.x + ellipse.radiusX * std::sin(t);
        const float ny = ellipse.y + ellipse.radiusY * std::cos(t);
        d->lines2D.push_back({px, py, nx, ny, ellipse.colour});
        px = nx;
        py = ny;
    }
}

void DebugRenderProxyImp::AddRect2D(const DebugRender::Rect2D& r, const char* name)
{
    Display* d = FindOrAdd(name);
    if (!d) return;
    // The two corners may come in any order, since the four sides are built from their coordinates
    // without sorting.
    d->lines2D.push_back({r.x0, r.y0, r.x1, r.y0, r.colour});
    d->lines2D.push_back({r.x0, r.y0, r.x0, r.y1, r.colour});
    d->lines2D.push_back({r.x1, r.y0, r.x1, r.y1, r.colour});
    d->lines2D.push_back({r.x0, r.y1, r.x1, r.y1, r.colour});
}

void DebugRenderProxyImp::AddTriangle2D(const DebugRender::Triangle2D& triangle, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->triangles2D.push_back(triangle);
}

void DebugRenderProxyImp::AddLine2D(const DebugRender::Line2D& line, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->lines2D.push_back(line);
}

void DebugRenderProxyImp::AddPoint2D(const DebugRender::Point2D& point, const char* name)
{
    if (Display* d = FindOrAdd(name)) d->points2D.push_back(point);
}

void DebugRenderProxyImp::Render()
{
    float modelView[16];
    vxGetMatrix(1, modelView);
    vx::ScopedStates saved{vx::SavedState::DepthWrite, vx::SavedState::CullMode};
    // Set once for all displays: without culling, triangles and discs show from both sides
    // whatever their winding, and without depth writes debug shapes do not hide one another or
    // what is drawn later.
    vxSetCullMode(0);
    vxSetDepthWrite(false);

    for (auto& [key, display] : m_displays) {
        if (display.shown) {
            std::optional<vx::ScopedStates> savedFunc;
            if (display.alwaysInFront) {
                // Saved only for a display that overrides it, and put back before the next
                // display, which would otherwise be drawn in front as well.
                savedFunc.emplace({vx::SavedState::DepthFunc});
                vxSetDepthFunc(kDebugDepthAlways);
            }
            RenderDisplay3D(display, modelView);
            RenderTexts3D(display);
            RenderOverlay(display);
            if (savedFunc) savedFunc->Restore();
        }
        // Outside the test for shown on purpose of order: a hidden transient display is emptied
        // too, so its records do not pile up frame after frame.
        if (display.transient && !display.clearOnTick) ClearDisplay(key.c_str());
    }
}

void DebugRenderProxyImp::RenderDisplay3D(const Display& display, const float* modelView)
{
    {
        // Each batch lives in its own block, so it is gone before the next one starts to fill the
        // shared vertex buffer.
        Batch batch(m_vertices, kDebugPointList);
        for (const DebugRender::Point3D& p : display.points3D) {
            DebugSetPosition(*batch.Reserve(1, p.colour), p.x, p.y, p.z);
        }
    }
    {
        Batch batch(m_vertices, kDebugLineList);
        for (const DebugRender::Line& l : display.lines3D) {
            vx::ImmediateVertex* v = batch.Reserve(2, l.colour);
            DebugSetPosition(v[0], l.x0, l.y0, l.z0);
            DebugSetPosition(v[1], l.x1, l.y1, l.z1);
        }
    }
    {
        Batch batch(m_vertices, kDebugTriangleList);
        for (const DebugRender::Triangle3D& t : display.triangles3D) {
            vx::ImmediateVertex* v = batch.Reserve(3, t.colour);
            DebugSetPosition(v[0], t.x0, t.y0, t.z0);
            DebugSetPosition(v[1], t.x1, t.y1, t.z1);
            DebugSetPosition(v[2], t.x2, t.y2, t.z2);
        }
    }
    // Spheres come last because of this early return; a list drawn below it would be skipped for
    // any display without spheres.
    if (display.spheres.empty()) return;
    // Discs facing the camera: the model-view's first two columns are the
    // camera's axes in world space.
    const float ax = modelView[0], ay = modelView[4], az = modelView[8];
    const float bx = modelView[1], by = modelView[5], bz = modelView[9];
    Batch batch(m_vertices, kDebugTriangleList);
    for (const DebugRender::Sphere& s : display.spheres) {
        // A disc is a fan of 16 separate triangles, each made of the centre, the previous rim
        // point and the next one. With axes (1, 0, 0) and (0, 1, 0), a sphere of radius 2 at the
        // origin starts its rim at (2, 0, 0) and goes on to about (1.848, 0.765, 0).
        vx::ImmediateVertex* v = batch.Reserve(48, s.colour);
        float px = s.x + s.radius * ax, py = s.y + s.radius * ay, pz = s.z + s.radius * az;
        float previousAngle = 0.0f;
        // The limit on i keeps the writes inside the reserved block: the last triangle ends at
        // v[47].
        for (int i = 0; i < 16 && previousAngle < kDebugTwoPi; ++i) {
            const float t = previousAngle + kDebugStep;
            const float c = std::cos(t), sn = std::sin(t);
            const float nx = s.x + s.radius * (c * ax + sn * bx);
            const float ny = s.y + s.radius * (c * ay + sn * by);
            const float nz = s.z + s.radius * (c * az + sn * bz);
            DebugSetPosition(v[3 * i], s.x, s.y, s.z);
            DebugSetPosition(v[3 * i + 1], px, py, pz);
            DebugSetPosition(v[3 * i + 2], nx, ny, nz);
            px = nx;
            py = ny;
            pz = nz;
            previousAngle = t;
        }
    }
}

void DebugRenderProxyImp::RenderTexts3D(const Display& display)
{
    // Leaves before BeginRender, so that call stays paired with EndRender; the skip inside the
    // loop likewise moves on to the next text and still reaches EndRender.
    if (display.texts3D.empty() || !m_text) return;
    float modelView[16];
    float projection[16];
    vxGetMatrix(1, modelView);
    vxGetMatrix(0, projection);
    const float lineHeight = m_text->GetTypefaceHeight(kTypeface);
    m_text->BeginRender();
    for (const DebugRender::Text3D& text : display.texts3D) {
        const size_t length = strnlen(text.text, DebugRender::kTextSize);
        // One line more than there are line breaks: "a\nb" counts as 2, and an empty text as 1.
        // The box height below is this count times the typeface height.
        const float lines = 1.0f + static_cast<float>(std::count(text.text, text.text + length, '\n'));
        const float world[4] = {text.x, text.y, text.z, 1.0f};
        float view[4];
        DebugTransformPoint(modelView, world, view);
        // Must come before the division by the fourth clip component, which for a point behind the
        // camera could mirror the text onto the screen.
        if (view[2] <= 0.0f) continue; // behind the camera or in its plane
        float clip[4];
        DebugTransformPoint(projection, view, clip);
        const float x = clip[0] / clip[3];
        const float y = clip[1] / clip[3];
        TextFormat format = MakeTextFormat(text.colour);
        // Maps -1 to 1 onto 0 to 1, with y turned over because screen fractions grow downwards: x
        // = 0 and y = 0.5 give left 0.5 and top 0.25. The text starts at the projected point and
        // may run to the right edge.
        format.left = (x + 1.0f) / 2.0f;
        format.right = 1.0f;
        format.top = (1.0f - y) / 2.0f;
        format.bottom = format.top + lines * lineHeight;
        const LocString wide = Localizer::String2LocString(std::string_view(text.text, length));
        m_text->RenderText(wide.c_str(), format);
    }
    m_text->EndRender();
}

void DebugRenderProxyImp::RenderOverlay(const Display& display)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    vxPushMatrix(0);
    vxPushMatrix(1);
    // With both matrices at identity, x and y of the 2D shapes pass through unchanged. They are
    // therefore in projected coordinates with 0 at the centre, while 2D texts use fractions from
    // the top-left corner.
    vxLoadMatrix(0, kIdentity);
    vxLoadMatrix(1, kIdentity);
    vx::ScopedStates saved{vx::SavedState::DepthFunc};
    // Lets the overlay pass whatever depth the scene has left, so the fixed z of 1 below does not
    // hide it.
    vxSetDepthFunc(kDebugDepthAlways);
    {
        Batch batch(m_vertices, kDebugPointList);
        for (const DebugRender::Point2D& p : display.points2D) {
            DebugSetPosition(*batch.Reserve(1, p.colour), p.x, p.y, 1.0f);
        }
    }
    {
        Batch batch(m_vertices, kDebugLineList);
        for (const DebugRender::Line2D& l : display.lines2D) {
            vx::ImmediateVertex* v = batch.Reserve(2, l.colour);
            DebugSetPosition(v[0], l.x0, l.y0, 1.0f);
            DebugSetPosition(v[1], l.x1, l.y1, 1.0f);
        }
    }
    {
        Batch batch(m_vertices, kDebugTriangleList);
        for (const DebugRender::Triangle2D& t : display.triangles2D) {
            vx::ImmediateVertex* v = batch.Reserve(3, t.colour);
            DebugSetPosition(v[0], t.x0, t.y0, 1.0f);
            DebugSetPosition(v[1], t.x1, t.y1, 1.0f);
            DebugSetPosition(v[2], t.x2, t.y2, 1.0f);
        }
    }
    if (!display.texts2D.empty() && m_text) {
        m_text->BeginRender();
        const int32_t height = Plat::Window::GetHeight();
        // The box is 80 pixels high as a fraction of the window: about 0.111 at a height of 720. A
        // height of 0 gives an empty box instead of a division by zero.
        const float lineBox = height > 0 ? 80.0f / static_cast<float>(height) : 0.0f;
        for (const DebugRender::Text2D& text : display.texts2D) {
            TextFormat format = MakeTextFormat(text.colour);
            format.left = text.x;
            format.right = 1.0f;
            format.top = text.y;
            format.bottom = text.y + lineBox;
            const LocString wide =
                Localizer::String2LocString(std::string_view(text.text, strnlen(text.text, DebugRender::kTextSize)));
            m_text->RenderText(wide.c_str(), format);
        }
        m_text->EndRender();
    }
    // Puts back the depth function that was set on entry, which for an in-front display is still
    // the one Render chose. The matrices are popped in the reverse order of the pushes, so the
    // next display's world shapes get the camera's view again.
    saved.Restore();
    vxPopMatrix(1);
    vxPopMatrix(0);
}

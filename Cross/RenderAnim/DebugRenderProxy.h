#pragma once
// Debug drawing: the records any part of the program queues in a named
// display, and the interface the utility library's static front end
// (`DebugRender`) forwards every call to. One implementation is registered
// at a time; DebugRenderProxyImp.h is this program's.
//
// A name argument is a display name; add and set operations take it last.
// Colours are 0xAARRGGBB and go straight into the vertices' diffuse colour.
// The record layouts are fixed (float and colour fields, no padding).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace MathPrim {
struct OBBf;
}

namespace DebugRender {

struct Point2D {
    float x = 0.0f, y = 0.0f;
    uint32_t colour = 0;
};

struct Line2D {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    uint32_t colour = 0;
};

struct Triangle2D {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    uint32_t colour = 0;
};

struct Point3D {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0;
};

struct Line {
    float x0 = 0.0f, y0 = 0.0f, z0 = 0.0f, x1 = 0.0f, y1 = 0.0f, z1 = 0.0f;
    uint32_t colour = 0;
};

struct Triangle3D {
    float x0 = 0.0f, y0 = 0.0f, z0 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f, z1 = 0.0f;
    float x2 = 0.0f, y2 = 0.0f, z2 = 0.0f;
    uint32_t colour = 0;
};

struct Sphere {
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    uint32_t colour = 0;
};

inline constexpr size_t kTextSize = 512; // bytes, zero-terminated

// The display every part of the program may draw into for the current
// frame (skeletons, bounds, animation state texts).
inline constexpr const char* GlobalFrame = "GlobalFrame";

// x and y are fractions of the screen from its top-left corner.
struct Text2D {
    float x = 0.0f, y = 0.0f;
    char text[kTextSize] = {};
    uint32_t colour = 0;
};

struct Text3D {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    char text[kTextSize] = {};
    uint32_t colour = 0;
};

// Corners 0 to 3 run along the edges of one face, 4 to 7 along the
// opposite face, corner i + 4 opposite corner i.
struct Cube {
    float corners[8][3] = {};
    uint32_t colour = 0;
};

// A circle in the horizontal plane through the centre.
struct Circle3D {
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    uint32_t colour = 0;
};

struct Ellipse2D {
    float x = 0.0f, y = 0.0f, radiusX = 0.0f, radiusY = 0.0f;
    uint32_t colour = 0;
};

struct Rect2D {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    uint32_t colour = 0;
};

// The box's corners in the cube's order (OBBf::GetCorners walks the edges
// of the +axis-0 face, then the -axis-0 face in the same sense).
Cube CubeOfBox(const MathPrim::OBBf& box, uint32_t colour);

static_assert(sizeof(Point2D) == 12 && sizeof(Line2D) == 20 && sizeof(Triangle2D) == 28);
static_assert(sizeof(Point3D) == 16 && sizeof(Line) == 28 && sizeof(Triangle3D) == 40);
static_assert(sizeof(Sphere) == 20 && sizeof(Text2D) == 524 && sizeof(Text3D) == 528);

} // namespace DebugRender

// The operations in their fixed order (the front end relies on it).
class DebugRenderProxy {
public:
    virtual ~DebugRenderProxy() = default;
    // Draws every shown display; called once a frame after the scene, with
    // the camera's view applied.
    virtual void Render() = 0;
    // Empties the list, then appends each display's name in display order.
    // The pointers live as long as the proxy.
    virtual void GetDisplayNames(std::vector<const char*>& names) const = 0;
    virtual void SetShown(const char* name, bool shown) = 0;
    virtual bool IsShown(const char* name) const = 0;
    virtual void SetTransient(const char* name, bool transient) = 0;
    virtual bool IsTransient(const char* name) const = 0;
    virtual void SetAlwaysInFront(const char* name, bool alwaysInFront) = 0;
    virtual bool IsAlwaysInFront(const char* name) const = 0;
    virtual void ClearDisplay(const char* name) = 0;
    // In normalised screen units.
    virtual float GetTextHeight() const = 0;
    virtual float GetTextWidth(const char* text) const = 0;
    virtual void AddText3D(const DebugRender::Text3D& text, const char* name) = 0;
    virtual void AddText2D(const DebugRender::Text2D& text, const char* name) = 0;
    virtual void AddSphere(const DebugRender::Sphere& sphere, const char* name) = 0;
    virtual void AddCircle3D(const DebugRender::Circle3D& circle, const char* name) = 0;
    virtual void AddCube(const DebugRender::Cube& cube, const char* name) = 0;
    virtual void AddTriangle3D(const DebugRender::Triangle3D& triangle, const char* name) = 0;
    virtual void AddLine3D(const DebugRender::Line& line, const char* name) = 0;
    virtual void AddPoint3D(const DebugRender::Point3D& point, const char* name) = 0;
    virtual void AddEllipse2D(const DebugRender::Ellipse2D& ellipse, const char* name) = 0;
    virtual void AddRect2D(const DebugRender::Rect2D& rect, const char* name) = 0;
    virtual void AddTriangle2D(const DebugRender::Triangle2D& triangle, const char* name) = 0;
    virtual void AddLine2D(const DebugRender::Line2D& line, const char* name) = 0;
    virtual void AddPoint2D(const DebugRender::Point2D& point, const char* name) = 0;
    virtual void ClearTickDisplays() = 0;
    virtual void SetClearOnTick(const char* name, bool clearOnTick) = 0;
    virtual bool IsClearOnTick(const char* name) const = 0;
};

// Screen texts listed one under another (the animation state's lines): a
// line is 0.03 high.
inline constexpr float kDebugTextLineStep = 0.03f;

// One opaque white text at (x, y) in the display, cut to 511 characters;
// y moves one line down.
inline void AddDebugTextLine(DebugRenderProxy& proxy, float x, float& y, const char* text, const char* display)
{
    DebugRender::Text2D record;
    record.x = x;
    record.y = y;
    std::snprintf(record.text, sizeof(record.text), "%s", text ? text : "");
    record.colour = 0xFFFFFFFFu;
    proxy.AddText2D(record, display);
    y += kDebugTextLineStep;
}

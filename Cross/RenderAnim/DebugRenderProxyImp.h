#pragma once
// This program's debug render proxy: the queued primitives of each named
// display, drawn once a frame through the flat device functions.
//
// Displays are kept in a map ordered byte-wise by their name, cut to 63
// characters; set and add operations create a missing display (exact name)
// with the defaults shown, transient, not clear-on-tick, not always in
// front. The flag queries and ClearDisplay find displays by name ignoring
// case. Null names are ignored (queries answer false).
//
// Lifetime of what is queued: a transient display (the default) is emptied
// after each Render, shown or not, unless it is clear-on-tick, which keeps
// its primitives until ClearTickDisplays; a display that is not transient
// keeps them until ClearDisplay. Clearing keeps the arrays' storage, so
// steady frames allocate nothing.
//
// Every kind is drawn from one shared buffer of 4096 immediate vertices
// with a null shader: a draw never holds 4096 or more vertices, so a kind
// takes one draw per display plus one per full buffer. Points are point
// lists (0), lines line lists (1), triangles and sphere discs triangle
// lists (3). 2D primitives are in device coordinates (-1 to 1, y up) at
// z 1 and always pass the depth test; 2D texts are fractions of the screen
// from its top-left corner.
//
// Texts use the typeface "GillSans_16" through the text renderer given at
// construction (not owned; without one, texts are not drawn and text sizes
// are 0). Main thread only.
#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Cross/RenderAnim/DebugRenderProxyText.h"
#include "Cross/Vantix/Common/vxRecords.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DebugRenderProxyImp final : public DebugRenderProxy {
public:
    static constexpr size_t kMaxNameLength = 63;
    static constexpr int32_t kVertexBufferSize = 4096;
    static constexpr const char* kTypeface = "GillSans_16";

    explicit DebugRenderProxyImp(DebugTextRenderer* text = nullptr);
    ~DebugRenderProxyImp() override;
    DebugRenderProxyImp(const DebugRenderProxyImp&) = delete;
    DebugRenderProxyImp& operator=(const DebugRenderProxyImp&) = delete;

    void Render() override;
    void GetDisplayNames(std::vector<const char*>& names) const override;
    void SetShown(const char* name, bool shown) override;
    bool IsShown(const char* name) const override;
    void SetTransient(const char* name, bool transient) override;
    bool IsTransient(const char* name) const override;
    void SetAlwaysInFront(const char* name, bool alwaysInFront) override;
    bool IsAlwaysInFront(const char* name) const override;
    void ClearDisplay(const char* name) override;
    float GetTextHeight() const override;
    float GetTextWidth(const char* text) const override;
    void AddText3D(const DebugRender::Text3D& text, const char* name) override;
    void AddText2D(const DebugRender::Text2D& text, const char* name) override;
    void AddSphere(const DebugRender::Sphere& sphere, const char* name) override;
    void AddCircle3D(const DebugRender::Circle3D& circle, const char* name) override;
    void AddCube(const DebugRender::Cube& cube, const char* name) override;
    void AddTriangle3D(const DebugRender::Triangle3D& triangle, const char* name) override;
    void AddLine3D(const DebugRender::Line& line, const char* name) override;
    void AddPoint3D(const DebugRender::Point3D& point, const char* name) override;
    void AddEllipse2D(const DebugRender::Ellipse2D& ellipse, const char* name) override;
    void AddRect2D(const DebugRender::Rect2D& rect, const char* name) override;
    void AddTriangle2D(const DebugRender::Triangle2D& triangle, const char* name) override;
    void AddLine2D(const DebugRender::Line2D& line, const char* name) override;
    void AddPoint2D(const DebugRender::Point2D& point, const char* name) override;
    void ClearTickDisplays() override;
    void SetClearOnTick(const char* name, bool clearOnTick) override;
    bool IsClearOnTick(const char* name) const override;

    // The debug text format: "GillSans_16", left-aligned, paragraph format
    // 1, the colour in the first two colour fields and -1 in the rest, the
    // first flag byte set.
    static TextFormat MakeTextFormat(uint32_t colour);

private:
    struct Display {
        bool shown = true;
        bool transient = true;
        bool clearOnTick = false;
        bool alwaysInFront = false;
        std::vector<DebugRender::Point2D> points2D;
        std::vector<DebugRender::Line2D> lines2D;
        std::vector<DebugRender::Triangle2D> triangles2D;
        std::vector<DebugRender::Point3D> points3D;
        std::vector<DebugRender::Line> lines3D;
        std::vector<DebugRender::Triangle3D> triangles3D;
        std::vector<DebugRender::Sphere> spheres;
        std::vector<DebugRender::Text2D> texts2D;
        std::vector<DebugRender::Text3D> texts3D;

        void Clear();
    };

    // Fills the shared buffer with one kind of primitive, drawing whenever
    // the next primitive would bring it to the limit.
    class Batch {
    public:
        Batch(std::array<vx::ImmediateVertex, kVertexBufferSize>& buffer, int32_t type);
        ~Batch() { Flush(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Room for count vertices of one primitive, each given the colour;
        // the caller sets their positions.
        vx::ImmediateVertex* Reserve(int32_t count, uint32_t colour);
        void Flush();

    private:
        std::array<vx::ImmediateVertex, kVertexBufferSize>& m_buffer;
        int32_t m_type;
        int32_t m_used = 0;
    };

    Display* Find(const char* name);
    const Display* Find(const char* name) const;
    Display* FindOrAdd(const char* name); // null for a null name
    void RenderDisplay3D(const Display& display, const float* modelView);
    void RenderTexts3D(const Display& display);
    void RenderOverlay(const Display& display);

    std::map<std::string, Display> m_displays;
    DebugTextRenderer* m_text;
    std::array<vx::ImmediateVertex, kVertexBufferSize> m_vertices{};
};

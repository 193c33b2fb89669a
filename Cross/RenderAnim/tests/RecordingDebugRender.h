/*
 * Lets a test look at debug drawing as plain data. Code under test draws through the
 * DebugRenderProxy interface; the recorded kinds of shape go to the end of public vectors, in call
 * order, and the test reads those directly. Queries give fixed answers, so nothing set through the
 * proxy can be read back. The vectors grow until the test empties them, since the clear calls here
 * do not touch them.
 */
#pragma once
// A debug-render proxy for tests: keeps the 3D lines, circles, texts and
// cubes it is given (display names aside); every other operation does
// nothing.
#include "Cross/RenderAnim/DebugRenderProxy.h"

#include <string>
#include <vector>

namespace rendertest {

class RecordingDebugRender final : public DebugRenderProxy {
public:
    void Render() override {}
    void GetDisplayNames(std::vector<const char*>& names) const override { names.clear(); }
    void SetShown(const char*, bool) override {}
    // Says yes for every name, even after SetShown(name, false), so code that asks before it draws
    // still reaches its Add calls.
    bool IsShown(const char*) const override { return true; }
    void SetTransient(const char*, bool) override {}
    bool IsTransient(const char*) const override { return false; }
    void SetAlwaysInFront(const char*, bool) override {}
    bool IsAlwaysInFront(const char*) const override { return false; }
    void ClearDisplay(const char*) override {}
    float GetTextHeight() const override { return 0.0f; }
    float GetTextWidth(const char*) const override { return 0.0f; }
    // Keeps only the string, as a copy the recorder owns; the rest of the Text3D is dropped.
    void AddText3D(const DebugRender::Text3D& text, const char*) override { texts.emplace_back(text.text); }
    void AddText2D(const DebugRender::Text2D&, const char*) override {}
    void AddSphere(const DebugRender::Sphere&, const char*) override {}
    void AddCircle3D(const DebugRender::Circle3D& circle, const char*) override { circles.push_back(circle); }
    void AddCube(const DebugRender::Cube& cube, const char*) override { cubes.push_back(cube); }
    void AddTriangle3D(const DebugRender::Triangle3D&, const char*) override {}
    void AddLine3D(const DebugRender::Line& line, const char*) override { lines.push_back(line); }
    void AddPoint3D(const DebugRender::Point3D&, const char*) override {}
    void AddEllipse2D(const DebugRender::Ellipse2D&, const char*) override {}
    void AddRect2D(const DebugRender::Rect2D&, const char*) override {}
    void AddTriangle2D(const DebugRender::Triangle2D&, const char*) override {}
    void AddLine2D(const DebugRender::Line2D&, const char*) override {}
    void AddPoint2D(const DebugRender::Point2D&, const char*) override {}
    void ClearTickDisplays() override {}
    void SetClearOnTick(const char*, bool) override {}
    bool IsClearOnTick(const char*) const override { return false; }

    std::vector<DebugRender::Line> lines;
    std::vector<DebugRender::Circle3D> circles;
    std::vector<std::string> texts;
    std::vector<DebugRender::Cube> cubes;
};

} // namespace rendertest

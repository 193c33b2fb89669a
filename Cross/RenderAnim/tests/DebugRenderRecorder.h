/*
 * Turns draw calls into plain vectors that a test can inspect afterwards. Each recording override
 * appends one Queued entry to the vector of its shape, so order is kept within a vector but not
 * between two of them. Nothing here empties the vectors, not even ClearDisplay or
 * ClearTickDisplays, so entries pile up for the life of the object unless the test clears them.
 * The state queries return constants, so code that sets a display flag and reads it back won't see
 * its change.
 */
#pragma once
// Test support for debug drawing: a DebugRenderProxy that keeps the lines,
// circles, cubes, screen texts and world texts it is given, each with the
// display it was queued in, and answers every other call with nothing.
#include "Cross/RenderAnim/DebugRenderProxy.h"

#include <string>
#include <vector>

namespace rendertest {

class DebugRenderRecorder final : public DebugRenderProxy {
public:
    template <class Record>
    struct Queued {
        Record record;
        // An owned copy, so it stays readable once the caller's name is gone. It is built from a
        // const char*, so the name passed to a recording call must not be null.
        std::string display;
    };

    void Render() override {}
    void GetDisplayNames(std::vector<const char*>&) const override {}
    void SetShown(const char*, bool) override {}
    // True even after SetShown(name, false), so drawing code that skips hidden displays still
    // reaches the recorder.
    bool IsShown(const char*) const override { return true; }
    void SetTransient(const char*, bool) override {}
    bool IsTransient(const char*) const override { return false; }
    void SetAlwaysInFront(const char*, bool) override {}
    bool IsAlwaysInFront(const char*) const override { return false; }
    void ClearDisplay(const char*) override {}
    float GetTextHeight() const override { return 0.0f; }
    float GetTextWidth(const char*) const override { return 0.0f; }
    void AddText3D(const DebugRender::Text3D& text, const char* name) override
    {
        // Only the string is kept; the rest of the Text3D is dropped, unlike the other recorded
        // shapes, which are stored whole.
        worldTexts.push_back({text.text, name});
    }
    void AddText2D(const DebugRender::Text2D& text, const char* name) override { texts.push_back({text, name}); }
    void AddSphere(const DebugRender::Sphere&, const char*) override {}
    void AddCircle3D(const DebugRender::Circle3D& circle, const char* name) override
    {
        circles.push_back({circle, name});
    }
    void AddCube(const DebugRender::Cube& cube, const char* name) override { cubes.push_back({cube, name}); }
    void AddTriangle3D(const DebugRender::Triangle3D&, const char*) override {}
    void AddLine3D(const DebugRender::Line& line, const char* name) override { lines.push_back({line, name}); }
    void AddPoint3D(const DebugRender::Point3D&, const char*) override {}
    void AddEllipse2D(const DebugRender::Ellipse2D&, const char*) override {}
    void AddRect2D(const DebugRender::Rect2D&, const char*) override {}
    void AddTriangle2D(const DebugRender::Triangle2D&, const char*) override {}
    void AddLine2D(const DebugRender::Line2D&, const char*) override {}
    void AddPoint2D(const DebugRender::Point2D&, const char*) override {}
    void ClearTickDisplays() override {}
    void SetClearOnTick(const char*, bool) override {}
    bool IsClearOnTick(const char*) const override { return false; }

    std::vector<Queued<DebugRender::Line>> lines;
    std::vector<Queued<DebugRender::Cube>> cubes;
    std::vector<Queued<DebugRender::Text2D>> texts;
    std::vector<Queued<DebugRender::Circle3D>> circles;
    std::vector<Queued<std::string>> worldTexts;

    // The world texts alone, in the order they came.
    std::vector<std::string> WorldTextStrings() const
    {
        std::vector<std::string> strings;
        for (const Queued<std::string>& text : worldTexts) strings.push_back(text.record);
        return strings;
    }
};

} // namespace rendertest

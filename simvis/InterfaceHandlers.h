#pragma once
// The passes of the player's interface in the world:
// - BandBoxHandler (order 1.8): the drag-selection rectangle. Update copies
//   the selection controller's drag rectangle and box colour; Render (also
//   while disabled) draws the rectangle as a closed line strip in its own
//   2D view, over everything (depth write off, depth function 7), and
//   nothing while no drag is in progress (the empty rectangle).
// - CLHandler (2.0): the building placement preview; draws nothing while
//   no placement is active (the placement state comes with the building
//   controls).
// - SoundHandler (10.0, last but the debug view): puts the sound listener
//   at the camera while enabled.
// The references the world view hands over (selection controller) are not
// owned and may be null: the handler then skips that part. Main thread
// only.
#include "Cross/Vantix/Common/View.h"
#include "math/MathPrim.h"
#include "simvis/SimVisHandler.h"

#include <cstdint>

class SelectionCL;

class BandBoxHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "BandBoxHandler";
    static constexpr float kOrder = 1.8f;
    static constexpr uint32_t kDefaultColour = 0xFFFF00FFu;
    static constexpr int32_t kLineStrip = 2;
    static constexpr int32_t kDepthAlways = 7;

    BandBoxHandler();
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;

    void SetSelection(SelectionCL* selection) { m_selection = selection; }
    SelectionCL* GetSelection() const { return m_selection; }
    const MathPrim::Rect2f& GetRect() const { return m_rect; }
    uint32_t GetColour() const { return m_colour; }

private:
    SelectionCL* m_selection = nullptr;
    vx::View m_view;
    MathPrim::Rect2f m_rect = MathPrim::Rect2f::Empty();
    uint32_t m_colour = kDefaultColour;
};

class CLHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "CLHandler";
    static constexpr float kOrder = 2.0f;
    CLHandler() : SimVisHandler(kName, kOrder) {}
};

class SoundHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "SoundHandler";
    static constexpr float kOrder = 10.0f;
    SoundHandler() : SimVisHandler(kName, kOrder) {}
    void Render(const SimVisFrameContext& context) override;
};

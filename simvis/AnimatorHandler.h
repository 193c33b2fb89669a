#pragma once
// The pass that draws the entities' animators (name "AnimatorHandler",
// order 1.1), and the unit-occlusion switches: with occlusion active, units
// hidden behind buildings are drawn as flat silhouettes so they stay
// visible.
//
// Two program-wide switches decide whether occlusion is active; both start
// on:
// - the occlusion option: the user's setting "unit_occlusion", applied by
//   the game's start-up step "Sim-Vis Handlers" (through the handler it
//   finds by name, SetUnitOcclusion) and by the options screen;
// - occlusion shown: switched off while the game screen hides its interface
//   for a cinematic view or takes a super-screenshot.
//
// Render, while enabled, draws the model of every animator in the frame's
// render list at its render transform (an animator without a model draws
// nothing). The world view of the in-game screen makes the handler and
// adds it to SimVis. The level of detail and the occlusion silhouettes come
// with the animator pass; this version draws every model in full. Main
// thread only.
#include "simvis/SimVisHandler.h"

#include <cstdint>

class AnimatorHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "AnimatorHandler";
    static constexpr float kOrder = 1.1f;

    // The model geometry the animators are drawn with.
    static constexpr int32_t kRenderMode = 1;

    AnimatorHandler() : SimVisHandler(kName, kOrder) {}

    void Render(const SimVisFrameContext& context) override;
    // Models drawn by the last Render.
    uint32_t GetDrawnCount() const { return m_drawnCount; }

    static void SetOcclusionOption(bool on);
    static bool GetOcclusionOption();
    static void SetOcclusionShown(bool shown);
    static bool IsOcclusionShown();
    // Both switches on.
    static bool IsOcclusionActive();

    // The occlusion option, reached through the handler found by name.
    void SetUnitOcclusion(bool on) { SetOcclusionOption(on); }
    bool GetUnitOcclusion() const { return GetOcclusionOption(); }

private:
    uint32_t m_drawnCount = 0;
};

#pragma once
// The passes of the world's short-lived lights and effects and of the
// shadows, each feeding its own stat channels once a frame:
// - FXHandler (order 1.5): advances every running effect by the animation
//   step in Update, enabled or not, and draws the effects in view in
//   Render while enabled (under the render terrain's fog-of-war texture;
//   faction-only effects only for a local player who is the faction's
//   viewer); then submits the effect manager's counts to
//   "fx_types", "fx", "fx_max", "fx_updated", "fx_rendered", "fx_dead" and
//   "fx_culled" (zeros while disabled). Deleting it destroys every running
//   effect.
// - LightManagerHandler (1.6): ages and view-tests the lights in Update,
//   enabled or not, and submits the light counts to "lm_lcount",
//   "lm_rcount", "lm_lvis", "lm_rvis" and "lm_avg".
// - ShadowHandler (1.35), while enabled: culls the shadow volumes in Update
//   and draws them in Render while its shadow-volume switch is on,
//   submitting the volume statistics to "sv_total", "sv_vis", "sm_total",
//   "sm_vis", "sb_total" and "sb_vis"; then has the entity shadow manager
//   update and draw its shadow maps and blobs while either of those two
//   switches is on.
// A missing manager (no effect manager, light manager or shadow-volume
// manager) skips that part. The channels are made by the constructor in
// the order above and destroyed by the destructor; they are program-wide,
// so only one handler of each kind may exist at a time. The world view of
// the in-game screen makes the handlers and adds them to SimVis. Main
// thread only.
#include "Engine/Util/StatGraph.h"
#include "simvis/SimVisHandler.h"

#include <array>
#include <cstddef>

class FXHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "FXHandler";
    static constexpr float kOrder = 1.5f;
    FXHandler();
    ~FXHandler() override;
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;

private:
    static constexpr size_t kChannelCount = 7;
    std::array<StatGraph::Handle, kChannelCount> m_channels;
};

class LightManagerHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "LightManagerHandler";
    static constexpr float kOrder = 1.6f;
    LightManagerHandler();
    ~LightManagerHandler() override;
    void Update(const SimVisFrameContext& context) override;

private:
    static constexpr size_t kChannelCount = 5;
    std::array<StatGraph::Handle, kChannelCount> m_channels;
};

class ShadowHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "ShadowHandler";
    static constexpr float kOrder = 1.35f;
    ShadowHandler();
    ~ShadowHandler() override;
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;

    void SetShadowVolumes(bool on) { m_shadowVolumes = on; }
    bool GetShadowVolumes() const { return m_shadowVolumes; }
    void SetDrawShadowMaps(bool on) { m_drawShadowMaps = on; }
    bool GetDrawShadowMaps() const { return m_drawShadowMaps; }
    void SetDrawBlobs(bool on) { m_drawBlobs = on; }
    bool GetDrawBlobs() const { return m_drawBlobs; }

private:
    static constexpr size_t kChannelCount = 6;
    std::array<StatGraph::Handle, kChannelCount> m_channels;
    bool m_shadowVolumes = true;
    bool m_drawShadowMaps = true;
    bool m_drawBlobs = true;
};

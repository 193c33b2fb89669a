/*
 * Drives the effect, light and shadow managers once a frame and turns the counts they hand back
 * into stat graph values. The managers are singletons looked up again on each call, so a handler
 * keeps no pointer to one and a missing manager is skipped. What a handler does keep is its array
 * of channel handles, made from a name table in the constructor. Values go out by array index, so
 * a name table and the code that fills its values must stay in the same order.
 */
#include "simvis/EffectHandlers.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "Simulation/Terrain.h"
#include "simvis/EntityShadowManager.h"

namespace {

// N comes from the name table, so a table whose length differs from the handler's kChannelCount
// fails to compile in the constructor.
template <size_t N>
std::array<StatGraph::Handle, N> MakeChannels(const char* const (&names)[N])
{
    std::array<StatGraph::Handle, N> channels;
    for (size_t i = 0; i < N; ++i) channels[i] = StatGraph::ChannelCreate(names[i]);
    return channels;
}

template <size_t N>
void DestroyChannels(const std::array<StatGraph::Handle, N>& channels)
{
    for (StatGraph::Handle channel : channels) StatGraph::ChannelDestroy(channel);
}

// Entry i belongs to entry i of kFXWords: index 3 pairs "fx_updated" with Stat_Updated. Add or
// move entries in both together.
constexpr const char* kFXChannels[] = {"fx_types", "fx", "fx_max", "fx_updated", "fx_rendered", "fx_dead", "fx_culled"};
// The words of the effect statistics the channels show, in channel order.
constexpr size_t kFXWords[] = {FXManager::Stat_Types,   FXManager::Stat_Objects,  FXManager::Stat_ObjectsMax,
                               FXManager::Stat_Updated, FXManager::Stat_Rendered, FXManager::Stat_Dead,
                               FXManager::Stat_Culled};
constexpr const char* kLightChannels[] = {"lm_lcount", "lm_rcount", "lm_lvis", "lm_rvis", "lm_avg"};
constexpr const char* kShadowChannels[] = {"sv_total", "sv_vis", "sm_total", "sm_vis", "sb_total", "sb_vis"};

} // namespace

FXHandler::FXHandler() : SimVisHandler(kName, kOrder), m_channels(MakeChannels(kFXChannels)) {}

FXHandler::~FXHandler()
{
    if (FXManager* effects = FXManager::Instance()) effects->DestroyAllObjects();
    DestroyChannels(m_channels);
}

void FXHandler::Update(const SimVisFrameContext& context)
{
    if (FXManager* effects = FXManager::Instance()) effects->Update(context.animationStep);
}

void FXHandler::Render(const SimVisFrameContext& context)
{
    // Zeroed first because the loop at the end runs in either case: a frame that draws nothing
    // submits seven zeros instead of leaving the last counts standing.
    FXManager::Statistics stats{};
    FXManager* effects = FXManager::Instance();
    if (IsEnabled() && effects && context.camera && context.frustum) {
        // The size comes from the simulation's terrain and the fog texture from the render
        // terrain; either may be missing alone, giving a size of 0 or a null texture.
        const SimTerrain* terrain = context.world ? context.world->GetTerrain() : nullptr;
        // Effects fade under the fog of war through the render terrain's
        // texture; the bare height map has none.
        const Terrain* drawn = SimVisTerrainOf(context);
        const bool factionViewer = context.player != nullptr && context.player->IsFactionViewer();
        effects->Render(*context.frustum, *context.camera, drawn ? drawn->GetFogOfWarTexture() : nullptr,
                        terrain ? terrain->GetWidth() : 0.0f, terrain ? terrain->GetDepth() : 0.0f, factionViewer);
        effects->SubmitStatistics();
        effects->GetStatistics(stats);
    }
    for (size_t i = 0; i < kChannelCount; ++i) {
        StatGraph::ChannelSubmit(m_channels[i], static_cast<float>(stats[kFXWords[i]]));
    }
}

LightManagerHandler::LightManagerHandler() : SimVisHandler(kName, kOrder), m_channels(MakeChannels(kLightChannels)) {}

LightManagerHandler::~LightManagerHandler()
{
    DestroyChannels(m_channels);
}

void LightManagerHandler::Update(const SimVisFrameContext& context)
{
    LightManager* lights = LightManager::Instance();
    // Without a frustum the lights do not age either, and the channels get nothing this frame, not
    // even zeros.
    if (!lights || !context.frustum) return;
    const LightManager::Counters& counters = lights->Update(context.animationStep, *context.frustum).GetCounters();
    const float values[kChannelCount] = {static_cast<float>(counters.lightCount),
                                         static_cast<float>(counters.receiverCount),
                                         static_cast<float>(counters.visibleLightCount),
                                         static_cast<float>(counters.activeReceiverCount), counters.averageLights};
    for (size_t i = 0; i < kChannelCount; ++i) StatGraph::ChannelSubmit(m_channels[i], values[i]);
}

ShadowHandler::ShadowHandler() : SimVisHandler(kName, kOrder), m_channels(MakeChannels(kShadowChannels)) {}

ShadowHandler::~ShadowHandler()
{
    DestroyChannels(m_channels);
}

void ShadowHandler::Update(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    ShadowVolumeManager* volumes = ShadowVolumeManager::Instance();
    if (volumes && m_shadowVolumes && context.frustum) volumes->Cull(*context.frustum);
    EntityShadowManager* shadows = EntityShadowManager::Instance();
    // With both switches off neither Update nor Render reaches the manager, so its list of visible
    // maps from an earlier frame is not drawn.
    if (shadows && (m_drawShadowMaps || m_drawBlobs)) shadows->Update(context, m_drawShadowMaps, m_drawBlobs);
}

void ShadowHandler::Render(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    ShadowVolumeManager* volumes = ShadowVolumeManager::Instance();
    if (volumes && m_shadowVolumes && context.camera) {
        const uint32_t* counts = volumes->Render(*context.camera).values;
        // Reorders the counts into channel order and adds two pairs for the last two channels:
        // counts of 1 to 8 in order give 7, 8, 5, 6, 1 + 3 = 4 and 2 + 4 = 6.
        const uint32_t values[kChannelCount] = {
            counts[6], counts[7], counts[4], counts[5], counts[0] + counts[2], counts[1] + counts[3]};
        for (size_t i = 0; i < kChannelCount; ++i) {
            StatGraph::ChannelSubmit(m_channels[i], static_cast<float>(values[i]));
        }
    }
    EntityShadowManager* shadows = EntityShadowManager::Instance();
    if (shadows && (m_drawShadowMaps || m_drawBlobs)) shadows->Render(context, m_drawShadowMaps, m_drawBlobs);
}

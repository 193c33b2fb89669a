#include "Src/App/ApplicationData.h"

#include "Src/App/AppSubsystems.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Simulation/WorldRules.h"
#include "simvis/EntityVisualsImp.h"

const char* const kAppStatChannelNames[AppStat_Count] = {
    "fps",           "tris",      "texture_change",  "texture_used",   "texture_memory",
    "texture_limit", "nVertex",   "nDynamicVertex",  "nSkinnedVertex", "sb_render",
    "sb_saved",      "vx_render", "vx_rendersimple", "vx_memavail",
};

ApplicationData::ApplicationData()
{
    // The channels exist from construction on, so every subsystem can feed
    // them before any list is loaded.
    for (size_t i = 0; i < AppStat_Count; ++i) statChannels[i] = StatGraph::ChannelCreate(kAppStatChannelNames[i]);
    // The game description's rules look up the application's own
    // description through its services.
    GameInfoServices::SetApplicationGameInfo(&gameInfo);
    // Every entity the factories make gets its visual animator.
    entityVisuals = std::make_unique<EntityVisualsImp>();
    SetEntityVisuals(entityVisuals.get());
}

ApplicationData::~ApplicationData()
{
    GameInfoServices::ClearApplicationGameInfo(&gameInfo);
    for (auto& channel : statChannels) StatGraph::ChannelDestroy(channel);
    // Owned objects go in a fixed order: the lobby and the game object may
    // still refer to the front end, the proxies and the recorder.
    lobby.reset();
    keyBindings.reset();
    pendingMetaMapFile.clear();
    pendingReplayFile.clear();
    pendingLoad.reset();
    mod.pendingModName.clear();
    gameObj.reset();
    soundProxy.reset();
    renderProxy.reset();
    gameRecorder.reset();
    frontEnd.reset();
    // After the game object: destroying its entities still takes their
    // animators out of the visuals.
    if (GetEntityVisuals() == entityVisuals.get()) SetEntityVisuals(nullptr);
    entityVisuals.reset();
    profileObserver.Reset();
    if (fileSinkRegistered && statGraphFile) StatGraph::Unregister(statGraphFile.get());
    statGraphFile.reset();
    if (statGraphRenderer) StatGraph::Unregister(statGraphRenderer.get());
    statGraphRenderer.reset();
    // The managers are members; they go in the reverse of declaration order:
    // AppInitProfile, AppInitFrontEnd, AppInitMod, AppInitDevices,
    // AppInitGlobal.
}

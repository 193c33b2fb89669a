#pragma once
// The application's data: every piece of process-wide state of the shell,
// owned by TellanApp. Owned objects are deleted when they are replaced and
// when the data is destroyed (in the order the destructor states).
#include "Engine/Plat/Time.h"
#include "Engine/Util/InitList.h"
#include "Engine/Util/Random.h"
#include "Engine/Util/StatGraph.h"
#include "Src/App/AppData.h"
#include "Src/App/IdleFramePacer.h"
#include "Src/GameSetup/AppInitMod.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameSetup/PlayerProfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EntityVisualsImp;
class FrontEnd;
class GameObj;
class GameRecorder;
class KeyBindings;
class Lobby;
class RenderProxyImp;
class SoundProxyImp;
class FilePathLogger;
class ScenarioInfo;

// Follows the player profile for the application: three bound callbacks,
// one per notification; an empty one does nothing (a load then succeeds).
class AppProfileObserver final : public PlayerProfileMan::Observer {
public:
    std::function<bool()> onLoaded;
    std::function<void()> onSaving;
    std::function<void()> onUnloading;

    bool OnProfileLoaded() override { return onLoaded ? onLoaded() : true; }
    void OnProfileSaving() override
    {
        if (onSaving) onSaving();
    }
    void OnProfileUnloading() override
    {
        if (onUnloading) onUnloading();
    }
    void Reset()
    {
        onLoaded = nullptr;
        onSaving = nullptr;
        onUnloading = nullptr;
    }
};

// Application modes.
enum AppMode : int32_t { AppMode_FrontEnd = 0, AppMode_Game = 1 };

// Pending transitions, carried out at the start of the next frame.
enum AppTransition : int32_t {
    Transition_None = 0,
    Transition_GameStart = 1,
    Transition_GameStop = 2,
    Transition_GameLoad = 3,
    Transition_GameLoadMetaMap = 4,
    Transition_GamePlayback = 5,
    Transition_GameRestart = 6,
};

// The statistics channels, in creation order.
enum AppStatChannel : size_t {
    Stat_Fps,
    Stat_Tris,
    Stat_TextureChange,
    Stat_TextureUsed,
    Stat_TextureMemory,
    Stat_TextureLimit,
    Stat_NVertex,
    Stat_NDynamicVertex,
    Stat_NSkinnedVertex,
    Stat_SbRender,
    Stat_SbSaved,
    Stat_VxRender,
    Stat_VxRenderSimple,
    Stat_VxMemAvail,
    AppStat_Count
};
extern const char* const kAppStatChannelNames[AppStat_Count];

struct ApplicationData {
    ApplicationData();
    ~ApplicationData();
    ApplicationData(const ApplicationData&) = delete;
    ApplicationData& operator=(const ApplicationData&) = delete;

    InitList::Manager appInitGlobal{"AppInitGlobal"};
    InitList::Manager appInitDevices{"AppInitDevices"};
    InitList::Manager appInitMod{"AppInitMod"};
    InitList::Manager appInitFrontEnd{"AppInitFrontEnd"};
    InitList::Manager appInitProfile{"AppInitProfile"};

    ModLoadState mod; // mod loaded, mod load failed, pending mod name
    std::unique_ptr<StatGraph::Sink> statGraphRenderer;
    std::unique_ptr<StatGraph::Sink> statGraphFile;
    bool fileSinkRegistered = false;
    AppProfileObserver profileObserver;
    bool devMode = false;

    std::unique_ptr<FrontEnd> frontEnd;
    std::unique_ptr<GameRecorder> gameRecorder;
    std::unique_ptr<RenderProxyImp> renderProxy;
    std::unique_ptr<SoundProxyImp> soundProxy;
    std::unique_ptr<GameObj> gameObj;
    int32_t appMode = AppMode_FrontEnd;
    GameInfo gameInfo;
    std::array<SlotRandomState, 8> slotRandomState{};
    GameEndState gameEndState;

    int32_t pendingTransition = Transition_None;
    // Session events that came while a game start was pending: the game
    // object hears them once the game has begun (see DispatchNetEvent).
    std::vector<std::unique_ptr<Net::Event>> heldNetEvents;
    bool gameLoaded = false; // the running game finished loading
    bool running = false;
    int32_t exitCode = 0;
    bool restartRequested = false;
    bool forceActive = false;
    int32_t frontEndStartState = 0;
    Plat::Timer frameTimer;
    float fixedFrameRate = 0.0f;
    // The input file of "-input" still has lines to replay (the process
    // environment says so each frame it feeds the file): its walk runs
    // unpaced.
    bool inputFilePending = false;
    IdleFramePacer idlePacer; // the refresh wait of frames nobody else paces
    bool uiEnabled = true;
    int32_t uiFrameCount = 0;
    bool clearBackBuffer = true;
    Random random{4};
    std::unique_ptr<ScenarioInfo> pendingLoad;
    std::string pendingMetaMapFile;
    std::string pendingReplayFile;
    FilePathLogger* fileLogger = nullptr; // owned by the "File Logger" step
    AppData appData;                      // saved-game sections
    std::unique_ptr<KeyBindings> keyBindings;
    PerfBlock frameBlock{"frameTotal"};
    std::unique_ptr<Lobby> lobby;
    float timeSinceKeyboardInput = 0.0f;
    float timeSinceMouseInput = 0.0f;
    std::array<StatGraph::Handle, AppStat_Count> statChannels{};
    // The simulation visuals' side of the entity factory, registered for
    // the data's whole life.
    std::unique_ptr<EntityVisualsImp> entityVisuals;
};

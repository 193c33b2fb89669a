// The frame: time step, the pending game transition, updates, drawing and
// the statistics channels.
#include "Src/App/TellanApp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Engine/Util/StatGraph.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Src/App/AppOnline.h"
#include "Src/App/AppSubsystems.h"
#include "Src/GameObj/GameObj.h"

#include "Engine/Steam/steam_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kMaxTimeStep = 0.2f;
constexpr float kMaxFps = 250.0f;
// Longest wait of one frame for the other machines' data: short beside a
// frame at 60 Hz, so the screen and the input stay live while it waits.
constexpr uint32_t kPeerWaitMs = 4;

// The front end is the scripted one (option "Init" with a script).
bool IsScriptedRun()
{
    const char* script = Plat::Options::Get("Init");
    return script != nullptr && *script != '\0';
}

} // namespace

bool TellanApp::HasWatchingUser() const
{
    // A scripted run has nobody to press the start button or close the
    // end-of-game screen.
    return !IsScriptedRun();
}

float TellanApp::ComputeTimeStep()
{
    ApplicationData& d = *m_data;
    if (d.fixedFrameRate != 0.0f) return 1.0f / d.fixedFrameRate;
    const float step = d.frameTimer.GetDeltaTime();
    // A hitch (debugger stop, dragged window) never reaches the simulation
    // as one huge step; NaN fails the comparison and is cut as well.
    if (!(step < kMaxTimeStep)) return kMaxTimeStep;
    // A clock that went back gives no negative step.
    return std::max(step, 0.0f);
}

bool TellanApp::Frame()
{
    ApplicationData& d = *m_data;
    if (d.frameBlock.IsActive()) d.frameBlock.Start();

    if (Plat::Window::ShutdownRequested()) {
        // The window's close request ends the process like Quit(0); the rest
        // of this frame still runs.
        Quit(0);
    }

    const bool active = Plat::Window::IsActive() || d.forceActive;
    const float dt = ComputeTimeStep();

    // A network game whose frame is due while the others' data for it is
    // not here yet waits for it first (the data wakes it at once), so that
    // the frame runs when it comes; else the frame stalls, is drawn as the
    // last one was, and the next frame runs and draws it again. What the
    // wait brought is dispatched where the last frame's events were.
    const bool waitedForPeers = d.appMode == AppMode_Game && d.gameObj && d.gameObj->WillWaitForPeers(dt);
    if (waitedForPeers) {
        AppOnline::WaitForSessionEvents(kPeerWaitMs);
        AppOnline::DispatchEvents();
    }

    ProcessPendingTransition();
    RunConsoleTimedCommands();
    if (active) UpdateLuaWatcher();

    d.timeSinceKeyboardInput += dt;
    d.timeSinceMouseInput += dt;

    if (active) UI::ScreenManager::i().DoInput();
    if (d.lobby) {
        LobbyInputEvent_Think think;
        d.lobby->HandleInputEvent(think);
    }

    if (d.appMode == AppMode_FrontEnd) {
        if (d.frontEnd) d.frontEnd->Update(active, dt);
    } else if (d.appMode == AppMode_Game) {
        if (d.gameObj) d.gameObj->Update(active, dt);
    }

    if (active && d.uiEnabled) UI::ScreenManager::i().Update(dt);

    SteamAPI_RunCallbacks();
    // A network game whose frame waits for the others' data waits for the
    // network here (the data wakes it at once) rather than spinning empty
    // frames, which without vertical sync would take a whole core.
    // The frame that waited already before its update does not wait twice.
    if (!waitedForPeers && d.appMode == AppMode_Game && d.gameObj && d.gameObj->IsWaitingForPeers())
        AppOnline::WaitForSessionEvents(kPeerWaitMs);
    AppOnline::DispatchEvents();
    // Only the menu-based front end has the screen; otherwise nothing happens.
    MultiplayerMenuSetButtonFlag(0, SteamRunningCheck());
    UpdateOnlineLogin(false);

    if (active) {
        RenderFrame(d.uiEnabled, dt, d.clearBackBuffer);
        if (d.uiEnabled) ++d.uiFrameCount;
        SubmitFrameStatistics();
    }

    UpdateSoundManager(dt, active);
    // Inside the frame's time, as the device's own refresh wait would be.
    PaceIdleFrame(active);

    if (d.frameBlock.IsActive()) {
        d.frameBlock.Stop();
        const double t = d.frameBlock.GetLastTime();
        if (t > 0.0) {
            StatGraph::ChannelSubmit(d.statChannels[Stat_Fps], static_cast<float>(std::min(1.0 / t, double(kMaxFps))));
        }
    }

    if (!active) Plat::Window::Sleep(10);
    return d.running;
}

void TellanApp::PaceIdleFrame(bool active)
{
    ApplicationData& d = *m_data;
    const vx::Device* device = vxGetDevice();
    const vx::DisplayMode* mode = device ? vxGetMode() : nullptr;
    FrameActivity activity;
    activity.deviceWaitsForRefresh = mode == nullptr || (mode->modeFlags & vx::MODE_NOVSYNC) == 0;
    activity.windowActive = active;
    activity.scripted = IsScriptedRun();
    activity.fixedFrameRate = d.fixedFrameRate != 0.0f;
    activity.inputFilePending = d.inputFilePending;
    activity.transitionPending = d.pendingTransition != Transition_None;
    // A loaded game waiting for its start button, or an ended one waiting
    // for its end box, moves no more than a paused one.
    activity.gameRunning =
        d.appMode == AppMode_Game && !(d.gameObj && (d.gameObj->IsPaused() || d.gameObj->IsWaitingForStartButton() ||
                                                     d.gameObj->HasSimulationStopped()));
    if (mode != nullptr && WaitsForNextRefresh(activity)) d.idlePacer.Wait(mode->refreshRate);
}

void TellanApp::SubmitFrameStatistics()
{
    ApplicationData& d = *m_data;
    FrameStatistics stats;
    ReadFrameStatistics(stats);

    auto channel = [&d](AppStatChannel c) { return d.statChannels[c]; };
    uint32_t textureUsed = 0;
    uint32_t textureMemory = 0;
    uint32_t textureLimit = 0;
    uint32_t memAvail = 0;
    // Each of these costs a device query: only for channels someone watches.
    if (StatGraph::ChannelEnabled(channel(Stat_TextureUsed))) textureUsed = ReadDeviceValue(DeviceValue_TextureUsed);
    if (StatGraph::ChannelEnabled(channel(Stat_TextureMemory)))
        textureMemory = ReadDeviceValue(DeviceValue_TextureMemory);
    if (StatGraph::ChannelEnabled(channel(Stat_TextureLimit))) textureLimit = ReadDeviceValue(DeviceValue_TextureLimit);
    if (StatGraph::ChannelEnabled(channel(Stat_VxMemAvail))) memAvail = ReadDeviceValue(DeviceValue_MemoryAvailable);

    auto asUnsigned = [](uint32_t v) { return static_cast<float>(v); };
    auto asSigned = [](uint32_t v) { return static_cast<float>(static_cast<int32_t>(v)); };
    StatGraph::ChannelSubmit(channel(Stat_Tris), asUnsigned(stats.words[3]));
    StatGraph::ChannelSubmit(channel(Stat_TextureChange), asUnsigned(stats.words[8]));
    StatGraph::ChannelSubmit(channel(Stat_TextureUsed), asUnsigned(textureUsed));
    StatGraph::ChannelSubmit(channel(Stat_TextureMemory), asUnsigned(textureMemory));
    StatGraph::ChannelSubmit(channel(Stat_TextureLimit), asUnsigned(textureLimit));
    StatGraph::ChannelSubmit(channel(Stat_NVertex), asSigned(stats.words[10]));
    StatGraph::ChannelSubmit(channel(Stat_NDynamicVertex), asSigned(stats.words[12]));
    StatGraph::ChannelSubmit(channel(Stat_NSkinnedVertex), asSigned(stats.words[11]));
    StatGraph::ChannelSubmit(channel(Stat_SbRender), asSigned(stats.words[14]));
    StatGraph::ChannelSubmit(channel(Stat_SbSaved), asSigned(stats.words[15]));
    StatGraph::ChannelSubmit(channel(Stat_VxRender), asUnsigned(stats.words[1]));
    StatGraph::ChannelSubmit(channel(Stat_VxRenderSimple), asUnsigned(stats.words[2]));
    StatGraph::ChannelSubmit(channel(Stat_VxMemAvail), asUnsigned(memAvail) / 1048576.0f);
}

void TellanApp::RenderFrame(bool uiEnabled, float timeStep, bool clearBackBuffer)
{
    if (!vxBeginScene()) return;
    if (clearBackBuffer) vxClear(15, UI::ScreenManager::i().GetClearColour(), 1.0f, 0);
    if (uiEnabled) UI::ScreenManager::i().Draw();
    DrawConsole(timeStep);
    DrawCursor();
    StatGraph::Update();
    vxEndScene();
    vxPresent();
}

void TellanApp::ProcessPendingTransition()
{
    ApplicationData& d = *m_data;
    const int32_t transition = d.pendingTransition;
    d.pendingTransition = Transition_None;
    // Held session events belong to the game start alone.
    if (transition != Transition_GameStart) d.heldNetEvents.clear();
    switch (transition) {
    case Transition_GameStart:
        dbTracef("APP -- Game Start");
        DoGameStart();
        ReportMatchStart();
        ++m_gamesStarted;
        break;
    case Transition_GameStop:
        dbTracef("APP -- Game Stop");
        DoGameStop();
        break;
    case Transition_GameLoad:
        dbTracef("APP -- Game Load");
        d.clearBackBuffer = true;
        DoGameLoad();
        break;
    case Transition_GameLoadMetaMap:
        dbTracef("APP -- Game Load Meta Map");
        DoLoadMetaMap();
        break;
    case Transition_GamePlayback:
        dbTracef("APP -- Game Playback");
        DoGamePlayback();
        break;
    case Transition_GameRestart:
        dbTracef("APP -- Game Restart");
        DoGameRestart();
        break;
    default: break;
    }
}

void TellanApp::BeginFrontEnd(int32_t mode, const void* data)
{
    ApplicationData& d = *m_data;
    if (d.frontEnd) d.frontEnd->Begin(mode, data);
}

void TellanApp::EndGame(bool restart)
{
    ApplicationData& d = *m_data;
    if (d.gameObj) d.gameObj->EndGame(restart);
}

void TellanApp::LeaveCurrentModeForLoad()
{
    ApplicationData& d = *m_data;
    if (d.appMode == AppMode_FrontEnd) {
        if (d.frontEnd) d.frontEnd->End(FEER_Play);
    } else if (d.appMode == AppMode_Game) {
        EndGame(false);
    }
}

void TellanApp::DoGameStart()
{
    ApplicationData& d = *m_data;
    if (d.appMode == AppMode_FrontEnd && d.frontEnd) d.frontEnd->End(FEER_Play);
    if (d.gameObj) d.gameObj->StartGame();
    d.appMode = AppMode_Game;
    std::vector<std::unique_ptr<Net::Event>> held;
    held.swap(d.heldNetEvents);
    for (const std::unique_ptr<Net::Event>& event : held) {
        if (d.appMode == AppMode_Game && d.gameObj) d.gameObj->OnSessionEvent(*event);
    }
}

void TellanApp::DoGameStop()
{
    ApplicationData& d = *m_data;
    if (d.appMode != AppMode_Game) return;
    EndGame(false);
    d.appMode = AppMode_FrontEnd;
    if (d.lobby) {
        LobbyInputEvent_StopGame stop;
        d.lobby->HandleInputEvent(stop);
    }
    BeginFrontEnd(FESM_AfterGame, nullptr);
}

void TellanApp::DoGameLoad()
{
    ApplicationData& d = *m_data;
    LeaveCurrentModeForLoad();
    d.appMode = AppMode_FrontEnd;
    BeginFrontEnd(FESM_LoadGame, d.pendingLoad.get());
    d.pendingLoad.reset();
}

void TellanApp::DoLoadMetaMap()
{
    ApplicationData& d = *m_data;
    EndGame(false);
    if (!LoadCampaignSave(d.pendingMetaMapFile.c_str())) {
        dbTracef("GAME -- Failed to load meta map state file '%s'.", d.pendingMetaMapFile.c_str());
    }
    d.pendingMetaMapFile.clear();
    d.appMode = AppMode_FrontEnd;
    BeginFrontEnd(FESM_AfterGame, nullptr);
}

void TellanApp::DoGamePlayback()
{
    ApplicationData& d = *m_data;
    LeaveCurrentModeForLoad();
    d.appMode = AppMode_FrontEnd;
    // The front end reads the name during Begin; it is emptied afterwards.
    const std::string replay = d.pendingReplayFile;
    BeginFrontEnd(FESM_Playback, replay.c_str());
    d.pendingReplayFile.clear();
}

void TellanApp::DoGameRestart()
{
    ApplicationData& d = *m_data;
    if (d.appMode == AppMode_Game) {
        EndGame(true);
        d.appMode = AppMode_FrontEnd;
    }
    BeginFrontEnd(FESM_RestartGame, nullptr);
}

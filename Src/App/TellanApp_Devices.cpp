// The device cycle: devices, the front end with the game object and key
// bindings, the active mod, and the operations that end the frame loop.
#include "Src/App/TellanApp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/AppOnline.h"
#include "Src/App/AppSubsystems.h"

int32_t TellanApp::InitDevices()
{
    ApplicationData& d = *m_data;
    if (!d.appInitDevices.LoadAll()) {
        d.exitCode = 2;
        return 2;
    }
    if (!CreateFrontEnd()) {
        d.appInitDevices.Unload();
        d.exitCode = 3;
        return 3;
    }
    d.forceActive = Plat::Options::Exist("forceactive");
    AddLogComment("[APP RUN]");
    d.running = true;
    d.restartRequested = false;
    d.appMode = AppMode_FrontEnd;

    bool begun = false;
    if (d.frontEndStartState == 0 || d.frontEndStartState == 1) {
        // Start state 1 follows a restart: the front end skips its start-up
        // movies.
        begun = d.frontEnd->Begin(d.frontEndStartState == 0 ? FESM_Normal : FESM_AfterRestart, nullptr);
    }
    if (begun) {
        FillSystemReport();
        return 0;
    }

    // A front end that failed with a quit code of its own (the scripted one)
    // ends the process with that code; otherwise 4.
    int32_t code = 4;
    int32_t pending = 0;
    if (d.frontEnd && d.frontEnd->GetPendingQuit(pending) && pending != 0) code = pending;
    if (d.mod.modLoaded) UnloadMod();
    DestroyFrontEnd();
    d.appInitDevices.Unload();
    d.running = false;
    d.exitCode = code;
    return code;
}

void TellanApp::ShutdownDevices()
{
    ApplicationData& d = *m_data;
    // The mode field keeps its value until the next cycle sets it.
    if (d.appMode == AppMode_FrontEnd) {
        if (d.frontEnd) d.frontEnd->End(FEER_Quit);
    } else if (d.appMode == AppMode_Game) {
        EndGame(false);
        // A quit while a game runs: the front end that asked for the game
        // tells how the process leaves (a restart is no quit).
        if (!d.restartRequested && d.frontEnd) d.exitCode = d.frontEnd->OnQuitDuringGame(d.exitCode);
    }
    d.gameInfo.Clear();
    d.lobby.reset();
    if (AppOnline::IsMatchCurrent()) AppOnline::LeaveMatch(10, "ShutdownDevices");
    if (d.mod.modLoaded) UnloadModWithList(d.mod, d.appInitMod);
    DestroyFrontEnd();
    d.appInitDevices.Unload();
}

void TellanApp::SetFrontEndMaker(FrontEndMaker maker)
{
    m_frontEndMaker = std::move(maker);
}

std::unique_ptr<FrontEnd> TellanApp::MakeFrontEnd()
{
    if (m_frontEndMaker) return m_frontEndMaker();
    return CreateFrontEndFromOptions();
}

bool TellanApp::CreateFrontEnd()
{
    ApplicationData& d = *m_data;
    // The widgets' pictures draw through the render proxy's widget shader,
    // which lives as long as the front end (DestroyFrontEnd releases it).
    if (d.renderProxy) d.renderProxy->CreateUIShader();
    // Each replaces (and deletes) the previous object.
    d.frontEnd = MakeFrontEnd();
    d.gameObj = std::make_unique<GameObj>();
    // The game records into, and replays from, the application's recorder,
    // and plays the application's game description.
    d.gameObj->SetGameRecorder(d.gameRecorder.get());
    d.gameObj->SetGameInfo(&d.gameInfo);
    d.gameObj->SetGameEndState(&d.gameEndState);
    d.keyBindings = std::make_unique<KeyBindings>();

    if (d.frontEnd && d.appInitFrontEnd.LoadAll()) return true;

    d.keyBindings.reset();
    d.gameObj.reset();
    d.frontEnd.reset();
    if (d.renderProxy) d.renderProxy->ReleaseUIShader();
    return false;
}

void TellanApp::DestroyFrontEnd()
{
    ApplicationData& d = *m_data;
    if (d.renderProxy) d.renderProxy->ReleaseUIShader();
    d.appInitFrontEnd.Unload();
    d.keyBindings.reset();
    d.gameObj.reset();
    d.frontEnd.reset();
}

bool TellanApp::LoadMod()
{
    ApplicationData& d = *m_data;
    return LoadModWithList(d.mod, d.appInitMod);
}

void TellanApp::UnloadMod()
{
    ApplicationData& d = *m_data;
    UnloadModWithList(d.mod, d.appInitMod);
}

bool TellanApp::GetModLoadFailed() const
{
    return m_data->mod.modLoadFailed;
}

void TellanApp::ClearModLoadFailed()
{
    m_data->mod.modLoadFailed = false;
}

int32_t TellanApp::Quit(int32_t exitCode)
{
    ApplicationData& d = *m_data;
    d.running = false;
    d.restartRequested = false;
    d.exitCode = exitCode;
    d.frontEndStartState = 0;
    return 0;
}

void TellanApp::RestartWithMod(const char* modName)
{
    ApplicationData& d = *m_data;
    dbTracef("GAME -- Restarting with mod '%s'...", modName ? modName : "");
    d.running = false;
    d.restartRequested = true;
    d.frontEndStartState = 1;
    d.mod.pendingModName = modName ? modName : "";
}

void TellanApp::RequestRestart(int32_t frontEndStartState)
{
    ApplicationData& d = *m_data;
    d.running = false;
    d.restartRequested = true;
    d.frontEndStartState = frontEndStartState;
}

#include "Src/App/AppSubsystems.h"

#include "Cross/Font/FontProxyText.h"
#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Options.h"
#include "Engine/Util/FilePathLogger.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/ApplicationData.h"
#include "Src/App/TellanApp.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/UnitCustomizationManager.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/SimVisWidget.h"
#include "Src/GameObj/GUI/ScreenshotWriter.h"
#include "Src/GameObj/GUI/StatGraphRenderer.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lua/DevConsole.h"
#include "Src/Lua/LCWatcher.h"

void CreateProcessObjects(ApplicationData& data)
{
    data.gameRecorder = std::make_unique<GameRecorder>();
    data.renderProxy = std::make_unique<RenderProxyImp>();
    // Widget text goes through the font database whenever there is one.
    data.renderProxy->SetTextRenderer(&FontProxyText::Instance());
    data.soundProxy = std::make_unique<SoundProxyImp>();
}

std::unique_ptr<FrontEnd> CreateFrontEndFromOptions()
{
    // A factory lives only while the front end is made.
    std::unique_ptr<FrontEndFactory> factory;
    const char* script = Plat::Options::Get("Init");
    if (script && *script) {
        factory = std::make_unique<ScriptedFrontEnd2Factory>(script);
    } else {
        factory = std::make_unique<UIFrontEndFactory>();
    }
    return factory->Create();
}

void ReadFrameStatistics(FrameStatistics& out)
{
    out = FrameStatistics{};
    vxControl(17, out.words);
    vxNextFrame();
}

uint32_t ReadDeviceValue(DeviceValue which)
{
    uint32_t value = 0;
    vxControl(static_cast<int32_t>(which), &value);
    return value;
}

void RunConsoleTimedCommands()
{
    if (DevConsole* console = DevConsole::Instance()) console->RunTimedCommands();
}

void UpdateLuaWatcher()
{
    LCWatcher* watcher = LCWatcher::Instance();
    if (watcher == nullptr) return;
    // The watcher draws into the running game's world view, whose debug
    // displays are drawn each frame; without a game it has nowhere to draw.
    // It holds the target for this update only: the world view goes with
    // the game's screens, and nothing tells the watcher when.
    DebugRenderProxy* target = nullptr;
    TellanApp* app = TellanApp::Instance();
    if (GameObj* game = app ? app->GetGameObj() : nullptr) {
        if (auto* screen = static_cast<GameScreen*>(game->GetGameScreen()))
            target = &screen->GetWorldView().GetDebugRender();
    }
    watcher->SetDebugRender(target);
    watcher->Update();
    watcher->SetDebugRender(nullptr);
}
void DrawConsole(float timeStep)
{
    DevConsole* console = DevConsole::Instance();
    if (console && console->IsActive()) console->Render(timeStep);
}

void DrawCursor()
{
    if (CursorManager* cursors = CursorManager::Instance()) cursors->Render();
}

void OfferNetEventToLobby(ApplicationData& data, const Net::Event& event)
{
    if (data.lobby) data.lobby->OnNetEvent(event);
}

void StopAutoMatch()
{
    GSPeerSim::AutoMatchStop();
}

bool IsMouseEvent(const Plat::InputEvent& event)
{
    switch (event.kind) {
    case Plat::InputEventKind::PointerMove:
    case Plat::InputEventKind::DragStart:
    case Plat::InputEventKind::Wheel:
    case Plat::InputEventKind::DoubleClick: return true;
    default: break;
    }
    return Plat::InputKey::IsMouseButton(event.key);
}

bool ConsoleOnInput(const Plat::InputEvent& event)
{
    DevConsole* console = DevConsole::Instance();
    return console && console->OnInput(event) != 0;
}

void TakeScreenshot()
{
    // The writer comes into being with its first use.
    if (!ScreenshotWriter::Instance()) SetScreenshotExtension(".tga");
    ScreenshotWriter* writer = ScreenshotWriter::Instance();
    if (!writer || !writer->Write(nullptr, 1, nullptr)) return; // the writer said why
    // The file took the number before the writer's next one.
    dbTracef("APP -- Screenshot '%s%05d%s' written (%d x %d)", ScreenshotWriter::kNamePrefix,
             writer->GetNextNumber() - 1, writer->GetExtension().c_str(), writer->GetLastWidth(),
             writer->GetLastHeight());
}

void ApplyLoadedProfile()
{
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    if (!profiles) return;
    if (ConfigFile* local = AppConfig::GetLocalIni()) profiles->WriteChoiceToIni(*local);
    if (PlayerProfile* profile = profiles->GetCurrentProfile()) {
        // Missing or out-of-range volumes are repaired in the profile too.
        const ProfileSoundVolumes volumes = ReadProfileSoundVolumes(profile->GetConfig());
        ApplySoundVolumes(volumes.sfx, volumes.voice, volumes.ambient, volumes.music);
    }
    if (CampaignState* campaign = GetCampaignState()) campaign->RefreshStates();
    if (UnitCustomizationManager* customization = GetUnitCustomizationManager()) customization->Reload();
    ReloadProfileDependents();
}

void ClearCurrentProfile()
{
    if (PlayerProfileMan* profiles = GetPlayerProfileMan()) profiles->SetCurrentProfile(nullptr);
}

std::unique_ptr<StatGraph::Sink> MakeStatGraphRenderer()
{
    return std::make_unique<StatGraphRenderer>();
}

void ReloadProfileDependents()
{
    UpdateFrontEndSceneRace();
}

void AddFileLoggerComment(ApplicationData& data, const char* text)
{
    if (data.fileLogger) data.fileLogger->AddComment(text);
}

#include "Src/App/AppLua.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/TextureLuaLib.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sound/SoundLuaLib.h"
#include "Engine/Util/UtilLuaLibs.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/App/AppLuaDebug.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/App/SoundManager.h"
#include "Src/App/TellanApp.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/ScreenshotWriter.h"
#include "Src/GameObj/GameObj.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

// Every function is a plain function bound through a table
// (LuaBinding::BindFunctions), which checks the argument count and types
// before the call and the stack after it; "render" alone is a raw function
// (LuaBinding::StaticBind). A failed check ends the calling script with the
// binding library's text, and no native call happens.
namespace {

TellanApp* RunningApp()
{
    return TellanApp::Instance();
}

bool IsDevMode()
{
    return RunningApp() != nullptr && RunningApp()->IsDevMode();
}

void LoadSavedGame(const char* name, const char* folder)
{
    TellanApp* app = RunningApp();
    if (app == nullptr) return;
    const ScenarioInfo scenario = GetWorldManager().BuildScenarioInfo(name, folder);
    if (scenario.IsSame(ScenarioInfo::Empty())) return;
    app->RequestGameLoad(scenario);
}

void LoadMultiplayerSave(const char* name)
{
    LoadSavedGame(name, LuaLibraryApp::kMultiplayerSaveFolder);
}

void LoadCampaignSaveFromLua(const char* name)
{
    LoadSavedGame(name, LuaLibraryApp::kCampaignSaveFolder);
}

void Restart()
{
    TellanApp* app = RunningApp();
    if (app == nullptr) return;
    const GameType type = app->GetGameInfo().GetGameType();
    if (type == GameType::SinglePlayer || type == GameType::Skirmish) app->RequestGameRestart();
}

void Quit()
{
    if (TellanApp* app = RunningApp()) app->Quit(0);
}

float CurrentTime()
{
    return Plat::Time::GetSeconds();
}

bool IsGameAlive()
{
    TellanApp* app = RunningApp();
    if (app == nullptr || app->IsInFrontEnd()) return false;
    const GameObj* game = app->GetGameObj();
    return game == nullptr || !game->IsPaused();
}

void CursorShow()
{
    if (CursorManager::IsCreated()) CursorManager::Instance()->ShowCursor();
}

void CursorHide()
{
    if (CursorManager::IsCreated()) CursorManager::Instance()->HideCursor();
}

int32_t StatGraphSave(bool on)
{
    if (TellanApp* app = RunningApp()) app->SetStatGraphFileOutput(on);
    return 0;
}

// 0..1; a value that is not a number counts as 0.
float ClampVolume(float volume)
{
    if (!(volume > 0.0f)) return 0.0f;
    return volume < 1.0f ? volume : 1.0f;
}

void SoundVolumeAmbient(float volume)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->SetAmbientVolume(ClampVolume(volume));
}

void SoundVolumeMusic(float volume)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->SetMusicVolume(ClampVolume(volume));
}

void SoundVolumeSfx(float volume)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->SetSfxVolume(ClampVolume(volume));
}

void FxDestroy()
{
    if (FXManager* fx = FXManager::Instance()) fx->Reset();
}

void NetworkShow() {}

void Crash(const char* text)
{
    if (!LuaLibraryApp::IsCrashCode(text)) return;
    // The place is fixed so that crash reports of this kind group together.
    dbLineAux(".\\Src\\App\\AppLua", 79);
    dbFatalfAux("GAME -- Crash-On-Demand");
}

// ---- developer mode

int RenderToggle(lua_State*)
{
    if (TellanApp* app = RunningApp()) app->ToggleUI();
    return 0;
}

const LuaBinding::StaticBound kRenderTable[] = {{"render", &RenderToggle}};

void FixedFrameRate(float framesPerSecond)
{
    if (TellanApp* app = RunningApp()) app->SetFixedFrameRate(framesPerSecond);
}

void ScreenshotExtension(const char* extension)
{
    SetScreenshotExtension(extension);
}

void Sleep(float seconds)
{
    // Truncated to whole milliseconds; what no sleep can take (negative,
    // not a number, beyond the 32-bit range) is cut to the nearest it can.
    const double milliseconds = static_cast<double>(seconds) * 1000.0;
    uint32_t wait = 0;
    if (milliseconds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        wait = std::numeric_limits<uint32_t>::max();
    } else if (milliseconds > 0.0) {
        wait = static_cast<uint32_t>(milliseconds);
    }
    Plat::Window::Sleep(wait);
}

// In registration order.
const LuaBinding::Function kFunctions[] = {
    {"load", &LoadMultiplayerSave},
    {"loadsp", &LoadCampaignSaveFromLua},
    {"restart", &Restart},
    {"quit", &Quit},
    {"app_currenttime", &CurrentTime},
    {"app_isgamealive", &IsGameAlive},
    {"cursor_show", &CursorShow},
    {"cursor_hide", &CursorHide},
    {"statgraph_save", &StatGraphSave},
    {"soundvolume_ambient", &SoundVolumeAmbient},
    {"soundvolume_music", &SoundVolumeMusic},
    {"soundvolume_sfx", &SoundVolumeSfx},
    {"fx_destroy", &FxDestroy},
    {"network_show", &NetworkShow},
    {"crash", &Crash},
};

// Developer mode only, after "render".
const LuaBinding::Function kDeveloperFunctions[] = {
    {"app_fixedframerate", &FixedFrameRate},
    {"app_screenshotext", &ScreenshotExtension},
    {"app_sleep", &Sleep},
};

} // namespace

// ---------------------------------------------------------------------------

// The debug-drawing library (LUALIB_DEBUGRENDER) joins between the sound
// and the warehouse libraries once the utility library has its debug-drawing
// front end.
const char* const LuaLibraryApp::kDeveloperLibraries[] = {
    LUALIB_SEINTERFACE, LUALIB_INVENTORY, LUALIB_RATEXTURE, "blueprint", LuaDebugAppLib::kName,
};
const size_t LuaLibraryApp::kDeveloperLibraryCount = std::size(LuaLibraryApp::kDeveloperLibraries);

LuaLibraryApp& LuaLibraryApp::Instance()
{
    static LuaLibraryApp library;
    return library;
}

LuaLibraryApp::LuaLibraryApp()
{
    if (!LuaLibMan::AddLibrary(kName, this)) dbTracef("APP -- Lua library '%s' is registered twice", kName);
}

LuaLibraryApp::~LuaLibraryApp()
{
    LuaLibMan::RemLibrary(kName, this);
}

bool LuaLibraryApp::IsCrashCode(const char* text)
{
    return text != nullptr && std::strlen(text) == 3 && text[0] == 'x' && text[1] == '9' && text[2] == '!';
}

bool LuaLibraryApp::Register(LuaConfig& config)
{
    LuaBinding::BindFunctions(*this, config, kFunctions);

    const bool devMode = IsDevMode();
    if (devMode) {
        LuaBinding::StaticBind(config, kRenderTable, std::size(kRenderTable));
        LuaBinding::BindFunctions(*this, config, kDeveloperFunctions);
    }

    config.RegisterLibrary(LUALIB_STATGRAPH);
    if (devMode) {
        for (const char* name : kDeveloperLibraries) config.RegisterLibrary(name);
    }
    return true;
}

bool LuaLibraryApp::Unregister(LuaConfig& config)
{
    // Whatever the mode is now: take away what Register gave this state.
    LuaBinding::StaticClear(config, kRenderTable, std::size(kRenderTable));
    ClearLuaBindingObj(config);
    if (config.IsLibraryRegistered(LUALIB_STATGRAPH)) config.DeRegisterLibrary(LUALIB_STATGRAPH);
    for (const char* name : kDeveloperLibraries) {
        if (config.IsLibraryRegistered(name)) config.DeRegisterLibrary(name);
    }
    return true;
}

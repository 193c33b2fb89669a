#include "Src/App/AppLua.h"

#include "Cross/RenderAnim/TextureLuaLib.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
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

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <iterator>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

extern "C" {
#include <lua.h>
}

// ---------------------------------------------------------------------------
// Bindings. Each function is bound through one object that checks the
// argument count, reads its argument (if any) at stack position 1, calls the
// function and checks that the stack grew by exactly the result count.
// Failures throw LuaBinding::Exception, which ends the calling script with
// that text; no native call happens after a failed check.
namespace {

template <class T>
struct LuaArg;

template <>
struct LuaArg<const char*> {
    static constexpr const char* kTypeName = "const char*";
    static bool Read(lua_State* state, int index, const char*& out)
    {
        if (!lua_isstring(state, index)) return false;
        out = lua_tostring(state, index);
        return true;
    }
};

template <>
struct LuaArg<float> {
    static constexpr const char* kTypeName = "float";
    static bool Read(lua_State* state, int index, float& out)
    {
        if (!lua_isnumber(state, index)) return false;
        out = static_cast<float>(lua_tonumber(state, index));
        return true;
    }
};

// A boolean as it is, a number as true when not zero; nothing else.
template <>
struct LuaArg<bool> {
    static constexpr const char* kTypeName = "bool";
    static bool Read(lua_State* state, int index, bool& out)
    {
        const int type = lua_type(state, index);
        if (type == LUA_TBOOLEAN) {
            out = lua_toboolean(state, index) != 0;
            return true;
        }
        if (type == LUA_TNUMBER) {
            out = lua_tonumber(state, index) != 0;
            return true;
        }
        return false;
    }
};

inline void PushResult(lua_State* state, float value) { lua_pushnumber(state, value); }
inline void PushResult(lua_State* state, int32_t value) { lua_pushnumber(state, value); }
inline void PushResult(lua_State* state, bool value) { lua_pushboolean(state, value ? 1 : 0); }

template <class Signature>
class AppBinding;

template <class Result, class... Args>
class AppBinding<Result(Args...)> final : public LuaBinding::ObjInternalBase {
    static_assert(sizeof...(Args) <= 1, "the library's functions take at most one argument");

public:
    using Function = std::function<Result(Args...)>;
    AppBinding(LuaConfig* config, const char* name, Function function)
        : ObjInternalBase(config, name), m_function(std::move(function))
    {
    }

    int Call(lua_State* state) override
    {
        constexpr int kArgCount = static_cast<int>(sizeof...(Args));
        constexpr int kResultCount = std::is_void_v<Result> ? 0 : 1;
        CheckArgs(state, kArgCount);
        if constexpr (kArgCount == 0) {
            return Run(state, kResultCount, [this] { return m_function(); });
        } else {
            using Arg = std::tuple_element_t<0, std::tuple<Args...>>;
            Arg argument{};
            if (!LuaArg<Arg>::Read(state, 1, argument)) {
                LuaBinding::Exception::ThrowInvalidParameters(1, LuaArg<Arg>::kTypeName, FunctionName());
            }
            return Run(state, kResultCount, [this, argument] { return m_function(argument); });
        }
    }

private:
    template <class Invoke>
    int Run(lua_State* state, int resultCount, Invoke invoke)
    {
        const int before = lua_gettop(state);
        if constexpr (std::is_void_v<Result>) {
            invoke();
        } else {
            PushResult(state, invoke());
        }
        const int after = lua_gettop(state);
        if (after != before + resultCount) {
            LuaBinding::Exception::ThrowInvalidStackOnReturn(before, resultCount, after);
        }
        return resultCount;
    }

    Function m_function;
};

template <class Signature>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, std::function<Signature> function)
{
    library.StoreLuaBindingObj(
        config, LuaBinding::Obj(std::make_unique<AppBinding<Signature>>(&config, name, std::move(function))));
}

// ---------------------------------------------------------------------------
// The functions.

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
    // Resets the effects manager when one exists. The manager cannot drop its
    // running effects yet (they arrive with the effect types), so there is
    // nothing to reset so far.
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
    ScreenshotWriter::SetExtension(extension);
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

} // namespace

// ---------------------------------------------------------------------------

// The debug-drawing library (LUALIB_DEBUGRENDER) joins between the sound
// and the warehouse libraries once the utility library has its debug-drawing
// front end.
const char* const LuaLibraryApp::kDeveloperLibraries[] = {
    LUALIB_SEINTERFACE,
    LUALIB_INVENTORY,
    LUALIB_RATEXTURE,
    "blueprint",
    LuaDebugAppLib::kName,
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
    Bind<void(const char*)>(*this, config, "load",
                            [](const char* name) { LoadSavedGame(name, kMultiplayerSaveFolder); });
    Bind<void(const char*)>(*this, config, "loadsp",
                            [](const char* name) { LoadSavedGame(name, kCampaignSaveFolder); });
    Bind<void()>(*this, config, "restart", &Restart);
    Bind<void()>(*this, config, "quit", &Quit);
    Bind<float()>(*this, config, "app_currenttime", &CurrentTime);
    Bind<bool()>(*this, config, "app_isgamealive", &IsGameAlive);
    Bind<void()>(*this, config, "cursor_show", &CursorShow);
    Bind<void()>(*this, config, "cursor_hide", &CursorHide);
    Bind<int32_t(bool)>(*this, config, "statgraph_save", &StatGraphSave);
    Bind<void(float)>(*this, config, "soundvolume_ambient", &SoundVolumeAmbient);
    Bind<void(float)>(*this, config, "soundvolume_music", &SoundVolumeMusic);
    Bind<void(float)>(*this, config, "soundvolume_sfx", &SoundVolumeSfx);
    Bind<void()>(*this, config, "fx_destroy", &FxDestroy);
    Bind<void()>(*this, config, "network_show", &NetworkShow);
    Bind<void(const char*)>(*this, config, "crash", &Crash);

    const bool devMode = IsDevMode();
    if (devMode) {
        LuaBinding::StaticBind(config, kRenderTable, std::size(kRenderTable));
        Bind<void(float)>(*this, config, "app_fixedframerate", &FixedFrameRate);
        Bind<void(const char*)>(*this, config, "app_screenshotext", &ScreenshotExtension);
        Bind<void(float)>(*this, config, "app_sleep", &Sleep);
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

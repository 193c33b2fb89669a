// The mission-script library "lualib_quon": its registration (three
// constants, then the functions in a fixed order) and the accessors its
// sources share (lua/LuaQuon.h).
#include "Src/Lua/LuaQuon.h"

#include <functional>
#include <memory>

#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/SelectionInterface.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/CameraCL.h"
#include "Simulation/SelectionCL.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/GameOverlayForm.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GameObj.h"
#include "Src/Lua/ScriptLibraries.h"

namespace Quon {

// Gives the script functions one way into the running game and puts those functions into the Lua
// state. The accessors form chains that start at the application: one goes through the game's UI
// to the screen and the overlay, another through the world to its Zarv and event system. A missing
// link makes the rest of a chain null, while the two Require accessors raise a script error
// instead. Register binds the functions under their script names and then wraps the waiting ones
// by name. Unregister clears those wrapped names before the base class does its part.
GameObj* RunningGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app ? app->GetRunningGameObj() : nullptr;
}

GameUI* RunningGameUI()
{
    GameObj* game = RunningGame();
    // A game UI of another class also gives null here, so Screen and Overlay then return null too.
    return game ? dynamic_cast<GameUI*>(game->GetGameUI()) : nullptr;
}

GameScreen* Screen()
{
    GameUI* ui = RunningGameUI();
    return ui ? ui->GetScreen() : nullptr;
}

GameOverlayForm* Overlay()
{
    GameUI* ui = RunningGameUI();
    return ui ? ui->GetOverlay() : nullptr;
}

CameraCL& RequireCamera()
{
    GameObj* game = RunningGame();
    void* controller = game ? game->GetCameraController() : nullptr;
    // The controller arrives as void*, which dynamic_cast cannot take. The static_cast must
    // therefore name the type the pointer had when it became void*; only after that can the client
    // class be checked at run time.
    CameraCL* camera = controller ? dynamic_cast<CameraCL*>(static_cast<CameraInterface*>(controller)) : nullptr;
    // Covers three cases with one message: no game, no controller, or a controller of another
    // class. The dereference below relies on this throw leaving the function.
    if (camera == nullptr) LuaBinding::Exception::ThrowMessage("Game obj not initialized");
    return *camera;
}

SelectionCL* Selection()
{
    GameObj* game = RunningGame();
    void* controller = game ? game->GetSelectionController() : nullptr;
    // The same two-step cast as in RequireCamera, but failure is returned as null, so callers must
    // test the result.
    return controller ? dynamic_cast<SelectionCL*>(static_cast<SelectionInterface*>(controller)) : nullptr;
}

ZarvPersistentState& RequirePersistentState()
{
    GameObj* game = RunningGame();
    ZarvPersistentState* state = game ? game->GetZarvPersistentState() : nullptr;
    if (state == nullptr) LuaBinding::Exception::ThrowMessage("Zarv persistent state not initialized");
    return *state;
}

World* RunningWorld()
{
    GameObj* game = RunningGame();
    return game ? game->GetWorldUnchecked() : nullptr;
}

Zarv* RunningZarv()
{
    World* world = RunningWorld();
    // GetZarv returns a reference, so the world is the last link that can be tested for null.
    return world ? &world->GetZarv() : nullptr;
}

ZarvEventSystem* EventSystem()
{
    Zarv* zarv = RunningZarv();
    return zarv ? &zarv->GetEventSystem() : nullptr;
}

void AddWait(ZarvEventSystem::WaitObject* wait)
{
    // Owned from the first line, so that the path without an event system deletes it. Callers must
    // not touch the wait after this call.
    std::unique_ptr<ZarvEventSystem::WaitObject> owned(wait);
    if (ZarvEventSystem* events = EventSystem()) events->AddWaitObject(owned.release());
}

bool IsDevMode()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr && app->IsDevMode();
}

namespace {

// Signature is written out at each call, which lets a plain function convert to std::function.
// MakeObj sees only that written form, so keep it equal to the function's declaration: a mismatch
// between convertible types, such as int for float, would still compile.
template <class Signature>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, std::function<Signature> function)
{
    library.StoreLuaBindingObj(config, LuaBinding::MakeObj<Signature>(config, name, std::move(function)));
}

// The functions after whose call a calling mission event waits (each adds
// a wait object).
constexpr const char* kWaitingFunctions[] = {"Quon_Letterbox", "Quon_PlaySpeech", "Quon_PlaySquadSpeech",
                                             "Quon_PlayMovie"};

} // namespace
} // namespace Quon

// The wrapping loop at the end looks functions up by name, so it has to follow the bindings. A new
// function that adds a wait object also needs its name in kWaitingFunctions.
bool LuaQuon::Register(LuaConfig& config)
{
    using namespace Quon;
    using Vector = Math::Vector3f;
    using Text = const std::u16string&;
    // The game screen's mode numbers.
    config.SetNumber("UI_Normal", 0);
    config.SetNumber("UI_Fullscreen", 1);
    // Must stay equal to kModeCinematic in LuaQuonScreen.cpp, which Letterbox sets and
    // IsLetterboxed compares against. Likewise UI_Normal matches the 0 that GetMode returns
    // without a screen.
    config.SetNumber("UI_Cinematic", 2);
    LuaLibrary& self = *this;
    Bind<void(bool)>(self, config, "Quon_EnableInput", EnableInput);
    Bind<void(bool, float)>(self, config, "Quon_Letterbox", Letterbox);
    Bind<bool()>(self, config, "Quon_IsLetterboxed", IsLetterboxed);
    Bind<int()>(self, config, "Quon_GetMode", GetMode);
    // PlaySpeech forwards to PlaySquadSpeech with a null squad and blueprint. That is a direct C++
    // call, so one speech adds one wait.
    Bind<void(const char*, int, const char*)>(self, config, "Quon_PlaySpeech", PlaySpeech);
    Bind<void(Squad*, const char*, const char*, int, const char*)>(self, config, "Quon_PlaySquadSpeech",
                                                                   PlaySquadSpeech);
    // Both ends are included, up to 16384 ids: 1 to 20000 loads 1 to 16384. A last id below the
    // first loads nothing.
    Bind<void(int, int)>(self, config, "Quon_CacheSpeech", CacheSpeech);
    Bind<void()>(self, config, "Quon_UnlockInputOnLetterBox", UnlockInputOnLetterBox);
    Bind<void(SGroup*, int)>(self, config, "Quon_AssignHotkeySGroup", AssignHotkeySGroup);
    Bind<void(EGroup*, int)>(self, config, "Quon_AssignHotkeyEGroup", AssignHotkeyEGroup);
    Bind<void(EGroup*)>(self, config, "Misc_GetSelectedEntities", GetSelectedEntities);
    Bind<void(SGroup*)>(self, config, "Misc_GetSelectedSquads", GetSelectedSquads);
    Bind<bool(Squad*)>(self, config, "Misc_IsSquadSelected", IsSquadSelected);
    Bind<bool(Entity*)>(self, config, "Misc_IsEntitySelected", IsEntitySelected);
    Bind<void(SGroup*)>(self, config, "Quon_SelectSGroup", SelectSGroup);
    Bind<void(EGroup*)>(self, config, "Quon_SelectEGroup", SelectEGroup);
    Bind<void()>(self, config, "Quon_SelectionFocus", SelectionFocus);
    Bind<void(Player*, bool)>(self, config, "Quon_SwitchToPlayer", SwitchToPlayer);
    // With an overlay present, the hold time must be above zero but either fade may be zero: 0, 2,
    // 0 passes and 1, 0, 1 is a script error. No wait is added, so a mission event runs on during
    // the fade.
    Bind<void(const char*, float, float, float)>(self, config, "Quon_ImageFade", ImageFade);
    Bind<void(Text, float, float, float)>(self, config, "Quon_TextTitleFade", TextTitleFade);
    Bind<void(bool)>(self, config, "Quon_EnableSelectionUI", EnableSelectionUI);
    Bind<void(Text)>(self, config, "Quon_ShowSystemMessage", ShowSystemMessage);
    Bind<void(Text)>(self, config, "Quon_HideSystemMessage", HideSystemMessage);
    Bind<void(Text)>(self, config, "Quon_Autosave", Autosave);
    Bind<unsigned long(const char*, const char*)>(self, config, "Quon_NoBuildZoneMarker", NoBuildZoneMarker);
    Bind<unsigned long(Vector, Vector)>(self, config, "Quon_NoBuildZonePosition", NoBuildZonePosition);
    Bind<void(unsigned long)>(self, config, "Quon_NoBuildZoneRemove", NoBuildZoneRemove);
    Bind<Entity*()>(self, config, "Misc_GetMouseOverEntity", GetMouseOverEntity);
    Bind<Vector()>(self, config, "Misc_GetMouseOnTerrain", GetMouseOnTerrain);
    Bind<bool()>(self, config, "Misc_IsMouseOverEntity", IsMouseOverEntity);
    Bind<bool()>(self, config, "Misc_DetectMouseInput", DetectMouseInput);
    Bind<bool()>(self, config, "Misc_DetectKeyboardInput", DetectKeyboardInput);
    Bind<int(const char*, Vector, float)>(self, config, "Quon_MinimapPing", MinimapPing);
    Bind<void(int)>(self, config, "Quon_StopMinimapPing", StopMinimapPing);
    // The folder prefix takes 16 of the 259 usable characters, which leaves 243 for the name. A
    // refused name or a movie that fails to start raises the error before any wait is added.
    Bind<void(const char*)>(self, config, "Quon_PlayMovie", PlayMovie);
    Bind<void(const char*)>(self, config, "Quon_CampaignNextMission", CampaignNextMission);
    // The mode is read once, at registration; a later change neither adds nor removes the
    // function.
    if (IsDevMode()) Bind<void(float)>(self, config, "Quon_SetSimRate", SetSimRate);
    Bind<bool(float)>(self, config, "Camera_HasZoomed", CameraHasZoomed);
    Bind<bool(float)>(self, config, "Camera_HasRotated", CameraHasRotated);
    Bind<bool(float)>(self, config, "Camera_HasPanned", CameraHasPanned);
    Bind<bool(float)>(self, config, "Camera_HasReset", CameraHasReset);
    Bind<void(const char*, Vector)>(self, config, "World_FXEvent", FXEvent);
    Bind<void(const char*, SGroup*)>(self, config, "World_FXEventSquad", FXEventSquad);
    Bind<unsigned long(const char*, Vector)>(self, config, "World_FXEventLooping", FXEventLooping);
    Bind<void(unsigned long)>(self, config, "World_FXEventDestroy", FXEventDestroy);
    Bind<void()>(self, config, "World_ClearPersistentBodies", ClearPersistentBodies);
    // A letterbox, a speech or a movie started from a mission event holds
    // the event until it has finished.
    for (const char* name : kWaitingFunctions) ZarvEventSystem::MakeWaiting(config.GetState(), name);
    return true;
}

bool LuaQuon::Unregister(LuaConfig& config)
{
    // Reads the same array as Register, so the names wrapped there and cleared here stay in step.
    for (const char* name : Quon::kWaitingFunctions) config.ClearVariable(name); // the waiting wrappers
    return NamedScriptLibrary::Unregister(config);
}

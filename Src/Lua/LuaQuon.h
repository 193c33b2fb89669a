#pragma once
// The mission-script library "lualib_quon" (LuaQuon in ScriptLibraries.h):
// what its sources share. A mission script drives the presentation and the
// player's controls of the running mission through it: the screen's modes
// and letterbox, input locks, speech, movies and fades, system messages,
// selection and hotkey groups, no-build zones, world effects, minimap pings,
// input and camera queries, autosave and the campaign's next mission.
//
// Every function reaches the game afresh on each call through the
// application's running game (ApplicationServices::GetRunningGameObj) and
// keeps no state of its own between calls. LuaQuon.cpp holds the accessors
// below and the registration table; the functions live in LuaQuonScreen.cpp
// (modes, input, messages, speech, movies, fades), LuaQuonSelection.cpp
// (selection, hotkey groups, no-build zones, autosave, campaign) and
// LuaQuonWorld.cpp (effects, pings, input and camera queries, game control).
//
// Script values: a position is a table {x =, y =, z =} (or {x, y, z}) of
// finite numbers, written back as {x =, y =, z =}; entities and squads are
// their ids, groups their names in the mission scripts' groups (see
// Engine/Sim/LuaSimBinding.h). Main thread only.
#include <cstdint>
#include <string>

#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Src/Lua/LuaVectorBinding.h"
#include "math/Vector3f.h"

class CameraCL;
class EGroup;
class Entity;
class GameObj;
class GameOverlayForm;
class GameScreen;
class GameUI;
class Player;
class SGroup;
class SelectionCL;
class Squad;
class World;
class Zarv;
class ZarvPersistentState;
struct lua_State;

namespace Quon {

// ---- accessors (LuaQuon.cpp), each reading the running game afresh
// The running game, or null outside one.
GameObj* RunningGame();
// The running game's in-game UI, game screen and overlay form; each null
// when missing.
GameUI* RunningGameUI();
GameScreen* Screen();
GameOverlayForm* Overlay();
// The running game's client camera; the script error "Game obj not
// initialized" without a running game (or a camera).
CameraCL& RequireCamera();
// The running game's selection controller, or null.
SelectionCL* Selection();
// The running game's lasting script marks; the script error "Zarv
// persistent state not initialized" without them.
ZarvPersistentState& RequirePersistentState();
// The running game's world (loaded or not), its mission scripting and its
// event system; null outside a game or without a world.
World* RunningWorld();
Zarv* RunningZarv();
ZarvEventSystem* EventSystem();
// Hands the wait to the running game's event system, which owns it from
// then on; without one the wait is deleted (nothing is left to poll it).
void AddWait(ZarvEventSystem::WaitObject* wait);
// True when the application runs in developer mode.
bool IsDevMode();

// ---- LuaQuonScreen.cpp: modes, input and letterbox, system messages
void EnableInput(bool enable);
void Letterbox(bool on, float seconds);
bool IsLetterboxed();
int GetMode();
void UnlockInputOnLetterBox();
void EnableSelectionUI(bool enable);
void ShowSystemMessage(const std::u16string& text);
void HideSystemMessage(const std::u16string& text);
// speech, movies and fades
void PlaySpeech(const char* portrait, int speechId, const char* folder);
void PlaySquadSpeech(Squad* squad, const char* actorBlueprint, const char* portrait, int speechId, const char* folder);
void CacheSpeech(int firstId, int lastId);
void PlayMovie(const char* name);
void ImageFade(const char* image, float fadeIn, float hold, float fadeOut);
void TextTitleFade(const std::u16string& text, float fadeIn, float hold, float fadeOut);

// ---- LuaQuonSelection.cpp: selection and hotkey groups
void AssignHotkeySGroup(SGroup* squads, int number);
void AssignHotkeyEGroup(EGroup* entities, int number);
void GetSelectedEntities(EGroup* out);
void GetSelectedSquads(SGroup* out);
bool IsSquadSelected(Squad* squad);
bool IsEntitySelected(Entity* entity);
void SelectSGroup(SGroup* squads);
void SelectEGroup(EGroup* entities);
void SelectionFocus();
// no-build zones
unsigned long NoBuildZoneMarker(const char* fromMarker, const char* toMarker);
unsigned long NoBuildZonePosition(Math::Vector3f from, Math::Vector3f to);
void NoBuildZoneRemove(unsigned long zoneId);
// autosave and campaign
void Autosave(const std::u16string& name);
void CampaignNextMission(const char* missionFile);

// ---- LuaQuonWorld.cpp: effects, pings, input and camera queries, control
void SwitchToPlayer(Player* player, bool flag);
Entity* GetMouseOverEntity();
Math::Vector3f GetMouseOnTerrain();
bool IsMouseOverEntity();
bool DetectMouseInput();
bool DetectKeyboardInput();
int MinimapPing(const char* image, Math::Vector3f position, float seconds);
void StopMinimapPing(int id);
void SetSimRate(float rate);
bool CameraHasZoomed(float seconds);
bool CameraHasRotated(float seconds);
bool CameraHasPanned(float seconds);
bool CameraHasReset(float seconds);
void FXEvent(const char* name, Math::Vector3f position);
void FXEventSquad(const char* name, SGroup* squads);
unsigned long FXEventLooping(const char* name, Math::Vector3f position);
void FXEventDestroy(unsigned long id);
void ClearPersistentBodies();

} // namespace Quon

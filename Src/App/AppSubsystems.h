#pragma once
// The shell's side of the subsystems it drives: the headers of the objects
// the application owns (so that ApplicationData can own them), and a few
// helpers that gather the calls a step of the frame or of the device cycle
// makes into one subsystem.
//
// Internal to Src/App.
#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/RenderAnim/SoundProxyImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/FrontEnd.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/NetEvent.h"
#include "Simulation/KeyBindings.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/Presence.h"
#include "Engine/Util/StatGraph.h"

#include <cstdint>
#include <memory>

struct ApplicationData;
class TellanApp;

// Creates the objects the application keeps for the whole process (game
// recorder, widget proxies), each replacing a previous one.
void CreateProcessObjects(ApplicationData& data);

// The front end the options ask for: the scripted one when "Init" has a
// value, else the menus.
std::unique_ptr<FrontEnd> CreateFrontEndFromOptions();

// The frame-statistics record of the device (control operation 17).
struct FrameStatistics {
    uint32_t words[16] = {};
};
void ReadFrameStatistics(FrameStatistics& out);

enum DeviceValue : int32_t {
    DeviceValue_TextureUsed = 24,
    DeviceValue_TextureMemory = 11,
    DeviceValue_TextureLimit = 25,
    DeviceValue_MemoryAvailable = 26,
};
uint32_t ReadDeviceValue(DeviceValue which);

// Per-frame calls into the console, the script watcher, the lobby and the
// sound manager; each does nothing while its subsystem is not there.
void RunConsoleTimedCommands();
void UpdateLuaWatcher();
void UpdateSoundManager(float timeStep, bool active);
void DrawConsole(float timeStep);
void DrawCursor();

// The statistics renderer sink ("Pre Statgraph").
std::unique_ptr<StatGraph::Sink> MakeStatGraphRenderer();

// The "MatchStart" telemetry record after a performed Game Start.
void ReportMatchStart();
// The system report filled once a device cycle has begun.
void FillSystemReport();
// Loads a campaign-map save by name from the campaign save folder.
bool LoadCampaignSave(const char* name);

// Adds a comment to the file-access log when one exists.
void AddFileLoggerComment(ApplicationData& data, const char* text);
// Offers a network event to the lobby's handlers when a lobby exists.
void OfferNetEventToLobby(ApplicationData& data, const Net::Event& event);
// Stops automatch polling of the lobby library.
void StopAutoMatch();
// Whether an input event comes from the mouse (else the keyboard).
bool IsMouseEvent(const Plat::InputEvent& event);
// The developer console sees an input event; true when it consumed it.
bool ConsoleOnInput(const Plat::InputEvent& event);
// Writes the next numbered screenshot.
void TakeScreenshot();
// The "ComputerConfig" telemetry record.
void SendComputerConfigRecord();

// After a profile has loaded: its choice recorded in Local.ini, its sound
// volumes handed to the sound manager, campaign state and unit
// customisation reloaded, the front-end scene's race preferences set.
void ApplyLoadedProfile();
// Switches the profile manager to no profile.
void ClearCurrentProfile();
// The sound manager's effects, voice, ambient and music volumes.
void ApplySoundVolumes(float sfx, float voice, float ambient, float music);
// The front-end scene's race follows the new profile.
void ReloadProfileDependents();

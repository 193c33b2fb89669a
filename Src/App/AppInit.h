#pragma once
// The steps of the application's start-up lists. Each factory returns a new
// entry (the list takes it); a step's load brings its subsystem up and its
// unload takes it down again, releasing what the load made in the reverse
// order.
//
// The lists themselves and when each is loaded belong to TellanApp; the
// builders below give the steps of each list in registration order.
#include "Engine/Util/InitList.h"
#include "Src/GameSetup/PlayerProfile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TellanApp;
class FilePathLogger;
struct ApplicationData;
class RenderProxy;
class SoundProxy;
namespace Plat {
struct InputEvent;
}

namespace AppInit {

using EntryPtr = std::unique_ptr<InitList::Entry>;

struct Step {
    const char* name;
    EntryPtr entry;
};

// The process's arguments, handed to the online client ("Corvex Network").
void SetProcessArguments(int argc, const char* const* argv);

// ---- AppInitGlobal
// "Platform": the log file named by option "logto"; its unload closes it
// with the application's exit code (read when the step unloads).
EntryPtr InitPlatform(const int32_t& exitCode);
EntryPtr InitConfig();
// "Window": the platform window named by the application's GUID text, the
// title, and the debug output window with option "debugwindow".
EntryPtr InitWindow(const TellanApp& app);
// "Math Box": the processor math library (option "disableCPUextensions").
EntryPtr InitMathbox();
EntryPtr InitInventory();
EntryPtr InitArchiveManager();
// "File Path": the folder aliases (log, badges, banners, screen, playback,
// patch, stats, data, movies) and option "extradata".
EntryPtr InitFilepath();
// "File Logger": with option "filelog", the file-access log kept in the
// given field of the application data (the step owns it); without it,
// nothing.
EntryPtr InitFileLogger(FilePathLogger*& field);
// "Engine Archive": the engine's own archives.
EntryPtr InitEngineArchive();
// "App Warnings": the AI warnings log and its trace handler.
EntryPtr InitAppWarnings();
// "Locale": the engine's string tables of the configured language.
EntryPtr InitLocale();
EntryPtr InitCameraManager();
// "Lua": the global script state.
EntryPtr InitLua();
EntryPtr InitLuaTools();
EntryPtr InitModInterface();
// "Unit Customization": the team-colour schemes, badges and banners.
EntryPtr InitUnitCustomizationManager();
// "Profile Manager": the player profiles, followed by the application's
// observer; its unload drops the current profile without saving.
EntryPtr InitProfileManager(PlayerProfileMan::Observer& observer);
EntryPtr InitNetwork();

// ---- AppInitDevices
// "Graphics": the display device from the user's screen settings.
EntryPtr InitGfx(TellanApp& app);
// "Inv Resources": flushes the resource warehouse (load and unload).
EntryPtr InitInvResources();
EntryPtr InitSysTests();
// "Sounds": the sound manager from Local.ini (options "nosound").
EntryPtr InitSounds();
// "Fonts": the font database.
EntryPtr InitFonts();
// "Event File DB": the event database with its detail level.
EntryPtr InitEventFileDB();
// "FX": the effects manager (options "nofx", "logfx").
EntryPtr InitFX();
// "IME": the platform's input method support with the application's
// candidate renderer and the look of "Data:Ime.lua".
EntryPtr InitIME();
// "Movie Manager": the movie manager.
EntryPtr InitMovieManager();
EntryPtr InitCursor();
// The cursor mode the options ask for: 0 normally, 1 with "nohwcursor", 2
// with "nohwcursor" and "noplatcursor".
int32_t CursorModeFromOptions();
// "Light Manager": Local.ini "dynamiclights" (3 when missing, 1 to 7).
EntryPtr InitLightManager();
// The light count the step uses for a stored value (null: missing).
int32_t DynamicLightCount(const int* stored);
// "UI": the widget library's screen manager with the application's proxies
// and its input hook (bound as "App").
EntryPtr InitUI(RenderProxy* renderProxy, SoundProxy* soundProxy,
                std::function<bool(const Plat::InputEvent&)> inputHook);
EntryPtr InitConsole(std::function<void(bool)> onToggled);

// ---- AppInitProfile
// "Campaign State": the profile's campaign progress.
EntryPtr InitCampaignState();
// "Graphics Settings": the stored gamma applied to the device.
EntryPtr InitSettingsGraphics();

// ---- AppInitMod
EntryPtr InitBlueprintManager();
// "World Manager": the world manager instance.
EntryPtr InitWorldManager();
// "Campaign Manager": the current mod's campaign list, read at once.
EntryPtr InitCampaignManager();
EntryPtr InitModCursors();
// "Mod Chat Filter": the chat filter's word list from the mod's data.
EntryPtr InitModChatFilter();

// The lists, in registration order.
std::vector<Step> GlobalSteps(TellanApp& app, ApplicationData& data);
std::vector<Step> DeviceSteps(TellanApp& app, ApplicationData& data);
std::vector<Step> ModSteps();
std::vector<Step> ProfileSteps();

// Shows a start-up error to the user: the localised caption (string 1675,
// "HALDEN" when missing) and text (by number, with the step's default).
// Headless, the box is a trace line "APP -- <caption>: <text>".
void ShowErrorBox(uint32_t textId, const char* defaultText);

// Memory check of "System Tests": false (after the error box) when the
// machine has too little memory or page file. Figures in bytes; 0 means
// unknown and passes.
bool CheckMemory(uint64_t ram, uint64_t pageFile);
// RAM and page file of this machine as the check counts them.
void QueryMemory(uint64_t& ram, uint64_t& pageFile);

// The two-letter code of a language name for the online services ("en"
// for any language without one).
const char* LanguageCode(const char* language);

// The certificates of a PEM file, each block from its BEGIN CERTIFICATE
// line to its END CERTIFICATE line (what lies between blocks is skipped);
// at most `limit`, and none when a block is left open. The online client
// trusts these alone for the service and for updates (the file
// "-onlineCertificateFile" names).
std::vector<std::string> SplitPemCertificates(std::string_view pem, size_t limit);

} // namespace AppInit

#pragma once
// The application's operations that the subsystems below the application
// shell call back into: the game object, the lobby and the front end ask the
// application to quit, to load the mod, to start or stop a game, to close the
// network session and so on.
//
// These subsystems sit below the shell and never include its headers, so the
// shell's application object implements this interface and registers itself
// (Register(this)) for as long as it exists; Register(nullptr) clears it.
// Callers must cope with no registered application (tests, tools): each of
// them says what it does then.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Src/GameObj/NetEvent.h"

class AppDataBase;
class FrontEnd; // Src/FrontEnd, above this folder: passed by pointer only
class GameEndState;
class GameInfo;
class GameObj;
class GameRecorder;
class KeyBindings;
class Lobby; // lobby/Lobby.h, above this folder: passed by pointer only
class ScenarioInfo;
struct SaveGameEntry;
struct SlotRandomState;

class ApplicationServices {
public:
    virtual ~ApplicationServices() = default;

    // Ends the frame loop after the current frame with this exit code.
    virtual int32_t Quit(int32_t exitCode) = 0;
    // Loads the active mod (the front end calls it while it loads); false
    // when no mod could be loaded.
    virtual bool LoadMod() = 0;
    // Game transitions, carried out at the start of the next frame.
    virtual void RequestGameStart() = 0;
    virtual void RequestGameStop() = 0;
    // Leaves the online match and stops automatch polling.
    virtual void CloseNetSession() = 0;
    // True while the application shows the front end (no game running).
    virtual bool IsInFrontEnd() const = 0;
    // The application's front end while one exists (from the device start to
    // the device shutdown), else null.
    virtual FrontEnd* GetFrontEnd() const { return nullptr; }
    virtual void SetClearBackBuffer(bool clear) = 0;
    // Hands the running mod's version record to the online service.
    virtual void SetOwnVersionAndDataChecksums() = 0;
    // Text of the online login result; prefix of local match ids.
    virtual void SetMatchIdPrefix(const char* prefix) = 0;
    // Sends the "ComputerConfig" telemetry record.
    virtual void ReportComputerConfig() = 0;
    // Stores the running game's statistics records for the online service
    // when a game ends; false when there is nothing to report.
    virtual bool ReportSimStats() = 0;
    // The active lobby or null, and its kind: 0 LAN, 1 online, 2 direct
    // connection; -1 without a lobby.
    virtual Lobby* GetLobby() = 0;
    virtual int32_t GetLobbyKind() { return -1; }
    // ---- session events made above the session layer (host and join results)
    // The application's network-event router: offers the event to the
    // active lobby's handlers, then to a running game, and deletes it. The
    // default has no router and deletes it unheard.
    virtual void DispatchNetEvent(std::unique_ptr<Net::Event> event) { event.reset(); }
    // Adds a comment line to the file-access log when one exists.
    virtual void AddLogComment(const char* text) = 0;
    // The local player's team in its online match slot, -1 when the match
    // names none (also while the online client cannot tell it yet).
    virtual int32_t GetLocalMatchSlotTeam() { return -1; }
    // True when the installation left the text value of that name under the
    // product's registry key (its content is not looked at). Default: none.
    virtual bool HasProductRegistryValue(const char* /*valueName*/) { return false; }

    // ---- what the running game asks of the shell (defaults: nothing)
    // The application's saved-game sections (read while a saved game
    // loads); null when there are none.
    virtual AppDataBase* GetSavedGameSections() { return nullptr; }
    // False when no user watches the game (a headless run driven by a
    // script): a decided game or a finished replay then ends by itself.
    virtual bool HasWatchingUser() const { return true; }
    // True with the command-line option "dev".
    virtual bool IsDevMode() const { return false; }
    // The mod asked for did not load and another one did in its place: set
    // until the front end has told the player (ClearModLoadFailed).
    virtual bool GetModLoadFailed() const { return false; }
    virtual void ClearModLoadFailed() {}
    // The player's key bindings (the application's table); null without one.
    virtual KeyBindings* GetKeyBindings() const { return nullptr; }
    // A restart of the running game was requested (and not yet carried out).
    virtual void RequestGameRestart() {}
    virtual bool IsRestartPending() const { return false; }
    // The running game finished loading (the application's game-loaded flag).
    virtual void SetGameLoaded(bool loaded) { (void)loaded; }
    // Presence report at game start: kind 0 campaign, 1 skirmish, 2 LAN, 3
    // online, 4 direct connection; the map is the scenario file name.
    virtual void ReportPresence(int32_t kind, const char* map)
    {
        (void)kind;
        (void)map;
    }
    // The sound manager's playlists (0 music, 1 ambient).
    virtual void LoadPlaylist(int32_t playlist, const char* file)
    {
        (void)playlist;
        (void)file;
    }
    virtual void StartPlaylist(int32_t playlist) { (void)playlist; }
    virtual void StopPlaylist(int32_t playlist) { (void)playlist; }
    virtual void ClearPlaylist(int32_t playlist) { (void)playlist; }
    // At game end: stop every sound at once and wait for the channels,
    // reset the sound state and both playlists, flush the sound library and
    // restore the default levels.
    virtual void ResetGameSound() {}
    // Pause: fade every sound out (or back in) over `fade` seconds; the
    // unpause sound plays on resuming inside a network session.
    virtual void PauseGameSound(bool paused, float fade)
    {
        (void)paused;
        (void)fade;
    }
    virtual void PlayUnpauseSound() {}
    // The music's effective volume, 0 to 1 (the load screen's music plays
    // at it); 1 without a sound manager.
    virtual float GetMusicVolume() const { return 1.0f; }
    // The sound manager's stored volume of one group (0 to 1; the manager
    // ignores other values) at once.
    enum SoundGroup : int32_t { kSoundAmbient = 0, kSoundSfx = 1, kSoundVoice = 2, kSoundMusic = 3 };
    virtual void SetSoundVolume(int32_t group, float volume)
    {
        (void)group;
        (void)volume;
    }
    // The effective volume of one group (stored volume times the scripts'
    // modifier, and the in-game factor for effects), 0 to 1, as the next
    // sound of that group would play; 1 without a sound manager.
    virtual float GetEffectiveSoundVolume(int32_t group) const
    {
        (void)group;
        return 1.0f;
    }
    // Ends the frame loop after this frame; the devices and the front end
    // (in that start mode) start again.
    virtual void RequestRestart(int32_t frontEndStartState) { (void)frontEndStartState; }
    // Shows the shared Yes/No box with two localised strings and calls
    // `done` with 1 (Yes) or 2 (No) when it closes; false when there is no
    // box (the caller then acts at once).
    virtual bool ShowConfirmation(uint32_t titleId, uint32_t textId, void (*done)(int32_t result, void* context),
                                  void* context)
    {
        (void)titleId;
        (void)textId;
        (void)done;
        (void)context;
        return false;
    }
    // The same box with a text of its own instead of the second string.
    virtual bool ShowConfirmationText(uint32_t titleId, const char16_t* text,
                                      void (*done)(int32_t result, void* context), void* context)
    {
        (void)titleId;
        (void)text;
        (void)done;
        (void)context;
        return false;
    }
    // Hides the shared message box if it is shown (its action does not run).
    virtual void HideMessageBox() {}
    // The localised string id of the lobby's text for a reason of its lost
    // connection; 0 when the lobby has none.
    virtual uint32_t GetLobbyDisconnectTextId(int32_t reason)
    {
        (void)reason;
        return 0;
    }
    // What a running game keeps while it listens to the lobby; deleting it
    // ends the listening.
    class LobbyListening {
    public:
        virtual ~LobbyListening() = default;
        // True while the lobby's listener carries the match session's
        // checksum and command-data events to the game itself
        // (GameObj::OnNetworkMessage): the game's own session port then
        // leaves them alone, so each reaches the peer network once.
        virtual bool ForwardsGameChannels() const { return false; }
    };
    // Starts listening to the application's lobby for a lost connection
    // (the game's lobby listener): `onDisconnected` gets the reason, once,
    // after the listener has taken itself off the lobby. Null without a
    // lobby.
    virtual std::unique_ptr<LobbyListening> ListenToLobby(std::function<void(int32_t reason)> onDisconnected)
    {
        (void)onDisconnected;
        return nullptr;
    }

    // ---- what the front ends ask of the shell (defaults: nothing there)
    // The application's one game description, its recorder and the record
    // of how the last game ended; null when there are none.
    virtual GameInfo* GetAppGameInfo() { return nullptr; }
    virtual GameRecorder* GetAppGameRecorder() { return nullptr; }
    virtual GameEndState* GetAppGameEndState() { return nullptr; }
    // The repeatable random-race state of a player slot; null without one.
    virtual SlotRandomState* GetAppSlotRandomState(int32_t slot)
    {
        (void)slot;
        return nullptr;
    }
    // Ends the frame loop after this frame and starts the program again
    // with the named mod (the menus come up as at a normal start).
    virtual void RestartWithMod(const char* modName) { (void)modName; }
    // Unloads the mod that LoadMod loaded.
    virtual void UnloadMod() {}
    // Replaces the application's lobby by a new one of that kind (0 LAN, 1
    // online, 2 direct connection); GetLobby gives it afterwards.
    virtual void CreateLobby(int32_t kind) { (void)kind; }
    // Reads the description of a saved game into `out`: 0 success, 1 or 2
    // failure (2 without an application).
    virtual int32_t LoadSavedGameInfo(const ScenarioInfo& savedGame, GameInfo& out)
    {
        (void)savedGame;
        (void)out;
        return 2;
    }
    // Keeps the temporary recording of the last game ("playback:temp.rec")
    // under a dated name in "playback:" with `title` as its game name; with
    // a `source`, that file is removed once the copy exists. `outPath` (260
    // characters) gets the new file's name, "" on failure.
    virtual bool SaveLastRecording(const char16_t* title, const char* source, char* outPath)
    {
        (void)title;
        (void)source;
        if (outPath != nullptr) outPath[0] = '\0';
        return false;
    }

    // ---- what the game's script library asks of the shell (defaults: none)
    // The application's game object, or null while there is none.
    virtual GameObj* GetRunningGameObj() { return nullptr; }
    // Seconds since the last mouse and since the last keyboard input event
    // (the application's idle timers: 0 at such an event, growing by each
    // frame's time). Without an application that counts them no input ever
    // came: the largest float.
    virtual float GetSecondsSinceMouseInput() const { return kNoInputYet; }
    virtual float GetSecondsSinceKeyInput() const { return kNoInputYet; }
    static constexpr float kNoInputYet = 3.40282347e+38f;
    // Saves the running game under the display name `title` into a new file
    // whose name the application makes; `fileNameOut` (`size` bytes)
    // receives that file's base name, "" on failure.
    virtual bool SaveRunningGame(const char16_t* title, char* fileNameOut, size_t size)
    {
        (void)title;
        if (fileNameOut != nullptr && size > 0) fileNameOut[0] = '\0';
        return false;
    }
    // ---- the mission scripts' autosave (defaults: no saves, nothing saved)
    // A saved game of the running campaign's folder ("campaign:"): its
    // display name and its file's base name (no folder, no extension).
    struct MissionSave {
        std::u16string displayName;
        std::string fileName;
    };
    // The saved games of that folder, each once, in the world manager's
    // order.
    virtual std::vector<MissionSave> ListMissionSaves() { return {}; }
    // SaveRunningGame, writing over the saved game `replaceFileName` (a
    // base name from ListMissionSaves) when it is given and not empty.
    virtual bool SaveRunningGameOver(const char16_t* title, const char* replaceFileName, char* fileNameOut, size_t size)
    {
        (void)title;
        (void)replaceFileName;
        if (fileNameOut != nullptr && size > 0) fileNameOut[0] = '\0';
        return false;
    }
    // ---- the load and save pop-up (defaults: nothing listed, loaded,
    // saved or deleted). A save over `previousName` (a base name, or none)
    // writes the new file completely before the old one goes; `fileNameOut`
    // (`size` bytes) gets what was written, "" on failure.
    // The campaign-map saves of "Player:Singleplayer/SaveGames/", newest
    // first, added to `list` (the default adds none).
    virtual void ListSinglePlayerSaves(std::vector<SaveGameEntry>& list) { (void)list; }
    // Loads that campaign-map save: its map, and the battle it holds. False
    // when the map could not be read (a map whose load waits for the
    // running battle to end counts as loaded).
    virtual bool LoadSinglePlayerSave(const char* fileName)
    {
        (void)fileName;
        return false;
    }
    virtual bool DeleteSinglePlayerSave(const char* fileName)
    {
        (void)fileName;
        return false;
    }
    // The running campaign battle (if any) and the campaign map.
    virtual bool SaveSinglePlayerGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size)
    {
        (void)title;
        (void)previousName;
        if (fileNameOut != nullptr && size > 0) fileNameOut[0] = '\0';
        return false;
    }
    // The running game into its scenario type's save folder.
    virtual bool SaveGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size)
    {
        (void)title;
        (void)previousName;
        if (fileNameOut != nullptr && size > 0) fileNameOut[0] = '\0';
        return false;
    }
    // Loads that saved game by the next frame.
    virtual void RequestLoadGame(const ScenarioInfo& savedGame) { (void)savedGame; }
    // Plays that recording back by the next frame; false (nothing changes)
    // when it is not a readable recording.
    virtual bool RequestPlayback(const char* path)
    {
        (void)path;
        return false;
    }

    // The registered application, or null.
    static ApplicationServices* Instance();
    // The object is not owned; it must unregister before it goes away.
    static void Register(ApplicationServices* application);
};

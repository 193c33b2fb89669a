#pragma once
// The application object: the platform's Application that the main routine
// drives (global start-up, device cycles of frames, global shutdown), and
// the shell's services to the rest of the game. One instance per process,
// reached through TellanApp::Instance; its state lives in ApplicationData.
//
// Topics by source file:
//   TellanApp.cpp           construction, the start-up lists, Init/Shutdown,
//                           the profile observer, the statistics sinks
//   TellanApp_Devices.cpp   the device cycle, front end, mod loading, quit
//                           and restart
//   TellanApp_Frame.cpp     the frame, drawing and the game transitions
//   TellanApp_Services.cpp  accessors, requests, recorded games, lobby,
//                           online keep-alive, input hook, checksums
//
// Main thread only.
#include "Engine/Plat/App.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/App/ApplicationData.h"
#include "Simulation/WorldManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Random;
namespace Net {
class Event;
}

namespace Plat {
struct InputEvent;
}

class TellanApp final : public Plat::App::Application, public ApplicationServices {
public:
    // Whether the constructor registers the steps of the five start-up
    // lists. Tests of the lists' users register doubles of their own.
    enum class Steps { Register, None };

    explicit TellanApp(Steps steps = Steps::Register);
    ~TellanApp() override;

    // The application; null before one is constructed.
    static TellanApp* Instance();

    // Plat::App::Application, in slot order.
    std::string GetApplicationGuid() const override;
    int32_t Init() override;
    int32_t Shutdown() override;
    int32_t InitDevices() override;
    void ShutdownDevices() override;
    bool Frame() override;
    bool IsRestartRequested() override;

    // The constant 16 bytes of the application's GUID.
    static const uint8_t* GetApplicationGuidBytes();

    // ---- device cycle, front end, mod (TellanApp_Devices.cpp)
    bool CreateFrontEnd();
    void DestroyFrontEnd();
    // Loads the pending (or configured, or default) mod and its list; false
    // when no mod could be loaded.
    bool LoadMod() override;
    void UnloadMod() override;
    bool GetModLoadFailed() const override;
    void ClearModLoadFailed() override;
    // End the frame loop after the current frame.
    int32_t Quit(int32_t exitCode) override;
    void RestartWithMod(const char* modName) override;
    void RequestRestart(int32_t frontEndStartState) override;

    // ---- frame (TellanApp_Frame.cpp)
    void ProcessPendingTransition();
    void DoGameStart();
    void DoGameStop();
    void DoGameLoad();
    void DoLoadMetaMap();
    void DoGamePlayback();
    void DoGameRestart();
    void RenderFrame(bool uiEnabled, float timeStep, bool clearBackBuffer);
    // The step of this frame: 1 / fixed rate when one is set, else the
    // frame timer's step cut to 0.2 s (a step that is not below 0.2, or not
    // a number, becomes 0.2; a negative one 0).
    float ComputeTimeStep();

    // ---- services (TellanApp_Services.cpp)
    GameInfo& GetGameInfo();
    const GameInfo& GetGameInfo() const;
    SlotRandomState& GetSlotRandomState(int32_t slot);
    GameEndState& GetGameEndState();
    FrontEnd* GetFrontEnd() const override;
    GameObj* GetGameObj() const;
    bool IsInFrontEnd() const override;
    KeyBindings* GetKeyBindings() const override;
    bool IsDevMode() const override;
    // Whether the input file of "-input" has lines left: the process
    // environment says so each time it feeds the file, and while it has,
    // no frame waits for the refresh (PaceIdleFrame).
    void SetInputFilePending(bool pending);
    Lobby* GetLobby() override;
    GameRecorder* GetGameRecorder() const;
    Random& GetRandom();
    float GetTimeSinceKeyboardInput() const;
    float GetTimeSinceMouseInput() const;
    int32_t GetUIFrameCount() const;
    bool GetClearBackBuffer() const;
    bool IsGameRestartPending() const;
    int32_t GetNetworkGameStartError() const { return 0; }
    void* GetSessionExtension() const { return nullptr; }

    void ToggleUI();
    void SetClearBackBuffer(bool clear) override;
    void SetFixedFrameRate(float framesPerSecond);
    void ClearFixedFrameRate();
    void ResetUIFrameCount();
    void SetStatGraphFileOutput(bool on);
    // Also traced, so the markers of the application's life reach the log.
    void AddLogComment(const char* text) override;
    void RequestGameStart() override;
    void RequestGameStop() override;
    void RequestGameRestart() override;
    bool IsRestartPending() const override { return IsGameRestartPending(); }
    // ---- what the running game asks of the shell
    AppDataBase* GetSavedGameSections() override;
    int32_t GetLobbyKind() override;
    bool ShowConfirmation(uint32_t titleId, uint32_t textId, void (*done)(int32_t result, void* context),
                          void* context) override;
    bool ShowConfirmationText(uint32_t titleId, const char16_t* text, void (*done)(int32_t result, void* context),
                              void* context) override;
    void HideMessageBox() override;
    uint32_t GetLobbyDisconnectTextId(int32_t reason) override;
    std::unique_ptr<LobbyListening> ListenToLobby(std::function<void(int32_t reason)> onDisconnected) override;
    void SetGameLoaded(bool loaded) override;
    bool IsGameLoaded() const;
    void LoadPlaylist(int32_t playlist, const char* file) override;
    void StartPlaylist(int32_t playlist) override;
    void StopPlaylist(int32_t playlist) override;
    void ClearPlaylist(int32_t playlist) override;
    void ResetGameSound() override;
    void PauseGameSound(bool paused, float fade) override;
    float GetMusicVolume() const override;
    float GetEffectiveSoundVolume(int32_t group) const override;
    void SetSoundVolume(int32_t group, float volume) override;
    void ReportPresence(int32_t kind, const char* map) override;
    // A script drives the front end (the option "Init"): nobody watches.
    bool HasWatchingUser() const override;
    // Keeps a copy of the description for the next Game Load; a second
    // request before that frame replaces (and deletes) the first.
    void RequestGameLoad(const ScenarioInfo& scenario);
    bool RequestGamePlayback(const char* fileName);
    // A campaign save of that name: the map is loaded now (or, while a game
    // runs, by the next frame); a battle it holds is loaded by the next
    // frame.
    // False when the map could not be read now.
    bool RequestMetaMapLoad(const char* fileName);

    // ---- saved games (TellanApp_Saves.cpp); the out buffers receive the
    // base name written.
    AppData& GetAppData();
    // Into "Campaign:" (single-player scenario) or the multiplayer save
    // folder; refused for a game of any other scenario type.
    bool SaveGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size) override;
    GameObj* GetRunningGameObj() override { return GetGameObj(); }
    float GetSecondsSinceMouseInput() const override { return GetTimeSinceMouseInput(); }
    float GetSecondsSinceKeyInput() const override { return GetTimeSinceKeyboardInput(); }
    bool SaveRunningGame(const char16_t* title, char* fileNameOut, size_t size) override
    {
        if (fileNameOut != nullptr && size > 0) fileNameOut[0] = '\0';
        return SaveGame(title, nullptr, fileNameOut, size);
    }
    // The mission scripts' autosave: the saved games of "campaign:" (the
    // selected campaign state's folder, where SaveGame writes a mission's
    // saves), and SaveGame over one of them.
    std::vector<MissionSave> ListMissionSaves() override;
    bool SaveRunningGameOver(const char16_t* title, const char* replaceFileName, char* fileNameOut,
                             size_t size) override;
    // The running battle (if any) and the campaign map, under the previous
    // name when one is given (replacing it only once the new files are
    // complete).
    bool SaveCampaignGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size);
    // Keeps the temporary recording under a dated name in the playback
    // folder (`nameOut`, FilePath::kMaxPath characters); the replay it
    // replaces, when named, is removed only after the new one is written.
    bool SaveReplay(const char16_t* title, const char* fileToDelete, char* nameOut);
    // SaveReplay of the temporary recording, for the front ends.
    bool SaveLastRecording(const char16_t* title, const char* source, char* outPath) override;
    int32_t LoadSavedGameInfo(const ScenarioInfo& savedGame, GameInfo& out) override;
    GameInfo* GetAppGameInfo() override { return &GetGameInfo(); }
    GameRecorder* GetAppGameRecorder() override { return GetGameRecorder(); }
    GameEndState* GetAppGameEndState() override { return &GetGameEndState(); }
    SlotRandomState* GetAppSlotRandomState(int32_t slot) override;
    void ListSinglePlayerSaves(SaveGameList& list, bool newestFirst) const;
    bool DeleteCampaignSave(const char* name);
    // The load and save pop-up's names for the campaign-map saves and the
    // requests (TellanApp_Saves.cpp).
    void ListSinglePlayerSaves(std::vector<SaveGameEntry>& list) override;
    bool LoadSinglePlayerSave(const char* fileName) override;
    bool DeleteSinglePlayerSave(const char* fileName) override;
    bool SaveSinglePlayerGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size) override;
    void RequestLoadGame(const ScenarioInfo& savedGame) override;
    bool RequestPlayback(const char* path) override;
    bool InitCampaignAfterLoad();
    int32_t StartNetworkGame();
    void SetMatchIdPrefix(const char* text) override;
    const std::string& GetMatchIdPrefix() const { return m_matchIdPrefix; }
    int32_t GetGamesStarted() const { return m_gamesStarted; }

    // Makes the lobby of that kind (0 LAN, 1 GameSpy, 2 direct connection)
    // the application's, deleting the previous one.
    void CreateLobby(int32_t kind) override;
    void CloseNetSession() override;
    void SetOwnVersionAndDataChecksums() override;
    void ReportComputerConfig() override;
    bool ReportSimStats() override;
    // Routes a peer-session event to the lobby and, in game mode, to the
    // game object; the event is deleted afterwards. The lobby's own host
    // and join results come this way too.
    void DispatchNetEvent(std::unique_ptr<Net::Event> event) override;
    bool HasProductRegistryValue(const char* valueName) override;
    void UpdateOnlineLogin(bool toggle);
    // The widget library's input hook; true when the event was consumed.
    bool OnUIInput(const Plat::InputEvent& event);
    void OnConsoleToggled(bool open);

    // ---- start-up list methods (TellanApp.cpp)
    bool PreNetworkInit();
    void PreNetworkShutdown();
    bool InitStatGraph();
    void ShutdownStatGraph();
    void ClearPlayerProfile();
    bool OnProfileLoaded();
    void OnProfileUnloading();

    // ---- seams for tests
    ApplicationData& GetData() { return *m_data; }
    const ApplicationData& GetData() const { return *m_data; }
    // Replaces the choice of the front end in CreateFrontEnd (empty: the
    // factory the options choose).
    using FrontEndMaker = std::function<std::unique_ptr<FrontEnd>()>;
    void SetFrontEndMaker(FrontEndMaker maker);

private:
    void RegisterSteps();
    // Leaves the current mode as Game Load and Game Playback do.
    void LeaveCurrentModeForLoad();
    void BeginFrontEnd(int32_t mode, const void* data);
    void EndGame(bool restart);
    void SubmitFrameStatistics();
    // After an idle frame with vsync off, waits for the next refresh tick
    // of the device's mode (IdleFramePacer.h); any other frame goes on.
    void PaceIdleFrame(bool active);
    std::unique_ptr<FrontEnd> MakeFrontEnd();

    std::unique_ptr<ApplicationData> m_data;
    std::string m_matchIdPrefix;
    int32_t m_gamesStarted = 0;
    FrontEndMaker m_frontEndMaker;
    std::optional<int64_t> m_lastLoginCheck; // wall-clock seconds of the last keep-alive check
};

// Where campaign saves live.
inline constexpr const char* kCampaignSaveFolder = "Player:Singleplayer/SaveGames/";
inline constexpr const char* kMultiplayerSaveFolder = "Player:Multiplayer/SaveGames/";

// The executable whose checksum goes into the online version record.
inline constexpr const char* kExecutableFileName = "gravetide";

// Whether Steam runs with a logged-on user (the client's active process
// recorded in the registry is alive and the user is logged on).
bool SteamRunningCheck();
// HKEY_CURRENT_USER values; false when missing or of another type.
bool ReadRegistryString(const char* subKey, const char* valueName, char* out, size_t size);
bool ReadRegistryDword(const char* subKey, const char* valueName, uint32_t& out);
// CRC-32 of a file of the game: a name starting with 'E' is taken from the
// working folder, any other from the executable's folder. 0 when the file
// cannot be read.
uint32_t CalculateFileCrc(const char* name);

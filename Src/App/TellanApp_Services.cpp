// The shell's services to the rest of the game: accessors, requests carried
// out by the next frame, recorded games, network events, the online login
// keep-alive, the input hook and the version record for the online service.
#include "Src/App/TellanApp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/File.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Input.h"
#include "Engine/Steam/steam_api.h"
#include "Engine/Win/DynamicLibrary.h"
#include "Engine/Win/Process.h"
#include "Engine/Win/Registry.h"
#include "Src/App/AppOnline.h"
#include "Src/App/AppRegistry.h"
#include "Src/App/AppSubsystems.h"
#include "Src/App/AppTelemetry.h"
#include "Src/App/SoundManager.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/Lobby/GameObjLobbyListener.h"
#include "Src/Lobby/LobbyTexts.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/Presence.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/ModInterface.h"
#include "math/Crc32.h"

#include <chrono>
#include <cstdio>
#include <cstring>

// ---- accessors

SlotRandomState& TellanApp::GetSlotRandomState(int32_t slot)
{
    if (slot < 0 || slot >= static_cast<int32_t>(m_data->slotRandomState.size())) {
        dbFatalf("APP -- Player slot %d out of range", slot);
    }
    return m_data->slotRandomState[static_cast<size_t>(slot)];
}

GameInfo& TellanApp::GetGameInfo()
{
    return m_data->gameInfo;
}
const GameInfo& TellanApp::GetGameInfo() const
{
    return m_data->gameInfo;
}
SlotRandomState* TellanApp::GetAppSlotRandomState(int32_t slot)
{
    if (slot < 0 || slot >= static_cast<int32_t>(m_data->slotRandomState.size())) return nullptr;
    return &GetSlotRandomState(slot);
}

GameEndState& TellanApp::GetGameEndState()
{
    return m_data->gameEndState;
}
FrontEnd* TellanApp::GetFrontEnd() const
{
    return m_data->frontEnd.get();
}
GameObj* TellanApp::GetGameObj() const
{
    return m_data->gameObj.get();
}
bool TellanApp::IsInFrontEnd() const
{
    return m_data->appMode == AppMode_FrontEnd;
}
KeyBindings* TellanApp::GetKeyBindings() const
{
    return m_data->keyBindings.get();
}
bool TellanApp::IsDevMode() const
{
    return m_data->devMode;
}
Lobby* TellanApp::GetLobby()
{
    return m_data->lobby.get();
}
GameRecorder* TellanApp::GetGameRecorder() const
{
    return m_data->gameRecorder.get();
}
Random& TellanApp::GetRandom()
{
    return m_data->random;
}
float TellanApp::GetTimeSinceKeyboardInput() const
{
    return m_data->timeSinceKeyboardInput;
}
float TellanApp::GetTimeSinceMouseInput() const
{
    return m_data->timeSinceMouseInput;
}
int32_t TellanApp::GetUIFrameCount() const
{
    return m_data->uiFrameCount;
}
bool TellanApp::GetClearBackBuffer() const
{
    return m_data->clearBackBuffer;
}
bool TellanApp::IsGameRestartPending() const
{
    return m_data->pendingTransition == Transition_GameRestart;
}

// ---- setters and requests

void TellanApp::ToggleUI()
{
    m_data->uiEnabled = !m_data->uiEnabled;
}
void TellanApp::SetClearBackBuffer(bool clear)
{
    m_data->clearBackBuffer = clear;
}
void TellanApp::SetInputFilePending(bool pending)
{
    m_data->inputFilePending = pending;
}
void TellanApp::ClearFixedFrameRate()
{
    m_data->fixedFrameRate = 0.0f;
}
void TellanApp::ResetUIFrameCount()
{
    m_data->uiFrameCount = 0;
}
void TellanApp::RequestGameStart()
{
    m_data->pendingTransition = Transition_GameStart;
}
void TellanApp::RequestGameStop()
{
    m_data->pendingTransition = Transition_GameStop;
}
void TellanApp::RequestGameRestart()
{
    m_data->pendingTransition = Transition_GameRestart;
}
void TellanApp::SetMatchIdPrefix(const char* text)
{
    m_matchIdPrefix = text ? text : "";
}

void TellanApp::SetFixedFrameRate(float framesPerSecond)
{
    // Anything but a positive rate means real-time steps (NaN included).
    m_data->fixedFrameRate = framesPerSecond > 0.0f ? framesPerSecond : 0.0f;
}

void TellanApp::SetStatGraphFileOutput(bool on)
{
    ApplicationData& d = *m_data;
    if (!d.statGraphFile) return;
    if (on && !d.fileSinkRegistered) {
        StatGraph::Register(d.statGraphFile.get());
        d.fileSinkRegistered = true;
    } else if (!on && d.fileSinkRegistered) {
        StatGraph::Unregister(d.statGraphFile.get());
        d.fileSinkRegistered = false;
    }
}

void TellanApp::AddLogComment(const char* text)
{
    if (!text) return;
    dbTracef("%s", text);
    AddFileLoggerComment(*m_data, text);
}

void TellanApp::RequestGameLoad(const ScenarioInfo& scenario)
{
    m_data->pendingLoad = std::make_unique<ScenarioInfo>(scenario);
    m_data->pendingTransition = Transition_GameLoad;
}

bool TellanApp::RequestMetaMapLoad(const char* fileName)
{
    const char* name = fileName ? fileName : "";
    const ScenarioInfo battle = GetWorldManager().BuildScenarioInfo(name, kCampaignSaveFolder);
    if (battle.IsSame(ScenarioInfo::Empty())) {
        // The save holds only the campaign map.
        if (m_data->appMode == AppMode_Game) {
            m_data->pendingMetaMapFile = name;
            m_data->pendingTransition = Transition_GameLoadMetaMap;
            return true;
        }
        if (!LoadCampaignSave(name)) {
            dbTracef("GAME -- Failed to load meta map state file '%s'.", name);
            return false;
        }
        return true;
    }
    // The save also holds a battle: the map now, the battle by the next
    // frame; a map that cannot be read starts no battle.
    if (!LoadCampaignSave(name)) {
        dbTracef("GAME -- Failed to load meta map state file '%s'.", name);
        return false;
    }
    RequestGameLoad(battle);
    return true;
}

bool TellanApp::RequestGamePlayback(const char* fileName)
{
    if (!fileName || !IsValidRecordedGame(fileName)) return false;
    m_data->pendingReplayFile = fileName;
    m_data->pendingTransition = Transition_GamePlayback;
    return true;
}

int32_t TellanApp::StartNetworkGame()
{
    dbTracef("Network GAME -- Start Network game");
    // The match being played is started: nobody joins it any more.
    if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
        Corvex::MatchInterface& match = manager->GetMatchInterface();
        if (match.IsConnected()) {
            match.SetMatchState(1);
            match.SetJoinable(false);
        }
    }
    return 0;
}

// ---- network events and sessions

void TellanApp::DispatchNetEvent(std::unique_ptr<Net::Event> event)
{
    if (!event) return;
    ApplicationData& d = *m_data;
    OfferNetEventToLobby(d, *event);
    if (d.appMode == AppMode_Game && d.gameObj) {
        d.gameObj->OnSessionEvent(*event);
        return; // the event goes with the unique_ptr
    }
    // The lobby has started the game but the frame that begins it has not
    // come yet: a faster peer's first messages (its "loaded" report above
    // all, sent once) or a departure must not be lost, or this machine
    // waits for that peer for ever. They wait for the game, in order.
    if (d.pendingTransition == Transition_GameStart && d.gameObj) {
        constexpr size_t kMaxHeldNetEvents = 4096;
        if (d.heldNetEvents.size() >= kMaxHeldNetEvents) {
            dbTracef("Network GAME -- too many session events before the game began, dropping one");
            return;
        }
        d.heldNetEvents.push_back(std::move(event));
    }
}

void TellanApp::CreateLobby(int32_t kind)
{
    ApplicationData& d = *m_data;
    // The new lobby is in place before the old one goes, so nothing that the
    // old one's destruction triggers finds no lobby.
    std::unique_ptr<Lobby> previous = std::move(d.lobby);
    d.lobby = Lobby::Create(kind);
    previous.reset();
    if (kind == Lobby::kLAN) {
        SetPresenceInLanLobby();
    } else if (kind == Lobby::kDirectConnection) {
        SetPresenceInDirectConnectLobby();
    }
}

void TellanApp::CloseNetSession()
{
    dbTracef("GAME -- Closing session");
    StopAutoMatch();
    if (AppOnline::IsMatchCurrent() || AppOnline::IsJoiningOrHosting()) AppOnline::LeaveMatch(10, "CloseNetSession");
}

void TellanApp::UpdateOnlineLogin(bool toggle)
{
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (!m_lastLoginCheck) m_lastLoginCheck = now;
    if (!AppOnline::IsAvailable()) return;
    if (AppOnline::IsLoginRunning() || AppOnline::IsLogoutRunning()) return;

    if (toggle) {
        if (AppOnline::IsLoggedIn()) {
            AppOnline::RequestLogout();
        } else {
            AppOnline::RequestLogin(0);
        }
        return;
    }
    // At most one check every 5 seconds; a clock that went back waits too.
    // Without a service to reach, a login cannot succeed: the player's own
    // toggle still tries (and is told), the keep-alive does not. Nor does it
    // without the platform's user: the platform login would only fail, and
    // a failed login ends the calls in flight, among them the account a
    // player is making in the account form.
    if (now - *m_lastLoginCheck < 5 || !AppOnline::IsServiceConfigured()) return;
    m_lastLoginCheck = now;
    const bool loggedIn = AppOnline::IsLoggedIn();
    MultiplayerMenuSetButtonFlag(1, loggedIn);
    if (!loggedIn && SteamUser() != nullptr) AppOnline::RequestLogin(0);
}

// ---- input hook and console

bool TellanApp::OnUIInput(const Plat::InputEvent& event)
{
    ApplicationData& d = *m_data;
    if (IsMouseEvent(event)) {
        d.timeSinceMouseInput = 0.0f;
    } else {
        d.timeSinceKeyboardInput = 0.0f;
    }

    // Alt as the event saw it: a replayed alt+f4 presses and lets go of
    // both keys within one poll, so the live state has Alt up again by the
    // time the event is read.
    const bool altHeld =
        Plat::Input::IsKeyPressed(Plat::InputKey::Alt) || (event.modifiers & Plat::InputModifier::Alt) != 0;
    if (d.appMode == AppMode_FrontEnd && event.key == Plat::InputKey::F4 && altHeld) {
        if (d.frontEnd) d.frontEnd->ShowQuitPopup();
        return true;
    }
    if (ConsoleOnInput(event)) return true;
    if (event.kind == Plat::InputEventKind::Release && event.key == Plat::InputKey::PrintScreen) {
        TakeScreenshot();
        return true;
    }
    return false;
}

void TellanApp::OnConsoleToggled(bool open)
{
    // The open console draws over the screens.
    UI::ScreenManager::i().SetTopMost(!open);
}

// ---- version record and telemetry

void TellanApp::SetOwnVersionAndDataChecksums()
{
    ModInterface* mods = ModInterface::Instance();
    const ModInfo* info = mods ? mods->GetCurrentModInfo() : nullptr;
    if (!info) return;
    AppOnline::OwnVersion version;
    version.modName = info->Name;
    version.modDllFile = info->DllName;
    version.modVersion = info->ModVersion;
    version.appBinaryCrc = CalculateFileCrc(kExecutableFileName);
    version.dataCrc = CalculateFileCrc("Engine\\Engine-New.sga");
    version.modDllCrc = CalculateFileCrc(Win::PlatformLibraryName(info->DllName).c_str());
    version.devMode = m_data->devMode;
    AppOnline::SetOwnVersion(version);
    dbTracef("SetOwnVersionAndDataChecksums modName:%s   modDllFile:%s   modVersion:%s  appBinaryCRC:%u dataCRC:%u "
             "modDllCRC:%u",
             version.modName.c_str(), version.modDllFile.c_str(), version.modVersion.c_str(), version.appBinaryCrc,
             version.dataCrc, version.modDllCrc);
}

void TellanApp::ReportComputerConfig()
{
    SendComputerConfigRecord();
}

bool TellanApp::ReportSimStats()
{
    return ReportApplicationSimStats();
}

// ---- free functions

bool ReadRegistryString(const char* subKey, const char* valueName, char* out, size_t size)
{
    if (!subKey || !valueName || !out || size == 0) return false;
    std::string value;
    if (!Win::Registry::GetString(Win::Registry::Root::CurrentUser, subKey, valueName, value)) return false;
    // The value is read into a 128-byte buffer: a longer one does not fit.
    constexpr size_t kValueBuffer = 128;
    if (value.size() + 1 > kValueBuffer || value.size() + 1 > size) return false;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

bool ReadRegistryDword(const char* subKey, const char* valueName, uint32_t& out)
{
    out = 0;
    if (!subKey || !valueName) return false;
    return Win::Registry::GetDword(Win::Registry::Root::CurrentUser, subKey, valueName, out);
}

bool SteamRunningCheck()
{
    // Asked every frame. Reading and parsing the registry file and looking
    // the client process up cost far more than a frame of the idle front
    // end, so they are done again only when the file may have changed (the
    // registry's change watch) and at least once a second, which also
    // notices a client that ended and a change made within one tick of the
    // file times.
    static constexpr auto kRecheckInterval = std::chrono::seconds(1);
    static bool s_checked = false;
    static uint64_t s_generation = 0;
    static std::chrono::steady_clock::time_point s_checkTime;
    static bool s_clientRunning = false;

    const uint64_t generation = Win::Registry::FileGeneration();
    const auto now = std::chrono::steady_clock::now();
    if (!s_checked || generation != s_generation || now - s_checkTime >= kRecheckInterval) {
        s_checked = true;
        s_generation = generation;
        s_checkTime = now;
        s_clientRunning = [] {
            static constexpr const char* kActiveProcess = "Software\\Valve\\Steam\\ActiveProcess";
            char clientDll[128];
            if (!ReadRegistryString(kActiveProcess, "SteamClientDll", clientDll, sizeof(clientDll))) return false;
            uint32_t pid = 0;
            if (!ReadRegistryDword(kActiveProcess, "pid", pid)) return false;
            // A stale pid of an ended client is no running Steam.
            return pid != 0 && Win::IsProcessRunning(pid);
        }();
    }
    if (!s_clientRunning) return false;
    ISteamUser* user = SteamUser();
    return user && user->BLoggedOn();
}

uint32_t CalculateFileCrc(const char* name)
{
    if (!name) return 0;
    const char* folder = name[0] == 'E' ? Plat::File::GetPathWorking() : Plat::File::GetPathExe();
    std::string path = std::string(folder ? folder : "") + name;
    if (path.size() >= 260) path.resize(259);
    // Names are written with Windows separators and without regard to case,
    // as the file library finds them.
    ByteStreamProxy file = FilePathHDRaw::UnaliasedFileOpen(path.c_str(), FilePath::Mode_Read);
    if (!file) {
        dbTracef("CalculateFileCrc - error, couldn't open file [%s] for read.", path.c_str());
        return 0;
    }
    CrcAccumulator crc;
    crc.AddFile(*file.Get());
    return crc.GetCrc();
}

AppDataBase* TellanApp::GetSavedGameSections()
{
    return &GetAppData();
}

int32_t TellanApp::GetLobbyKind()
{
    const Lobby* lobby = GetLobby();
    return lobby ? lobby->GetType() : -1;
}

namespace {
// The game's lobby listener as the game keeps it.
class GameLobbyListening final : public ApplicationServices::LobbyListening {
public:
    GameLobbyListening(Lobby* lobby, std::function<void(int32_t)> onDisconnected)
        : m_listener(lobby, std::move(onDisconnected))
    {}

private:
    GameObjLobbyListener m_listener;
};
} // namespace

std::unique_ptr<ApplicationServices::LobbyListening>
TellanApp::ListenToLobby(std::function<void(int32_t reason)> onDisconnected)
{
    Lobby* lobby = GetLobby();
    if (lobby == nullptr) return nullptr;
    return std::make_unique<GameLobbyListening>(lobby, std::move(onDisconnected));
}

void TellanApp::SetGameLoaded(bool loaded)
{
    m_data->gameLoaded = loaded;
}

bool TellanApp::IsGameLoaded() const
{
    return m_data->gameLoaded;
}

namespace {
SoundManager::PlaylistChannel PlaylistOf(int32_t playlist)
{
    return playlist == SoundManager::PC_Ambient ? SoundManager::PC_Ambient : SoundManager::PC_Music;
}
} // namespace

void TellanApp::LoadPlaylist(int32_t playlist, const char* file)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->LoadPlaylist(PlaylistOf(playlist), file);
}

void TellanApp::StartPlaylist(int32_t playlist)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->StartPlaylist(PlaylistOf(playlist));
}

void TellanApp::StopPlaylist(int32_t playlist)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->StopPlaylist(PlaylistOf(playlist));
}

void TellanApp::ClearPlaylist(int32_t playlist)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->ClearPlaylist(PlaylistOf(playlist));
}

void TellanApp::ResetGameSound()
{
    SoundManager* sound = SoundManager::Instance();
    if (sound == nullptr) return;
    sound->StopAll(0.0f);
    sound->Reset();
    sound->Flush();
    sound->ResetModifiers();
}

void TellanApp::PauseGameSound(bool paused, float fade)
{
    SoundManager* sound = SoundManager::Instance();
    if (sound == nullptr) return;
    if (paused) {
        sound->PauseAll(fade);
    } else {
        sound->ResumeAll(fade);
    }
}

float TellanApp::GetMusicVolume() const
{
    const SoundManager* sound = SoundManager::Instance();
    return sound ? sound->GetMusicVolume() : 1.0f;
}

float TellanApp::GetEffectiveSoundVolume(int32_t group) const
{
    const SoundManager* sound = SoundManager::Instance();
    if (sound == nullptr) return 1.0f;
    switch (group) {
    case kSoundAmbient: return sound->GetAmbientVolume();
    case kSoundSfx: return sound->GetSfxVolume();
    case kSoundVoice: return sound->GetVoiceVolume();
    case kSoundMusic: return sound->GetMusicVolume();
    default: return 1.0f;
    }
}

void TellanApp::SetSoundVolume(int32_t group, float volume)
{
    SoundManager* sound = SoundManager::Instance();
    if (sound == nullptr || !(volume >= 0.0f && volume <= 1.0f)) return;
    switch (group) {
    case kSoundAmbient: sound->SetAmbientVolume(volume); break;
    case kSoundSfx: sound->SetSfxVolume(volume); break;
    case kSoundVoice: sound->SetVoiceVolume(volume); break;
    case kSoundMusic: sound->SetMusicVolume(volume); break;
    default: break;
    }
}

void TellanApp::ReportPresence(int32_t kind, const char* map)
{
    switch (kind) {
    case 0: ReportPresencePlayingCampaign(map); break;
    case 1: ReportPresencePlayingSkirmish(map); break;
    case 2: ReportPresencePlayingLanGame(map); break;
    case 3: ReportPresencePlayingOnlineGame(map); break;
    default: ReportPresencePlayingDirectGame(map); break;
    }
}

namespace {
// The shared box (the front end's, else the running game's) with the Yes
// and No buttons; false without one.
bool ShowYesNo(uint32_t titleId, const std::u16string& text, void (*done)(int32_t result, void* context), void* context)
{
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) return false;
    box->SetTitleLoc(titleId);
    box->SetMessage(text);
    box->Show([done, context](int32_t result) { done(result, context); },
              UIMessageBox::Button_Yes | UIMessageBox::Button_No);
    return true;
}
} // namespace

bool TellanApp::ShowConfirmation(uint32_t titleId, uint32_t textId, void (*done)(int32_t result, void* context),
                                 void* context)
{
    // A box nobody can answer is no box: the caller acts at once.
    if (!HasWatchingUser()) return false;
    return ShowYesNo(titleId, Localizer::FormatText(textId).text, done, context);
}

bool TellanApp::ShowConfirmationText(uint32_t titleId, const char16_t* text,
                                     void (*done)(int32_t result, void* context), void* context)
{
    if (!HasWatchingUser()) return false;
    return ShowYesNo(titleId, text ? std::u16string(text) : std::u16string(), done, context);
}

void TellanApp::HideMessageBox()
{
    if (UIMessageBox* box = GetMessageBox()) box->Hide();
}

uint32_t TellanApp::GetLobbyDisconnectTextId(int32_t reason)
{
    const int32_t text = LobbyDisconnectReasonText(reason);
    return text < 0 ? 0 : static_cast<uint32_t>(text);
}

bool TellanApp::HasProductRegistryValue(const char* valueName)
{
    std::string value;
    return AppRegistry::GetValue(AppRegistry::kProductGravetide, valueName, value);
}

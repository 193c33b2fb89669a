#pragma once
// The running game. The application creates one GameObj with the front end
// for every device cycle and deletes it with the front end; in between it
// runs any number of games one after another. It exists in front-end mode
// too, idle (no game loaded).
//
// Life of one game: StartGame makes the game's per-game objects, its
// network and simulation controller and arms the start-up list "Game Data
// Init" (loading); Update runs one step of it per frame, then waits for the
// peers and the start button (WaitForStart) and starts the mission
// (running); EndGame tears the game down again from any of these states,
// also from a half-loaded one.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AIPlayer;
class Chunky;
class GameAI;
class GameEndState;
class GameInfo;
class GameMsgChat;
class GameMsgDropRequest;
class GameMsgLoadingDone;
class GameObjChat;
class GameMsgMod;
class GameNetMessage;
class GameRecorder;
class GameUIHolder;
class ModMessage;
class LagTracker;
class P2PNetwork;
class PeerSessionPort;
struct PeerMessageEvent;
class Player;
class RecordedChatTarget;
class RecordedCmd;
class SimulationController;
class World;
class ZarvPersistentState;
namespace InitList {
class Manager;
}
namespace Net {
class DestroyPeerEvent;
class Event;
class GameDataEvent;
} // namespace Net

// End codes the game writes into the application's game-end record.
enum GameEndCode : int32_t {
    GameEnd_InProgress = 1,
    GameEnd_GameOver = 2,
    GameEnd_Abort = 3,
    GameEnd_ConnectionLost = 4,
    GameEnd_LobbyLost = 5,
    GameEnd_Kicked = 6,
    GameEnd_SyncError = 7,
    GameEnd_ConnectionLostLoading = 8,
    GameEnd_LobbyLostLoading = 9,
    GameEnd_StepFailed = 11,
};

// How the local user looks at the game (GameObj::ChangeLocalPlayer).
enum LocalPlayerMode : int32_t {
    LocalPlayer_Defeated = 0,  // the own player is dead; the user watches it
    LocalPlayer_Playing = 1,   // the user commands the local player
    LocalPlayer_Observing = 2, // the user watches the local player
};

// Answers of GameObj::CanSave.
enum GameSaveState : int32_t { Save_Allowed = 0, Save_NotNow = 1, Save_Never = 2 };

class GameObj {
public:
    // The game's start-up list, registered by the constructor.
    GameObj();
    // A game object whose start-up list starts empty: for callers that
    // bring their own steps (tests of the game's flow).
    struct NoStartUpSteps {};
    explicit GameObj(NoStartUpSteps);
    ~GameObj();
    GameObj(const GameObj&) = delete;
    GameObj& operator=(const GameObj&) = delete;

    // Begins a game from the application's game description: the per-game
    // objects, the network, the recording, and the start-up list armed so
    // that the next Update runs its first step.
    void StartGame();
    // One application frame of the game (called only in game mode).
    void Update(bool active, float dt);
    // Tears the game down; abandon is true when the game is left without a
    // result (restart, load, playback, shutdown). Safe in every state, idle
    // included.
    void EndGame(bool abandon);

    // ---- loading (run by Update)
    // One step of the start-up list (all of them with the option
    // "loadstep"); a failing step ends the game with end code 11.
    void LoadStep();
    // The list is loaded: statistics, sync level, data checksum, the
    // loading-done message to the peers, then the first wait.
    void OnLoadingFinished();
    // Starts the mission once nothing holds the start up any more.
    void WaitForStart();
    // The first frame may run. The world's random generator starts from
    // the description's seed then (a saved game keeps the generator state
    // it was saved with).
    void StartMission();
    // The load screen's start button.
    void OnStartButton();
    // A peer finished loading (its loading-done message).
    void OnRemoteLoadingDone(const GameMsgLoadingDone& message, uint64_t peer);
    // A peer left: while loading it no longer holds the start up.
    void OnPeerLeft(uint64_t peer);
    // The human players into the statistics keeper.
    void RegisterPlayerStats();
    // Peers (low 32 bits of their ids) whose loading-done is awaited.
    const std::set<uint32_t>& GetLoadingPeers() const;
    // The data checksums recorded per peer (low 32 bits) while loading,
    // until they vote.
    std::map<uint32_t, int32_t> GetDataChecksums() const;
    // The data checksum of the loaded game as this machine's rules compute
    // it, which a loading-done message carries: never 0.
    static uint32_t ComputeDataChecksum();
    // The peers of the game's player slots (see StartGame).
    const std::vector<uint64_t>& GetPeers() const;

    // ---- accessors
    SimulationController* GetSimulationController() const;
    GameUIHolder* GetGameUI() const;
    // The in-game UI's objects, opaque here; null without a game UI.
    void* GetGameScreen() const;
    void* GetCameraController() const;
    void* GetSelectionController() const;
    Player* GetLocalPlayer() const;
    void SetLocalPlayer(Player* player);
    // LocalPlayerMode of the local player.
    int32_t GetLocalPlayerMode() const;
    // The one switch of the user's player and mode: keeps the slot types
    // consistent with who drives which player (the AI takes the player the
    // user gives up, with `aiLevel`; it lets go of the computer player the
    // user takes over). `observe` asks for watching instead of playing;
    // `value` goes to the mod's game UI unchanged. False (logged, nothing
    // changed) when the switch is not allowed: no player, an active mode
    // after game over or in a replay, a player nobody may take over.
    bool ChangeLocalPlayer(Player* player, int32_t aiLevel, bool observe, int32_t value);
    // The loaded World, or null while no world is loaded.
    World* GetWorld() const;
    // The game's world pointer whether or not a load finished (the session
    // step sets it; tests of the game's flow hand it their own world).
    World*& GetWorldUnchecked();
    GameAI* GetAIManager() const;
    // The mission scripts' lasting marks (effects, minimap pings) of the
    // running game; null outside one.
    ZarvPersistentState* GetZarvPersistentState() const;
    // The per-game visual objects handed to the rules (opaque here).
    void* GetTerrainAnimator() const;
    void* GetEntityMelee() const;
    void* GetParticleTunables() const;
    void* GetSound() const;
    bool IsPaused() const;
    float GetSimRate() const;
    void SetSimRate(float rate);
    // The simulation player of the local user's slot, or null.
    Player* GetLocalSimPlayer() const;
    // Whether a network session is active.
    bool IsNetworkGame() const;
    // A peer-session event while a game runs, after the lobby saw it: kind
    // 4 (game data) to OnGameMessage, kind 3 (a peer left) to
    // OnPeerDisconnected; others are ignored. The caller keeps the event.
    void OnSessionEvent(const Net::Event& event);
    // Decodes one game message of a peer and hands it on by its code; bytes
    // that do not decode are dropped.
    void OnGameMessage(const Net::GameDataEvent& event);
    // A mod message of a peer goes to the rules' message queue.
    void OnModMessage(const GameMsgMod& message, uint64_t senderPeer);
    // A checksum (251) or command-data (254) event of the match session,
    // for the peer network; ignored without one.
    void OnNetworkMessage(const PeerMessageEvent& event);
    // The match session's port the peer network of the next CreateNetwork
    // talks through (not owned; null: none, the local network runs).
    void SetPeerSessionPort(PeerSessionPort* port);
    // The running game's peer network, or null.
    P2PNetwork* GetPeerNetwork() const;
    // The peer network's lag complaints; null in a local game.
    LagTracker* GetLagTracker() const;
    // The rules' message queue of the game; null without a network.
    ModMessage* GetModMessage() const;

    // State queries.
    bool IsLoading() const;     // from StartGame until the mission starts
    bool IsGameRunning() const; // the mission started and EndGame not yet
    // Loaded, and the mission waits for the player's start button: nothing
    // moves until the player presses it.
    bool IsWaitingForStartButton() const;
    // The mission ended (game over, or a drop halted it): the world stays as
    // it ended while its end box waits for the player.
    bool HasSimulationStopped() const;
    // A running network game whose lockstep frame waits for the other
    // machines' data, or a loaded one whose mission waits for the others to
    // finish loading: the application may wait for the network instead of
    // running empty frames.
    bool IsWaitingForPeers() const;
    // A running network game whose next update, given `dt`, would try a
    // lockstep frame whose commands have not come yet: the application may
    // wait for them before the update, so that the frame runs and is drawn
    // once rather than stalled and drawn again.
    bool WillWaitForPeers(float dt) const;
    InitList::Manager& GetInitList();

    // ---- what the game is played with (not owned; each may be null)
    // The application's recorder: recording and playback.
    void SetGameRecorder(GameRecorder* recorder);
    GameRecorder* GetGameRecorder() const;
    // The application's game description.
    void SetGameInfo(GameInfo* info);
    GameInfo* GetGameInfo() const;
    // The application's record of how the last game ended.
    void SetGameEndState(GameEndState* state);
    // Where replayed chat lines are shown: the game's chat from the "UI"
    // step on (a test may hand its own target).
    void SetChatTarget(RecordedChatTarget* chat);
    // The game's chat, from the "UI" step to its unload; null otherwise.
    GameObjChat* GetChat() const;
    // The "UI" step's chat of the local user, with its recorder, handed to
    // the game screen (replacing an earlier one); and its deletion. Public
    // for flows without the start-up list.
    void CreateChat();
    void DeleteChat();

    // ---- the lockstep game
    // Makes the per-game objects, the game's network and its simulation
    // controller, replacing earlier ones: the peer-to-peer network when a
    // match session gives the local peer an id (and a session port is
    // set), the playback network while the recorder plays a recording
    // back, else the local network. Clears the halted state.
    void CreateNetwork();
    // Called by the controller after every executed frame: due drops (in a
    // network session), then game over.
    void PostFrame();
    // PostFrame's work once one of its tests holds (out of line: most
    // frames have none).
    void PostFrameWork();
    // The network gives a peer up: its players are dropped from `frame` on.
    void SchedulePeerDestruction(uint32_t peer, int32_t frame);
    // Drops whose frame has come, oldest first.
    void ProcessScheduledDrops();
    // Removes a simulation player from the game through the rules (in a
    // network session or a replay only; a local game has nobody to drop).
    void KillPlayer(uint32_t simPlayerId, uint32_t killType);
    // A computer player whose peer was dropped: the host's AI takes it over
    // (the slot becomes a local computer slot); every machine gives the
    // slot its own peer id.
    void TakeOverDroppedComputer(uint32_t slot);
    // Asks for the peer to be dropped (GameMsgDropRequest::DropType): the local peer drops
    // itself at once, another peer is sent a drop request.
    void RequestDrop(uint64_t peer, int32_t dropType, int32_t frame);
    // A drop request from a peer. Only the match host may drop a peer:
    // any other sender's request is logged and ignored, so no peer can
    // make this machine halt, file a crash report or quit.
    void OnDropRequest(const GameMsgDropRequest& message, uint64_t sender);
    // The local peer is dropped: the simulation halts once (a second drop
    // does nothing more) with the drop's status and end box.
    void OnLocalDrop(int32_t dropType, int32_t frame);
    // The synchronisation check found the peer out of step (while loading:
    // its data; during play: its world).
    void OnSyncError(uint64_t peer, int32_t frame, const char* text);
    // The world reports the game decided: no more frames; the result is
    // shown and the user observes.
    void OnGameOver();
    // The game's end box (title and text ids; `text` replaces the text id
    // when given). With `stopOnClose` closing it stops the game and keeps
    // whether Yes was pressed; without, No stops the game and Yes lets the
    // user keep watching. A campaign-map battle shows no box. With the
    // option "nowinlose", or when the user does not play, the box is
    // answered Yes at once. Nobody can answer it when no user watches or
    // the application has no box to show: it counts as closed with No, so
    // such a game always stops by itself. The statistics are reported in
    // every case.
    void ShowGameEndBox(uint32_t titleId, uint32_t textId, bool stopOnClose, const char16_t* text);
    // The end box closed with 1 (Yes) or 2 (No).
    void OnGameEndBoxClosed(int32_t result);
    // A peer left the session (the local one: the connection is lost).
    void OnPeerDisconnected(const Net::DestroyPeerEvent& event);
    void OnConnectionLost(const Net::DestroyPeerEvent& event);
    // The lobby lost its connection (reason 1; others change nothing).
    void OnLobbyDisconnected(int32_t reason);
    // The playback network ran out of records: no more frames; the user
    // keeps watching the last one.
    void OnPlaybackFinished();
    // The match result of every player to the online match (network session
    // only), from the world's player standing and the statistics keeper.
    void ReportMatch();
    // The simulation is halted by a drop or a lost connection until the
    // next CreateNetwork.
    bool IsSimulationHalted() const;
    bool HasSyncError() const;
    size_t GetScheduledDropCount() const;
    // The computer players of the next CreateNetwork come from `factory`
    // instead of the rules library (a game whose rules live elsewhere);
    // an empty factory restores the rules library's.
    void SetAIPlayerFactory(std::function<std::unique_ptr<AIPlayer>(int32_t playerId)> factory);

    // ---- services
    // Sets the controller's pause flag; a change shows or clears the pause
    // text and fades the sounds.
    void SetPaused(bool paused);
    // The user's or a script's pause: none inside a network session.
    void RequestPause(bool paused);
    // Save_Allowed, Save_NotNow or Save_Never (GameSaveState).
    int32_t CanSave() const;
    // The game's own state inside the open application-state folder of a
    // saved game: folder "IGUI" v1 (the mod's game UI), then the AI players.
    // Errors pass as Chunky::Exception.
    void SaveState(Chunky& chunky);
    void LoadState(Chunky& chunky);
    // The user's commands, with a Yes/No confirmation when `confirm`.
    void AbortGame(bool confirm);
    void RestartGame(bool confirm);
    void QuitApplication(bool confirm);
    // One line per player slot in play: "%08x, %04d, %S, %s, %s, %s".
    void ListPlayers(std::vector<std::string>& lines) const;

    // ---- recording
    // Skirmish and multiplayer games that are neither replays nor started
    // from a saved game are recorded into the recorder's temporary file
    // (GameRecorder::ClaimTempRecordingPath).
    void StartRecording();
    // A replay's records are dropped; a recording with frames is closed
    // (and marked available in the end record), one without stays open.
    void StopRecording();
    // Records the command when a recording is being made ("REC -- Error
    // writing RecordedCmd -- %s" when its body does not fit).
    void RecordCommand(const RecordedCmd& command);
    // Performs a recorded command read back from a recording; a broken one
    // is traced ("REC -- Error reading RecordedCommand -- %s") and skipped.
    void PlayRecordedCommand(uint32_t kind, const std::vector<uint8_t>& bytes);

    struct Data;

private:
    void RegisterSteps();
    void SetEndCode(int32_t code);
    // Seeds the world's random generator from the game description (see
    // StartMission).
    void SeedWorldRandom();
    // Over a peer network: the controller's table of which peer holds which
    // player, from the seats (once the players have their simulation ids,
    // before the first frame; see StartMission).
    void HandOutCommandHolders();
    void LogLoadingPeers() const;
    void RunAutoExec();
    void RunGameEndExec();
    void WriteEndOfMission(bool abandon);
    // The player the local user controls or watches, at the UI step.
    void ChooseLocalPlayer();
    // The observer status on the game screen: its text and the overlay's
    // observer mode.
    void ShowObserverStatus(bool show);
    // The three-line status of a drop of the local peer.
    void ShowDropStatus(int32_t dropType);
    // A remote peer left during play: the mod's game UI and the chat learn
    // of it.
    void AnnounceDeparture(uint32_t peer, const std::u16string& name);
    // A chat message of a peer (code 1), shown in the game's chat. The
    // sender is the player of the sending peer's slot, never the id the
    // message claims, so a peer cannot speak as another player or read past
    // the allies-only rule; a peer without a player slot speaks by its
    // profile's name.
    void OnChatMessage(const GameMsgChat& message, uint64_t senderProfile, uint64_t senderPeer);
    // A system line in the game's chat (a departure), also logged.
    void ShowChatSystemMessage(const std::u16string& text);
    // Messages of the peer network (codes 3, 4, 5 and 7); nothing while the
    // game has no peer network.
    void ForwardPeerMessage(const GameNetMessage& message, uint64_t senderPeer);

    // The start-up steps with load and unload halves (GameObj_Steps.cpp).
    bool LoadSyncChecking();
    void UnloadSyncChecking();
    bool LoadFXManager();
    void UnloadFXManager();
    bool LoadParentalControl();
    void UnloadParentalControl();
    bool LoadRenderingSystems();
    void UnloadRenderingSystems();
    bool LoadNislets();
    void UnloadNislets();
    bool LoadWorldBlueprints();
    void UnloadWorldBlueprints();
    bool LoadSimVis();
    void UnloadSimVis();
    bool LoadMod();
    void UnloadMod();
    bool InitSession();
    void ShutdownSession();
    bool InitPlayers();
    bool LoadZarvPreSim();
    void UnloadZarvPreSim();
    bool LoadSim();
    void UnloadSim();
    bool LoadTeamColourSystem();
    void UnloadTeamColourSystem();
    bool LoadModelPrecache();
    bool LoadTeamColour();
    bool InitUI();
    void ShutdownUI();
    bool LoadLua();
    void UnloadLua();
    bool LoadZarvPostSim();
    void UnloadZarvPostSim();
    bool LoadEventPrecache();
    bool LoadSimVisHandlers();
    bool LoadMusic();
    void UnloadMusic();
    bool LoadAI();
    void UnloadAI();
    bool LoadZarvState();
    bool LoadShinyObjects();
    void UnloadShinyObjects();
    bool LoadVideo();
    void UnloadVideo();
    bool LoadSimVisPreUpdate();
    bool LoadMetaMapPostLoad();

    std::unique_ptr<Data> m_data;
};

// The index of the local user's slot: -1 outside any match while a
// recording plays back, else the description's local player index.
int32_t GetLocalPlayerSlot(const GameInfo* info, const GameRecorder* recorder);
// Sends a game message to one peer of the current session (peer 0: every
// peer); nothing without a session.
void NetSendMessage(uint64_t peer, const std::vector<uint8_t>& bytes);
void NetBroadcastMessage(const std::vector<uint8_t>& bytes);
// Writes the checksum blocks around a frame that went out of step to
// "SyncError_PreviousFrame_<frame-1>.txt", "SyncError_<frame>.txt" and
// "SyncError_LastFrame.txt" and attaches them to the crash report; nothing
// outside a game's sync checking.
void DumpSyncErrorBlocks(int32_t frame);

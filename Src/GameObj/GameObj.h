#pragma once
// The running game. The application creates one GameObj with the front end
// for every device cycle and deletes it with the front end; in between it
// runs any number of games one after another. It exists in front-end mode
// too, idle (no game loaded).
//
// Life of one game: StartGame arms the game's start-up list "Game Data Init"
// (loading), Update runs one step of it per frame, then waits for the start
// (WaitForStart) and starts the mission (running); EndGame tears the game
// down again from any of these states, also from a half-loaded one.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

class Chunky;
class GameEndState;
class GameInfo;
class GameRecorder;
class Player;
class RecordedChatTarget;
class RecordedCmd;
class SimulationController;
class World;
namespace InitList {
class Manager;
}
namespace Net {
class Event;
}

class GameObj {
public:
    GameObj();
    ~GameObj();
    GameObj(const GameObj&) = delete;
    GameObj& operator=(const GameObj&) = delete;

    // Begins a game from the application's game description: arms the
    // start-up list so that the next Update runs its first step. The
    // application ignores the result.
    void StartGame();
    // One application frame of the game (called only in game mode).
    void Update(bool active, float dt);
    // Tears the game down; abandon is true when the game is left without a
    // result (restart). Safe in every state, idle included.
    void EndGame(bool abandon);

    // Loading (run by Update): one step of the start-up list; when the list
    // is complete, the game waits for its start.
    void LoadStep();
    // Starts the mission once nothing holds the start up any more. The
    // world's random generator starts from the description's seed then (a
    // saved game keeps the generator state it was saved with).
    void WaitForStart();
    void StartMission();
    // The load screen's start button.
    void OnStartButton();

    // The loaded World or null.
    World* GetWorld() const;
    // The game's world pointer, which the world manager sets while it
    // loads a scenario (before the load is known to have worked).
    World*& GetWorldUnchecked();
    // True while the running game's simulation is paused.
    bool IsPaused() const;
    // A peer-session event (kinds 3 and 4 are the game's; others are
    // ignored). The caller keeps the event.
    void OnNetEvent(const Net::Event& event);

    // The game's own state inside the open APST folder of a saved game:
    // folder IGUI version 1 with the game-rules interface's data. Errors
    // pass as Chunky::Exception.
    void WriteAppState(Chunky& chunky);
    void ReadAppState(Chunky& chunky);

    // State queries.
    bool IsLoading() const;     // from StartGame until the mission starts
    bool IsGameRunning() const; // the mission started and EndGame not yet
    InitList::Manager& GetInitList();

    // ---- what the game is played with (not owned; each may be null)
    // The application's recorder: recording and playback.
    void SetGameRecorder(GameRecorder* recorder);
    GameRecorder* GetGameRecorder() const;
    // The application's game description: the player slots that drops and
    // peer departures are looked up in.
    void SetGameInfo(GameInfo* info);
    // The application's record of how the last game ended (whether a
    // recording of it is available).
    void SetGameEndState(GameEndState* state);
    // The player the local user controls or watches.
    void SetLocalPlayer(Player* player);
    Player* GetLocalPlayer() const;
    // The game's chat, where replayed chat lines are shown.
    void SetChatTarget(RecordedChatTarget* chat);

    // ---- the lockstep game
    // Makes the game's network and its simulation controller, replacing
    // earlier ones: the playback network while the recorder plays a
    // recording back, else the local network. Clears the halted state.
    void CreateNetwork();
    // The game's controller; null outside a game.
    SimulationController* GetSimulationController() const;
    // Called by the controller after every executed frame: due drops (in a
    // network session), then game over.
    void PostFrame();
    // The network gives a peer up: its players are dropped from `frame` on.
    void SchedulePeerDestruction(uint32_t peer, int32_t frame);
    // Drops whose frame has come, oldest first.
    void ProcessScheduledDrops();
    // Removes a simulation player from the game (in a network session or a
    // replay only; a local game has nobody to drop).
    void KillPlayer(uint32_t simPlayerId, uint32_t killType);
    // The world reports the game decided: no more frames.
    void OnGameOver();
    // The playback network ran out of records: no more frames; the user
    // keeps watching the last one.
    void OnPlaybackFinished();

    // ---- recording
    // Skirmish and multiplayer games that are neither replays nor started
    // from a saved game are recorded into kTempRecordingPath.
    void StartRecording();
    // A replay's records are dropped; a recording with frames is closed
    // (and marked available in the end record), one without stays open.
    void StopRecording();

    // ---- recorded commands
    // Records the command when a recording is being made ("REC -- Error
    // writing RecordedCmd -- %s" when its body does not fit).
    void RecordCommand(const RecordedCmd& command);
    // Performs a recorded command read back from a recording; a broken one
    // is traced ("REC -- Error reading RecordedCommand -- %s") and skipped.
    void PlayRecordedCommand(uint32_t kind, const std::vector<uint8_t>& bytes);

    struct Data;

private:
    // Seeds the world's random generator from the game description (see
    // StartMission).
    void SeedWorldRandom();

    std::unique_ptr<Data> m_data;
};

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

class Chunky;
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
    // Starts the mission once nothing holds the start up any more.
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
    bool IsLoading() const;       // from StartGame until the mission starts
    bool IsGameRunning() const;   // the mission started and EndGame not yet
    InitList::Manager& GetInitList();

    struct Data;

private:
    std::unique_ptr<Data> m_data;
};

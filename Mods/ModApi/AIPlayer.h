#pragma once
// A computer player as the game drives it: the game hands it the command
// interface (through which it submits world commands as a human does) and the
// game screen, updates it once a frame, saves and restores its state inside
// saved games and routes the AI remote tool's messages to it.
#include <cstddef>
#include <cstdint>
#include <functional>

class Chunky;
class CommandInterface;
class GameScreen;

class AIPlayer {
public:
    // What the player calls when it needs the user's attention: pauses the
    // game and shows a status line when there is a game screen.
    using GameCallback = std::function<void()>;

    virtual ~AIPlayer() = default;
    // Neither pointer is owned; either may be null.
    virtual void Init(CommandInterface* commands, GameScreen* screen) = 0;
    // Called before the player is deleted.
    virtual void Shutdown() = 0;
    // The simulation player it controls.
    virtual int32_t GetPlayerID() const = 0;
    virtual void SetAILevel(int32_t level) = 0;
    virtual void Update() = 0;
    // A whole remote-tool message and a buffer for the reply.
    virtual void OnRemoteToolMessage(const void* message, size_t size, void* reply, size_t replySize) = 0;
    // Into / from the open "AI Data" folder chunk.
    virtual void Save(Chunky& writer) = 0;
    virtual void Load(Chunky& reader) = 0;
    virtual void SetGameCallback(GameCallback callback) = 0;
};

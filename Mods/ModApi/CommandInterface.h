#pragma once
// How the rules library's game UI and the AI players hand world commands to
// the running game: the game's lockstep controller implements it, sends each
// command to every machine and executes it in a later frame. A submitter
// builds the command exactly as a human's order is built (the issuing
// player, receivers, targets) and gives it up; nothing comes back.
#include <memory>

class WorldCommand;

class CommandInterface {
public:
    virtual ~CommandInterface() = default;
    // Takes the command over.
    virtual void SubmitCommand(std::unique_ptr<WorldCommand> command) = 0;
};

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
#include <cstdint>

class Lobby; // lobby/Lobby.h, above this folder: passed by pointer only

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
    // The active lobby or null.
    virtual Lobby* GetLobby() = 0;
    // Adds a comment line to the file-access log when one exists.
    virtual void AddLogComment(const char* text) = 0;
    // The local player's team in its online match slot, -1 when the match
    // names none (also while the online client cannot tell it yet).
    virtual int32_t GetLocalMatchSlotTeam() { return -1; }

    // The registered application, or null.
    static ApplicationServices* Instance();
    // The object is not owned; it must unregister before it goes away.
    static void Register(ApplicationServices* application);
};

#pragma once
// The main routine of the process: platform set-up, the global start-up of
// the application, the device loop (devices up, frames until the frame says
// stop, devices down; again while a restart is requested) and the global
// shutdown, with the exit code that leaves the process.
//
// `main` runs it inside the crash guard (Main.cpp). Everything the routine
// asks of the platform and of the online services goes through a
// MainEnvironment, so tests drive the whole routine with doubles.
#include <cstdint>

namespace Plat::App {
class Application;
}

// Exit codes of the routine besides the application's own.
inline constexpr int32_t kExitPlatformFailed = -1000;
inline constexpr int32_t kExitCrashed = -10;

class MainEnvironment {
public:
    virtual ~MainEnvironment() = default;

    // Platform set-up in the order the routine calls them; each false on
    // failure.
    virtual bool SetupOptions() = 0;
    virtual bool SetupFile() = 0;
    virtual bool SetupTime() = 0;
    virtual bool SetupInput() = 0;
    // The tear-down, called input first.
    virtual void ShutdownInput() = 0;
    virtual void ShutdownTime() = 0;
    virtual void ShutdownFile() = 0;
    virtual void ShutdownOptions() = 0;
    virtual void EnableQueuedMessages(bool enable) = 0;

    // One pass of the frame loop around the application's Frame.
    virtual void ProcessMessages() = 0;
    virtual bool IsWindowActive() = 0;
    virtual void PollInput() = 0;
    virtual void YieldTimeSlice() = 0;

    // The online account: after a successful Init the listener is created
    // and a login (mode 2) is asked for once; before Shutdown the listener
    // is deleted.
    virtual void CreateAccountListener() = 0;
    virtual void RequestLogin() = 0;
    virtual void DestroyAccountListener() = 0;
};

// The environment of the real process: the platform library and the online
// services.
MainEnvironment& GetProcessEnvironment();

// Runs the application's life and returns the process's exit code.
int32_t RunMain(Plat::App::Application& app, MainEnvironment& env);

// Resets the floating-point state before a frame: clears the pending
// exception flags and, when the x87 precision is not single precision,
// traces "APP -- Resetting fp control word." before setting it back.
// Returns whether the precision had to be reset.
bool ResetFloatingPointForFrame();

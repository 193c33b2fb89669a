#pragma once
// The application object: the one object the entry point drives through its
// life (global start-up, device cycles of frames, global shutdown).
#include <cstdint>
#include <string>

namespace Plat::App {

// The virtual slots keep this order: destructor, GetApplicationGuid, Init,
// Shutdown, InitDevices, ShutdownDevices, Frame, IsRestartRequested.
//
// Constructing an Application registers it as the program's application
// (RegisterApplication); destroying the registered one unregisters it. The
// game's application object is a global constructed before main runs.
class Application {
public:
    virtual ~Application();

    // The application's GUID as text; names the window.
    virtual std::string GetApplicationGuid() const = 0;
    // Exit codes: 0 is success, anything else leaves the process with it.
    virtual int32_t Init() = 0;
    virtual int32_t Shutdown() = 0;
    virtual int32_t InitDevices() = 0;
    virtual void ShutdownDevices() = 0;
    // One pass of the main loop; false ends the device cycle.
    virtual bool Frame() = 0;
    // Asked after a device cycle: true starts another one.
    virtual bool IsRestartRequested() = 0;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

protected:
    Application();
};

// Makes `application` the one GetApplication returns (null clears it). The
// registry does not own it. A later registration replaces an earlier one.
void RegisterApplication(Application* application);
// Null until an application was constructed or registered.
Application* GetApplication();

// Sets the signal dispositions the whole process keeps, first thing in
// main. SIGXFSZ is ignored: a write past the file-size limit (ulimit -f)
// then fails with EFBIG like any other failed write, so a save reports its
// failure and keeps the old file, instead of the process dying halfway
// through it with the temporary file left behind. Never restored: the
// settings are saved at exit, after the window has let go of its handlers.
// Programs started from here inherit the ignored signal.
void SetUpProcessSignals();

} // namespace Plat::App

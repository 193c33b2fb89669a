#include "Src/App/AppMain.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/App.h"
#include "Engine/Win/FloatControl.h"

namespace {

void TearDownPlatform(MainEnvironment& env)
{
    env.EnableQueuedMessages(false);
    env.ShutdownInput();
    env.ShutdownTime();
    env.ShutdownFile();
    env.ShutdownOptions();
}

} // namespace

bool ResetFloatingPointForFrame()
{
    Win::ClearFpExceptions();
    const bool wrong = Win::GetFpPrecision() != Win::FpPrecision::Single;
    if (wrong) dbTracef("APP -- Resetting fp control word.");
    // Set every frame: a driver or a foreign library may have changed it
    // since, and the simulation's results depend on it.
    Win::SetFpPrecision(Win::FpPrecision::Single);
    return wrong;
}

int32_t RunMain(Plat::App::Application& app, MainEnvironment& env)
{
    dbCrash::ForceExceptionHandling();

    // Stop at the first part that fails; what was set up stays as it is and
    // no application operation runs.
    if (!env.SetupOptions() || !env.SetupFile() || !env.SetupTime() || !env.SetupInput()) {
        dbTracef("APP -- The Application Failed to Initialize the Platform");
        return kExitPlatformFailed;
    }
    env.EnableQueuedMessages(true);

    const int32_t initCode = app.Init();
    if (initCode != 0) {
        dbTracef("APP -- The Application Failed to Initialize, code: %i", initCode);
        TearDownPlatform(env);
        return initCode;
    }

    env.CreateAccountListener();
    env.RequestLogin();

    for (;;) {
        const int32_t deviceCode = app.InitDevices();
        if (deviceCode != 0) {
            dbTracef("APP -- The application failed to initialize it's devices, code: %i", deviceCode);
            env.DestroyAccountListener();
            app.Shutdown();
            TearDownPlatform(env);
            return deviceCode;
        }

        bool more = true;
        while (more) {
            ResetFloatingPointForFrame();
            env.ProcessMessages();
            if (env.IsWindowActive()) {
                env.PollInput();
            } else {
                env.YieldTimeSlice();
            }
            more = app.Frame();
        }

        app.ShutdownDevices();
        if (!app.IsRestartRequested()) break;
    }

    env.DestroyAccountListener();
    const int32_t code = app.Shutdown();
    TearDownPlatform(env);
    return code;
}

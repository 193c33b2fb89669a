// Construction, the start-up lists, global start-up and shutdown, the
// profile observer and the statistics sinks.
#include "Src/App/TellanApp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Util/StatgraphFile.h"
#include "Engine/Win/Format.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/AppGlobals.h"
#include "Src/App/AppInit.h"
#include "Src/App/AppOptions.h"
#include "Src/App/AppSubsystems.h"

#include "Engine/Steam/steam_api.h"

namespace {

TellanApp*& CurrentApp()
{
    static TellanApp* app = nullptr;
    return app;
}

// The application's identity: fixed for every build and machine.
constexpr uint8_t kApplicationGuid[16] = {0x6b, 0x1e, 0x3c, 0x52, 0x9a, 0x07, 0x4d, 0x41,
                                          0x8f, 0x2c, 0x5e, 0xa1, 0x33, 0xd4, 0x70, 0x19};

} // namespace

TellanApp::TellanApp(Steps steps)
{
    m_data = std::make_unique<ApplicationData>();
    CurrentApp() = this;
    ApplicationServices::Register(this);

    dbCrashSetSender(AppGlobals::GetCrashSender());
    dbCrashSetVersion(kBuildNumber);

    ApplicationData& d = *m_data;
    d.running = false;
    d.restartRequested = false;
    d.exitCode = 0;
    d.uiEnabled = true;
    d.clearBackBuffer = true;
    d.fixedFrameRate = 0.0f;
    d.timeSinceKeyboardInput = 0.0f;
    d.timeSinceMouseInput = 0.0f;

    CreateProcessObjects(d);

    d.random.SetSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));

    d.profileObserver.onLoaded = [this] { return OnProfileLoaded(); };
    d.profileObserver.onSaving = nullptr;
    d.profileObserver.onUnloading = [this] { OnProfileUnloading(); };

    if (steps == Steps::Register) RegisterSteps();

    SetPresenceLoadingGame();
    m_gamesStarted = 0;
}

TellanApp::~TellanApp()
{
    m_matchIdPrefix.clear();
    m_data.reset();
    if (ApplicationServices::Instance() == this) ApplicationServices::Register(nullptr);
    if (CurrentApp() == this) CurrentApp() = nullptr;
}

TellanApp* TellanApp::Instance()
{
    return CurrentApp();
}

const uint8_t* TellanApp::GetApplicationGuidBytes()
{
    return kApplicationGuid;
}

std::string TellanApp::GetApplicationGuid() const
{
    const uint8_t* g = kApplicationGuid;
    return Win::Format("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2], g[1], g[0],
                       g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
}

bool TellanApp::IsRestartRequested()
{
    return m_data->restartRequested;
}

void TellanApp::RegisterSteps()
{
    ApplicationData& d = *m_data;
    for (auto& step : AppInit::GlobalSteps(*this, d)) d.appInitGlobal.Register(std::move(step.entry), step.name, 1.0f);
    for (auto& step : AppInit::DeviceSteps(*this, d)) d.appInitDevices.Register(std::move(step.entry), step.name, 1.0f);
    for (auto& step : AppInit::ModSteps()) d.appInitMod.Register(std::move(step.entry), step.name, 1.0f);
    d.appInitFrontEnd.Register(
        std::make_unique<InitList::EntryTemplate>(InitList::NoLoad(), [this] { ClearPlayerProfile(); }),
        "Clear Player Profile", 1.0f);
    for (auto& step : AppInit::ProfileSteps()) d.appInitProfile.Register(std::move(step.entry), step.name, 1.0f);
}

int32_t TellanApp::Init()
{
    ApplicationData& d = *m_data;
    // Dev mode is known before the first step runs: steps read it.
    d.devMode = Plat::Options::Exist("dev");
    // A failed list unloads what it loaded, the log file included, which
    // records the exit code as it closes: that code is already the failure's.
    const int32_t exitCode = d.exitCode;
    d.exitCode = 1;
    if (!d.appInitGlobal.LoadAll()) return 1;
    d.exitCode = exitCode;
    dbTracef("GAME -- Grimhold, %s, Build %s", AppConfig::GetVersionString(), kBuildNumber);
    // Now that the log file is open: options nobody reads and values that
    // do not read would otherwise go unnoticed.
    AppOptions::WarnAboutCommandLineOptions();
    AddLogComment("[APP START]");
    return 0;
}

int32_t TellanApp::Shutdown()
{
    ApplicationData& d = *m_data;
    AddLogComment("[APP STOP]");
    d.appInitGlobal.Unload();
    SteamAPI_Shutdown();
    return d.exitCode;
}

bool TellanApp::PreNetworkInit()
{
    return true;
}

void TellanApp::PreNetworkShutdown() {}

bool TellanApp::InitStatGraph()
{
    ApplicationData& d = *m_data;
    if (d.statGraphRenderer) StatGraph::Unregister(d.statGraphRenderer.get());
    d.statGraphRenderer = MakeStatGraphRenderer();
    if (d.fileSinkRegistered && d.statGraphFile) StatGraph::Unregister(d.statGraphFile.get());
    d.statGraphFile = StatgraphFile::Create();
    d.fileSinkRegistered = false;
    if (d.statGraphRenderer) StatGraph::Register(d.statGraphRenderer.get());
    return true;
}

void TellanApp::ShutdownStatGraph()
{
    ApplicationData& d = *m_data;
    if (d.statGraphRenderer) StatGraph::Unregister(d.statGraphRenderer.get());
    if (d.fileSinkRegistered) {
        if (d.statGraphFile) StatGraph::Unregister(d.statGraphFile.get());
        d.fileSinkRegistered = false;
    }
    d.statGraphFile.reset();
    d.statGraphRenderer.reset();
}

bool TellanApp::OnProfileLoaded()
{
    // A refused list makes the profile switch fail; the profile manager then
    // unloads the profile again, which unloads the list.
    if (!m_data->appInitProfile.LoadAll()) return false;
    ApplyLoadedProfile();
    return true;
}

void TellanApp::OnProfileUnloading()
{
    m_data->appInitProfile.Unload();
}

void TellanApp::ClearPlayerProfile()
{
    ClearCurrentProfile();
}

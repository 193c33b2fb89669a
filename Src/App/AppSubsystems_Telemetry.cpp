// The shell's calls into telemetry and the system report.
#include "Src/App/AppSubsystems.h"

#include "Src/GameSetup/AppConfig.h"
#include "Src/App/AppSystemReport.h"
#include "Src/App/AppTelemetry.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/App/TellanApp.h"

// Collects the match facts and leaves the decision to AppTelemetry, whose result is dropped here.
// Without an application nothing is sent or counted.
void ReportMatchStart()
{
    TellanApp* app = TellanApp::Instance();
    if (!app) return;
    const ApplicationData& data = app->GetData();
    AppTelemetry::MatchStartInput input;
    input.playingBack = data.gameRecorder && data.gameRecorder->IsPlayingBack();
    input.gameInfo = &data.gameInfo;
    input.localIni = AppConfig::GetLocalIni();
    input.matchIdPrefix = app->GetMatchIdPrefix();
    input.gamesStarted = app->GetGamesStarted();
    AppTelemetry::ReportMatchStart(AppTelemetry::ServicesOfOnlineClient(), input);
}

void SendComputerConfigRecord()
{
    AppTelemetry::ReportComputerConfig(AppTelemetry::ServicesOfOnlineClient());
}

void FillSystemReport()
{
    SystemReport::Instance().Fill();
}

// Without an application the answer is false, the same as for a missing game object.
bool ReportApplicationSimStats()
{
    TellanApp* app = TellanApp::Instance();
    if (!app) return false;
    const ApplicationData& data = app->GetData();
    AppTelemetry::MatchEndInput input;
    input.hasGameObj = data.gameObj != nullptr;
    // The pointer is tested before GetWorld is called through it. A game object without a world
    // gives hasGameObj true and worldLoaded false, which the report also answers with false.
    input.worldLoaded = data.gameObj && data.gameObj->GetWorld() != nullptr;
    input.gameInfo = &data.gameInfo;
    input.matchIdPrefix = app->GetMatchIdPrefix();
    input.gamesStarted = app->GetGamesStarted();
    input.devMode = app->IsDevMode();
    // Both must exist for "MatchCampaign" to go out; "Match" does not depend on them.
    input.campaignAvailable = GetCampaignList() != nullptr && GetCampaignState() != nullptr;
    return AppTelemetry::ReportSimStats(AppTelemetry::ServicesOfOnlineClient(), input);
}

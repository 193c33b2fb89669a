/*
 * Writes and reads the application's own chunks of a saved game when the world manager calls for
 * them. Writing takes the game description from the application; reading either merges chosen
 * parts into that description or fills a separate one. LoadGameDescription drives the second path:
 * it points m_target at the caller's description, lets the world manager call back into this
 * object, then clears the pointer. Reading must enter and pop the same nested folders, in the same
 * order, as writing does.
 */
#include "Src/App/AppData.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/Chunky.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/App/TellanApp.h"
#include "Src/GameObj/GameObj.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kAppDataId = Chunky::MakeID("APPD");
constexpr uint32_t kGameInfoId = Chunky::MakeID("GINF");
constexpr uint32_t kAppStateId = Chunky::MakeID("APST");

void EnterGameSections(Chunky& chunky)
{
    chunky.ReadFolderChunk(kAppDataId, AppData::kSectionVersion);
    chunky.ReadFolderChunk(kGameInfoId, AppData::kSectionVersion);
}

// Pops twice because EnterGameSections enters two nested folders, GINF inside APPD.
void LeaveGameSections(Chunky& chunky)
{
    chunky.PopChunk();
    chunky.PopChunk();
}

TellanApp& App()
{
    TellanApp* app = TellanApp::Instance();
    if (!app) dbFatalf("APP -- Saved-game sections used without the application");
    return *app;
}

GameInfo& Target(GameInfo* target)
{
    if (!target) dbFatalf("APP -- Saved-game sections read without a target description");
    return *target;
}

} // namespace

void AppData::WriteGameSections(Chunky& chunky)
{
    chunky.WriteFolderChunk(kAppDataId, kSectionVersion, "App Data");
    chunky.WriteFolderChunk(kGameInfoId, kSectionVersion, "Game Information");
    GameInfo::WriteChunks(chunky, App().GetGameInfo());
    chunky.PopChunk();
    chunky.PopChunk();
}

void AppData::ReadGameSectionsToApp(Chunky& chunky)
{
    EnterGameSections(chunky);
    // Read whole before anything is taken over, so a broken file leaves the
    // application's description as it was.
    auto saved = std::make_unique<GameInfo>();
    GameInfo::ReadChunks(chunky, *saved);

    GameInfo& app = App().GetGameInfo();
    app.CopyScenarioInfo(saved->GetScenarioInfo());
    app.SetGameType(saved->GetGameType());
    // Seats are matched by index, and only where both descriptions have one: with 6 seats here and
    // 4 saved, seats 0 to 3 are considered while 4 and 5 keep their ids.
    const uint32_t common = std::min(app.GetPlayerCount(), saved->GetPlayerCount());
    for (uint32_t i = 0; i < common; ++i) {
        GameInfoPlayer& seat = app.GetPlayer(i);
        if (seat.type != PlayerType::Closed) seat.simPlayerId = saved->GetPlayer(i).simPlayerId;
    }
    LeaveGameSections(chunky);
}

void AppData::ReadGameSections(Chunky& chunky)
{
    // Resolved before any folder is entered, so a missing target is reported ahead of any reading.
    GameInfo& target = Target(m_target);
    EnterGameSections(chunky);
    GameInfo::ReadChunks(chunky, target);
    for (uint32_t i = 0; i < target.GetPlayerCount(); ++i) {
        GameInfoPlayer& seat = target.GetPlayer(i);
        if (seat.type == PlayerType::Closed) continue;
        // A loaded game is set up anew: nobody is connected yet, and every
        // seat that plays is taken as it was saved.
        seat.peerKey = 0;
        seat.ready = true;
    }
    LeaveGameSections(chunky);
}

void AppData::TakeScenarioInfo(const ScenarioInfo& info)
{
    Target(m_target).CopyScenarioInfo(info);
}

void AppData::WriteAppState(Chunky& chunky, World& world)
{
    (void)world;
    chunky.WriteFolderChunk(kAppStateId, kSectionVersion, "App State");
    // Without a game object the folder is still written, only empty, so ReadAppState has an APST
    // to enter.
    if (GameObj* game = App().GetGameObj()) game->SaveState(chunky);
    chunky.PopChunk();
}

void AppData::ReadAppState(Chunky& chunky, World& world)
{
    (void)world;
    chunky.ReadFolderChunk(kAppStateId, kSectionVersion);
    if (GameObj* game = App().GetGameObj()) game->LoadState(chunky);
    chunky.PopChunk();
}

int32_t AppData::LoadGameDescription(const char* path, GameInfo& description)
{
    m_target = &description;
    ScenarioInfo savedGame;
    savedGame.SetValidated(true);
    savedGame.SetFileKind(ScenarioInfo::Kind_SavedGame);
    savedGame.SetPath(path ? path : "");
    // The summary is read only if the header was, and it is the step that receives this object as
    // its handler, so m_target must be set by now.
    const bool read =
        GetWorldManager().ReadScenarioHeader(savedGame) && GetWorldManager().ReadSavedGameSummary(savedGame, *this);
    m_target = nullptr;
    if (read) return 0;
    return description.GetLoadStatus() != LoadStatus::Ok ? 1 : 2;
}

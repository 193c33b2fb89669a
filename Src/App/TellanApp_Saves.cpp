// Saved games and campaign saves of the running game, written through the
// world manager with the application's sections (AppData).
#include "Src/App/TellanApp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Simulation/WorldManager.h"
#include "Src/App/AppSubsystems.h"
#include "Src/App/ApplicationData.h"
#include "Src/GameObj/ReplayFile.h"

#include <cstdio>

#include <string>
#include <vector>

AppData& TellanApp::GetAppData()
{
    return m_data->appData;
}

bool TellanApp::SaveGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size)
{
    const int32_t type = m_data->gameInfo.GetScenarioInfo().GetScenarioType();
    const char* folder = nullptr;
    if (type == ScenarioInfo::Type_SinglePlayer) folder = "Campaign:";
    if (type == ScenarioInfo::Type_Multiplayer) folder = kMultiplayerSaveFolder;
    if (!folder) {
        // There is no folder for such a game; refuse rather than guess one.
        dbTracef("APP -- Cannot save a game of scenario type %d", type);
        return false;
    }
    return GetWorldManager().SaveGame(folder, false, title, m_data->gameInfo.GetScenarioInfo(), &m_data->appData,
                                      previousName, fileNameOut, size);
}

std::vector<ApplicationServices::MissionSave> TellanApp::ListMissionSaves()
{
    std::vector<ScenarioInfo> saves;
    GetWorldManager().ListSavedGames("campaign:", saves, 0, false);
    std::vector<MissionSave> list;
    list.reserve(saves.size());
    for (const ScenarioInfo& save : saves) list.push_back({save.GetName(), save.GetFileName()});
    return list;
}

bool TellanApp::SaveRunningGameOver(const char16_t* title, const char* replaceFileName, char* fileNameOut, size_t size)
{
    if (fileNameOut != nullptr && size > 0) fileNameOut[0] = '\0';
    const bool replace = replaceFileName != nullptr && *replaceFileName != '\0';
    return SaveGame(title, replace ? replaceFileName : nullptr, fileNameOut, size);
}

bool TellanApp::SaveCampaignGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size)
{
    WorldManager& worlds = GetWorldManager();
    const bool overwrite = previousName && *previousName;
    char battleName[260] = {};
    const char* name = overwrite ? previousName : nullptr;

    // Every file is written beside the old ones and renamed over them only
    // when complete, so the previous save survives any failure. The battle
    // keeps the save's name, since the campaign map finds it by that name.
    const bool battle = m_data->appMode == AppMode_Game;
    if (battle) {
        if (!worlds.SaveGame(kCampaignSaveFolder, true, title, m_data->gameInfo.GetScenarioInfo(), &m_data->appData,
                             name, battleName, sizeof battleName)) {
            return false;
        }
        name = battleName;
    }
    if (!worlds.SaveCampaign(kCampaignSaveFolder, title, name, fileNameOut, size)) return false;

    // A map-only save replaces a save that also held a battle: that battle
    // no longer belongs to it.
    if (overwrite && !battle) {
        const std::string stale = std::string(kCampaignSaveFolder) + previousName + ".sav";
        FilePath::RemoveFile(stale.c_str()); // usually there is none
    }
    return true;
}

void TellanApp::ListSinglePlayerSaves(SaveGameList& list, bool newestFirst) const
{
    GetWorldManager().ListCampaignSaves(list, kCampaignSaveFolder, newestFirst);
}

bool TellanApp::DeleteCampaignSave(const char* name)
{
    return GetWorldManager().DeleteCampaignSave(kCampaignSaveFolder, name);
}

void TellanApp::ListSinglePlayerSaves(SaveGameList& list)
{
    ListSinglePlayerSaves(list, true);
}

bool TellanApp::LoadSinglePlayerSave(const char* fileName)
{
    return RequestMetaMapLoad(fileName);
}

bool TellanApp::DeleteSinglePlayerSave(const char* fileName)
{
    return DeleteCampaignSave(fileName);
}

bool TellanApp::SaveSinglePlayerGame(const char16_t* title, const char* previousName, char* fileNameOut, size_t size)
{
    if (fileNameOut != nullptr && size > 0) fileNameOut[0] = '\0';
    return SaveCampaignGame(title, previousName, fileNameOut, size);
}

void TellanApp::RequestLoadGame(const ScenarioInfo& savedGame)
{
    RequestGameLoad(savedGame);
}

bool TellanApp::RequestPlayback(const char* path)
{
    return RequestGamePlayback(path);
}

bool TellanApp::InitCampaignAfterLoad()
{
    return GetWorldManager().InitCampaignAfterLoad();
}

bool TellanApp::SaveReplay(const char16_t* title, const char* fileToDelete, char* nameOut)
{
    nameOut[0] = '\0';
    char name[FilePath::kMaxPath] = {};
    // The recording of this process's last game, kept under a name no other
    // file has (another game in the same run folder may keep its own in the
    // same second): nothing is written over.
    GameRecorder* recorder = GetGameRecorder();
    const std::string source = recorder ? recorder->ClaimTempRecordingPath() : std::string(kTempRecordingPath);
    if (!KeepRecordedGame(source.c_str(), title, name)) return false;
    // The replay it replaces goes only once the new one is there.
    if (fileToDelete && *fileToDelete && !FilePath::RemoveFile(fileToDelete)) {
        dbTracef("APP -- Could not remove the replay '%s' that '%s' replaces", fileToDelete, name);
    }
    std::snprintf(nameOut, FilePath::kMaxPath, "%s", name);
    return true;
}

bool TellanApp::SaveLastRecording(const char16_t* title, const char* source, char* outPath)
{
    return SaveReplay(title, source, outPath);
}

int32_t TellanApp::LoadSavedGameInfo(const ScenarioInfo& savedGame, GameInfo& out)
{
    return GetAppData().LoadGameDescription(savedGame.GetPath(), out);
}

bool LoadCampaignSave(const char* name)
{
    return GetWorldManager().LoadCampaignByName(kCampaignSaveFolder, name);
}

// The world manager's files: scenarios (".sgb"), saved games (".sav") and
// campaign-map saves (".cmp").
#include "Engine/Debug/Debug.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/World.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/SimFactories.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/WorldManager.h"
#include "Simulation/WorldRules.h"
#include "Simulation/WorldState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Being constexpr, it can form the case labels of the switch in LoadScenario.
constexpr uint32_t SaveChunkID(const char* text)
{
    return Chunky::MakeID(text);
}

// Written into new scenarios and also the dividing line in LoadScenario: anything lower is read
// with the old script-state layout. Raising it would send files of version 2004 down that older
// path unless the test there is changed too.
constexpr uint32_t kScenarioVersion = 2004;
// EnterSavedGame takes nothing older than this. ReadScenarioHeader in WorldManager.cpp has its own
// constant with the same value; change both together.
constexpr uint32_t kSavedGameVersion = 2004;
constexpr uint32_t kSectionVersion = 2;
constexpr uint32_t kCampaignVersion = 2000;
// Counted in char16_t units, not bytes; it sizes the buffer for a campaign save's display name.
constexpr size_t kCampaignNameCapacity = 1024;

// Writes a chunked file through the file library's atomic write, so the
// target is either the old file or the complete new one. Throws what the
// writer throws, or names the step that failed.
void SaveChunkyFile(const std::string& path, const std::function<void(Chunky&)>& write)
{
    // The callback sees only a Chunky over the new file's stream and has to close every chunk it
    // opens. Returning true reports that the content is complete.
    const AtomicWrite::Result result = AtomicWrite::WriteFile(path.c_str(), [&](ByteStream& stream) {
        ByteStreamAdapter adapter(&stream);
        Chunky chunky(adapter);
        write(chunky);
        return true;
    });
    // The system's reason, when a system call failed ("No space left on
    // device"), follows the step.
    const std::string reason = result.error != 0 ? ": " + std::generic_category().message(result.error) : "";
    // Maps the failed step to a message that the savers log. With a system error the text becomes,
    // for example, "Unable to write file: No space left on device"; with error 0 it ends after the
    // step.
    switch (result.failed) {
    case AtomicWrite::Step::None: return;
    case AtomicWrite::Step::Create: throw std::runtime_error("Unable to create file" + reason);
    case AtomicWrite::Step::Write:
    case AtomicWrite::Step::Sync: throw std::runtime_error("Unable to write file" + reason);
    // Both leave the switch for the throw below, so a failed sync of the folder also counts as a
    // failed save.
    case AtomicWrite::Step::Rename:
    case AtomicWrite::Step::SyncFolder: break;
    }
    throw std::runtime_error("Unable to replace file" + reason);
}

// The current world is not stored in the manager but reached through the entity factory. The
// result is null without a factory or while none is attached to a world.
World* GameWorld()
{
    EntityFactoryImp* entities = GetEntityFactory();
    return entities ? entities->GetWorld() : nullptr;
}

// The savers call this before SaveChunkyFile, so without a world no file is started. The squad
// factory is required as well. It throws, so it must be called inside their try blocks.
World& RequireGameWorld()
{
    World* world = GameWorld();
    if (!world || !GetSquadFactory()) throw std::runtime_error("No game world");
    return *world;
}

// Drops folder and extension: "Data:Scenarios/MP/abc.sgb" gives "abc". The zeroed buffer yields an
// empty string if no name is filled in.
std::string BaseName(const char* path)
{
    char file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(path, nullptr, nullptr, file, nullptr);
    return file;
}

// Cuts the text to fit and always ends it with a zero: "savegame" into a buffer of size 4 becomes
// "sav". A null buffer or size 0 is accepted and writes nothing, so callers may leave out the name
// output.
void CopyName(char* out, size_t size, const std::string& name)
{
    if (!out || size == 0) return;
    const size_t n = std::min(size - 1, name.size());
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// The handler is optional. Without one, nothing is written here or in WriteAppState, and the
// loaders must cope with the sections being absent.
void WriteAppSections(Chunky& chunky, AppDataBase* handler)
{
    if (handler) handler->WriteGameSections(chunky);
}

void WriteAppState(Chunky& chunky, AppDataBase* handler, World& world)
{
    if (handler) handler->WriteAppState(chunky, world);
}

// Takes a reference, so the callers test the handler for null first.
void ReadAppState(Chunky& chunky, AppDataBase& handler, World& world)
{
    handler.ReadAppState(chunky, world);
}

// Leaves the SVGM folder open on return; the caller reads its content and pops it. The version is
// checked by hand because the read returns older versions too.
void EnterSavedGame(Chunky& chunky)
{
    const Chunky::ChunkHeader header = chunky.ReadFolderChunk(SaveChunkID("SVGM"), kSavedGameVersion);
    if (header.GetVersion() < kSavedGameVersion) throw Chunky::Exception("unsupported old file", Chunky::Error_OldFile);
}

// The world left by a failed load: destroyed, and the factories start
// afresh so nothing keeps pointing at its objects.
void DiscardWorld(std::unique_ptr<World>& world)
{
    // Noted before anything is torn down, so that only factories that existed are made again.
    const bool hadEntities = GetEntityFactory() != nullptr;
    const bool hadSquads = GetSquadFactory() != nullptr;
    // The factories are detached while the world still exists. Destroying it first would leave
    // them pointing at freed objects.
    AttachFactoriesToWorld(nullptr);
    world.reset();
    if (hadEntities) CreateEntityFactory();
    if (hadSquads) CreateSquadFactory();
}

} // namespace

// Fills in what the running world knows: type, map size, player count and mod name. Path, name and
// description are left to the caller.
void WorldManager::DescribeCurrentWorld(ScenarioInfo& info, int32_t scenarioType) const
{
    const WorldRules& rules = GetWorldRules();
    info.SetScenarioType(scenarioType);
    // The map size is the width of the terrain's height grid; without a
    // terrain editor the rules may still know one.
    const TerrainHolder* holder = TerrainHolder::Instance();
    if (TerrainEditorImp* editor = holder ? holder->GetEditor() : nullptr) {
        info.SetMapSize(static_cast<int32_t>(editor->GetGrid(TerrainEditorImp::Grid_Height).width));
    } else if (const int32_t size = rules.GetMapSize(); size >= 0) {
        info.SetMapSize(size);
    }
    // For any other type the player count in info stays as it was. The flag passed to the rules is
    // true for multiplayer and false for single player.
    if (scenarioType == ScenarioInfo::Type_SinglePlayer || scenarioType == ScenarioInfo::Type_Multiplayer) {
        info.SetMaxPlayers(rules.GetMaxPlayers(scenarioType != ScenarioInfo::Type_SinglePlayer));
    }
    info.SetModName(rules.GetModName());
}

// Writes one SCEN folder: header, application sections, terrain, world state, application state.
// LoadScenario reads the last three in the same order, so the sequence is part of the file format.
bool WorldManager::SaveScenario(const char* path, const char16_t* nameId, const char16_t* descriptionId,
                                AppDataBase* handler, int32_t scenarioType) const
{
    ScenarioInfo info;
    info.SetPath(path);
    info.SetFileKind(ScenarioInfo::Kind_Scenario);
    info.SetScenarioType(0);
    info.SetName(nameId);
    info.SetDescription(descriptionId);
    DescribeCurrentWorld(info, scenarioType);
    const std::string fullPath = info.GetFullPath();
    try {
        // Checked before the file is touched; a missing world ends in the catch below with the
        // existing file unchanged.
        World& world = RequireGameWorld();
        SaveChunkyFile(fullPath, [&](Chunky& chunky) {
            chunky.WriteFolderChunk(SaveChunkID("SCEN"), kScenarioVersion);
            WriteScenarioHeader(chunky, info);
            WriteAppSections(chunky, handler);
            if (TerrainHolder* terrain = TerrainHolder::Instance()) terrain->Save(chunky, path);
            // The flag separates the two file kinds: false for scenarios, true for saved games.
            // LoadScenario has to pass the same value to ReadWorldState.
            WriteWorldState(chunky, world, false);
            WriteAppState(chunky, handler, world);
            chunky.PopChunk();
        });
        return true;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Unable to save scenario '%s': '%s'", fullPath.c_str(), e.what());
        return false;
    }
}

// Stores the state of the running world in an SVGM folder, along with a reference to the scenario
// it was started from. The terrain is not saved; on loading it comes from that scenario's file.
bool WorldManager::SaveGame(const char* folder, bool campaign, const char16_t* displayName, const ScenarioInfo& running,
                            AppDataBase* handler, const char* fileName, char* nameOut, size_t nameSize) const
{
    // Emptied first, and filled only after the file is complete, so a name in the buffer means
    // that the save succeeded.
    CopyName(nameOut, nameSize, "");
    std::string path;
    if (fileName) {
        path = std::string(folder ? folder : "") + fileName;
    } else {
        char unique[FilePath::kMaxPath];
        // The extension only selects which existing files are counted; the name comes back without
        // one. A battle save made for a campaign is thus numbered after the ".cmp" files.
        MakeUniqueSaveName(folder, "savegame", campaign ? ".cmp" : ".sav", unique, sizeof unique);
        path = unique;
    }

    ScenarioInfo save = running;
    // When the running game was itself loaded from a save, its description names that save. The
    // scenario behind it is looked up again by base name, so that the new file refers to the
    // scenario and not to the older save.
    if (running.GetFileKind() == ScenarioInfo::Kind_SavedGame) {
        save = FindScenarioByFileName(BaseName(running.GetOriginalScenarioPath()).c_str(),
                                      running.GetScenarioType() == ScenarioInfo::Type_Multiplayer);
    }
    // Has to be copied before the next lines turn the description into that of the save. Taken
    // later, the reference would carry the save's own path, kind and display name.
    ScenarioInfo reference = save;
    save.SetPath(path.c_str());
    save.SetFileKind(ScenarioInfo::Kind_SavedGame);
    save.SetName(displayName);
    const std::string fullPath = save.GetFullPath();
    try {
        World& world = RequireGameWorld();
        SaveChunkyFile(fullPath, [&](Chunky& chunky) {
            chunky.WriteFolderChunk(SaveChunkID("SVGM"), kSavedGameVersion);
            // The header describes the save itself, with the display name as its name, while the
            // SREF folder further down describes the scenario. ReadScenarioHeader needs only this
            // part to list the save.
            WriteScenarioHeader(chunky, save);
            WriteAppSections(chunky, handler);
            chunky.WriteFolderChunk(SaveChunkID("SREF"), kSectionVersion);
            // A failed checksum does not stop the save: the result is not used, and the reference
            // is written all the same.
            WriteScenarioReference(chunky, reference);
            chunky.PopChunk();
            // Read back by the XWLD case in LoadScenario, where the sections from here on may come
            // in any order.
            GetWorldRules().WriteWorldExtras(chunky);
            WriteWorldState(chunky, world, true);
            WriteAppState(chunky, handler, world);
            chunky.PopChunk();
        });
        CopyName(nameOut, nameSize, BaseName(fullPath.c_str()));
        return true;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Unable to create savegame file '%s': '%s'", fullPath.c_str(), e.what());
        return false;
    }
}

// Gives folder, stem and number without an extension; the caller adds it. The number is one above
// the highest in use, so gaps are not filled: with savegame0 and savegame3 present the result is
// "savegame4", and in an empty folder "savegame0". No file is created, so the name is not
// reserved.
void WorldManager::MakeUniqueSaveName(const char* folder, const char* stem, const char* extension, char* buffer,
                                      size_t size)
{
    CopyName(buffer, size, "");
    const std::string folderText = folder ? folder : "";
    const std::string stemText = stem ? stem : "";
    // Both stem and file names are lowered before the search, so "SaveGame5" also counts.
    const std::string lowerStem = Win::ToLowerAscii(stemText);
    const std::string pattern = folderText + stemText + "*" + (extension ? extension : "");
    long next = 0;
    for (const std::string& file : FilePath::FindFiles(pattern.c_str(), false, FilePath::Search_Files)) {
        const std::string base = Win::ToLowerAscii(BaseName(file.c_str()));
        const size_t at = base.find(lowerStem);
        if (at == std::string::npos) continue;
        const char* digits = base.c_str() + at + lowerStem.size();
        char* end = nullptr;
        const long number = std::strtol(digits, &end, 10);
        // Names without digits after the stem, such as "savegame_old", are passed over, and so are
        // negative numbers. The upper bound keeps the next number within an int: the largest one
        // counted is 2147483646, which gives 2147483647.
        if (end != digits && number >= next && number < 0x7FFFFFFF) next = number + 1;
    }
    char text[FilePath::kMaxPath + 32];
    std::snprintf(text, sizeof text, "%s%s%i", folderText.c_str(), stemText.c_str(), static_cast<int>(next));
    CopyName(buffer, size, text);
}

// Opens the file, has the rules make a world, attaches the factories and then reads the chunks
// into it. The caller owns the returned world. Success shows only in the pointer: infoOut may
// already be filled when a later step fails and null is returned.
std::unique_ptr<World> WorldManager::LoadScenario(const ScenarioInfo& info, AppDataBase* handler, ScenarioInfo* infoOut,
                                                  bool singlePlayerLookup) const
{
    if (!info.IsValidated()) {
        dbFatalf("GAME -- Scenario not validated");
        return nullptr;
    }
    if (infoOut) infoOut->Clear();
    const std::string fullPath = info.GetFullPath();
    std::unique_ptr<World> world;
    try {
        // Opened before any world is made, so a missing file leaves the current factories and
        // their world as they are.
        ByteStreamProxy stream = FilePath::OpenStream(fullPath.c_str(), FilePath::Mode_Read);
        if (!stream) throw std::runtime_error("Unable to open file");
        world = GetWorldRules().CreateWorld();
        if (!world) throw std::runtime_error("The rules made no world");
        if (!GetEntityFactory()) CreateEntityFactory();
        if (!GetSquadFactory()) CreateSquadFactory();
        // Has to come before the reading: from here on the factories belong to the new world, and
        // a failure must go through DiscardWorld.
        AttachFactoriesToWorld(world.get());

        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        if (info.GetFileKind() == ScenarioInfo::Kind_Scenario) {
            if (infoOut) *infoOut = info;
            const uint32_t version = chunky.ReadFolderChunk(SaveChunkID("SCEN"), kScenarioVersion).GetVersion();
            // Without a terrain holder (tools, tests) the terrain folder is
            // passed over on the way to the world state.
            if (TerrainHolder* terrain = TerrainHolder::Instance()) terrain->Load(chunky, info.GetPath());
            ReadWorldState(chunky, *world, false);
            if (version < kScenarioVersion) {
                // Older scenarios keep the script state after SMEG.
                Zarv& zarv = world->GetZarv();
                // Each version added a part, and the chunks are read in the order they were
                // stored. Version 2002 reads EGroups, SGroups and markers but no NISlet animation;
                // version 2000 reads none of the four.
                if (version > 2000) zarv.GetEGroupManager().Load(chunky);
                if (version > 2001) zarv.GetSGroupManager().Load(chunky);
                if (version > 2000) zarv.GetMarkerManager().LoadMarkers(chunky, false);
                if (version > 2002) NISletAnimManager::LoadCurrent(chunky);
            }
            // Scenarios saved without a section handler (the sample maker,
            // the editor) carry no APST: nothing for the handler to read.
            if (handler && chunky.ScanNextChunk(Chunky::Type_Folder, SaveChunkID("APST")))
                ReadAppState(chunky, *handler, *world);
            chunky.PopChunk();
        } else if (info.GetFileKind() == ScenarioInfo::Kind_SavedGame) {
            // singlePlayerLookup makes the search use the single-player folder even if the save is
            // marked multiplayer.
            const bool multiplayer = !singlePlayerLookup && info.GetScenarioType() == ScenarioInfo::Type_Multiplayer;
            // Only the base name of the stored path is used, and the filtered list is searched. A
            // save whose scenario is gone, or whose mod is not accepted, therefore cannot be
            // loaded.
            const ScenarioInfo scenario =
                FindScenarioByFileName(BaseName(info.GetOriginalScenarioPath()).c_str(), multiplayer);
            if (scenario.IsEmpty()) throw std::runtime_error("The saved game's scenario is not available");
            if (infoOut) *infoOut = scenario;
            // Opens the scenario as a second stream while the save stays open. The terrain is in
            // place before the world state of the save is read.
            if (!LoadScenarioTerrain(scenario)) throw std::runtime_error("The saved game's scenario cannot be read");
            EnterSavedGame(chunky);
            Chunky::ChunkHeader header;
            // The chunks are taken as they come, so their order does not matter. Those without a
            // case, such as the header or SREF, are passed over unread. Peeking does not open a
            // chunk: each case has to do that itself or call a reader that does.
            while (chunky.PeekNextChunk(header)) {
                switch (header.GetID()) {
                case SaveChunkID("APST"):
                    if (handler) ReadAppState(chunky, *handler, *world);
                    break;
                case SaveChunkID("ZARV"):
                    // As the world state's ZARV: 3 may carry the mission
                    // script's state after the variables.
                    chunky.ReadFolderChunk(SaveChunkID("ZARV"), 3);
                    world->GetZarv().Load(chunky);
                    chunky.PopChunk();
                    break;
                case SaveChunkID("SMEG"): ReadWorldState(chunky, *world, true); break;
                case SaveChunkID("XWLD"): GetWorldRules().ReadWorldExtras(chunky); break;
                default: break;
                }
            }
            chunky.PopChunk();
        } else {
            throw std::runtime_error("Not a scenario or saved game");
        }
        return world;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Unable to load scenario '%s': '%s'", fullPath.c_str(), e.what());
        // The world is still null if the file could not be opened or the rules made none; the
        // factories were not touched then and must not be reset.
        if (world) DiscardWorld(world);
        return nullptr;
    }
}

// Loads by path alone. Validation reduces a scenario path to its file name and looks that up in
// the local folders, so the file loaded may lie in another folder than the one given. The check is
// not strict, so a checksum difference would not prevent loading.
std::unique_ptr<World> WorldManager::LoadScenarioFile(const char* path, int32_t fileKind, AppDataBase* handler) const
{
    ScenarioInfo info;
    info.SetPath(path);
    info.SetFileKind(fileKind);
    info.SetScenarioType(0);
    if (ValidateScenario(info, false) != Validate_Ok) {
        dbTracef("GAME -- (worldmanager) Unable to load scenario '%s': '%s'", path ? path : "", "not a local scenario");
        return nullptr;
    }
    return LoadScenario(info, handler, nullptr, false);
}

bool WorldManager::LoadScenarioTerrain(const ScenarioInfo& info) const
{
    const std::string fullPath = info.GetFullPath();
    try {
        ByteStreamProxy stream = FilePath::OpenStream(fullPath.c_str(), FilePath::Mode_Read);
        if (!stream) throw std::runtime_error("Unable to open file");
        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        // The returned version is not looked at, since only the terrain is wanted. The rest of the
        // SCEN folder stays unread when it is popped.
        chunky.ReadFolderChunk(SaveChunkID("SCEN"), kScenarioVersion);
        if (TerrainHolder* terrain = TerrainHolder::Instance()) terrain->Load(chunky, info.GetPath());
        chunky.PopChunk();
        return true;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Unable to load scenario '%s': '%s'", fullPath.c_str(), e.what());
        return false;
    }
}

// Hands the application what it needs to show a save, without making a world. The reads follow the
// order in SaveGame: application sections first, then SREF with the scenario reference.
bool WorldManager::ReadSavedGameSummary(const ScenarioInfo& savedGame, AppDataBase& handler) const
{
    if (savedGame.GetFileKind() != ScenarioInfo::Kind_SavedGame) return false;
    const std::string fullPath = savedGame.GetFullPath();
    try {
        ByteStreamProxy stream = FilePath::OpenStream(fullPath.c_str(), FilePath::Mode_Read);
        if (!stream) throw std::runtime_error("Unable to open file");
        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        EnterSavedGame(chunky);
        // The handler receives these sections before the reference is checked, so after a false
        // result it may already hold data from this save.
        handler.ReadGameSections(chunky);
        chunky.ReadFolderChunk(SaveChunkID("SREF"), 2000);
        ScenarioInfo reference;
        ReadScenarioReference(chunky, reference);
        // The check is not strict: a scenario that has changed since the save is logged and
        // accepted, while one that is missing locally fails.
        if (ValidateScenario(reference, false) != Validate_Ok) throw std::runtime_error("Scenario validation failed!");
        ScenarioInfo summary = reference;
        // Player count, map size and mod name come from the scenario; path, kind and name come
        // from the save. The scenario's path is kept apart because LoadScenario and SaveGame use
        // it later to find the scenario again.
        summary.SetOriginalScenarioPath(reference.GetPath());
        summary.SetPath(savedGame.GetPath());
        summary.SetFileKind(ScenarioInfo::Kind_SavedGame);
        // The checksum carried over belongs to the scenario file. Left set, it would be returned
        // as the checksum of the save, because ComputeScenarioChecksum does not recompute an
        // existing one.
        summary.SetHasChecksum(false);
        summary.SetName(savedGame.GetName());
        handler.TakeScenarioInfo(summary);
        // Closes SREF first and then the SVGM folder that EnterSavedGame left open.
        chunky.PopChunk();
        chunky.PopChunk();
        return true;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Unable to load scenario '%s': '%s'", fullPath.c_str(), e.what());
        return false;
    }
}

bool WorldManager::DeleteSavedGame(const ScenarioInfo& info) const
{
    if (!info.IsValidated()) {
        dbFatalf("GAME -- Scenario not validated");
        return false;
    }
    // Only saved games can be deleted this way; a scenario's description is refused without
    // touching its file.
    if (info.GetFileKind() != ScenarioInfo::Kind_SavedGame) return false;
    return FilePath::RemoveFile(info.GetFullPath().c_str());
}

// Writes an SGMM folder holding the display name and then the campaign's own state. Unlike
// SaveGame it needs no running world, only the campaign interface.
bool WorldManager::SaveCampaign(const char* folder, const char16_t* displayName, const char* fileName, char* nameOut,
                                size_t nameSize) const
{
    CopyName(nameOut, nameSize, "");
    std::string path;
    if (fileName) {
        path = std::string(folder ? folder : "") + fileName + ".cmp";
    } else {
        char unique[FilePath::kMaxPath];
        MakeUniqueSaveName(folder, "savegame", ".cmp", unique, sizeof unique);
        // MakeUniqueSaveName returns the name without an extension, so it is added here just as
        // for a given file name.
        path = std::string(unique) + ".cmp";
    }
    try {
        // Tested before the file is started, so a missing interface does not disturb an existing
        // save.
        CampaignStateIO* campaign = GetCampaignStateIO();
        if (!campaign) throw std::runtime_error("No campaign interface");
        SaveChunkyFile(path, [&](Chunky& chunky) {
            chunky.WriteFolderChunk(SaveChunkID("SGMM"), kCampaignVersion, "Meta Map Save Game");
            // The name has its own small chunk ahead of the state, so that a listing can read it
            // and stop there.
            chunky.WriteDataChunk(SaveChunkID("SGFI"), kCampaignVersion);
            chunky.GetAdapter().WriteString(displayName);
            chunky.PopChunk();
            campaign->SaveCampaignState(chunky);
            chunky.PopChunk();
        });
        CopyName(nameOut, nameSize, BaseName(path.c_str()));
        return true;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Unable to save meta map savegame file '%s': '%s'", path.c_str(), e.what());
        return false;
    }
}

// With withState false only the display name is read and no campaign interface is needed. The name
// is set before the state is loaded, so it may be filled in even when the result is false.
bool WorldManager::LoadCampaign(const char* path, bool withState, std::u16string& displayName) const
{
    const std::string pathText = path ? path : "";
    try {
        CampaignStateIO* campaign = GetCampaignStateIO();
        if (withState && !campaign) throw std::runtime_error("No campaign interface");
        ByteStreamProxy stream = FilePath::OpenStream(pathText.c_str(), FilePath::Mode_Read);
        if (!stream) throw std::runtime_error("Unable to open file");
        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        chunky.ReadFolderChunk(SaveChunkID("SGMM"), kCampaignVersion);
        chunky.ReadDataChunk(SaveChunkID("SGFI"), kCampaignVersion);
        char16_t name[kCampaignNameCapacity];
        chunky.GetAdapter().ReadString(name, kCampaignNameCapacity);
        displayName = name;
        chunky.PopChunk();
        if (withState) campaign->LoadCampaignState(chunky);
        chunky.PopChunk();
        return true;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Unable to load meta map savegame file '%s': '%s'", pathText.c_str(), e.what());
        return false;
    }
}

bool WorldManager::LoadCampaignByName(const char* folder, const char* fileName) const
{
    const std::string path = std::string(folder ? folder : "") + (fileName ? fileName : "") + ".cmp";
    std::u16string scratch;
    // The display name is not wanted here, but LoadCampaign needs somewhere to put it.
    return LoadCampaign(path.c_str(), true, scratch);
}

// Opens every save in the folder for its display name. A file that cannot be read is still listed
// under its file name, with an empty display name, so it can still be chosen for deletion.
void WorldManager::ListCampaignSaves(SaveGameList& list, const char* folder, bool newestFirst) const
{
    list.clear();
    const std::string pattern = std::string(folder ? folder : "") + "*.cmp";
    std::vector<uint32_t> times;
    for (const std::string& file : FilePath::FindFiles(pattern.c_str(), true, FilePath::Search_Files)) {
        SaveGameEntry entry;
        entry.fileName = BaseName(file.c_str());
        if (!LoadCampaign(file.c_str(), false, entry.displayName)) entry.displayName.clear();
        if (!newestFirst) {
            list.push_back(std::move(entry));
            continue;
        }
        // Newest first is done by inserting each entry at its place, with times kept in step with
        // list. If times holds 9 and 5, a new 7 goes to index 1. A new 5 goes there too, ahead of
        // the equal one, because the search stops at the first time that is not greater.
        std::string osPath = file;
        // A path that cannot be resolved counts as time 0 and so sorts behind all entries with a
        // real time.
        const uint32_t time = FilePath::ConvertFromAlias(osPath, FilePath::Mode_Read)
                                  ? FilePathHDRaw::UnaliasedFileTime(osPath.c_str())
                                  : 0;
        size_t at = 0;
        while (at < times.size() && times[at] > time) ++at;
        times.insert(times.begin() + static_cast<std::ptrdiff_t>(at), time);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    }
}

bool WorldManager::DeleteCampaignSave(const char* folder, const char* fileName) const
{
    const std::string stem = std::string(folder ? folder : "") + (fileName ? fileName : "");
    // The campaign file goes first: if it cannot be removed, its battle save is kept as well, so
    // the pair stays usable.
    if (!FilePath::RemoveFile((stem + ".cmp").c_str())) return false;
    const std::string battle = stem + ".sav";
    // Not every campaign save has a battle, so the file is looked for first. Whether its removal
    // succeeds does not affect the result.
    if (FilePath::GetFileType(battle.c_str()) == FilePath::Type_File) FilePath::RemoveFile(battle.c_str());
    return true;
}

bool WorldManager::InitCampaignAfterLoad() const
{
    // LoadCampaign does not run this step itself; the caller has to do so once the state is
    // loaded. Without a campaign interface the result is false.
    CampaignStateIO* campaign = GetCampaignStateIO();
    return campaign && campaign->PostLoad();
}

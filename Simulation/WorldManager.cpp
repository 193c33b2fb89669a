/*
 * Turns scenario and saved-game files into ScenarioInfo descriptions and back, and settles which
 * local file a description stands for. Listing runs from ScanScenarioFolder, which reads the
 * headers, through FilterAccepted, which asks the registered acceptor; the finders then search
 * those lists. Descriptions that come from other data go through ValidateScenario, which resolves
 * them to a local file, marks them validated and compares checksums. A description has to be
 * marked validated before its checksum is taken from the file. The acceptor is the only state the
 * manager holds, and it must be set before listing, or the lists come back empty.
 */
#include "Simulation/WorldManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "math/Crc32.h"
#include "math/StringHash.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

namespace {

constexpr uint32_t kScen = Chunky::MakeID("SCEN");
constexpr uint32_t kSvgm = Chunky::MakeID("SVGM");
constexpr uint32_t kWmhd = Chunky::MakeID("WMHD");
constexpr uint32_t kSdsc = Chunky::MakeID("SDSC");
// Saved games below this version are refused by ReadScenarioHeader, so they drop out of the
// listings. WorldManager_Files.cpp applies its own limit when it opens a save; the two have to
// agree, or a save could be listed and then fail to load.
constexpr uint32_t kOldestSavedGame = 2004;
// Read capacities of the stored texts (terminator included).
constexpr size_t kNameIdCapacity = 64;
constexpr size_t kDescriptionIdCapacity = 1024;

// Only used for the folder warning. A type that is neither of the two known values also reads as
// "singleplayer".
const char* TypeWord(int32_t type)
{
    return type == ScenarioInfo::Type_Multiplayer ? "multiplayer" : "singleplayer";
}

// The fields SDSC v2 and the network form share, up to the path.
void ReadReferenceFields(ByteStreamAdapter& adapter, ScenarioInfo& info, char* path)
{
    // The read order is the stored layout and mirrors WriteReferenceFields field for field. Values
    // go straight into info, so a player count of 9 throws with the type and kind already set.
    info.SetScenarioType(adapter.ReadInt32());
    info.SetFileKind(adapter.ReadInt32());
    info.SetMaxPlayers(Chunky::CheckCountLimit(adapter.ReadUInt32(), WorldManager::kMaxScenarioPlayers, "player"));
    info.SetMapSize(adapter.ReadInt32());
    char modName[ScenarioInfo::kModNameSize];
    adapter.ReadString(modName, sizeof modName);
    info.SetModName(modName);
    char16_t nameId[kNameIdCapacity];
    adapter.ReadString(nameId, kNameIdCapacity);
    info.SetName(nameId);
    // The path is handed back rather than set here, because what follows it differs: SDSC v1 puts
    // a flagged string between the path and the checksum.
    adapter.ReadString(path, ScenarioInfo::kPathSize);
}

void WriteReferenceFields(ByteStreamAdapter& adapter, const ScenarioInfo& info)
{
    // Any change in order or width here has to be made in ReadReferenceFields and ReadChecksum
    // too. The network form carries no version number, so both peers must run the same layout.
    adapter.Write(info.GetScenarioType());
    adapter.Write(info.GetFileKind());
    adapter.Write(info.GetMaxPlayers());
    adapter.Write(info.GetMapSize());
    adapter.WriteString(info.GetModName());
    adapter.WriteString(info.GetNameId());
    adapter.WriteString(info.GetPath());
    // These 16 bytes must stay equal to the size of ScenarioChecksum::bytes, which ReadChecksum
    // uses as its length.
    adapter.WriteGenericStruct(info.GetChecksum().bytes.data(), 16);
}

ScenarioChecksum ReadChecksum(ByteStreamAdapter& adapter)
{
    ScenarioChecksum sum;
    adapter.ReadGenericStruct(sum.bytes.data(), sum.bytes.size());
    return sum;
}

} // namespace

WorldManager& GetWorldManager()
{
    // Built on the first call and shared from then on, so an acceptor registered through one
    // caller holds for all callers.
    static WorldManager manager;
    return manager;
}

// Opens the file, finds its outer SCEN or SVGM folder and lets ReadScenarioHeaderChunk fill info.
// Path and file kind must be set beforehand; the header does not store them, and they are left as
// they are. Broken data is thrown as an exception inside and turned into a logged false here.
bool WorldManager::ReadScenarioHeader(ScenarioInfo& info) const
{
    const std::string fullPath = info.GetFullPath();
    ByteStreamProxy stream = FilePath::OpenStream(fullPath.c_str(), FilePath::Mode_Read);
    if (!stream) return false;
    try {
        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        Chunky::ChunkHeader header;
        for (;;) {
            // Running out of chunks has to throw, since the loop has no other way to end on a file
            // that holds neither folder.
            if (!chunky.PeekNextChunk(header)) Chunky::ThrowBadData("No header found");
            if (header.GetType() == Chunky::Type_Folder && (header.GetID() == kScen || header.GetID() == kSvgm)) break;
        }
        chunky.ReadFolderChunk(header.GetID(), header.GetVersion());
        // Only saved games have a lower limit: an SVGM of version 2003 is refused, while a SCEN of
        // 2003 goes on to its header. The exception is caught below, so the caller sees false
        // rather than the error code.
        if (header.GetID() == kSvgm && header.GetVersion() < kOldestSavedGame) {
            throw Chunky::Exception("unsupported old file", Chunky::Error_OldFile);
        }
        ReadScenarioHeaderChunk(chunky, info);
        chunky.PopChunk();
        return true;
    } catch (const std::exception& e) {
        dbTracef("GAME -- (worldmanager) Failed to read header from scenario '%s', %s", fullPath.c_str(), e.what());
        return false;
    }
}

void WorldManager::WriteScenarioHeader(Chunky& chunky, const ScenarioInfo& info)
{
    // The fields are written in the order ReadScenarioHeaderChunk takes them. The chunk goes into
    // whatever folder the caller has open, which for the savers is SCEN or SVGM.
    chunky.WriteDataChunk(kWmhd, kHeaderVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    adapter.Write(info.GetMaxPlayers());
    adapter.Write(info.GetMapSize());
    adapter.WriteString(info.GetModName());
    adapter.WriteString(info.GetNameId());
    adapter.WriteString(info.GetDescriptionId());
    adapter.Write(info.GetScenarioType());
    chunky.PopChunk();
}

void WorldManager::ReadScenarioHeaderChunk(Chunky& chunky, ScenarioInfo& info)
{
    // Everything is read into locals first and copied into info only after the chunk is closed. A
    // header that breaks off halfway therefore throws without having changed info.
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kWmhd, kHeaderVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    const uint32_t maxPlayers = Chunky::CheckCountLimit(adapter.ReadUInt32(), kMaxScenarioPlayers, "player");
    const int32_t mapSize = adapter.ReadInt32();
    char modName[ScenarioInfo::kModNameSize];
    adapter.ReadString(modName, sizeof modName);
    char16_t nameId[kNameIdCapacity];
    adapter.ReadString(nameId, kNameIdCapacity);
    char16_t descriptionId[kDescriptionIdCapacity] = {};
    // In a version 2000 header the scenario type follows the name id directly. Reading a
    // description there would swallow the type, so the buffer keeps its initial zeros and the
    // description becomes empty.
    if (header.GetVersion() >= 2001) adapter.ReadString(descriptionId, kDescriptionIdCapacity);
    const int32_t type = adapter.ReadInt32();
    chunky.PopChunk();

    info.SetMaxPlayers(maxPlayers);
    info.SetMapSize(mapSize);
    info.SetModName(modName);
    info.SetName(nameId);
    info.SetDescription(descriptionId);
    info.SetScenarioType(type);
}

// Runs the whole file through a CRC and keeps the result in info, so later calls return at once
// without opening the file. To force a fresh value, clear the checksum flag first, as
// ValidateScenario does.
bool WorldManager::ComputeScenarioChecksum(ScenarioInfo& info) const
{
    if (info.HasChecksum()) return true;
    if (!info.IsValidated()) dbFatalf("GAME -- Scenario not validated");
    const std::string fullPath = info.GetFullPath();
    ByteStreamProxy stream = FilePath::OpenStream(fullPath.c_str(), FilePath::Mode_Read);
    if (!stream) {
        // The file went away after it was listed: no checksum rather than a
        // made-up one, so the callers can tell.
        dbTracef("GAME -- Failed to crc scenario '%s'", fullPath.c_str());
        return false;
    }
    CrcAccumulator crc;
    crc.AddFile(*stream);
    info.SetChecksum(ScenarioChecksum::FromCrc(crc.GetCrc()));
    return true;
}

// Replaces only the path in info, and only on success. The folder part of a scenario's incoming
// path plays no role; the file name alone is matched. The mod acceptor is not asked here, so a
// scenario that the lists hide can still resolve.
bool WorldManager::ResolveLocalScenario(ScenarioInfo& info) const
{
    if (info.GetFileKind() == ScenarioInfo::Kind_SavedGame) {
        // The file library keeps an aliased path inside its source folders.
        if (fs::HasAlias(info.GetPath()) && std::strstr(info.GetPath(), "..") == nullptr) return true;
        dbTracef("GAME -- (worldmanager) Saved game '%s' is not a local file",
                 db::EscapeForLog(info.GetPath()).c_str());
        return false;
    }
    if (info.GetFileKind() != ScenarioInfo::Kind_Scenario || info.GetFileName()[0] == 0) {
        dbTracef("GAME -- (worldmanager) Scenario '%s' is not a local scenario",
                 db::EscapeForLog(info.GetPath()).c_str());
        return false;
    }
    std::vector<ScenarioInfo> found;
    const bool multiplayerFirst = info.GetScenarioType() == ScenarioInfo::Type_Multiplayer;
    const char* folders[2] = {kSinglePlayerScenarioFolder, kMultiplayerScenarioFolder};
    // The same file name may exist in both folders, and the first match wins. A multiplayer
    // description therefore searches MP before SP, and any other type searches SP before MP.
    if (multiplayerFirst) std::swap(folders[0], folders[1]);
    for (const char* folder : folders) {
        found.clear();
        // The scan runs without limit and without checksums, since only names are compared and
        // summing every file would be wasted work. The folder test compares pointers, which works
        // because the array holds the two constants themselves. Files with an unreadable header
        // are not in the result, so they cannot match.
        ScanScenarioFolder(folder, ScenarioInfo::Kind_Scenario,
                           folder == kMultiplayerScenarioFolder ? ScenarioInfo::Type_Multiplayer
                                                                : ScenarioInfo::Type_SinglePlayer,
                           found, 0, false);
        for (const ScenarioInfo& local : found) {
            if (StrEqualsNoCase(local.GetFileName(), info.GetFileName())) {
                info.SetPath(local.GetPath());
                return true;
            }
        }
    }
    // The scenario can be another machine's (a network game's host names it).
    dbTracef("GAME -- (worldmanager) Scenario '%s' is not a local scenario",
             db::EscapeForLog(info.GetFileName()).c_str());
    return false;
}

int WorldManager::ValidateScenario(ScenarioInfo& info, bool strict) const
{
    // Resolving and header reading work on a copy, so a failure in either leaves the caller's
    // description unchanged.
    ScenarioInfo copy(info);
    if (!info.IsValidated()) {
        if (!ResolveLocalScenario(copy)) return Validate_HeaderUnreadable;
        if (!ReadScenarioHeader(copy)) return Validate_HeaderUnreadable;
        // Only the path and the description text are taken over from the local file. Player count,
        // map size, mod name and name id stay as they were received, even where the local header
        // differs.
        info.SetPath(copy.GetPath());
        info.SetDescription(copy.GetDescription());
        info.SetValidated(true);
    }
    ScenarioInfo onDisk(info);
    onDisk.SetValidated(true);
    // Without this the copy would keep the received checksum, ComputeScenarioChecksum would return
    // at once, and the comparison below would compare the value with itself.
    onDisk.SetHasChecksum(false);
    if (!ComputeScenarioChecksum(onDisk)) return Validate_HeaderUnreadable;
    // A description that came with a checksum keeps it. One without gets it from the same file, so
    // the comparison then succeeds.
    if (!ComputeScenarioChecksum(info)) return Validate_HeaderUnreadable;
    if (!(onDisk.GetChecksum() == info.GetChecksum())) {
        dbTracef("GAME -- (worldmanager) Scenario version mismatch (%s)", db::EscapeForLog(info.GetName()).c_str());
        if (strict) return Validate_Mismatch;
    }
    return Validate_Ok;
}

bool WorldManager::WriteScenarioReference(Chunky& chunky, ScenarioInfo& info) const
{
    // Taken before the chunk is opened, and stored in info, which is why info is not const.
    // Writing the same description again does not read the file a second time.
    const bool summed = ComputeScenarioChecksum(info);
    chunky.WriteDataChunk(kSdsc, kReferenceVersion);
    WriteReferenceFields(chunky.GetAdapter(), info);
    chunky.PopChunk();
    return summed;
}

void WorldManager::ReadScenarioReference(Chunky& chunky, ScenarioInfo& info)
{
    info.Clear();
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kSdsc, kReferenceVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    char path[ScenarioInfo::kPathSize];
    ReadReferenceFields(adapter, info, path);
    if (header.GetVersion() < 2) {
        // In v1 a flag byte follows the path. With 0 the checksum comes next; with any other value
        // a string has to be read past first, or its bytes would be taken for the checksum.
        if (adapter.ReadUInt8() != 0) {
            char skipped[ScenarioInfo::kPathSize];
            adapter.ReadString(skipped, sizeof skipped);
        }
    }
    info.SetPath(path);
    info.SetChecksum(ReadChecksum(adapter));
    // The v1 text after the checksum is read only to be dropped.
    if (header.GetVersion() < 2) {
        char16_t skipped[32];
        adapter.ReadString(skipped, 32);
    }
    chunky.PopChunk();
}

bool WorldManager::WriteScenarioInfo(ByteStreamAdapter& adapter, ScenarioInfo& info) const
{
    const bool summed = ComputeScenarioChecksum(info);
    // Same fields as the SDSC chunk, but written bare into the stream, with no chunk around them
    // to give a version or a length.
    WriteReferenceFields(adapter, info);
    return summed;
}

void WorldManager::ReadScenarioInfo(ByteStreamAdapter& adapter, ScenarioInfo& info)
{
    info.Clear();
    char path[ScenarioInfo::kPathSize];
    ReadReferenceFields(adapter, info, path);
    info.SetPath(path);
    info.SetChecksum(ReadChecksum(adapter));
}

// Appends to the list without clearing it, so ListAllScenarios can scan two folders into one list.
// The limit counts what the list already held; 0 means no limit. Files that cannot be read are
// left out and the scan goes on.
void WorldManager::ScanScenarioFolder(const char* folder, int32_t kind, int32_t type, std::vector<ScenarioInfo>& out,
                                      size_t limit, bool withChecksum) const
{
    const std::string pattern = std::string(folder) + "*" + (kind == ScenarioInfo::Kind_SavedGame ? ".sav" : ".sgb");
    const FilePath::FileSet files = FilePath::FindFiles(pattern.c_str(), true, FilePath::Search_Files);
    for (const std::string& fullPath : files) {
        ScenarioInfo info;
        // The path comes from a listing of local files, so the description counts as validated,
        // which the checksum below requires.
        info.SetValidated(true);
        info.SetFileKind(kind);
        info.SetScenarioType(type);
        info.SetPath(fullPath.c_str());
        if (!ReadScenarioHeader(info)) continue;
        // The folder decides the type, not the file. A map in the MP folder whose header says
        // single player is logged and listed as multiplayer.
        if (info.GetScenarioType() != type) {
            dbWarningf(DB_CODE("GDAT"),
                       "The map '%s' is set to be a %s map, but it's in the %s directory, please fix this flag in the "
                       "scenario. Flag will be forced to %s",
                       fullPath.c_str(), TypeWord(info.GetScenarioType()),
                       TypeWord(info.GetScenarioType() == ScenarioInfo::Type_Multiplayer
                                    ? ScenarioInfo::Type_SinglePlayer
                                    : ScenarioInfo::Type_Multiplayer),
                       TypeWord(type));
            info.SetScenarioType(type);
        }
        if (withChecksum && !ComputeScenarioChecksum(info)) continue;
        out.push_back(info);
        if (limit > 0 && out.size() >= limit) return;
    }
}

void WorldManager::FilterAccepted(std::vector<ScenarioInfo>& list, bool needsTwoPlayers) const
{
    // Works on the finished list, after any scan limit was applied. If a limit of 10 was reached
    // and 3 entries belong to mods that are not accepted, 7 remain. With needsTwoPlayers, entries
    // for 0 or 1 player go as well.
    std::erase_if(list, [&](const ScenarioInfo& info) {
        return (needsTwoPlayers && info.GetMaxPlayers() <= 1) || !AcceptsScenario(info.GetModName());
    });
}

// The same folder serves two uses. As missions the maps are typed single player with no minimum of
// players; otherwise they are typed multiplayer and must allow at least two.
void WorldManager::ListSinglePlayerScenarios(std::vector<ScenarioInfo>& out, bool asMissions) const
{
    out.clear();
    ScanScenarioFolder(kSinglePlayerScenarioFolder, ScenarioInfo::Kind_Scenario,
                       asMissions ? ScenarioInfo::Type_SinglePlayer : ScenarioInfo::Type_Multiplayer, out, 0, true);
    FilterAccepted(out, !asMissions);
}

void WorldManager::ListMultiplayerScenarios(std::vector<ScenarioInfo>& out) const
{
    out.clear();
    ScanScenarioFolder(kMultiplayerScenarioFolder, ScenarioInfo::Kind_Scenario, ScenarioInfo::Type_Multiplayer, out, 0,
                       true);
    FilterAccepted(out, true);
}

void WorldManager::ListAllScenarios(std::vector<ScenarioInfo>& out) const
{
    out.clear();
    ScanScenarioFolder(kSinglePlayerScenarioFolder, ScenarioInfo::Kind_Scenario, ScenarioInfo::Type_SinglePlayer, out,
                       0, true);
    ScanScenarioFolder(kMultiplayerScenarioFolder, ScenarioInfo::Kind_Scenario, ScenarioInfo::Type_Multiplayer, out, 0,
                       true);
    FilterAccepted(out, false);
}

void WorldManager::ListSavedGames(const char* folder, std::vector<ScenarioInfo>& out, size_t limit,
                                  bool withChecksum) const
{
    out.clear();
    ScanScenarioFolder(folder, ScenarioInfo::Kind_SavedGame, ScenarioInfo::Type_SinglePlayer, out, limit, withChecksum);
    FilterAccepted(out, false);
}

void WorldManager::SortByFileTime(std::vector<ScenarioInfo>& list)
{
    // Newest first. The times are read once into (time, index) pairs, so sorting touches no files.
    // Times 5, 9, 5 give the pairs (5,0), (9,1), (5,2) and the order 1, 0, 2: equal times keep
    // their earlier order.
    std::vector<std::pair<uint32_t, size_t>> keys;
    keys.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        std::string path = list[i].GetFullPath();
        // The file time is asked for by the real path, so the alias has to be resolved first.
        FilePath::ConvertFromAlias(path, FilePath::Mode_Read);
        keys.emplace_back(FilePathHDRaw::UnaliasedFileTime(path.c_str()), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<ScenarioInfo> sorted;
    sorted.reserve(list.size());
    for (const auto& key : keys) sorted.push_back(list[key.second]);
    list.swap(sorted);
}

ScenarioInfo WorldManager::FindScenarioByFileName(const char* name, bool multiplayer) const
{
    // Builds the full list on every call, reading and summing each file in the folder, so it is
    // costly in a loop. Because the list is filtered, scenarios of mods that are not accepted are
    // not found. A null name gives the empty description.
    std::vector<ScenarioInfo> list;
    if (multiplayer) {
        ListMultiplayerScenarios(list);
    } else {
        ListSinglePlayerScenarios(list, true);
    }
    for (const ScenarioInfo& info : list) {
        if (name && StrEqualsNoCase(info.GetFileName(), name)) return info;
    }
    return ScenarioInfo::Empty();
}

ScenarioInfo WorldManager::FindScenarioByPath(const char* path) const
{
    // Searches both folders and compares the whole stored path, ignoring case; a bare file name
    // does not match.
    std::vector<ScenarioInfo> list;
    ListAllScenarios(list);
    for (const ScenarioInfo& info : list) {
        if (path && StrEqualsNoCase(info.GetPath(), path)) return info;
    }
    return ScenarioInfo::Empty();
}

ScenarioInfo WorldManager::BuildScenarioInfo(const char* name, const char* folder) const
{
    // Describes one saved game from folder and base name without scanning the folder. The acceptor
    // is not asked and no checksum is taken. Null parts count as empty text.
    ScenarioInfo info;
    info.SetValidated(true);
    info.SetFileKind(ScenarioInfo::Kind_SavedGame);
    info.SetPath((std::string(folder ? folder : "") + (name ? name : "") + ".sav").c_str());
    if (ReadScenarioHeader(info)) return info;
    return ScenarioInfo::Empty();
}

int32_t WorldManager::ReadScenarioSummary(const char* path, std::u16string& nameId, std::u16string& descriptionId) const
{
    ScenarioInfo info;
    info.SetValidated(true);
    info.SetFileKind(ScenarioInfo::Kind_Scenario);
    info.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    info.SetPath(path);
    // The result is not checked. If the header cannot be read, info is unchanged, so the function
    // returns the multiplayer type set above.
    ReadScenarioHeader(info);
    nameId = info.GetNameId();
    descriptionId = info.GetDescriptionId();
    return info.GetScenarioType();
}

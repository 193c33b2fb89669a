// Scenario descriptions: the three stored forms, the folder lists, the
// checksum and the validation of descriptions that came from elsewhere.
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// Writes small scenario and saved game files into a temporary folder and checks how WorldManager
// reads, lists, stores and validates their descriptions. Header holds the values for one file,
// WriteFile lays them out as chunks, and Listed reads them back into a ScenarioInfo. The folder is
// reached through the data alias, and an acceptor lets only the mod "zubr" through. Both are
// global state, so they are set before a test and taken away after it. The first test needs no
// files, and the last one lists the checked-in sample maps instead.
struct Header {
    uint32_t maxPlayers = 2;
    int32_t mapSize = 64;
    // The acceptor compares with this name exactly. A file with another one, such as "othermod",
    // drops out of the lists.
    std::string modName = "zubr";
    std::u16string name = u"Map";
    std::u16string description = u"About the map";
    // Type 2 marks a multiplayer map and 1 a single-player one. A type 2 file in the SP folder is
    // listed with its type forced to 1.
    int32_t type = 2;
};

class ScenarioFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.MakeFolder("Scenarios/SP");
        m_folder.MakeFolder("Scenarios/MP");
        m_folder.MakeFolder("Saves");
        // The alias is "data" while the tests ask for "Data:" paths, so they also depend on the
        // alias being found whatever its case.
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 100, FilePathHD::Create(m_dir.string().c_str(), 3)));
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
    }
    void TearDown() override
    {
        // The acceptor and the aliases outlive the fixture, so both are reset here or the next
        // test would see them.
        GetWorldManager().SetScenarioAcceptor(nullptr);
        FilePath::RemoveAllAliases();
    }

    // A file whose top folder is `top` (SCEN or SVGM) at `version`, holding
    // a WMHD of `headerVersion`.
    void WriteFile(const std::string& relative, const Header& header, const char* top = "SCEN", uint32_t version = 2004,
                   uint32_t headerVersion = 2001) const
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(Chunky::MakeID("JUNK"), 1); // passed over by the reader
        chunky.PopChunk();
        chunky.WriteFolderChunk(Chunky::MakeID(top), version);
        chunky.WriteDataChunk(Chunky::MakeID("WMHD"), headerVersion);
        // The reader takes the fields in this same order and they carry no tags, so a field added
        // or moved here has to match what ReadScenarioHeader expects of that version.
        adapter.Write(header.maxPlayers);
        adapter.Write(header.mapSize);
        adapter.WriteString(header.modName);
        adapter.WriteString(header.name);
        // Headers before 2001 have no description. A 2000 header goes straight from the name to
        // the type, and its description reads back empty.
        if (headerVersion >= 2001) adapter.WriteString(header.description);
        adapter.Write(header.type);
        // The first pop closes the WMHD chunk and the second the folder around it. Both must be
        // closed before the bytes are taken from the stream.
        chunky.PopChunk();
        chunky.PopChunk();
        // The length is passed because the bytes hold zeros, at which a plain C string would end.
        WriteBytes(relative, std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize()));
    }
    void WriteBytes(const std::string& relative, const std::string& bytes) const { m_folder.Write(relative, bytes); }

    // Reads the header of a file that should be good. A failed read is recorded but does not stop
    // the test, so the returned info may then be only partly filled.
    ScenarioInfo Listed(const char* path, int32_t kind = ScenarioInfo::Kind_Scenario) const
    {
        ScenarioInfo info;
        info.SetValidated(true);
        // The kind decides the extension of the full path, .sgb or .sav, so it has to be set
        // before the header is read.
        info.SetFileKind(kind);
        info.SetPath(path);
        EXPECT_TRUE(GetWorldManager().ReadScenarioHeader(info));
        return info;
    }

    // Declared before m_dir, whose initializer asks this folder for its path. Members are built in
    // the order of declaration.
    TempFolder m_folder{"scen"};
    const stdfs::path m_dir = m_folder.Path();
};

// Keeps the order of the list, so comparing the names checks the sorting as well as the contents.
std::vector<std::string> BaseNames(const std::vector<ScenarioInfo>& list)
{
    std::vector<std::string> names;
    for (const ScenarioInfo& info : list) names.emplace_back(info.GetFileName());
    return names;
}

} // namespace

TEST(ScenarioInfoRecord, PathsNamesAndFullPath)
{
    ScenarioInfo info;
    EXPECT_TRUE(info.IsEmpty());
    // The extension is dropped from the stored path and the folder keeps its last slash.
    // GetFullPath puts an extension back according to the file kind.
    info.SetPath("Data:Scenarios/MP/river_ford.sgb");
    EXPECT_STREQ(info.GetPath(), "Data:Scenarios/MP/river_ford");
    EXPECT_STREQ(info.GetFolder(), "Data:Scenarios/MP/");
    EXPECT_STREQ(info.GetFileName(), "river_ford");

    // The 80 characters are cut to 64, and setting the name fills the name id with the same cut
    // text.
    const std::u16string longName(80, u'x');
    info.SetName(longName.c_str());
    EXPECT_EQ(std::u16string(info.GetName()).size(), 64u);
    EXPECT_EQ(std::u16string(info.GetNameId()).size(), 64u);
    info.SetModName("a_mod_name_longer_than_thirty_one_characters");
    EXPECT_EQ(std::string(info.GetModName()).size(), 31u);

    info.SetFileKind(ScenarioInfo::Kind_Scenario);
    EXPECT_EQ(info.GetFullPath(), "Data:Scenarios/MP/river_ford.sgb");
    info.SetFileKind(ScenarioInfo::Kind_SavedGame);
    EXPECT_EQ(info.GetFullPath(), "Data:Scenarios/MP/river_ford.sav");
    info.SetFileKind(0);
    // Kind 0 has no extension to add, so asking for the full path is a fatal error rather than an
    // empty result.
    EXPECT_THROW(info.GetFullPath(), db::FatalError);

    ScenarioInfo other;
    other.SetPath("DATA:scenarios/mp/RIVER_FORD");
    // The type is copied so that the kind is the only difference left. The path differs in case
    // alone, which the comparison ignores.
    other.SetScenarioType(info.GetScenarioType());
    other.SetFileKind(1);
    EXPECT_FALSE(info.IsSame(other)); // kinds differ
    other.SetFileKind(0);
    EXPECT_TRUE(info.IsSame(other));
}

TEST_F(ScenarioFolderTest, HeaderVersionsAndBrokenFiles)
{
    Header header;
    header.maxPlayers = 4;
    header.mapSize = 257;
    WriteFile("Scenarios/MP/new.sgb", header);
    WriteFile("Scenarios/MP/old.sgb", header, "SCEN", 2004, 2000);
    WriteFile("Saves/old.sav", header, "SVGM", 2003);
    // Changed only after the three files above were written, so just the next one carries 1000
    // players.
    header.maxPlayers = 1000;
    WriteFile("Scenarios/MP/hostile.sgb", header);
    WriteBytes("Scenarios/MP/garbage.sgb", "not a chunk file at all");

    const ScenarioInfo info = Listed("Data:Scenarios/MP/new");
    EXPECT_EQ(info.GetMaxPlayers(), 4u);
    EXPECT_EQ(info.GetMapSize(), 257);
    EXPECT_STREQ(info.GetModName(), "zubr");
    EXPECT_EQ(std::u16string(info.GetName()), u"Map");
    EXPECT_EQ(std::u16string(info.GetDescription()), u"About the map");
    EXPECT_EQ(info.GetScenarioType(), 2);

    EXPECT_EQ(std::u16string(Listed("Data:Scenarios/MP/old").GetDescription()), u"");

    // Set up after the good files were read, so what it catches comes from the broken ones.
    db::CaptureSink capture;
    for (const char* path : {"Data:Saves/old", "Data:Scenarios/MP/hostile", "Data:Scenarios/MP/garbage"}) {
        ScenarioInfo broken;
        broken.SetValidated(true);
        // Kind 1 is a saved game and 2 a scenario. With the wrong kind the reader would look for
        // the wrong extension and fail for another reason than the one tested.
        broken.SetFileKind(std::string(path).find("Saves") != std::string::npos ? 1 : 2);
        broken.SetPath(path);
        EXPECT_FALSE(GetWorldManager().ReadScenarioHeader(broken)) << path;
    }
    // A saved game of version 2003 is refused for its age, while the default 2004 is read. For the
    // garbage file only the failure is checked, not a message.
    EXPECT_TRUE(capture.Contains("GAME -- (worldmanager) Failed to read header from scenario 'Data:Saves/old.sav', "
                                 "unsupported old file"));
    EXPECT_TRUE(capture.Contains("GAME -- (worldmanager) Failed to read header from scenario "
                                 "'Data:Scenarios/MP/hostile.sgb', bad player count 1000"));
}

TEST_F(ScenarioFolderTest, ReferenceAndNetworkFormsRoundTrip)
{
    WriteFile("Scenarios/MP/ford.sgb", Header{});
    ScenarioInfo info = Listed("Data:Scenarios/MP/ford");
    info.SetScenarioType(2);

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    // Both forms go into one stream, back to back. The reads below follow the same order after a
    // single seek, so the chunk reader must stop exactly at the end of its chunk for the network
    // form to start in the right place.
    ASSERT_TRUE(GetWorldManager().WriteScenarioReference(chunky, info));
    ASSERT_TRUE(GetWorldManager().WriteScenarioInfo(adapter, info));
    ASSERT_TRUE(info.HasChecksum());

    stream.Seek(0);
    ScenarioInfo fromChunk;
    WorldManager::ReadScenarioReference(chunky, fromChunk);
    ScenarioInfo fromNetwork;
    WorldManager::ReadScenarioInfo(adapter, fromNetwork);
    for (const ScenarioInfo* read : {&fromChunk, &fromNetwork}) {
        EXPECT_TRUE(read->IsSame(info));
        EXPECT_EQ(read->GetMaxPlayers(), 2u);
        EXPECT_STREQ(read->GetModName(), "zubr");
        EXPECT_EQ(std::u16string(read->GetNameId()), u"Map");
        EXPECT_TRUE(read->GetChecksum() == info.GetChecksum());
        // The validated mark does not travel with either form: whoever reads a description has to
        // validate it against its own files.
        EXPECT_FALSE(read->IsValidated());
        EXPECT_EQ(std::u16string(read->GetDescription()), u""); // not carried
    }
}

TEST_F(ScenarioFolderTest, ReferenceVersionOneSkipsItsExtrasAndCountsAreBounded)
{
    // Builds one SDSC chunk with a NEXT chunk behind it, so that a test can see where the reader
    // stopped. Version 1 has a byte and a string before the checksum and a wide string after it,
    // and version 2 leaves them out.
    auto reference = [](uint32_t version, uint32_t maxPlayers) {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        chunky.WriteDataChunk(Chunky::MakeID("SDSC"), version);
        adapter.Write(int32_t{2});
        adapter.Write(int32_t{2});
        adapter.Write(maxPlayers);
        adapter.Write(int32_t{64});
        adapter.WriteString("zubr");
        adapter.WriteString(u"Map");
        adapter.WriteString("Data:Scenarios/MP/ford");
        if (version == 1) {
            adapter.Write(uint8_t{1});
            adapter.WriteString("old extra path");
        }
        const uint8_t checksum[16] = {1, 2, 3, 4};
        adapter.WriteGenericStruct(checksum, 16);
        if (version == 1) adapter.WriteString(u"old extra");
        chunky.PopChunk();
        chunky.WriteDataChunk(Chunky::MakeID("NEXT"), 1);
        chunky.PopChunk();
        return stream.TakeBytes();
    };
    RamStream stream(reference(1, 4));
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    ScenarioInfo info;
    WorldManager::ReadScenarioReference(chunky, info);
    EXPECT_STREQ(info.GetPath(), "Data:Scenarios/MP/ford");
    // The checksum begins with the bytes 01 02 03 04, which read as a little-endian number give
    // 0x04030201. A reader that missed the extras before the checksum would get other bytes here.
    EXPECT_EQ(info.GetChecksum().GetCrc(), 0x04030201u);
    Chunky::ChunkHeader next;
    ASSERT_TRUE(chunky.PeekNextChunk(next));
    // The wide string after the checksum is left unread or skipped, but the next chunk must still
    // be found.
    EXPECT_EQ(next.GetID(), Chunky::MakeID("NEXT"));

    RamStream hostile(reference(2, 0xFFFFFFFFu));
    ByteStreamAdapter hostileAdapter(hostile);
    Chunky hostileChunky(hostileAdapter);
    // Caught by hand instead of with EXPECT_THROW, because the type of the error is checked too.
    try {
        WorldManager::ReadScenarioReference(hostileChunky, info);
        FAIL() << "a player count of 2^32-1 was accepted";
    } catch (const Chunky::Exception& e) {
        EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
    }
}

TEST_F(ScenarioFolderTest, ListsFilterByFolderTypePlayersAndMod)
{
    Header two;
    WriteFile("Scenarios/MP/b_two.sgb", two);
    Header one;
    // One player is too few for the multiplayer list, though the list of all scenarios still takes
    // the map.
    one.maxPlayers = 1;
    WriteFile("Scenarios/MP/a_one.sgb", one);
    Header foreign;
    foreign.modName = "othermod";
    WriteFile("Scenarios/MP/c_foreign.sgb", foreign);
    Header flaggedMulti; // multiplayer flag in the single-player folder
    WriteFile("Scenarios/SP/mission.sgb", flaggedMulti);

    std::vector<ScenarioInfo> list;
    GetWorldManager().ListMultiplayerScenarios(list);
    EXPECT_EQ(BaseNames(list), std::vector<std::string>{"b_two"});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].HasChecksum());
    EXPECT_TRUE(list[0].IsValidated());

    db::CaptureSink capture;
    // The same vector is passed again and comes back holding only the mission, so a listing
    // replaces what was there.
    GetWorldManager().ListSinglePlayerScenarios(list, true);
    ASSERT_EQ(BaseNames(list), std::vector<std::string>{"mission"});
    EXPECT_EQ(list[0].GetScenarioType(), 1);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].code, DB_CODE("GDAT"));
    EXPECT_EQ(capture.Lines()[0].text,
              "The map 'Data:Scenarios/SP/mission.sgb' is set to be a multiplayer map, but it's in the singleplayer "
              "directory, please fix this flag in the scenario. Flag will be forced to singleplayer");

    GetWorldManager().ListAllScenarios(list);
    // Single-player maps come first, then the multiplayer folder by name. The map of the other mod
    // is missing here as well.
    EXPECT_EQ(BaseNames(list), (std::vector<std::string>{"mission", "a_one", "b_two"}));

    // The search by name ignores case, and a map refused by the acceptor is not found even by its
    // exact name.
    EXPECT_STREQ(GetWorldManager().FindScenarioByFileName("B_TWO", true).GetFileName(), "b_two");
    EXPECT_TRUE(GetWorldManager().FindScenarioByFileName("c_foreign", true).IsEmpty());
    EXPECT_STREQ(GetWorldManager().FindScenarioByPath("data:scenarios/sp/MISSION").GetFileName(), "mission");
}

TEST_F(ScenarioFolderTest, SavedGameListsHonourTheLimit)
{
    Header save;
    save.type = 1;
    for (const char* name : {"s1", "s2", "s3", "s4", "s5"})
        WriteFile(std::string("Saves/") + name + ".sav", save, "SVGM");
    // Its name sorts before s1, but an unsupported version is left out and does not use up a
    // place: a limit of 3 still gives s1, s2 and s3.
    WriteFile("Saves/s0_old.sav", save, "SVGM", 2003);
    std::vector<ScenarioInfo> list;
    GetWorldManager().ListSavedGames("Data:Saves/", list, 3, false);
    EXPECT_EQ(BaseNames(list), (std::vector<std::string>{"s1", "s2", "s3"}));
    // A limit of 0 means no limit, so all five readable games are listed.
    GetWorldManager().ListSavedGames("Data:Saves/", list, 0, true);
    EXPECT_EQ(list.size(), 5u);

    // Newest first.
    const auto now = stdfs::file_time_type::clock::now();
    // The times lie in the future so that both files are newer than the ones just written,
    // whatever the resolution of the file clock. Set to two hours and one hour ahead, s2 comes
    // before s4.
    stdfs::last_write_time(m_dir / "Saves/s2.sav", now + std::chrono::hours(2));
    stdfs::last_write_time(m_dir / "Saves/s4.sav", now + std::chrono::hours(1));
    WorldManager::SortByFileTime(list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_STREQ(list[0].GetFileName(), "s2");
    EXPECT_STREQ(list[1].GetFileName(), "s4");

    const ScenarioInfo built = GetWorldManager().BuildScenarioInfo("s4", "Data:Saves/");
    EXPECT_EQ(built.GetFileKind(), ScenarioInfo::Kind_SavedGame);
    EXPECT_TRUE(built.IsValidated());
    // A name without a file gives an empty info, not one that is filled in but unvalidated.
    EXPECT_TRUE(GetWorldManager().BuildScenarioInfo("missing", "Data:Saves/").IsEmpty());
}

TEST_F(ScenarioFolderTest, ChecksumOfAVanishedFileIsReportedNotInvented)
{
    WriteFile("Scenarios/MP/gone.sgb", Header{});
    ScenarioInfo info = Listed("Data:Scenarios/MP/gone");
    // Removed only after Listed has read the header, so the info is marked validated and has a
    // path while its file is gone.
    stdfs::remove(m_dir / "Scenarios/MP/gone.sgb");
    db::CaptureSink capture;
    EXPECT_FALSE(GetWorldManager().ComputeScenarioChecksum(info));
    EXPECT_FALSE(info.HasChecksum());
    EXPECT_TRUE(capture.Contains("GAME -- Failed to crc scenario 'Data:Scenarios/MP/gone.sgb'"));
    EXPECT_EQ(GetWorldManager().ValidateScenario(info, true), WorldManager::Validate_HeaderUnreadable);

    // The checksum may only be asked of a validated info. Breaking that rule is a fatal error,
    // unlike the missing file above, which returns false.
    ScenarioInfo unvalidated;
    unvalidated.SetFileKind(2);
    unvalidated.SetPath("Data:Scenarios/MP/gone");
    EXPECT_THROW(GetWorldManager().ComputeScenarioChecksum(unvalidated), db::FatalError);
}

TEST_F(ScenarioFolderTest, ValidationKeepsTheStoredChecksumAndResolvesForeignPaths)
{
    WriteFile("Scenarios/MP/ford.sgb", Header{});
    ScenarioInfo listed = Listed("Data:Scenarios/MP/ford");
    listed.SetScenarioType(2);
    ASSERT_TRUE(GetWorldManager().ComputeScenarioChecksum(listed));

    // As a peer would send it: same checksum, a path of its own machine.
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    ASSERT_TRUE(GetWorldManager().WriteScenarioInfo(adapter, listed));
    stream.Seek(0);
    ScenarioInfo received;
    WorldManager::ReadScenarioInfo(adapter, received);
    // The folder does not exist under the alias and the name differs in case. Validation finds the
    // map by its file name, FORD matching ford, and puts the local path in its place.
    received.SetPath("/etc/elsewhere/FORD");

    // Validation rewrites the info it is given, so each case works on a copy and the received
    // state stays as it was.
    ScenarioInfo copy = received;
    EXPECT_EQ(GetWorldManager().ValidateScenario(copy, true), WorldManager::Validate_Ok);
    EXPECT_TRUE(copy.IsValidated());
    EXPECT_STREQ(copy.GetPath(), "Data:Scenarios/MP/ford");
    // The network form carries no description, so this text must have come from the local file.
    EXPECT_EQ(std::u16string(copy.GetDescription()), u"About the map");

    // Another map size changes the bytes of the file, so its checksum no longer agrees with the
    // one received.
    Header changed;
    changed.mapSize = 99;
    WriteFile("Scenarios/MP/ford.sgb", changed);
    for (bool strict : {true, false}) {
        db::CaptureSink capture;
        ScenarioInfo again = received;
        // The mismatch is logged both ways, but only the strict check fails on it, with 2.
        // Otherwise the result is 0, the same as for a match.
        EXPECT_EQ(GetWorldManager().ValidateScenario(again, strict), strict ? 2 : 0);
        EXPECT_TRUE(capture.Contains("GAME -- (worldmanager) Scenario version mismatch (Map)"));
    }

    ScenarioInfo unknown = received;
    unknown.SetPath("Data:Scenarios/MP/not_here");
    // Leaving out the strict check forgives a different checksum, not a header that cannot be
    // read.
    EXPECT_EQ(GetWorldManager().ValidateScenario(unknown, false), WorldManager::Validate_HeaderUnreadable);
    ScenarioInfo rawSave = received;
    rawSave.SetFileKind(ScenarioInfo::Kind_SavedGame);
    rawSave.SetPath("/tmp/some.sav");
    EXPECT_EQ(GetWorldManager().ValidateScenario(rawSave, false), WorldManager::Validate_HeaderUnreadable);
}

TEST_F(ScenarioFolderTest, IconOfASavedGameUsesItsOriginalScenario)
{
    WriteBytes("Scenarios/MP/ford_icon.tga", "tga");
    ScenarioInfo save;
    save.SetFileKind(ScenarioInfo::Kind_SavedGame);
    save.SetPath("Data:Saves/my_save");
    save.SetOriginalScenarioPath("Data:Scenarios/MP/ford");
    EXPECT_EQ(save.GetIconPath(), "DATA:Scenarios/MP/ford_icon.tga");
    WriteBytes("Scenarios/MP/ford_icon_custom.tga", "tga");
    // The custom icon wins as soon as it exists, although the plain one is still there.
    EXPECT_EQ(save.GetIconPath(), "DATA:Scenarios/MP/ford_icon_custom.tga");
    save.SetOriginalScenarioPath("Data:Scenarios/MP/other");
    EXPECT_EQ(save.GetIconPath(), "");
}

TEST(SampleScenarios, TheCheckedInDataIsListed)
{
    // Three steps up from the test data folder lies the repository root.
    const stdfs::path repository = stdfs::path(GRAVETIDE_TEST_DATA).parent_path().parent_path().parent_path();
    const stdfs::path data = repository / "Data" / "Zubr" / "Data";
    ASSERT_TRUE(FilePath::AddAlias("data", "sample", 100, FilePathHD::Create(data.string().c_str(), 1)));
    GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
    std::vector<ScenarioInfo> list;
    GetWorldManager().ListMultiplayerScenarios(list);
    EXPECT_EQ(BaseNames(list), (std::vector<std::string>{"zubr_crossing", "zubr_four_rivers"}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].GetMaxPlayers(), 4u);
    GetWorldManager().ListSinglePlayerScenarios(list, true);
    EXPECT_EQ(BaseNames(list), (std::vector<std::string>{"zubr_border_camp", "zubr_far_bank", "zubr_first_steps"}));
    // This test has no fixture to clean up after it, so it takes back the acceptor and the aliases
    // itself.
    GetWorldManager().SetScenarioAcceptor(nullptr);
    FilePath::RemoveAllAliases();
}

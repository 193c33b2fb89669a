// Scenario, saved-game and campaign-save files of the world manager.
#include "WorldFixture.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/NISletFade.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"

#include <chrono>
#include <utility>
#include <thread>

namespace {

using namespace worldtest;

// Records what the world manager hands the application's sections.
class RecordingSections : public AppDataBase {
public:
    // Writes one int32 in a data chunk inside a folder chunk. The two pops close them from the
    // inside out, and ReadGameSections must open the same ids and versions in the same order.
    void WriteGameSections(Chunky& chunky) override
    {
        chunky.WriteFolderChunk(Chunky::MakeID("APPD"), 2, "App Data");
        chunky.WriteDataChunk(Chunky::MakeID("TEST"), 1);
        chunky.GetAdapter().Write(gameValue);
        chunky.PopChunk();
        chunky.PopChunk();
    }
    void ReadGameSectionsToApp(Chunky&) override {}
    void ReadGameSections(Chunky& chunky) override
    {
        chunky.ReadFolderChunk(Chunky::MakeID("APPD"), 2);
        chunky.ReadDataChunk(Chunky::MakeID("TEST"), 1);
        // Must read the width that was written: gameValue is an int32, while the state chunk below
        // holds a uint32.
        gameValue = chunky.GetAdapter().ReadInt32();
        chunky.PopChunk();
        chunky.PopChunk();
    }
    // Keeps a copy, so tests can look at the info after the call that handed it over has returned.
    void TakeScenarioInfo(const ScenarioInfo& info) override { taken = info; }
    // Stores the number of entities in the world being saved. A load that brings this number back
    // shows that the section was written with the populated world at hand and read again.
    void WriteAppState(Chunky& chunky, World& world) override
    {
        chunky.WriteFolderChunk(Chunky::MakeID("APST"), 2, "App State");
        chunky.WriteDataChunk(Chunky::MakeID("ASTA"), 1);
        chunky.GetAdapter().Write(static_cast<uint32_t>(world.GetEntityCount()));
        chunky.PopChunk();
        chunky.PopChunk();
    }
    void ReadAppState(Chunky& chunky, World&) override
    {
        chunky.ReadFolderChunk(Chunky::MakeID("APST"), 2);
        chunky.ReadDataChunk(Chunky::MakeID("ASTA"), 1);
        stateValue = chunky.GetAdapter().ReadUInt32();
        chunky.PopChunk();
        chunky.PopChunk();
    }
    // Set before a save and cleared before a read, so the value found afterwards must come from
    // the file.
    int32_t gameValue = 0;
    uint32_t stateValue = 0;
    ScenarioInfo taken;
};

// Saves through the real world manager into the fixture's temporary folder and loads from there
// again. SavedScenario fills the fixture's world and writes it; LoadFresh removes that world and
// its factories before reading, so nothing in the result can be left over. A loaded world is
// handed back to m_world, which the next LoadFresh and the fixture work with.
class WorldFilesTest : public WorldFixture {
protected:
    // Returns what the scenario listing finds on disk, not the values passed in, so the tests
    // start from a record like the one a game would pick.
    ScenarioInfo SavedScenario(const char* base = "river")
    {
        Populate();
        const std::string path = std::string("Data:Scenarios/MP/") + base;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(GetWorldManager().SaveScenario(path.c_str(), u"River", u"Two banks", &m_sections,
                                                   ScenarioInfo::Type_Multiplayer));
        return GetWorldManager().FindScenarioByFileName(base, true);
    }
    std::unique_ptr<World> LoadFresh(const ScenarioInfo& info, ScenarioInfo* out = nullptr)
    {
        // The order matters: the factories let go of the world before it is freed, and only then
        // are they destroyed. Freeing the world first would leave them pointing at it. The load
        // has to bring up new ones, which the tests use afterwards.
        AttachFactoriesToWorld(nullptr);
        m_world.reset();
        DestroyEntityFactory();
        DestroySquadFactory();
        return GetWorldManager().LoadScenario(info, &m_sections, out, false);
    }
    // Takes a path relative to the temporary folder, without the "Data:" alias.
    bool Exists(const std::string& relative) const { return stdfs::exists(m_dir / relative); }

    RecordingSections m_sections;
};

TEST_F(WorldFilesTest, ScenarioWrittenAndLoadedIntoAFreshWorld)
{
    const ScenarioInfo scenario = SavedScenario();
    ASSERT_FALSE(scenario.IsEmpty());
    EXPECT_EQ(scenario.GetMaxPlayers(), 2u);
    EXPECT_STREQ(scenario.GetModName(), "zubr");
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(Exists("Scenarios/MP/river.sgb.tmp"));

    ScenarioInfo out;
    std::unique_ptr<World> world = LoadFresh(scenario, &out);
    ASSERT_NE(world, nullptr);
    EXPECT_STREQ(out.GetFileName(), "river");
    EXPECT_EQ(world->GetEntityCount(), 3u);
    EXPECT_EQ(world->GetSquadCount(), 1u);
    EXPECT_EQ(world->GetPlayerCount(), 2u);
    EXPECT_EQ(world->GetEntity(1001)->GetState(), 0u); // scenarios keep no running state
    // Three entities were in the world when the scenario was saved, and the count came back
    // through the application's state section.
    EXPECT_EQ(m_sections.stateValue, 3u);
    EXPECT_EQ(GetEntityFactory()->GetWorld(), world.get());
    // The rules reach the same world through the simulation interface.
    EXPECT_EQ(SimInterfaceImp::Instance()->GetWorld(), world.get());
    // The factories still point at this world, so it goes to the fixture instead of ending with
    // the local variable.
    m_world = std::move(world);
}

TEST_F(WorldFilesTest, SavedGameRoundTripsAndRefersToTheFirstScenario)
{
    const ScenarioInfo scenario = SavedScenario();
    m_sections.gameValue = 5;
    char name[64];
    // With no name given, one is generated and returned in the buffer, without folder or
    // extension. The next save in this test passes a name of its own.
    ASSERT_TRUE(GetWorldManager().SaveGame("Data:Saves/", false, u"My save", scenario, &m_sections, nullptr, name,
                                           sizeof name));
    EXPECT_STREQ(name, "savegame0");
    ScenarioInfo saved;
    saved.SetPath("Data:Saves/savegame0");
    // The path carries no extension; the file kind decides that it means a .sav file.
    saved.SetFileKind(ScenarioInfo::Kind_SavedGame);
    saved.SetName(u"My save");
    ASSERT_EQ(GetWorldManager().ValidateScenario(saved, false), WorldManager::Validate_Ok);

    // The summary names the scenario and carries the game sections.
    m_sections.gameValue = 0;
    // Reads the summary only: the game sections and the scenario's info arrive in m_sections
    // without a world being loaded.
    ASSERT_TRUE(GetWorldManager().ReadSavedGameSummary(saved, m_sections));
    EXPECT_EQ(m_sections.gameValue, 5);
    EXPECT_STREQ(m_sections.taken.GetOriginalScenarioPath(), scenario.GetPath());
    EXPECT_EQ(m_sections.taken.GetFileKind(), ScenarioInfo::Kind_SavedGame);

    // The record was made by hand from a path, so the test itself fills in the scenario it belongs
    // to and that scenario's type before loading.
    saved.SetOriginalScenarioPath(scenario.GetPath());
    saved.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    ScenarioInfo out;
    std::unique_ptr<World> world = LoadFresh(saved, &out);
    ASSERT_NE(world, nullptr);
    // The info handed back is that of the scenario underneath, not of the save file.
    EXPECT_STREQ(out.GetFileName(), "river");
    // A saved game keeps the running state, entity state, script variables and ticks, where
    // loading the scenario itself gives state 0.
    EXPECT_EQ(world->GetEntity(1002)->GetState(), 7u);
    EXPECT_EQ(world->GetZarv().GetVariables().at("wave"), 4);
    EXPECT_EQ(world->GetGameTicks(), 1u);
    m_world = std::move(world);

    // A save of the loaded save refers to the scenario, not to the save.
    ASSERT_TRUE(
        GetWorldManager().SaveGame("Data:Saves/", false, u"Again", saved, &m_sections, "second", name, sizeof name));
    ScenarioInfo second;
    second.SetPath("Data:Saves/second");
    second.SetFileKind(ScenarioInfo::Kind_SavedGame);
    ASSERT_EQ(GetWorldManager().ValidateScenario(second, false), WorldManager::Validate_Ok);
    ASSERT_TRUE(GetWorldManager().ReadSavedGameSummary(second, m_sections));
    // If the path of the loaded save were stored here, each further save would hang on the one
    // before it and be lost with it.
    EXPECT_STREQ(m_sections.taken.GetOriginalScenarioPath(), scenario.GetPath());
}

// Covers three ways for a load to fail. A file of an old version and a save whose scenario is gone
// give a null world; an info that was never validated is a caller's mistake and throws.
TEST_F(WorldFilesTest, UnloadableFilesFailWithTheLoadLineAndNoWorld)
{
    const ScenarioInfo scenario = SavedScenario();
    char name[64];
    ASSERT_TRUE(
        GetWorldManager().SaveGame("Data:Saves/", false, u"S", scenario, &m_sections, "old", name, sizeof name));
    ASSERT_TRUE(
        GetWorldManager().SaveGame("Data:Saves/", false, u"S", scenario, &m_sections, "lost", name, sizeof name));

    // An old saved game: the same file with its top folder at version 2003.
    {
        std::fstream file(m_dir / "Saves" / "old.sav", std::ios::in | std::ios::out | std::ios::binary);
        // The top folder's version is a little-endian 32-bit number at byte 8. 2003 is 0x07D3, so
        // the bytes are D3 07 00 00, and the rest of the file stays as saved.
        file.seekp(8);
        const char version[4] = {static_cast<char>(2003 & 0xFF), static_cast<char>(2003 >> 8), 0, 0};
        file.write(version, 4);
    }
    ScenarioInfo old;
    old.SetPath("Data:Saves/old");
    old.SetFileKind(ScenarioInfo::Kind_SavedGame);
    old.SetOriginalScenarioPath(scenario.GetPath());
    old.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    // Marked as validated by hand so that the load goes ahead and the version is refused there.
    old.SetValidated(true);
    db::CaptureSink sink;
    EXPECT_EQ(LoadFresh(old), nullptr);
    EXPECT_TRUE(
        sink.Contains("GAME -- (worldmanager) Unable to load scenario 'Data:Saves/old.sav': 'unsupported old file'"));
    // The factories start afresh, pointing at no freed world.
    EXPECT_EQ(GetEntityFactory()->GetWorld(), nullptr);
    // New entities are numbered from 1000 again, so a failed load does not carry the ids of the
    // old world into the next one.
    EXPECT_EQ(GetEntityFactory()->GetNextId(), 1000u);

    // A saved game whose scenario is not listed.
    stdfs::remove(m_dir / "Scenarios" / "MP" / "river.sgb");
    // Copies the validated flag and the path of the scenario just deleted. The lost.sav file
    // itself is intact, so only the missing scenario can make this load fail.
    ScenarioInfo lost = old;
    lost.SetPath("Data:Saves/lost");
    EXPECT_EQ(LoadFresh(lost), nullptr);

    ScenarioInfo unvalidated;
    EXPECT_THROW(GetWorldManager().LoadScenario(unvalidated, nullptr, nullptr, false), db::FatalError);
}

TEST_F(WorldFilesTest, FailedSaveKeepsThePreviousFile)
{
    SavedScenario();
    // The size stands in for the contents: a file that was emptied or cut short by the failed save
    // would differ.
    const auto before = stdfs::file_size(m_dir / "Scenarios" / "MP" / "river.sgb");
    AttachFactoriesToWorld(nullptr); // no game world: the save fails
    db::CaptureSink sink;
    // The world to save is found through the factories, so detaching them is enough to make the
    // save fail although m_world still exists.
    EXPECT_FALSE(GetWorldManager().SaveScenario("Data:Scenarios/MP/river", u"R", u"D", nullptr, 2));
    EXPECT_TRUE(
        sink.Contains("GAME -- (worldmanager) Unable to save scenario 'Data:Scenarios/MP/river.sgb': 'No game world'"));
    EXPECT_EQ(stdfs::file_size(m_dir / "Scenarios" / "MP" / "river.sgb"), before);
    EXPECT_FALSE(Exists("Scenarios/MP/river.sgb.tmp"));
}

// The number is one more than the highest in use for that extension, so 0 and 7 give 8 and the gap
// between is not filled. Case is ignored, which lets "SaveGame2.cmp" lead to 3. Endings that are
// not plain numbers, "x" and "-4", do not count, and with nothing to count the first number is 0.
TEST_F(WorldFilesTest, UniqueSaveNamesCountOnlyTheirExtension)
{
    struct Case {
        std::vector<std::string> files;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ".sav", "Data:Saves/savegame0"},
        {{"savegame0.sav", "savegame7.sav"}, ".sav", "Data:Saves/savegame8"},
        {{"savegame0.sav", "savegame7.sav", "SaveGame2.cmp"}, ".cmp", "Data:Saves/savegame3"},
        {{"savegamex.sav", "savegame-4.sav"}, ".sav", "Data:Saves/savegame0"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, since files of the previous one would raise the
        // number.
        stdfs::remove_all(m_dir / "Saves");
        stdfs::create_directories(m_dir / "Saves");
        for (const std::string& file : c.files) std::ofstream(m_dir / "Saves" / file) << "x";
        char buffer[260];
        WorldManager::MakeUniqueSaveName("Data:Saves/", "savegame", c.extension, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.expected) << c.extension << " " << c.files.size();
    }
    char tiny[5];
    WorldManager::MakeUniqueSaveName("Data:Saves/", "savegame", ".sav", tiny, sizeof tiny);
    // Five bytes hold four characters and the terminator: a name that does not fit is cut and
    // still terminated.
    EXPECT_STREQ(tiny, "Data");

    // The campaign flag numbers after the .cmp files but still writes .sav.
    std::ofstream(m_dir / "Saves" / "savegame2.cmp") << "x";
    char name[64];
    const ScenarioInfo scenario = SavedScenario("ford");
    ASSERT_TRUE(GetWorldManager().SaveGame("Data:Saves/", true, u"C", scenario, nullptr, nullptr, name, sizeof name));
    // The .cmp file numbered 2 gives 3. Counting .sav files would give 0, as the two left by the
    // last case have no usable number.
    EXPECT_STREQ(name, "savegame3");
    EXPECT_TRUE(Exists("Saves/savegame3.sav"));
}

// Writes the old layout chunk by chunk, because the current save code no longer produces it: the
// script state follows the world's chunk instead of being part of it. Version 2003 must bring back
// markers and cinematics. Version 2000 must load as well, but without either.
TEST_F(WorldFilesTest, OlderScenariosKeepScriptStateAfterTheWorld)
{
    for (uint32_t version : {2003u, 2000u}) {
        SCOPED_TRACE(version);
        RamStream stream;
        ByteStreamAdapter a(stream);
        Chunky c(a);
        ScenarioInfo header;
        header.SetModName("zubr");
        header.SetMaxPlayers(2);
        header.SetScenarioType(ScenarioInfo::Type_Multiplayer);
        c.WriteFolderChunk(Chunky::MakeID("SCEN"), version);
        WorldManager::WriteScenarioHeader(c, header);
        // The world chunk has a version of its own, which decides whether squad chunks are
        // present: 2001 has them, 2000 goes straight from entities to players.
        const uint32_t smeg = version > 2000 ? 2001 : 2000;
        c.WriteFolderChunk(Chunky::MakeID("SMEG"), smeg);
        c.WriteDataChunk(Chunky::MakeID("EBPT"), 2000);
        // A count of 0: the blueprint table is there but empty, which is enough for a world
        // without entities.
        a.Write(uint32_t{0});
        c.PopChunk();
        c.WriteFolderChunk(Chunky::MakeID("ENTL"), 2000);
        c.PopChunk();
        if (smeg > 2000) {
            c.WriteDataChunk(Chunky::MakeID("SBPT"), 2000);
            a.Write(uint32_t{0});
            c.PopChunk();
            c.WriteFolderChunk(Chunky::MakeID("SQDL"), 2000);
            c.PopChunk();
        }
        c.WriteFolderChunk(Chunky::MakeID("PLLS"), 2000);
        c.PopChunk();
        // The second pop closes the world's folder; what follows is written beside it, still
        // inside the scenario's top folder.
        c.PopChunk();
        World source;
        source.GetZarv().GetMarkerManager().SetMarker("old", {1, 1, 1});
        // Entity groups, squad groups, markers and then cinematics: the chunks are written one
        // after the other in the order an old file has them.
        source.GetZarv().GetEGroupManager().Save(c);
        source.GetZarv().GetSGroupManager().Save(c);
        source.GetZarv().GetMarkerManager().SaveMarkers(c);
        // Cinematics are written for 2003 only, and the last check expects "intro" for that
        // version alone.
        if (version > 2002) {
            NISletAnimManager cinematics;
            auto intro = std::make_unique<CameraAnim>();
            intro->SetName("intro");
            cinematics.Add(std::move(intro));
            cinematics.Write(c);
        }
        c.PopChunk();
        // Both passes use the same file name; opening the stream empties the file, so the second
        // version replaces the first.
        std::ofstream(m_dir / "Scenarios" / "MP" / "old.sgb", std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.GetData()), static_cast<std::streamsize>(stream.GetSize()));

        const ScenarioInfo info = GetWorldManager().FindScenarioByFileName("old", true);
        ASSERT_FALSE(info.IsEmpty());
        // A new table for each pass, or the "intro" read from version 2003 would still be found
        // after loading version 2000.
        NISletAnimManager::Create();
        std::unique_ptr<World> world = LoadFresh(info);
        ASSERT_NE(world, nullptr);
        // The marker is written for both versions, yet a file of version 2000 is expected to give
        // none: its script state is not taken over.
        EXPECT_EQ(world->GetZarv().GetMarkerManager().GetMarkers().size(), version > 2000 ? 1u : 0u);
        const NISletAnim* intro = NISletAnimManager::Instance()->FindByName("intro");
        EXPECT_EQ(intro != nullptr, version > 2002);
        m_world = std::move(world);
    }
}

// Stands in for the campaign with a single number. The world manager calls it to write and read
// its chunk, and PostLoad reports failure until a positive turn has been loaded, which lets a test
// see whether a load took place.
class FakeCampaign : public CampaignStateIO {
public:
    void LoadCampaignState(Chunky& chunky) override
    {
        // Id, version and width must match SaveCampaignState below, or the turn does not come
        // back.
        chunky.ReadDataChunk(Chunky::MakeID("CMST"), 1);
        turn = chunky.GetAdapter().ReadInt32();
        chunky.PopChunk();
    }
    void SaveCampaignState(Chunky& chunky) override
    {
        chunky.WriteDataChunk(Chunky::MakeID("CMST"), 1);
        chunky.GetAdapter().Write(turn);
        chunky.PopChunk();
    }
    bool PostLoad() override { return turn > 0; }
    int32_t turn = 0;
};

TEST_F(WorldFilesTest, CampaignSavesRoundTripListAndDelete)
{
    FakeCampaign campaign;
    // Registers the address of the local object, so the saves and loads below read and change this
    // very campaign.
    SetCampaignStateIO(&campaign);
    char name[64];
    campaign.turn = 5;
    ASSERT_TRUE(GetWorldManager().SaveCampaign("Data:Saves/", u"First", nullptr, name, sizeof name));
    EXPECT_STREQ(name, "savegame0");
    ASSERT_TRUE(GetWorldManager().SaveCampaign("Data:Saves/", u"Second", nullptr, name, sizeof name));
    EXPECT_STREQ(name, "savegame1");

    campaign.turn = 0;
    // With the turn at 0 PostLoad returns false, and that result is passed on. It also shows that
    // the true result after the load comes from the file.
    EXPECT_FALSE(GetWorldManager().InitCampaignAfterLoad());
    ASSERT_TRUE(GetWorldManager().LoadCampaignByName("Data:Saves/", "savegame0"));
    EXPECT_EQ(campaign.turn, 5);
    EXPECT_TRUE(GetWorldManager().InitCampaignAfterLoad());

    // Newest first by file time.
    stdfs::last_write_time(m_dir / "Saves" / "savegame0.cmp",
                           stdfs::file_time_type::clock::now() - std::chrono::hours(2));
    // The times are set by hand because two saves made in quick succession could carry the same
    // one. One and two hours ago leave the broken file, written next, as the newest.
    stdfs::last_write_time(m_dir / "Saves" / "savegame1.cmp",
                           stdfs::file_time_type::clock::now() - std::chrono::hours(1));
    std::ofstream(m_dir / "Saves" / "broken.cmp") << "not a save";
    SaveGameList list;
    GetWorldManager().ListCampaignSaves(list, "Data:Saves/", true);
    // A file that cannot be read is still listed under its file name, with an empty display name,
    // so users of the list must be ready for one.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].fileName, "broken");
    EXPECT_TRUE(list[0].displayName.empty());
    EXPECT_EQ(list[1].fileName, "savegame1");
    EXPECT_EQ(list[1].displayName, u"Second");
    EXPECT_EQ(list[2].fileName, "savegame0");

    // Deleting succeeds once the campaign save is gone, with or without a
    // battle save beside it.
    std::ofstream(m_dir / "Saves" / "savegame0.sav") << "battle";
    EXPECT_TRUE(GetWorldManager().DeleteCampaignSave("Data:Saves/", "savegame0"));
    // The .sav of the same name goes together with the .cmp.
    EXPECT_FALSE(Exists("Saves/savegame0.sav"));
    EXPECT_TRUE(GetWorldManager().DeleteCampaignSave("Data:Saves/", "savegame1"));
    EXPECT_FALSE(Exists("Saves/savegame1.cmp"));
    // The file is already gone, so a second deletion reports failure.
    EXPECT_FALSE(GetWorldManager().DeleteCampaignSave("Data:Saves/", "savegame1"));
}

} // namespace

namespace {

// The sample scenarios shipped with the default mod load into a world.
TEST(SampleScenarioTest, ShippedScenariosLoad)
{
    // The shipped data is found from the test data folder, going up three folders and then down
    // into the mod.
    const std::string data =
        (std::filesystem::path(GRAVETIDE_TEST_DATA).parent_path().parent_path().parent_path() / "Data/Zubr/Data")
            .string();
    ASSERT_TRUE(FilePath::AddAlias("data", "sample", 100, FilePathHD::Create(data.c_str(), FilePath::Mode_Read)));
    // Only scenarios made for this mod are accepted. The acceptor, the alias and the blueprint
    // tables are global, which is why the end of the test resets them all.
    GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
    EntityBlueprintFactory::Instance()->Clear();
    struct Case {
        const char* name;
        bool multiplayer;
        size_t players;
        // Vertices of the height grid along x, 4 world units apart: the
        // map's own and its border's (half the map's width on each side).
        int32_t mapSize;
    };
    for (const Case& c : {Case{"zubr_crossing", true, 2, 129}, Case{"zubr_four_rivers", true, 4, 193},
                          Case{"zubr_first_steps", false, 2, 65}, Case{"zubr_far_bank", false, 2, 65}}) {
        SCOPED_TRACE(c.name);
        const ScenarioInfo info = GetWorldManager().FindScenarioByFileName(c.name, c.multiplayer);
        ASSERT_FALSE(info.IsEmpty());
        EXPECT_EQ(info.GetMapSize(), c.mapSize);
        // The factories are made and destroyed inside the loop, so each scenario starts with new
        // ones.
        CreateEntityFactory();
        CreateSquadFactory();
        // As in the game, a terrain holder reads the scenario's terrain.
        TerrainHolder::Create();
        std::unique_ptr<World> world = GetWorldManager().LoadScenario(info, nullptr, nullptr, false);
        ASSERT_NE(world, nullptr);
        ASSERT_NE(TerrainHolder::Instance()->GetTerrain(), nullptr);
        // Of the 128 cells in a 129-vertex grid, half belong to the border. The map itself is 64
        // cells x 4 units = 256, the same as 2 x 128.
        EXPECT_EQ(TerrainHolder::Instance()->GetTerrain()->GetWidth(), 2.0f * float(c.mapSize - 1));
        // The holder is taken down in every pass, so the terrain of one scenario cannot answer the
        // check for the next.
        TerrainHolder::Destroy();
        EXPECT_EQ(world->GetPlayerCount(), c.players);
        // Five units a player and a pair of trees of nobody's between
        // neighbouring starts.
        EXPECT_EQ(world->GetEntityCount(), c.players * 7);
        EXPECT_EQ(world->GetSquadCount(), c.players);
        // The trees belong to nobody, so a player's own list holds just the five units.
        EXPECT_EQ(world->GetPlayerAt(0)->GetEntityIDs().size(), 5u);
        // A start per player and a pair of trees between neighbouring starts;
        // a single-player map adds what its mission script names: the
        // ford's two corners, the first player's squads and both totems.
        Zarv& zarv = world->GetZarv();
        const size_t missionMarkers = c.multiplayer ? 0 : 2;
        // Three markers a player, one for the start and two for trees: 12 on the four-player map,
        // and 6 + 2 = 8 on a single-player map.
        EXPECT_EQ(zarv.GetMarkerManager().GetMarkers().size(), c.players * 3 + missionMarkers);
        if (!c.multiplayer) {
            EXPECT_EQ(zarv.GetMarkerManager().GetMarkers().count("ford_sw"), 1u);
            EXPECT_EQ(zarv.GetMarkerManager().GetMarkers().count("ford_ne"), 1u);
            const SGroup* herd = zarv.GetSGroupManager().Find("sg_herd");
            ASSERT_NE(herd, nullptr);
            // The mission script finds its units by group name, so the group must exist and also
            // lead to a squad that is in the world.
            ASSERT_EQ(herd->GetSpawned(*world).size(), 1u);
            EXPECT_EQ(herd->GetSpawned(*world).front()->GetOwner(), world->GetPlayerAt(0));
            // Each totem is paired with the seat that must own it; swapped owners would still pass
            // the counts above.
            for (const auto& [name, seat] : {std::pair{"eg_totem", 0u}, std::pair{"eg_rival_totem", 1u}}) {
                const EGroup* totem = zarv.GetEGroupManager().Find(name);
                ASSERT_NE(totem, nullptr) << name;
                ASSERT_EQ(totem->GetSpawned(*world).size(), 1u) << name;
                EXPECT_EQ(totem->GetSpawned(*world).front()->GetOwner(), world->GetPlayerAt(seat)) << name;
            }
        }
        // The same order as in LoadFresh: detach, free the world, then destroy the factories.
        AttachFactoriesToWorld(nullptr);
        world.reset();
        DestroySquadFactory();
        DestroyEntityFactory();
    }
    EntityBlueprintFactory::Instance()->Clear();
    SquadBlueprintFactory::Instance()->Clear();
    GetWorldManager().SetScenarioAcceptor(nullptr);
    FilePath::RemoveAllAliases();
}

// Saves during a running camera move and fade, lets the original play to its end while noting
// every step, then loads the save and expects the same steps. Afterwards the same table goes
// through a scenario file, which must keep the animations but not their progress.
TEST_F(WorldFilesTest, CinematicSavedMidwayPlaysOnAfterLoading)
{
    const ScenarioInfo scenario = SavedScenario();
    // A camera move along x, three frames into its run.
    auto build = [] {
        auto camera = std::make_unique<CameraAnim>();
        camera->SetName("intro");
        for (float x : {0.0f, 20.0f, 60.0f}) {
            PathKey key;
            key.position = {x, 30.0f, 0.0f};
            key.speed = 8.0f;
            // Inserting at the current key count appends, so the keys stay in the order of the
            // list.
            camera->GetPath().InsertKeyData(camera->GetPath().GetKeyCount(), key);
        }
        return camera;
    };
    // As in a game: the table starts with the one screen fade, here halfway
    // to black.
    NISletAnimManager::Create();
    FadeAnim* fade = FadeAnim::Create();
    fade->SetStartAlpha(0.0f);
    fade->SetEndAlpha(1.0f);
    fade->SetDuration(4.0f);
    fade->Play({});
    // Ownership is let go to keep a plain pointer for watching the move, and given to the table on
    // the next line. From then on the table decides how long the pointer is valid.
    CameraAnim* running = build().release();
    NISletAnimManager::Instance()->Add(std::unique_ptr<NISletAnim>(running));
    // A second, identical move that stays idle, so the load must tell by position, not by name,
    // which of the two was running.
    NISletAnimManager::Instance()->Add(build()); // never played
    running->Play({});
    // Four steps of 0.5 s are 2 s, half of the fade's 4 s.
    for (int i = 0; i < 4; ++i) NISletAnimManager::Instance()->Update(0.5f);
    const float distance = running->GetDistance();
    // Makes sure the move has left its start; at distance 0 a restart could not be told from a
    // resumed run.
    ASSERT_GT(distance, 0.0f);
    char name[64];
    ASSERT_TRUE(
        GetWorldManager().SaveGame("Data:Saves/", false, u"Mid", scenario, &m_sections, "mid", name, sizeof name));
    // What the original goes on to do.
    const float alpha = fade->GetAlpha();
    ASSERT_GT(alpha, 0.0f);
    std::vector<float> expected;
    std::vector<float> expectedAlphas;
    // The save is already written, so playing the original on does not affect it. These values are
    // what the loaded copy has to repeat.
    while (running->IsPlaying()) {
        NISletAnimManager::Instance()->Update(0.5f);
        expected.push_back(running->GetDistance());
        expectedAlphas.push_back(fade->GetAlpha());
    }
    // The fade ends no later than the camera move, so the recorded steps cover its whole remaining
    // run.
    EXPECT_EQ(expectedAlphas.back(), 1.0f);

    // The table is replaced here, so `running` and `fade` are not used again; the comparison works
    // with the values copied from them.
    NISletAnimManager::Create();
    // The fade must exist before the load, which puts the saved progress into this object instead
    // of adding another.
    FadeAnim* newFade = FadeAnim::Create();
    ScenarioInfo saved;
    saved.SetPath("Data:Saves/mid");
    saved.SetFileKind(ScenarioInfo::Kind_SavedGame);
    saved.SetName(u"Mid");
    ASSERT_EQ(GetWorldManager().ValidateScenario(saved, false), WorldManager::Validate_Ok);
    saved.SetOriginalScenarioPath(scenario.GetPath());
    saved.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    m_world = LoadFresh(saved);
    ASSERT_NE(m_world, nullptr);
    NISletAnimManager& loaded = *NISletAnimManager::Instance();
    ASSERT_EQ(loaded.GetCount(), 3u); // the saved fade is not read as a second one
    // The order of the table is kept: the fade at 0, the running move at 1 and the idle one at 2.
    auto* resumed = dynamic_cast<CameraAnim*>(loaded.GetAt(1));
    ASSERT_NE(resumed, nullptr);
    EXPECT_TRUE(resumed->IsPlaying());
    EXPECT_TRUE(loaded.IsActive(resumed));
    EXPECT_FALSE(loaded.GetAt(2)->IsPlaying());
    EXPECT_TRUE(newFade->IsPlaying());
    EXPECT_EQ(newFade->GetAlpha(), alpha);
    // The fade and the resumed move; the idle one must not have been started by the load.
    EXPECT_EQ(loaded.GetActiveCount(), 2u);
    EXPECT_EQ(resumed->GetDistance(), distance);
    std::vector<float> after;
    std::vector<float> alphas;
    // The limit of 100 steps turns a move that never ends into a failed comparison instead of a
    // hanging test.
    while (resumed->IsPlaying() && after.size() < 100) {
        loaded.Update(0.5f);
        after.push_back(resumed->GetDistance());
        alphas.push_back(newFade->GetAlpha());
    }
    // Compared without tolerance, which works because the loaded state is exact and both runs take
    // the same 0.5 s steps.
    EXPECT_EQ(after, expected);
    EXPECT_EQ(alphas, expectedAlphas);

    // A scenario keeps the table but not where it stood.
    ASSERT_TRUE(GetWorldManager().SaveScenario("Data:Scenarios/MP/still", u"Still", u"", &m_sections,
                                               ScenarioInfo::Type_Multiplayer));
    NISletAnimManager::Create();
    m_world = LoadFresh(GetWorldManager().FindScenarioByFileName("still", true));
    ASSERT_NE(m_world, nullptr);
    // No fade was created for this table, so only the two camera moves are counted and they start
    // at index 0.
    ASSERT_EQ(NISletAnimManager::Instance()->GetCount(), 2u);
    EXPECT_FALSE(NISletAnimManager::Instance()->GetAt(0)->IsPlaying());
    EXPECT_EQ(NISletAnimManager::Instance()->GetActiveCount(), 0u);
}

} // namespace

// The game description's chunk tree: its byte layout, every stored version
// the reader accepts, round trips, hostile counts and the failures.
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/TeamColour.h"

namespace {

// Checks how a game description is stored as a chunk tree by taking the two directions apart.
// Write() output is read back field by field to pin the byte layout, while StoredDescription()
// builds the same tree by hand for old versions, false counts and cut data. Read() then feeds such
// bytes to GameInfo and lets its exceptions through to the test. All of this leans on the scenario
// file that SetUp() creates, since a stored description only refers to its scenario and reading
// fails without that file.
constexpr uint32_t ID(const char* text)
{
    return Chunky::MakeID(text);
}

class GameInfoChunksTest : public GameInfoTest {
protected:
    // The base SetUp() has to come first: MakeScenario() writes through the "data" alias and into
    // the folder that it creates.
    void SetUp() override
    {
        GameInfoTest::SetUp();
        scenario = MakeScenario("ford", 4);
    }

    // A stored description written by hand: the scenario reference, a BASE
    // of `baseVersion` and one seat whose INFO is of `infoVersion`.
    std::vector<uint8_t> StoredDescription(uint32_t baseVersion, uint32_t infoVersion, uint32_t seatCount = 1,
                                           uint32_t optionCount = 1, uint32_t winCount = 1)
    {
        RamStream stream;
        ByteStreamAdapter a(stream);
        Chunky chunky(a);
        chunky.WriteFolderChunk(ID("WMAN"), 1);
        // The reference goes inside the WMAN folder as a chunk of its own (SDSC in the layout
        // test), so WMAN has to stay open until it is written.
        EXPECT_TRUE(GetWorldManager().WriteScenarioReference(chunky, scenario));
        chunky.PopChunk();
        chunky.WriteDataChunk(ID("BASE"), baseVersion);
        a.Write(int32_t{2}); // skirmish
        // The count is written as given, but only one GPLY folder follows, so a larger number
        // claims seats that the bytes do not hold.
        a.Write(seatCount);
        a.Write(uint32_t{1234}); // seed
        a.Write(optionCount);
        // At most two entries are written whatever the count says: 0x40000000 options still
        // produce a small BASE chunk whose count is far beyond its content.
        for (uint32_t i = 0; i < std::min<uint32_t>(optionCount, 2); ++i) {
            a.Write(uint32_t{9}); // choice first
            a.Write(int32_t{0});  // an id no setter would keep
        }
        if (baseVersion >= 2) a.Write(true);
        if (baseVersion >= 3) {
            // Forty characters are more than the 25 a game name keeps, so the reader has to
            // consume all forty and cut the result. Stopping after 25 in the stream would shift
            // the fields behind the name.
            a.WriteString(std::u16string(40, u'g'));
            a.Write(int32_t{3});
        }
        if (baseVersion >= 4) {
            a.Write(winCount);
            for (uint32_t i = 0; i < std::min<uint32_t>(winCount, 2); ++i) a.Write(int32_t{555});
            a.Write(true);
        }
        if (baseVersion >= 5) a.Write(uint32_t{17});
        chunky.PopChunk();
        chunky.WriteFolderChunk(ID("GPLY"), 2);
        chunky.WriteDataChunk(ID("INFO"), infoVersion);
        a.WriteString(u"Seat");
        a.Write(int32_t{4}); // observer
        a.Write(uint32_t{3});
        a.WriteString("march");
        // A later field is not always at the end: this version 3 flag sits before the ids that
        // version 1 already has, and the version 2 army name follows them. The reader has to
        // branch at the right place, or everything read after it is shifted.
        if (infoVersion >= 3) a.Write(true);
        a.Write(uint64_t{1001});
        a.Write(uint64_t{2002});
        a.Write(int32_t{2});
        if (infoVersion >= 2) a.WriteString("Army");
        if (infoVersion >= 4) {
            a.Write(0.5f);
            a.Write(0.25f);
        }
        if (infoVersion >= 5) {
            // The stream keeps the second and third value swapped against memory: 10, 30, 20, 40
            // here is read as metaMapValues 10, 20, 30, 40.
            for (int32_t v : {10, 30, 20, 40}) a.Write(v);
        }
        if (infoVersion >= 6) {
            a.Write(1.5f);
            a.Write(2.5f);
        }
        if (infoVersion >= 7) a.Write(3.0f);
        chunky.PopChunk();
        chunky.PopChunk();
        return stream.TakeBytes();
    }

    static void Read(const std::vector<uint8_t>& bytes, GameInfo& game)
    {
        RamStream stream(bytes);
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        GameInfo::ReadChunks(chunky, game);
    }

    static std::vector<uint8_t> Write(GameInfo& game)
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        EXPECT_TRUE(GameInfo::WriteChunks(chunky, game));
        return stream.TakeBytes();
    }

    ScenarioInfo scenario;
};

} // namespace

TEST_F(GameInfoChunksTest, WrittenLayoutFieldByField)
{
    GameInfo game;
    game.CopyScenarioInfo(scenario);
    game.SetGameType(GameType::Multi);
    game.SetGameName(u"Evening");
    game.SetRandomSeed(0xCAFEF00D);
    // Id 1 has three choices in the fake rules, so choice 2 is the highest valid one. The
    // differing numbers also show that the choice is stored before the id.
    game.SetOptions({{1, 2}});
    game.SetWinConditions({7});
    game.SetDifficulty(-1);
    game.SetCampaignValue(17); // not a campaign battle: stored as 0
    SetSeats(game, {PlayerType::Human, PlayerType::Missing});
    GameInfoPlayer& p = game.GetPlayer(0);
    p.randomRace = true;
    p.simPlayerId = 0x1122334455667788ull;
    p.userId = 5;
    p.aiDifficulty = 3;
    p.armyName = "Army";
    game.SetPlayerMetaMapRatios(0, 0.5f, 0.25f);
    game.SetPlayerMetaMapValues(0, 10, 20, 30, 40);
    p.metaMapExtras[0] = 1.5f;
    p.metaMapExtras[1] = 2.5f;
    p.metaMapScale = 3.0f;

    RamStream stream(Write(game));
    ByteStreamAdapter a(stream);
    Chunky chunky(a);
    EXPECT_EQ(chunky.ReadFolderChunk(ID("WMAN"), 1).GetVersion(), 1u);
    EXPECT_EQ(chunky.ReadDataChunk(ID("SDSC"), 2).GetVersion(), 2u);
    chunky.PopChunk();
    chunky.PopChunk();

    EXPECT_EQ(chunky.ReadDataChunk(ID("BASE"), 5).GetVersion(), 5u);
    EXPECT_EQ(a.ReadInt32(), 3);
    EXPECT_EQ(a.ReadUInt32(), 2u);
    EXPECT_EQ(a.ReadUInt32(), 0xCAFEF00Du);
    EXPECT_EQ(a.ReadUInt32(), 1u);
    EXPECT_EQ(a.ReadUInt32(), 2u); // choice
    EXPECT_EQ(a.ReadInt32(), 1);   // id
    EXPECT_FALSE(a.ReadBool());
    std::u16string name;
    a.ReadString(name);
    EXPECT_EQ(name, u"Evening");
    EXPECT_EQ(a.ReadInt32(), -1);
    EXPECT_EQ(a.ReadUInt32(), 2u); // 7 and the forced 4
    EXPECT_EQ(a.ReadInt32(), 7);
    EXPECT_EQ(a.ReadInt32(), 4);
    EXPECT_FALSE(a.ReadBool());
    EXPECT_EQ(a.ReadUInt32(), 0u);
    EXPECT_EQ(a.GetBytesLeft(), 0u);
    chunky.PopChunk();

    EXPECT_EQ(chunky.ReadFolderChunk(ID("GPLY"), 2).GetVersion(), 2u);
    EXPECT_EQ(chunky.ReadDataChunk(ID("INFO"), 7).GetVersion(), 7u);
    a.ReadString(name);
    EXPECT_EQ(name, u"P0");
    EXPECT_EQ(a.ReadInt32(), 0);
    EXPECT_EQ(a.ReadUInt32(), 0u);
    std::string text;
    a.ReadString(text);
    EXPECT_EQ(text, "herd");
    EXPECT_TRUE(a.ReadBool());
    EXPECT_EQ(a.ReadUInt64(), 0x1122334455667788ull);
    EXPECT_EQ(a.ReadUInt64(), 5u);
    EXPECT_EQ(a.ReadInt32(), 3);
    a.ReadString(text);
    EXPECT_EQ(text, "Army");
    EXPECT_EQ(a.ReadFloat(), 0.5f);
    EXPECT_EQ(a.ReadFloat(), 0.25f);
    for (int32_t v : {10, 30, 20, 40}) EXPECT_EQ(a.ReadInt32(), v);
    EXPECT_EQ(a.ReadFloat(), 1.5f);
    EXPECT_EQ(a.ReadFloat(), 2.5f);
    EXPECT_EQ(a.ReadFloat(), 3.0f);
    EXPECT_EQ(a.GetBytesLeft(), 0u);
    chunky.PopChunk();
    chunky.PopChunk();

    chunky.ReadFolderChunk(ID("GPLY"), 2);
    chunky.ReadDataChunk(ID("INFO"), 7);
    a.ReadString(name);
    EXPECT_EQ(a.ReadInt32(), 7); // Missing is stored as Closed
}

TEST_F(GameInfoChunksTest, EveryStoredBaseVersionReads)
{
    struct Case {
        uint32_t version;
        bool tutorial;
        size_t nameLength;
        int32_t difficulty;
        size_t winConditions;
        bool campaignBattle;
        uint32_t campaignValue;
    };
    // Each row lists what a version already holds; the rest keeps its default. The tutorial flag
    // comes with version 2, name and difficulty with 3, win conditions and the campaign battle
    // flag with 4, the campaign value with 5. So version 3 expects a 25-character name and
    // difficulty 3, but no win condition.
    const Case cases[] = {
        {1, false, 0, 0, 0, false, 0}, {2, true, 0, 0, 0, false, 0},  {3, true, 25, 3, 0, false, 0},
        {4, true, 25, 3, 1, true, 0},  {5, true, 25, 3, 1, true, 17},
    };
    for (const Case& c : cases) {
        GameInfo game;
        Read(StoredDescription(c.version, 7), game);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(game.GetGameType(), GameType::Skirmish);
        EXPECT_EQ(game.GetRandomSeed(), 1234u);
        ASSERT_EQ(game.GetOptions().size(), 1u);
        EXPECT_EQ(game.GetOptions()[0], (GameOption{0, 9})); // as stored, not normalised
        EXPECT_EQ(game.IsTutorial(), c.tutorial);
        EXPECT_EQ(std::u16string(game.GetGameName()).size(), c.nameLength);
        EXPECT_EQ(game.GetDifficulty(), c.difficulty);
        EXPECT_EQ(game.GetWinConditions().size(), c.winConditions);
        EXPECT_EQ(game.IsCampaignBattle(), c.campaignBattle);
        EXPECT_EQ(game.GetCampaignValue(), c.campaignValue);
        EXPECT_EQ(game.GetLoadStatus(), LoadStatus::Ok);
        EXPECT_EQ(game.GetTeamType(), TeamType::ChosenTeams);
        EXPECT_TRUE(game.GetScenarioInfo().IsValidated());
    }
}

TEST_F(GameInfoChunksTest, EveryStoredSeatVersionReads)
{
    for (uint32_t version = 1; version <= 7; ++version) {
        GameInfo game;
        Read(StoredDescription(5, version), game);
        SCOPED_TRACE(version);
        const GameInfoPlayer& p = game.GetPlayer(0);
        EXPECT_EQ(p.name, u"Seat");
        EXPECT_EQ(p.type, PlayerType::Observer);
        // ResetPlayer() makes an observer ready, but a seat that was read starts out not ready,
        // whatever its type says.
        EXPECT_FALSE(p.ready); // never stored
        EXPECT_EQ(p.team, 3u);
        EXPECT_EQ(p.race, "march");
        EXPECT_EQ(p.simPlayerId, 1001u);
        EXPECT_EQ(p.userId, 2002u);
        EXPECT_EQ(p.aiDifficulty, 2);
        EXPECT_EQ(p.randomRace, version >= 3);
        EXPECT_EQ(p.armyName, version >= 2 ? "Army" : "");
        EXPECT_EQ(p.metaMapRatios[1], version >= 4 ? 0.25f : 0.0f);
        const int32_t v[4] = {p.metaMapValues[0], p.metaMapValues[1], p.metaMapValues[2], p.metaMapValues[3]};
        if (version >= 5) {
            EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{10, 20, 30, 40}));
        } else {
            EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 0, 0, 0}));
        }
        EXPECT_EQ(p.metaMapExtras[0], version >= 6 ? 1.5f : 0.0f);
        EXPECT_EQ(p.metaMapScale, version >= 7 ? 3.0f : 1.0f);
    }
}

TEST_F(GameInfoChunksTest, RoundTripWithColoursInAnyOrder)
{
    GameInfo game;
    game.CopyScenarioInfo(scenario);
    game.SetGameType(GameType::Skirmish);
    // MissingObserver does not survive the trip: seat 2 is expected back as Closed, just as a
    // Missing seat is stored as Closed.
    SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::MissingObserver, PlayerType::Closed});
    game.GetPlayer(0).teamColour = MakeChoice(u"Red Herd");
    game.GetPlayer(0).badge = MakeBadge();
    game.GetPlayer(1).badge = MakeBadge(); // without a colour choice: not written
    game.SetOptions({{5, 3}, {1, 1}});

    GameInfo copy;
    Read(Write(game), copy);
    ASSERT_EQ(copy.GetPlayerCount(), 4u);
    EXPECT_EQ(ForceOf(copy.GetPlayer(0).teamColour), u"Red Herd");
    EXPECT_NE(copy.GetPlayer(0).badge, nullptr);
    EXPECT_EQ(copy.GetPlayer(1).badge, nullptr);
    EXPECT_EQ(copy.GetPlayer(1).teamColour, nullptr);
    EXPECT_EQ(copy.GetPlayer(2).type, PlayerType::Closed);
    EXPECT_EQ(copy.GetOptions(), game.GetOptions());
    EXPECT_STREQ(copy.GetScenarioInfo().GetFileName(), "ford");
    // MakeScenario() leaves the checksum unset, so it is computed here for the test's own
    // scenario, independently of the two descriptions.
    ASSERT_TRUE(GetWorldManager().ComputeScenarioChecksum(scenario));
    EXPECT_TRUE(copy.GetScenarioInfo().GetChecksum() == scenario.GetChecksum());

    // Colour chunks in another order, twice, with an unknown chunk between:
    // GPLY { INFO v1, TCBD, ZZZZ, TCUC "first", TCUC "second" }.
    RamStream custom;
    ByteStreamAdapter ca(custom);
    Chunky cc(ca);
    cc.WriteFolderChunk(ID("GPLY"), 2);
    {
        cc.WriteDataChunk(ID("INFO"), 1);
        ca.WriteString(u"X");
        ca.Write(int32_t{0});
        ca.Write(uint32_t{0});
        ca.WriteString("herd");
        ca.Write(uint64_t{0});
        ca.Write(uint64_t{0});
        ca.Write(int32_t{-1});
        cc.PopChunk();
        services.WriteBadgeChunk(cc, *MakeBadge());
        // An id the reader does not know has to be stepped over without ending the seat: the
        // colours behind it are still expected.
        cc.WriteDataChunk(ID("ZZZZ"), 1);
        cc.PopChunk();
        services.WriteUserChoiceChunk(cc, *MakeChoice(u"first"));
        services.WriteUserChoiceChunk(cc, *MakeChoice(u"second"));
    }
    cc.PopChunk();
    // The same stream and adapter are used for reading, so the position has to return to the start
    // before a new Chunky walks the tree.
    custom.Seek(0);
    Chunky reader(ca);
    GameInfoPlayer player;
    GameInfo::ReadPlayerChunk(reader, player);
    EXPECT_EQ(ForceOf(player.teamColour), u"second");
    EXPECT_NE(player.badge, nullptr);
}

TEST_F(GameInfoChunksTest, HostileCountsAreBrokenDataAndClearTheTarget)
{
    struct Case {
        const char* what;
        uint32_t seats, options, wins;
    };
    // Some counts are large enough to wrap in 32 bits: an option takes 8 bytes, so 0x40000000
    // options make 0x200000000 bytes, whose low 32 bits are 0. A size check done in 32 bits would
    // let that count pass. For win conditions 0x7FFFFFFF times 4 is 0x1FFFFFFFC.
    const Case cases[] = {
        {"seats", 9, 1, 1},
        {"seats", 0xFFFFFFFFu, 1, 1},
        {"options", 1, 0x40000000u, 1},
        {"win conditions", 1, 1, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInfo game;
        // The target starts with a seat, so a count of 0 afterwards shows that the failed read
        // cleared it, not that it had been empty.
        SetSeats(game, {PlayerType::Human});
        // The exception is caught by hand because its type matters, not only that one is thrown.
        // FAIL() leaves the whole test, so the cases after an accepted one are not run.
        try {
            Read(StoredDescription(5, 7, c.seats, c.options, c.wins), game);
            FAIL() << "accepted";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        }
        EXPECT_EQ(game.GetLoadStatus(), LoadStatus::ChunkError);
        EXPECT_EQ(game.GetPlayerCount(), 0u);
    }
}

TEST_F(GameInfoChunksTest, TruncatedAndScenarioLessDescriptions)
{
    std::vector<uint8_t> bytes = StoredDescription(5, 7);
    bytes.resize(bytes.size() - 10);
    GameInfo game;
    // Which exception a cut stream raises is left open; what counts is that a half-read
    // description keeps neither its seats nor the status Ok.
    EXPECT_ANY_THROW(Read(bytes, game));
    EXPECT_NE(game.GetLoadStatus(), LoadStatus::Ok);
    EXPECT_EQ(game.GetPlayerCount(), 0u);

    // Made before the file is removed, so that only the reading side meets the missing scenario.
    const std::vector<uint8_t> whole = StoredDescription(5, 7);
    std::filesystem::remove(dir / "Scenarios" / "MP" / "ford.sgb");
    try {
        Read(whole, game);
        FAIL() << "a description without its scenario was accepted";
    } catch (const Chunky::Exception& e) {
        EXPECT_STREQ(e.what(), "savegame missing original scenario");
        EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
    }
    // A lost scenario has the same exception type as broken data, so it is this status that tells
    // the two apart.
    EXPECT_EQ(game.GetLoadStatus(), LoadStatus::ScenarioMissing);
    EXPECT_EQ(game.GetPlayerCount(), 0u);
}

TEST_F(GameInfoChunksTest, RealTeamColourChoicesTravelWithTheSeat)
{
    // The fakes registered by SetUp() have to go first: their chunk functions would treat a real
    // UserChoice as a FakeChoice.
    GameInfoServices::Set(nullptr); // the team colour chunks of the program
    GameInfo game;
    game.CopyScenarioInfo(scenario);
    SetSeats(game, {PlayerType::Human, PlayerType::AI});
    auto choice = std::make_shared<TeamColour::UserChoice>();
    choice->GetUnitCustomization().SetForceName(u"Red Herd");
    choice->GetLocalInfo().SetAssociatedRace("herd");
    game.GetPlayer(0).teamColour = choice;

    GameInfo copy;
    Read(Write(game), copy);
    ASSERT_NE(copy.GetPlayer(0).teamColour, nullptr);
    EXPECT_NE(copy.GetPlayer(0).teamColour, choice); // a new object
    EXPECT_EQ(std::u16string(copy.GetPlayer(0).teamColour->GetUnitCustomization().GetForceName()), u"Red Herd");
    EXPECT_EQ(copy.GetPlayer(0).teamColour->GetLocalInfo().GetAssociatedRace(), std::string("herd"));
    EXPECT_EQ(copy.GetPlayer(1).teamColour, nullptr);
}

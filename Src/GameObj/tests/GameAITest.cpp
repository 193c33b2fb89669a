/*
 * Drives GameAI with scripted players that append their calls to a log owned by the test, so call
 * order is checked too. The fixture gives GameAI a callback that counts its calls and a factory
 * that can refuse an id or make a player whose state fails to load. SaveBytes turns an AI into
 * bytes and LoadBytes feeds them to another one, where the states wait until a player with the
 * same id is created. OnePlayerList builds lists by hand to pin the layout and to break it.
 */
#include "Src/GameObj/GameAI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/Player.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/tests/SubstituteAIPlayer.h"
#include "Src/GameObj/SimulationController.h"

namespace {

constexpr uint32_t kAIStateId = Chunky::MakeID("TSTA");

// Records every call as "<id>:<call>" into a log the test shares.
class ScriptedAIPlayer final : public AIPlayer {
public:
    // The log is held by reference and written to even from the destructor, so it must outlive the
    // player.
    ScriptedAIPlayer(int32_t id, std::vector<std::string>& log, bool failLoad)
        : m_id(id), m_log(log), m_failLoad(failLoad)
    {}
    ~ScriptedAIPlayer() override { Note("deleted"); }

    void Init(CommandInterface* commands, GameScreen*) override { Note(commands ? "init" : "init-nocommands"); }
    void Shutdown() override { Note("shutdown"); }
    int32_t GetPlayerID() const override { return m_id; }
    void SetAILevel(int32_t level) override { Note("level" + std::to_string(level)); }
    void Update() override { Note("update"); }
    void OnRemoteToolMessage(const void*, size_t, void*, size_t) override {}
    void Save(Chunky& writer) override
    {
        // The state is the id times 100, so player 5 saves 500 and a load shows in the log whose
        // state it got.
        writer.WriteDataChunk(kAIStateId, 1);
        writer.GetAdapter().Write(static_cast<uint32_t>(m_id * 100));
        writer.PopChunk();
    }
    void Load(Chunky& reader) override
    {
        // Thrown before the chunk is opened and before a note is made, so a failed load leaves no
        // entry in the log.
        if (m_failLoad) Chunky::ThrowBadData("broken state");
        reader.ReadDataChunk(kAIStateId, 1);
        Note("load" + std::to_string(reader.GetAdapter().ReadUInt32()));
        reader.PopChunk();
    }
    void SetGameCallback(GameCallback callback) override
    {
        // Runs the callback at once, which lets a test count the players that were given one.
        Note("callback");
        callback();
    }

private:
    void Note(const std::string& what) { m_log.push_back(std::to_string(m_id) + ":" + what); }

    int32_t m_id;
    std::vector<std::string>& m_log;
    bool m_failLoad;
};

class NullCommands final : public CommandInterface {
public:
    void SubmitCommand(std::unique_ptr<WorldCommand>) override {}
};

class GameAITest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The options are shared by the whole process, so a -noai left here would reach the next
        // test.
        Plat::Options::SetCommandLine(0, nullptr);
        Plat::Options::Shutdown();
    }

    // Makes players unless the id is in `refuse`; the first `failLoads`
    // players made fail to load a state.
    std::unique_ptr<GameAI> MakeAI()
    {
        // Both functions capture the fixture, so the AI must not outlive it. failLoads is used up
        // when a player is made, not when it loads: with 1, the first player fails and its
        // replacement does not.
        return std::make_unique<GameAI>([this] { ++callbacks; },
                                        [this](int32_t id) -> std::unique_ptr<AIPlayer> {
                                            for (int32_t refused : refuse) {
                                                if (refused == id) return nullptr;
                                            }
                                            const bool fail = failLoads > 0;
                                            if (fail) --failLoads;
                                            return std::make_unique<ScriptedAIPlayer>(id, log, fail);
                                        });
    }

    bool Create(GameAI& ai, int32_t id, int32_t level = 1)
    {
        const Player player(id);
        return ai.CreateAIPlayer(player, level, &commands, nullptr);
    }

    static std::vector<uint8_t> SaveBytes(const GameAI& ai)
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky writer(adapter);
        ai.Save(writer);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
    }

    static void LoadBytes(GameAI& ai, const std::vector<uint8_t>& bytes)
    {
        RamStream stream(bytes.data(), bytes.size());
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        ai.Load(reader);
    }

    NullCommands commands;
    std::vector<std::string> log;
    std::vector<int32_t> refuse;
    int failLoads = 0;
    int callbacks = 0;
};

void PutAIU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk header is five 32-bit values, 20 bytes, followed by the name without a terminator. The
// size counts only what comes after the name.
void PutAIHeader(std::vector<uint8_t>& out, const char* kind, const char* id, uint32_t version, uint32_t size,
                 const char* name)
{
    PutAIU32(out, Chunky::MakeID(kind));
    PutAIU32(out, Chunky::MakeID(id));
    PutAIU32(out, version);
    PutAIU32(out, size);
    PutAIU32(out, static_cast<uint32_t>(std::strlen(name)));
    out.insert(out.end(), name, name + std::strlen(name));
}

// One saved player with an empty "AI Data" folder and the given GAII payload
// size (4 is right).
std::vector<uint8_t> OnePlayerList(uint32_t listVersion, uint32_t playerId, uint32_t idBytes = 4)
{
    std::vector<uint8_t> out;
    // Header, name and payload: 20 + 5 + 4 = 29 for the id chunk, 20 + 7 = 27 for the empty
    // folder. The list's payload is then 20 + 29 + 27 = 76 bytes, and the whole list 27 + 76 =
    // 103.
    const uint32_t idChunk = 20 + 5 + idBytes;
    const uint32_t dataChunk = 20 + 7;
    PutAIHeader(out, "FOLD", "GAIL", listVersion, 20 + idChunk + dataChunk, "Game AI");
    PutAIHeader(out, "FOLD", "GOAI", 2, idChunk + dataChunk, "");
    PutAIHeader(out, "DATA", "GAII", 2, idBytes, "AI ID");
    // Past four bytes the id repeats: id 7 in eight bytes is 07 00 00 00 07 00 00 00. With two
    // bytes only the low half is there.
    for (uint32_t i = 0; i < idBytes; ++i) out.push_back(static_cast<uint8_t>(playerId >> (8 * (i % 4))));
    PutAIHeader(out, "FOLD", "GAIF", 2, 0, "AI Data");
    return out;
}

} // namespace

// Compares the whole output, so a changed id, version, name or size fails here. The player id has
// four different bytes to show their order.
TEST_F(GameAITest, SavesTheListInItsFixedLayout)
{
    // Players whose own state is empty, so only the game's chunks remain.
    GameAI ai([] {}, [](int32_t id) { return std::make_unique<SubstituteAIPlayer>(id); });
    const Player player(0x01020304);
    ASSERT_TRUE(ai.CreateAIPlayer(player, 1, nullptr, nullptr));
    EXPECT_EQ(SaveBytes(ai), OnePlayerList(3, 0x01020304));

    std::vector<uint8_t> empty;
    PutAIHeader(empty, "FOLD", "GAIL", 3, 0, "Game AI");
    GameAI none([] {}, [](int32_t id) { return std::make_unique<SubstituteAIPlayer>(id); });
    EXPECT_EQ(SaveBytes(none), empty);
}

// Loading makes no players. It keeps the states, and CreateAIPlayer takes the one with its id and
// gives it to the new player after Init.
TEST_F(GameAITest, RoundTripRestoresStatesWhenThePlayersAreMade)
{
    std::unique_ptr<GameAI> saved = MakeAI();
    ASSERT_TRUE(Create(*saved, 2));
    ASSERT_TRUE(Create(*saved, 5));
    const std::vector<uint8_t> bytes = SaveBytes(*saved);
    saved->RemoveAll();

    std::unique_ptr<GameAI> loaded = MakeAI();
    LoadBytes(*loaded, bytes);
    EXPECT_EQ(loaded->GetSavedStateCount(), 2u);
    log.clear();
    ASSERT_TRUE(Create(*loaded, 5, 3));
    // A restored player gets no level.
    EXPECT_EQ(log, (std::vector<std::string>{"5:callback", "5:init", "5:load500"}));
    EXPECT_EQ(loaded->GetSavedStateCount(), 1u); // 2 waits for its player
    // The list header and one player of 100 bytes (ids, names, its state).
    EXPECT_EQ(SaveBytes(*loaded).size(), 27u + 100u);
    // One player is 20 bytes for the GOAI header, 29 for the id chunk, 27 for the "AI Data" header
    // and 24 for the state chunk, 100 in all. The state still waiting for player 2 is not in the
    // loaded AI's save.
    EXPECT_EQ(bytes.size(), 27u + 200u);
    loaded->RemoveAll();
}

// A state that cannot be loaded costs only the state: the half-loaded player is shut down and
// deleted, and a fresh one is made in its place.
TEST_F(GameAITest, BrokenStateRecreatesThePlayer)
{
    std::unique_ptr<GameAI> saved = MakeAI();
    ASSERT_TRUE(Create(*saved, 4));
    const std::vector<uint8_t> bytes = SaveBytes(*saved);
    saved->RemoveAll();

    std::unique_ptr<GameAI> loaded = MakeAI();
    LoadBytes(*loaded, bytes);
    // Set after the saved AI made its player, which would otherwise have used up the failure.
    failLoads = 1;
    log.clear();
    db::CaptureSink capture;
    ASSERT_TRUE(Create(*loaded, 4));
    EXPECT_TRUE(capture.Contains("GAME -- Failed to load AI player state, broken state"));
    // The log ends with the second init: the bad state is not tried again, and the replacement
    // gets no level either.
    EXPECT_EQ(log,
              (std::vector<std::string>{"4:callback", "4:init", "4:shutdown", "4:deleted", "4:callback", "4:init"}));
    EXPECT_EQ(loaded->GetSavedStateCount(), 0u);

    // When the second attempt cannot make a player, nothing is added.
    loaded->RemoveAll();
    // Needs its own factory: the first call makes a player that fails to load, the second returns
    // null. The counter lives in the lambda, hence mutable.
    auto refuseSecond = std::make_unique<GameAI>([] {},
                                                 [this, made = 0](int32_t id) mutable -> std::unique_ptr<AIPlayer> {
                                                     if (made++ > 0) return nullptr;
                                                     return std::make_unique<ScriptedAIPlayer>(id, log, true);
                                                 });
    LoadBytes(*refuseSecond, bytes);
    EXPECT_FALSE(Create(*refuseSecond, 4));
    EXPECT_FALSE(refuseSecond->HasAIPlayer(4));
}

TEST_F(GameAITest, ReaderRefusesBrokenLists)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int type;
    };
    std::vector<uint8_t> oversized = OnePlayerList(3, 1);
    // Byte 12 is the low byte of the size, after kind, id and version. It turns 76 into 255.
    oversized[12] = 0xFF; // the list's payload size runs past the end
    std::vector<uint8_t> truncated = OnePlayerList(3, 1);
    truncated.resize(truncated.size() - 10);
    std::vector<uint8_t> badDataFolder = OnePlayerList(3, 1);
    // The last header takes up the final 27 bytes, and its size is again at offset 12.
    badDataFolder[badDataFolder.size() - 27 + 12] = 9; // "AI Data" claims bytes that are not there
    const Case cases[] = {
        {"short id", OnePlayerList(3, 1, 2), Chunky::Error_BadData},
        {"oversized list", oversized, Chunky::Error_BadData},
        {"truncated", truncated, Chunky::Error_BadData},
        {"oversized data folder", badDataFolder, Chunky::Error_BadData},
        {"no list", {}, Chunky::Error_BadData},
        {"older list", OnePlayerList(2, 1), Chunky::Error_Version},
        {"newer list", OnePlayerList(4, 1), Chunky::Error_Version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GameAI> ai = MakeAI();
        try {
            LoadBytes(*ai, c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const Chunky::Exception& error) {
            EXPECT_EQ(error.GetType(), c.type);
            if (std::string(c.what) == "older list") {
                EXPECT_STREQ(error.what(), "");
            }
        }
        // Holds also for a fault in the last folder, behind an intact id chunk: a list is taken
        // whole or not at all.
        EXPECT_EQ(ai->GetSavedStateCount(), 0u);
    }
    // A longer id chunk is read for its first four bytes.
    std::unique_ptr<GameAI> ai = MakeAI();
    LoadBytes(*ai, OnePlayerList(3, 7, 8));
    EXPECT_EQ(ai->GetSavedStateCount(), 1u);
}

// The option does not stop players from being made: creation succeeds, but the requested level 2
// is replaced by 0.
TEST_F(GameAITest, NoAIOptionGivesLevelZero)
{
    const char* argv[] = {"gravetide", "-noai", "-useairemotetool"};
    Plat::Options::SetCommandLine(3, argv);
    ASSERT_TRUE(Plat::Options::Setup());
    db::CaptureSink capture;
    std::unique_ptr<GameAI> ai = MakeAI();
    EXPECT_FALSE(ai->IsEnabled());
    EXPECT_TRUE(capture.Contains("AI Disabled with the -noai parameter"));
    ASSERT_TRUE(Create(*ai, 3, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"3:callback", "3:init", "3:level0"}));
    ai->RemoveAll();

    // Setup with an empty command line drops -noai, and an AI made afterwards is enabled.
    Plat::Options::SetCommandLine(0, nullptr);
    ASSERT_TRUE(Plat::Options::Setup());
    std::unique_ptr<GameAI> enabled = MakeAI();
    EXPECT_TRUE(enabled->IsEnabled());
    log.clear();
    ASSERT_TRUE(Create(*enabled, 3, 2));
    EXPECT_EQ(log.back(), "3:level2");
    enabled->RemoveAll();
}

TEST_F(GameAITest, CreateUpdateAndRemove)
{
    db::CaptureSink capture;
    std::unique_ptr<GameAI> ai = MakeAI();
    ASSERT_TRUE(Create(*ai, 1));
    ASSERT_TRUE(Create(*ai, 2));
    ASSERT_TRUE(Create(*ai, 3));
    EXPECT_EQ(callbacks, 3); // the players hold the game's callback
    EXPECT_FALSE(Create(*ai, 2));
    EXPECT_TRUE(capture.Contains("GAME -- Failed to create duplicate AI player"));
    refuse = {9};
    EXPECT_FALSE(Create(*ai, 9));
    EXPECT_TRUE(capture.Contains("GAME -- Failed to create AI player"));
    EXPECT_FALSE(ai->HasAIPlayer(9));
    EXPECT_EQ(ai->GetAIPlayerCount(), 3u);
    EXPECT_EQ(ai->FindAIPlayer(2)->GetPlayerID(), 2);
    EXPECT_EQ(ai->FindAIPlayer(4), nullptr);

    log.clear();
    ai->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"1:update", "2:update", "3:update"}));

    log.clear();
    ai->RemoveAIPlayer(2);
    ai->RemoveAIPlayer(7); // none: nothing happens
    EXPECT_EQ(log, (std::vector<std::string>{"2:shutdown", "2:deleted"}));
    ASSERT_TRUE(Create(*ai, 4));
    log.clear();
    ai->RemoveAll();
    // Last made goes first: with 2 gone and 4 added the players are 1, 3 and 4. Each is shut down
    // and deleted before the next one is touched.
    EXPECT_EQ(log, (std::vector<std::string>{"4:shutdown", "4:deleted", "3:shutdown", "3:deleted", "1:shutdown",
                                             "1:deleted"}));
    EXPECT_EQ(ai->GetAIPlayerCount(), 0u);
}

TEST(SubstituteAIPlayer, MadeOnlyForPlayersTheRulesCanRun)
{
    class OddPlayersAI final : public AIInterface {
    public:
        std::unique_ptr<AIPlayer> CreateAIPlayer(int32_t simPlayerId) override
        {
            if (simPlayerId % 2 != 1) return nullptr;
            return std::make_unique<SubstituteAIPlayer>(simPlayerId);
        }
    } rules;
    EXPECT_EQ(CreateAIPlayerFrom(nullptr, 1), nullptr);
    EXPECT_EQ(CreateAIPlayerFrom(&rules, 2), nullptr);
    std::unique_ptr<AIPlayer> player = CreateAIPlayerFrom(&rules, 3);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetPlayerID(), 3);
    // Filled with non-zero values to show that the reply is cleared. The bytes are unsigned, so
    // the sum below is 0 only if both are.
    uint8_t reply[4] = {1, 2, 3, 4};
    player->OnRemoteToolMessage("x", 1, reply, sizeof(reply));
    EXPECT_EQ(reply[0] + reply[3], 0);
}

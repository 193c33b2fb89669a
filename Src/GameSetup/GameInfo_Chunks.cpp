// The chunk tree of a game description, stored in saved games (section
// "Game Information") and recorded games:
//
//   WMAN folder v1   SDSC data v2: the scenario (world manager)
//   BASE data v5     i32 game type, u32 seat count, u32 seed,
//                    u32 option count, per option u32 choice + i32 id,
//                    bool tutorial (v2), wide name (v3), i32 difficulty (v3),
//                    u32 win-condition count + i32 ids (v4),
//                    bool campaign battle (v4), u32 campaign value (v5)
//   GPLY folder v2   per seat:
//     INFO data v7   wide name, i32 type (5 and 6 stored as 7), u32 team,
//                    narrow race, bool random race (v3), u64 sim id,
//                    u64 user id, i32 AI difficulty, narrow army name (v2),
//                    2 float ratios (v4), 4 i32 values in the order
//                    0, 2, 1, 3 (v5), 2 float extras (v6), float scale (v7)
//     TCUC, TCBD, TCBN folders: team colour, badge, banner (when set)
//
// Counts are checked before anything is sized from them: more seats than
// the game supports, or more options or win conditions than the bounds,
// is broken data (Chunky::Exception, type 7).
#include "Src/GameSetup/GameInfo.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <exception>

namespace {

constexpr uint32_t kWman = Chunky::MakeID("WMAN");
constexpr uint32_t kBase = Chunky::MakeID("BASE");
constexpr uint32_t kGply = Chunky::MakeID("GPLY");
constexpr uint32_t kInfo = Chunky::MakeID("INFO");
constexpr uint32_t kTcuc = Chunky::MakeID("TCUC");
constexpr uint32_t kTcbd = Chunky::MakeID("TCBD");
constexpr uint32_t kTcbn = Chunky::MakeID("TCBN");

constexpr uint32_t kWmanVersion = 1;
constexpr uint32_t kBaseVersion = 5;
constexpr uint32_t kGplyVersion = 2;
constexpr uint32_t kInfoVersion = 7;

// Sizes in characters, not bytes: a wide buffer of 1024 takes 2048 bytes. The short player name is
// read on the stack, the longer texts into vectors.
constexpr size_t kGameNameReadSize = 1024;
constexpr size_t kPlayerNameReadSize = 64;
constexpr size_t kTextReadSize = 1024;

} // namespace

// Field order here is the format: ReadChunks reads the same sequence with no tags between fields,
// so a new field needs a higher chunk version and a matching version test in the reader. The
// result only tells whether the scenario reference was written with its checksum; the rest is
// written in either case.
bool GameInfo::WriteChunks(Chunky& chunky, GameInfo& info)
{
    chunky.WriteFolderChunk(kWman, kWmanVersion);
    const bool summed = GetWorldManager().WriteScenarioReference(chunky, info.m_scenario);
    chunky.PopChunk();

    chunky.WriteDataChunk(kBase, kBaseVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    adapter.Write(static_cast<int32_t>(info.m_gameType));
    // The seat count is stored only here. The reader sizes its seats from it and then expects
    // exactly that many GPLY folders, so the loop below must write one for each seat, closed ones
    // included.
    adapter.Write(info.GetPlayerCount());
    adapter.Write(info.m_randomSeed);
    adapter.Write(static_cast<uint32_t>(info.m_options.size()));
    for (const GameOption& option : info.m_options) {
        adapter.Write(option.choice);
        adapter.Write(option.id);
    }
    adapter.Write(info.m_tutorial);
    adapter.WriteString(info.m_name.data());
    adapter.Write(info.m_difficulty);
    adapter.Write(static_cast<uint32_t>(info.m_winConditions.size()));
    for (int32_t id : info.m_winConditions) adapter.Write(id);
    adapter.Write(info.m_campaignBattle);
    // The slot is always written to keep the layout fixed, but a value left over outside a
    // campaign battle is stored as 0: with the flag false and a value of 7, the file holds 0.
    adapter.Write(info.m_campaignBattle ? info.m_campaignValue : 0u);
    chunky.PopChunk();

    for (const GameInfoPlayer& player : info.m_players) WritePlayerChunk(chunky, player);
    if (!summed) dbTracef("GAMEINFO -- game description stored without a scenario checksum");
    return summed;
}

void GameInfo::WritePlayerChunk(Chunky& chunky, const GameInfoPlayer& player)
{
    chunky.WriteFolderChunk(kGply, kGplyVersion);
    chunky.WriteDataChunk(kInfo, kInfoVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    adapter.WriteString(player.name);
    // Only the copy is changed, so the live seat keeps its type while the stored one loses the
    // difference: a Missing seat reads back as Closed.
    PlayerType stored = player.type;
    if (stored == PlayerType::MissingObserver || stored == PlayerType::Missing) stored = PlayerType::Closed;
    adapter.Write(static_cast<int32_t>(stored));
    adapter.Write(player.team);
    adapter.WriteString(player.race);
    adapter.Write(player.randomRace);
    adapter.Write(player.simPlayerId);
    adapter.Write(player.userId);
    adapter.Write(player.aiDifficulty);
    adapter.WriteString(player.armyName);
    adapter.Write(player.metaMapRatios[0]);
    adapter.Write(player.metaMapRatios[1]);
    // The order 0, 2, 1, 3 must stay the same in ReadPlayerChunk. Values 10, 20, 30, 40 are
    // written as 10, 30, 20, 40, and the reader puts them back into elements 0, 2, 1, 3, which
    // restores the original array.
    adapter.Write(player.metaMapValues[0]);
    adapter.Write(player.metaMapValues[2]);
    adapter.Write(player.metaMapValues[1]);
    adapter.Write(player.metaMapValues[3]);
    adapter.Write(player.metaMapExtras[0]);
    adapter.Write(player.metaMapExtras[1]);
    adapter.Write(player.metaMapScale);
    chunky.PopChunk();

    // Badge and banner are stored only along with a team colour; a seat without a colour writes
    // none of the three folders.
    if (player.teamColour) {
        GameInfoServices& services = GameInfoServices::Get();
        services.WriteUserChoiceChunk(chunky, *player.teamColour);
        if (player.badge) services.WriteBadgeChunk(chunky, *player.badge);
        if (player.banner) services.WriteBannerChunk(chunky, *player.banner);
    }
    chunky.PopChunk();
}

// Fills a seat that SetPlayerCount has already made. Fields that the stored INFO version lacks are
// not touched, so they keep the values the seat was made with. A version 1 chunk supplies just
// name, type, team, race, the two ids and the AI difficulty.
void GameInfo::ReadPlayerChunk(Chunky& chunky, GameInfoPlayer& player)
{
    chunky.ReadFolderChunk(kGply, kGplyVersion);
    const Chunky::ChunkHeader info = chunky.ReadDataChunk(kInfo, kInfoVersion);
    const uint32_t version = info.GetVersion();
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    char16_t name[kPlayerNameReadSize];
    adapter.ReadString(name, kPlayerNameReadSize);
    player.name = name;
    player.type = static_cast<PlayerType>(adapter.ReadInt32());
    player.team = adapter.ReadUInt32();
    {
        std::vector<char> race(kTextReadSize);
        adapter.ReadString(race.data(), race.size());
        player.race = race.data();
    }
    // This field lies in the middle of the chunk, so the version test also protects what follows:
    // reading it from a version 2 chunk would take bytes of the sim id and shift each later field.
    if (version > 2) player.randomRace = adapter.ReadBool();
    player.simPlayerId = adapter.ReadUInt64();
    player.userId = adapter.ReadUInt64();
    player.aiDifficulty = adapter.ReadInt32();
    if (version > 1) {
        std::vector<char> army(kTextReadSize);
        adapter.ReadString(army.data(), army.size());
        player.armyName = army.data();
    }
    if (version > 3) {
        player.metaMapRatios[0] = adapter.ReadFloat();
        player.metaMapRatios[1] = adapter.ReadFloat();
    }
    if (version > 4) {
        player.metaMapValues[0] = adapter.ReadInt32();
        player.metaMapValues[2] = adapter.ReadInt32();
        player.metaMapValues[1] = adapter.ReadInt32();
        player.metaMapValues[3] = adapter.ReadInt32();
    }
    if (version > 5) {
        player.metaMapExtras[0] = adapter.ReadFloat();
        player.metaMapExtras[1] = adapter.ReadFloat();
    }
    if (version > 6) player.metaMapScale = adapter.ReadFloat();
    chunky.PopChunk();

    GameInfoServices& services = GameInfoServices::Get();
    Chunky::ChunkHeader next;
    while (chunky.PeekNextChunk(next)) {
        if (next.GetID() == kTcbd) {
            player.badge = services.ReadBadgeChunk(chunky);
        } else if (next.GetID() == kTcbn) {
            player.banner = services.ReadBannerChunk(chunky);
        } else if (next.GetID() == kTcuc) {
            player.teamColour = services.ReadUserChoiceChunk(chunky);
        }
    }
    chunky.PopChunk();
}

// Reports failure twice: the exception goes on to the caller, and m_loadStatus keeps the kind of
// failure for anyone who looks at the description afterwards. On failure the description is
// cleared, so a half-read one is never left behind.
void GameInfo::ReadChunks(Chunky& chunky, GameInfo& info)
{
    // Clearing comes first because options and win conditions are appended below, and because
    // fields absent from older versions are left as they are.
    info.Clear();
    info.m_loadStatus = LoadStatus::Ok;
    try {
        chunky.ReadFolderChunk(kWman, kWmanVersion);
        ScenarioInfo scenario;
        WorldManager::ReadScenarioReference(chunky, scenario);
        info.m_scenario.Assign(scenario);
        chunky.PopChunk();

        const Chunky::ChunkHeader base = chunky.ReadDataChunk(kBase, kBaseVersion);
        const uint32_t version = base.GetVersion();
        ByteStreamAdapter& adapter = chunky.GetAdapter();
        info.m_gameType = static_cast<GameType>(adapter.ReadInt32());
        // The limit is checked before SetPlayerCount, so a damaged count cannot cause a huge
        // allocation. The seats made here are the ones the GPLY loop fills.
        info.SetPlayerCount(Chunky::CheckCountLimit(adapter.ReadUInt32(), kMaxSeats, "seat"));
        info.m_randomSeed = adapter.ReadUInt32();
        const uint32_t optionCount = Chunky::CheckCountLimit(adapter.ReadUInt32(), kMaxStoredOptions, "option");
        for (uint32_t i = 0; i < optionCount; ++i) {
            GameOption option;
            option.choice = adapter.ReadUInt32();
            option.id = adapter.ReadInt32();
            // Entries are added directly, not through SetOptions, so stored options are kept as
            // they were even if the loaded game-rules library would reject them.
            // ValidateAgainstMod is the check for that.
            info.m_options.push_back(option);
        }
        if (version >= 2) info.m_tutorial = adapter.ReadBool();
        if (version > 2) {
            std::vector<char16_t> name(kGameNameReadSize);
            adapter.ReadString(name.data(), name.size());
            info.SetGameName(name.data());
            info.m_difficulty = adapter.ReadInt32();
        }
        if (version > 3) {
            const uint32_t count =
                Chunky::CheckCountLimit(adapter.ReadUInt32(), kMaxStoredWinConditions, "win condition");
            for (uint32_t i = 0; i < count; ++i) info.m_winConditions.push_back(adapter.ReadInt32());
            info.m_campaignBattle = adapter.ReadBool();
        }
        // A version 4 chunk has the campaign flag but no value, so the value stays as Clear left
        // it.
        if (version > 4) info.m_campaignValue = adapter.ReadUInt32();
        chunky.PopChunk();

        for (GameInfoPlayer& player : info.m_players) ReadPlayerChunk(chunky, player);
    } catch (const Chunky::Exception&) {
        // The status is set after Clear so that clearing cannot overwrite it. The bare throw
        // passes on the original exception with its type intact.
        info.Clear();
        info.m_loadStatus = LoadStatus::ChunkError;
        throw;
    } catch (const std::exception&) {
        info.Clear();
        info.m_loadStatus = LoadStatus::OtherError;
        throw;
    }

    // This check stands outside the try block on purpose of order: thrown inside, its exception
    // would reach the handlers above, which would replace ScenarioMissing with their own status.
    if (GetWorldManager().ValidateScenario(info.m_scenario, false) != WorldManager::Validate_Ok) {
        info.Clear();
        info.m_loadStatus = LoadStatus::ScenarioMissing;
        Chunky::ThrowBadData("savegame missing original scenario");
    }
}

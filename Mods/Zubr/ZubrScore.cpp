/*
 * Counts each player's units while a game runs and serves the final figures as table cells.
 * GameTally::Capture compares the entities a player owns now with the list stored at the capture
 * before, and books the difference as fielded and lost; CountRaised feeds the raised figure
 * separately. Write and Read carry the counts and that list through a saved game, so the first
 * capture after a load continues from it. Score works on its own ScoreRecord and finds cells
 * through constant column tables whose function pointers pick the figure.
 */
#include "Mods/Zubr/ZubrScore.h"

#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

namespace Zubr {
namespace {

// Null for scenery, which is how the callers leave trees and the like out of the counts. The
// pointer leads into the given tally and is good only as long as that row stays in place.
UnitCounts* CountsOf(PlayerTally& tally, UnitKind kind)
{
    switch (kind) {
    case UnitKind::Walker: return &tally.walkers;
    case UnitKind::Totem: return &tally.totems;
    default: return nullptr;
    }
}

struct ScoreColumn {
    const char16_t* title;
    int32_t kind;
    int32_t best;
    // The lambdas in the tables capture nothing, so they convert to plain function pointers and
    // the tables can be constexpr.
    int32_t (*number)(const ScorePlayer&); // null for a text column
};

struct ScoreTab {
    const char16_t* title;
    std::span<const ScoreColumn> columns;
};

constexpr ScoreColumn kArmyColumns[] = {
    {u"Team", ScoreInterface::kText, ScoreInterface::kNoBest, nullptr},
    {u"Fielded", ScoreInterface::kNumber, ScoreInterface::kNoBest,
     [](const ScorePlayer& p) { return p.walkers.fielded; }},
    {u"Raised", ScoreInterface::kNumber, ScoreInterface::kHighestBest,
     [](const ScorePlayer& p) { return p.walkers.raised; }},
    {u"Lost", ScoreInterface::kNumber, ScoreInterface::kLowestBest,
     [](const ScorePlayer& p) { return p.walkers.lost; }},
    {u"Standing", ScoreInterface::kNumber, ScoreInterface::kHighestBest,
     [](const ScorePlayer& p) { return p.walkers.standing; }},
};

constexpr ScoreColumn kTotemColumns[] = {
    {u"Fielded", ScoreInterface::kNumber, ScoreInterface::kNoBest,
     [](const ScorePlayer& p) { return p.totems.fielded; }},
    {u"Lost", ScoreInterface::kNumber, ScoreInterface::kLowestBest, [](const ScorePlayer& p) { return p.totems.lost; }},
    {u"Standing", ScoreInterface::kNumber, ScoreInterface::kHighestBest,
     [](const ScorePlayer& p) { return p.totems.standing; }},
};

// The position in this array is the tab number, so the order must agree with Score::kArmyTab (0)
// and Score::kTotemTab (1).
constexpr ScoreTab kScoreTabs[] = {
    {u"Army", kArmyColumns},
    {u"Totems", kTotemColumns},
};

// Null for a tab or column outside the tables, which the Score methods turn into an empty text or
// a default. Tab 1 with column 3 gives null, since the totem columns run from 0 to 2.
const ScoreColumn* FindScoreColumn(int32_t tab, int32_t column)
{
    if (tab < 0 || tab >= static_cast<int32_t>(std::size(kScoreTabs)) || column < 0) return nullptr;
    const std::span<const ScoreColumn> columns = kScoreTabs[tab].columns;
    return static_cast<size_t>(column) < columns.size() ? &columns[static_cast<size_t>(column)] : nullptr;
}

// Bytes left to read: to the adapter's limit (the open chunk's end) or the
// stream's end.
uint64_t TallyBytesLeft(ByteStreamAdapter& adapter)
{
    ByteStream* stream = adapter.GetStream();
    const uint64_t end = std::min(adapter.GetReadLimit(), stream->GetLength());
    const uint64_t at = stream->GetPosition();
    // The values are unsigned: a plain subtraction with the position past the end would wrap to a
    // huge number and let any count through in Read.
    return end > at ? end - at : 0;
}

void ThrowBrokenTally(const char* what)
{
    throw Chunky::Exception(std::string("Zubr tally: ") + what, Chunky::Error_BadData);
}

// Three of the six counts in Read's kPlayerBytes; the order must match ReadCounts. The standing
// figure is left out because Capture recounts it from zero.
void WriteCounts(ByteStreamAdapter& adapter, const UnitCounts& counts)
{
    adapter.Write(counts.fielded);
    adapter.Write(counts.raised);
    adapter.Write(counts.lost);
}

UnitCounts ReadCounts(ByteStreamAdapter& adapter)
{
    UnitCounts counts;
    counts.fielded = adapter.ReadInt32();
    counts.raised = adapter.ReadInt32();
    counts.lost = adapter.ReadInt32();
    return counts;
}

std::u16string TeamText(int32_t team)
{
    // Teams count from 0 but show from 1, so team 0 reads "Team 1". Widening first keeps the
    // addition from overflowing at the largest int32_t.
    const std::string digits = std::to_string(static_cast<int64_t>(team) + 1);
    return u"Team " + std::u16string(digits.begin(), digits.end());
}

} // namespace

// The unit table decides first, so a moving blueprint it does not name is still scenery. Among
// units only a speed above zero makes a walker.
UnitKind KindOf(const EntityBlueprint* blueprint)
{
    if (!IsUnitBlueprint(blueprint)) return UnitKind::Scenery;
    return blueprint->m_speed > 0.0f ? UnitKind::Walker : UnitKind::Totem;
}

// Adds a row on first sight of an id. The push may move the whole vector, so a reference from an
// earlier call must not be used after a later one.
PlayerTally& GameTally::Entry(int32_t playerId)
{
    for (PlayerTally& tally : m_players)
        if (tally.id == playerId) return tally;
    m_players.push_back(PlayerTally{});
    m_players.back().id = playerId;
    return m_players.back();
}

const PlayerTally* GameTally::Find(int32_t playerId) const
{
    for (const PlayerTally& tally : m_players)
        if (tally.id == playerId) return &tally;
    return nullptr;
}

void GameTally::CountRaised(int32_t playerId, const EntityBlueprint& product)
{
    // Entry lets this count come before any capture; such a row has an empty name and team 0 until
    // Capture fills them in.
    PlayerTally& tally = Entry(playerId);
    if (UnitCounts* counts = CountsOf(tally, KindOf(&product))) ++counts->raised;
}

void GameTally::Capture(const World& world)
{
    m_frames = world.GetGameTicks();
    m_gameOver = world.IsGameOver();
    // The list being built swaps with the player's, so a game's frames
    // reuse the same few buffers.
    std::vector<std::pair<uint32_t, UnitKind>>& now = m_scratch;
    for (size_t i = 0; i < world.GetPlayerCount(); ++i) {
        const Player& player = *world.GetPlayerAt(i);
        PlayerTally& tally = Entry(player.GetID());
        tally.team = player.GetTeam();
        tally.name = player.GetName();
        tally.dead = player.IsPlayerDead();
        // Standing is recounted each time while fielded and lost accumulate. A second capture of
        // an unchanged world therefore changes nothing, which the extra one in ZubrWorld's
        // destructor relies on.
        tally.walkers.standing = 0;
        tally.totems.standing = 0;
        const std::vector<uint32_t>& ids = player.GetEntityIDs();
        // After a swap the scratch list holds the previous player's old entities.
        now.clear();
        now.reserve(ids.size());
        // Both lists ascend: one merge finds the units that came and went.
        size_t before = 0;
        const auto lose = [&tally](UnitKind kind) {
            if (UnitCounts* counts = CountsOf(tally, kind)) ++counts->lost;
        };
        // With walkers 3, 5, 9 stored and 5, 9, 12 owned now, 3 is lost, 5 and 9 carry over and 12
        // is fielded: fielded goes from 3 to 4, lost from 0 to 1, and standing is 3 again.
        for (uint32_t id : ids) {
            while (before < tally.owned.size() && tally.owned[before].first < id) lose(tally.owned[before++].second);
            UnitKind kind;
            if (before < tally.owned.size() && tally.owned[before].first == id) {
                // The stored kind is kept rather than worked out again, so a unit is lost under
                // the same kind it was fielded as.
                kind = tally.owned[before++].second;
            } else {
                const Entity* entity = world.GetEntity(id);
                // An id the world cannot resolve is stored as scenery, and stays so in later
                // captures while the player owns it.
                kind = KindOf(entity ? entity->GetBlueprint() : nullptr);
                if (UnitCounts* counts = CountsOf(tally, kind)) ++counts->fielded;
            }
            if (UnitCounts* counts = CountsOf(tally, kind)) ++counts->standing;
            now.emplace_back(id, kind);
        }
        while (before < tally.owned.size()) lose(tally.owned[before++].second);
        tally.owned.swap(now);
    }
}

// One player with two entities takes 47 bytes: 5 for the flag and player count, 32 for the player
// and 5 for each entity.
void GameTally::Write(ByteStreamAdapter& adapter) const
{
    adapter.Write(static_cast<uint8_t>(m_timeLimit ? 1 : 0));
    adapter.Write(static_cast<uint32_t>(m_players.size()));
    for (const PlayerTally& tally : m_players) {
        adapter.Write(tally.id);
        WriteCounts(adapter, tally.walkers);
        WriteCounts(adapter, tally.totems);
        adapter.Write(static_cast<uint32_t>(tally.owned.size()));
        for (const auto& [id, kind] : tally.owned) {
            adapter.Write(id);
            adapter.Write(static_cast<uint8_t>(kind));
        }
    }
}

void GameTally::Read(ByteStreamAdapter& adapter)
{
    // The least a player can take: id, six counts and the entity count, 32 bytes in all.
    constexpr uint64_t kPlayerBytes = 4 + 6 * 4 + 4;
    constexpr uint64_t kEntityBytes = 4 + 1;
    const uint8_t timeLimit = adapter.ReadUInt8();
    if (timeLimit > 1) ThrowBrokenTally("bad time-limit flag");
    const uint32_t players = adapter.ReadUInt32();
    // Checked before the vector is sized, so a broken count cannot ask for huge memory. Dividing
    // avoids the overflow a multiplication could bring; with 100 bytes left, at most 3 players
    // pass.
    if (players > TallyBytesLeft(adapter) / kPlayerBytes) ThrowBrokenTally("more players than data");
    std::vector<PlayerTally> read(players);
    for (PlayerTally& tally : read) {
        tally.id = adapter.ReadInt32();
        tally.walkers = ReadCounts(adapter);
        tally.totems = ReadCounts(adapter);
        const uint32_t entities = adapter.ReadUInt32();
        if (entities > TallyBytesLeft(adapter) / kEntityBytes) ThrowBrokenTally("more entities than data");
        tally.owned.reserve(entities);
        for (uint32_t i = 0; i < entities; ++i) {
            const uint32_t id = adapter.ReadUInt32();
            const uint8_t kind = adapter.ReadUInt8();
            // The range test must come before the cast and relies on Totem being the last
            // enumerator.
            if (kind > static_cast<uint8_t>(UnitKind::Totem)) ThrowBrokenTally("unknown unit kind");
            // Capture's merge needs strictly ascending ids; out of order, it would book units as
            // lost and fielded again. Duplicates are refused too.
            if (!tally.owned.empty() && id <= tally.owned.back().first) ThrowBrokenTally("entity ids out of order");
            tally.owned.emplace_back(id, static_cast<UnitKind>(kind));
        }
    }
    // Every check that can throw lies behind, so the members change together or not at all.
    m_timeLimit = timeLimit != 0;
    m_players = std::move(read);
}

int32_t Score::IndexOf(int32_t playerId) const
{
    for (size_t i = 0; i < m_record.players.size(); ++i)
        if (m_record.players[i].id == playerId) return static_cast<int32_t>(i);
    return -1;
}

void Score::GetWinCondition(LocString& out)
{
    out = LocString(m_record.winCondition);
}

// Takes a position in the record, unlike the other player queries, which take the id returned
// here.
int32_t Score::GetPlayerID(int32_t index)
{
    return index >= 0 && index < GetPlayerCount() ? m_record.players[static_cast<size_t>(index)].id : -1;
}

int32_t Score::GetPlayerResult(int32_t playerId)
{
    const int32_t index = IndexOf(playerId);
    return index >= 0 ? m_record.players[static_cast<size_t>(index)].result : kUndecided;
}

void Score::GetPlayerName(LocString& out, int32_t playerId)
{
    const int32_t index = IndexOf(playerId);
    out = LocString(index >= 0 ? m_record.players[static_cast<size_t>(index)].name : std::u16string());
}

// True when A belongs before B. With A lost, B won and C won in the record, the order is B, C, A.
// A player compared with itself gives false, as does an unknown id.
bool Score::GetPlayerOrder(int32_t playerA, int32_t playerB)
{
    const int32_t a = IndexOf(playerA);
    const int32_t b = IndexOf(playerB);
    if (a < 0 || b < 0) return false;
    const bool aWon = m_record.players[static_cast<size_t>(a)].result == kWon;
    const bool bWon = m_record.players[static_cast<size_t>(b)].result == kWon;
    if (aWon != bWon) return aWon;
    return a < b;
}

int32_t Score::GetTabCount()
{
    return static_cast<int32_t>(std::size(kScoreTabs));
}

void Score::GetTabTitle(LocString& out, int32_t tab)
{
    out = LocString(tab >= 0 && tab < GetTabCount() ? kScoreTabs[tab].title : u"");
}

bool Score::HasColumn(int32_t tab, int32_t column)
{
    return FindScoreColumn(tab, column) != nullptr;
}

void Score::GetColumnTitle(LocString& out, int32_t tab, int32_t column)
{
    const ScoreColumn* found = FindScoreColumn(tab, column);
    out = LocString(found ? found->title : u"");
}

int32_t Score::GetColumnKind(int32_t tab, int32_t column)
{
    const ScoreColumn* found = FindScoreColumn(tab, column);
    return found ? found->kind : kNumber;
}

int32_t Score::GetBestRule(int32_t tab, int32_t column)
{
    const ScoreColumn* found = FindScoreColumn(tab, column);
    return found ? found->best : kNoBest;
}

int32_t Score::GetNumber(int32_t tab, int32_t column, int32_t playerId)
{
    const ScoreColumn* found = FindScoreColumn(tab, column);
    const int32_t index = IndexOf(playerId);
    // A text column has no number function, so it yields 0 instead of a call through null.
    if (!found || !found->number || index < 0) return 0;
    return found->number(m_record.players[static_cast<size_t>(index)]);
}

void Score::GetText(LocString& out, int32_t tab, int32_t column, int32_t playerId)
{
    // Emptied first, so a number column, a missing column or an unknown player gives an empty
    // text.
    out = LocString();
    const ScoreColumn* found = FindScoreColumn(tab, column);
    const int32_t index = IndexOf(playerId);
    // The one text column: the team.
    if (found && found->kind == kText && index >= 0)
        out = LocString(TeamText(m_record.players[static_cast<size_t>(index)].team));
}

void Score::GetSecondText(LocString& out, int32_t, int32_t, int32_t)
{
    // No column of the Zubr summary has a second text.
    out = LocString();
}

} // namespace Zubr

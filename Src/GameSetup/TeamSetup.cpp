// Teams, computer players and random picks. Every random choice that peers
// must agree on is drawn from a fresh Random constructed with 4 and seeded
// with the description's seed, so equal descriptions give equal setups.
#include "Src/GameSetup/GameInfo.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Util/Random.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

RaceInterface* SetupRaces()
{
    return GameInfoServices::Get().GetRaceInterface();
}

// A missing race interface and a negative count both become 0, so callers have a single "no races"
// case to test.
int32_t RaceCount()
{
    RaceInterface* races = SetupRaces();
    return races ? std::max(races->GetRaceCount(), 0) : 0;
}

std::string RaceName(int32_t position)
{
    RaceInterface* races = SetupRaces();
    const char* name = races ? races->GetRaceName(position) : nullptr;
    return name ? name : "";
}

// These are the seats a computer player may take. An observer's seat is not one of them.
bool IsEmptySeat(PlayerType type)
{
    return type == PlayerType::MissingObserver || type == PlayerType::Missing || type == PlayerType::Closed;
}

Random SeededRandom(uint32_t seed)
{
    Random random(4);
    random.SetSeed(seed);
    return random;
}

bool Contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// Only the first three types hand out new teams. With any other type the players keep their
// grouping and just the gaps in the numbering are closed.
void GameInfo::AssignTeams()
{
    switch (m_teamType) {
    case TeamType::AutoTeams: FillAndDealTeams({}); break;
    case TeamType::FreeForAll: AssignTeamPerPlayer(); break;
    case TeamType::RandomTeams: FillAndRandomTeams(); break;
    default: CompactTeamNumbers(); break;
    }
}

// Tops up the players with computers towards equal teams. On return players is the count before
// the top-up, so callers add players and added for the total. False means there are no teams to
// fill. The caller's Random is used by reference, so its later draws follow on from the race draws
// made here; changing the number or order of draws changes the teams too.
bool GameInfo::AddComputers(bool dealt, const std::vector<int32_t>& excludedRaces, Random& random, uint32_t& players,
                            uint32_t& teams, uint32_t& added)
{
    const int32_t local = GetLocalPlayerIndex();
    // Computer players get the peer key of the local player, or 0xFFFFFFFF when there is no local
    // player.
    const uint32_t host =
        local >= 0 ? static_cast<uint32_t>(m_players[static_cast<size_t>(local)].peerKey) : 0xFFFFFFFFu;
    const uint32_t maxP = m_scenario.GetMaxPlayers();
    const uint32_t seatsToWalk = std::min(maxP, GetPlayerCount());

    uint32_t observers = 0;
    players = 0;
    for (uint32_t i = 0; i < GetPlayerCount(); ++i) {
        const PlayerType type = m_players[i].type;
        if (type == PlayerType::Observer && (!dealt || i < maxP)) ++observers;
        if (m_players[i].IsPlayer()) ++players;
    }
    teams = std::min(maxP, m_numTeams);
    if (teams == 0) {
        dbTracef("GAMEINFO -- no teams to fill (scenario seats %u, teams %u)", maxP, m_numTeams);
        return false;
    }
    if (teams > kMaxSeats) {
        dbTracef("GAMEINFO -- %u teams cut to %u", teams, kMaxSeats);
        teams = kMaxSeats;
    }

    uint32_t add = 0;
    // Rounds up to the next multiple of the team count: 4 players in 3 teams need 3 - 1 = 2 more,
    // while 6 in 3 need none.
    if (players % teams != 0) add = teams - players % teams;
    const uint32_t free = maxP - players - observers;
    if (free < add) add = free;

    const int32_t raceCount = RaceCount();
    // If all races were excluded, the redraw loop further down would never end, so this flag
    // switches the exclusion off. The loop here stops at the first race that is still allowed.
    bool allExcluded = dealt && raceCount > 1;
    for (int32_t r = 0; allExcluded && r < raceCount; ++r) allExcluded = Contains(excludedRaces, r);
    if (allExcluded) dbTracef("GAMEINFO -- every race is excluded; computers take any race");
    if (add > 0 && raceCount == 0) dbTracef("GAMEINFO -- no races to give the computer players");

    added = 0;
    for (uint32_t n = 0; n < add; ++n) {
        // The value seatsToWalk stands for "none found". The search starts from seat 0 each time,
        // because the seat filled in the last round is no longer empty.
        uint32_t seat = seatsToWalk;
        for (uint32_t i = 0; i < seatsToWalk; ++i) {
            if (IsEmptySeat(m_players[i].type)) {
                seat = i;
                break;
            }
        }
        if (seat == seatsToWalk) {
            dbTracef("GAMEINFO -- no empty seat left for %u more computer players", add - n);
            break;
        }
        int32_t race = random.GetMax(raceCount);
        if (dealt && raceCount > 1 && !allExcluded) {
            while (Contains(excludedRaces, race)) race = random.GetMax(raceCount);
        }
        GameInfoPlayer& player = m_players[seat];
        player.type = PlayerType::AI;
        player.name.clear();
        // The seat gets a definite race name at once, while randomRace still records that it was
        // drawn.
        player.race = RaceName(race);
        player.randomRace = true;
        player.ready = true;
        player.peerKey = host;
        ++added;
    }
    return true;
}

// Deals teams in seat order, so neighbours play together. It relies on the players sitting in the
// front seats, because the walk ends after as many seats as there are players.
void GameInfo::FillAndDealTeams(const std::vector<int32_t>& excludedRaces)
{
    Random random = SeededRandom(m_randomSeed);
    uint32_t players = 0, teams = 0, added = 0;
    if (!AddComputers(true, excludedRaces, random, players, teams, added)) return;

    const uint32_t total = players + added;
    const uint32_t per = total / teams;
    uint32_t extra = total % teams;
    uint32_t team = 0;
    uint32_t inTeam = 0;
    for (uint32_t i = 0; i < total && i < GetPlayerCount(); ++i) {
        GameInfoPlayer& player = m_players[i];
        if (!player.IsPlayer()) continue;
        player.team = team;
        ++inTeam;
        if (inTeam >= per) {
            // The first teams take one extra player each. With 5 players in 2 teams, per is 2 and
            // extra is 1: seats 0 to 2 get team 0, seats 3 and 4 team 1. With fewer players than
            // teams per is 0, this test fails and each player gets a team alone.
            if (extra > 0 && inTeam == per) {
                --extra;
            } else {
                ++team;
                inTeam = 0;
            }
        }
    }
}

// Draws a team for each player and draws again while that team is full. Race exclusions do not
// apply here.
void GameInfo::FillAndRandomTeams()
{
    Random random = SeededRandom(m_randomSeed);
    uint32_t players = 0, teams = 0, added = 0;
    if (!AddComputers(false, {}, random, players, teams, added)) return;

    const uint32_t total = players + added;
    const uint32_t per = total / teams;
    const uint32_t extra = total % teams;
    std::array<uint32_t, kMaxSeats> capacity{};
    std::array<uint32_t, kMaxSeats> members{};
    // The capacities add up to total: 7 players in 3 teams give 3, 2 and 2. The arrays hold
    // kMaxSeats entries, which is why AddComputers cuts the team count to that.
    for (uint32_t t = 0; t < teams; ++t) capacity[t] = per + (t < extra ? 1 : 0);
    uint32_t room = total;
    for (uint32_t i = 0; i < total && i < GetPlayerCount(); ++i) {
        GameInfoPlayer& player = m_players[i];
        if (!player.IsPlayer()) continue;
        if (room == 0) {
            // Cannot happen while the players sit in the front seats; never
            // draw for a team that cannot exist.
            dbTracef("GAMEINFO -- no team has room for seat %u", i);
            break;
        }
        uint32_t t = 0;
        // This ends only because room is above 0, which means some team still has a place.
        do {
            t = static_cast<uint32_t>(random.GetMax(static_cast<int>(teams)));
        } while (members[t] >= capacity[t]);
        ++members[t];
        --room;
        player.team = t;
    }
}

// The seat index serves as team number, so no two players share a team; numbers of seats without a
// player are skipped.
void GameInfo::AssignTeamPerPlayer()
{
    for (uint32_t i = 0; i < GetPlayerCount(); ++i) {
        if (m_players[i].IsPlayer()) m_players[i].team = i;
    }
}

// Closes gaps in the team numbers and keeps each group together. Teams 5, 2, 5 become 0, 1, 0: the
// first seat with a number above the free one decides which group moves, so the order follows the
// seats and not the old numbers.
void GameInfo::CompactTeamNumbers()
{
    for (uint32_t t = 0; t < kMaxSeats; ++t) {
        if (IsTeamUsed(t)) continue;
        size_t first = m_players.size();
        for (size_t i = 0; i < m_players.size(); ++i) {
            if (m_players[i].team > t) {
                first = i;
                break;
            }
        }
        if (first == m_players.size()) continue;
        const uint32_t old = m_players[first].team;
        // Starting at first is enough, since no earlier seat has a number above t and old is above
        // t.
        for (size_t i = first; i < m_players.size(); ++i) {
            if (m_players[i].team == old) m_players[i].team = t;
        }
    }
}

void GameInfo::NameComputerPlayers()
{
    if (m_gameType != GameType::Skirmish && m_gameType != GameType::Multi) return;
    int32_t counter = 1;
    for (GameInfoPlayer& player : m_players) {
        if (player.type != PlayerType::AI && player.type != PlayerType::RemoteAI) continue;
        char16_t digits[32];
        // A failed conversion leaves an empty text, so FormatText gets a terminated buffer either
        // way.
        if (!Localizer::ConvertNumber2Localized("%d", counter, digits)) digits[0] = 0;
        player.name = Localizer::FormatText(1500, digits).text;
        ++counter;
    }
}

// Gives the seat a scheme of its race that no other player of that race uses. When all are taken
// it settles for the first in the list, so duplicates are possible. Without any scheme the seat's
// colour is cleared.
void GameInfo::PickTeamColour(uint32_t index, bool shuffle)
{
    CheckIndex(index);
    GameInfoServices& services = GameInfoServices::Get();
    GameInfoPlayer& seat = m_players[index];
    std::vector<std::u16string> list;
    services.CollectSchemesForRace(seat.race, true, list);
    if (list.empty()) {
        seat.teamColour.reset();
        return;
    }
    std::vector<std::u16string> used;
    for (uint32_t i = 0; i < GetPlayerCount(); ++i) {
        const GameInfoPlayer& other = m_players[i];
        if (i == index || !other.IsPlayer() || !other.teamColour || other.race != seat.race) continue;
        used.push_back(services.GetForceName(*other.teamColour));
    }
    if (shuffle) {
        Random random = SeededRandom(m_randomSeed);
        // Each entry swaps with one at or before its own place. The generator starts from the
        // description's seed on each call, so the same list always comes out in the same order.
        for (size_t k = 1; k < list.size(); ++k) {
            std::swap(list[k], list[static_cast<size_t>(random.GetMax(static_cast<int>(k + 1)))]);
        }
    }
    const std::u16string* chosen = &list.front();
    for (const std::u16string& name : list) {
        if (std::find(used.begin(), used.end(), name) == used.end()) {
            chosen = &name;
            break;
        }
    }
    seat.teamColour = services.GetTeamColourForForce(*chosen);
}

// Picks the seat's race by replaying a sequence of draws: state.count says how many different
// races to pass over first. With 4 races and draws 2, 2, 0, 3, count 0 gives race 2, count 1 race
// 0 and count 2 race 3. AdvanceRandomRaceState moves the count on, so repeated picks go through
// the races without a repeat until it wraps.
void GameInfo::PickRandomRace(SlotRandomState& state, uint32_t index)
{
    CheckIndex(index);
    const int32_t raceCount = RaceCount();
    if (raceCount == 0) {
        dbTracef("GAMEINFO -- no races to pick from for seat %u", index);
        return;
    }
    Random random = SeededRandom(m_randomSeed);
    if (state.count != 0) {
        random.SetSeed(state.seed);
        random.SetIndex(state.index);
    } else {
        // Each seat starts at its own index, 255 apart, so seat 2 starts at 510. The start is
        // stored in the state so that later picks replay the same sequence.
        random.SetIndex(index * 255u);
        state.seed = random.GetSeed();
        state.index = random.GetIndex();
    }
    int32_t count = state.count;
    if (count < 0 || count >= raceCount) {
        // The state belongs to a mod with more races: wrap as the state's
        // advance does, so the draws below can end.
        dbTracef("GAMEINFO -- random race count %d out of range for %d races", count, raceCount);
        // The second modulo handles negative counts: with 4 races, -1 becomes 3 and 5 becomes 1.
        count = ((count % raceCount) + raceCount) % raceCount;
    }
    std::vector<int32_t> drawn;
    while (static_cast<int32_t>(drawn.size()) < count + 1) {
        const int32_t race = random.GetMax(raceCount);
        if (!Contains(drawn, race)) drawn.push_back(race);
    }
    GameInfoPlayer& seat = m_players[index];
    seat.race = RaceName(drawn.back());
    seat.randomRace = true;
    // The colour comes after the race, because the schemes are collected for the seat's new race.
    PickTeamColour(index, true);
}

// The race comes from std::rand and not from the description's seed, so equal descriptions can
// give different races here. The colour is still shuffled by the seed.
void GameInfo::PickRandomRaceUnseeded(uint32_t index)
{
    CheckIndex(index);
    const int32_t raceCount = RaceCount();
    if (raceCount == 0) {
        dbTracef("GAMEINFO -- no races to pick from for seat %u", index);
        return;
    }
    GameInfoPlayer& seat = m_players[index];
    seat.race = RaceName(std::rand() % raceCount);
    seat.randomRace = true;
    PickTeamColour(index, true);
}

// Changes only the state; the seat gets its next race at the next PickRandomRace. With 4 races the
// count runs 0, 1, 2, 3 and back to 0. A seat whose race was not drawn at random leaves the state
// alone.
void GameInfo::AdvanceRandomRaceState(SlotRandomState& state, uint32_t index) const
{
    CheckIndex(index);
    if (!m_players[index].randomRace) return;
    const int32_t next = state.count + 1;
    state.count = next == RaceCount() ? 0 : next;
}

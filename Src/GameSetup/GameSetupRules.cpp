// The rules a game description obeys before a game starts: the start check,
// the check against the game-rules library, normalised options and win
// conditions, scenario changes and single-player missions.
#include "Src/GameSetup/GameInfo.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <set>

namespace {

// Asked anew on each use, so a change of library takes effect at once; null without one.
RaceInterface* Races()
{
    return GameInfoServices::Get().GetRaceInterface();
}

// The position of a known win condition, or -1.
int32_t KnownWinConditionPosition(RaceInterface* races, int32_t id)
{
    if (!races || id == 0) return -1;
    const int32_t position = races->FindWinConditionByID(id);
    // A condition counts as known only if its name is not empty, so callers need no separate test
    // of the position they get back.
    const char* name = races->GetWinConditionName(position);
    return name && *name ? position : -1;
}

// The seat types that need a name and a ready mark in CheckCanStart. Computer seats need neither.
bool IsHumanOrObserver(PlayerType type)
{
    return type == PlayerType::Human || type == PlayerType::Remote || type == PlayerType::Observer;
}

} // namespace

bool IsWinConditionKnown(int32_t id)
{
    return KnownWinConditionPosition(Races(), id) >= 0;
}

bool IsWinConditionExclusive(int32_t id)
{
    RaceInterface* races = Races();
    const int32_t position = KnownWinConditionPosition(races, id);
    // A position of 0 or more also proves that races is not null, since the lookup answers -1
    // without a library; the order of the two operands matters.
    return position >= 0 && races->IsWinConditionExclusive(position);
}

bool IsWinConditionPrimary(int32_t id)
{
    RaceInterface* races = Races();
    const int32_t position = KnownWinConditionPosition(races, id);
    return position >= 0 && races->IsWinConditionPrimary(position);
}

// Without a library no choice is valid, so NormaliseOptions then empties the list and
// ValidateAgainstMod refuses any option.
bool IsOptionChoiceValid(int32_t id, uint32_t choice)
{
    RaceInterface* races = Races();
    return id != 0 && races && races->IsChoiceValid(id, choice);
}

// Stops at the first rule broken and gives its code in reason, so the order of the checks decides
// which problem a caller sees. It does not ask the game-rules library; ValidateAgainstMod covers
// races and options.
bool GameInfo::CheckCanStart(bool teamsCount, uint32_t& reason) const
{
    // When set, team numbers must be in range and at least two different ones must be in use.
    // ChosenTeams turns this on even if the caller did not ask for it.
    const bool teams = teamsCount || m_teamType == TeamType::ChosenTeams;
    reason = StartReason_Other;
    if (m_scenario.IsEmpty()) {
        reason = StartReason_NoScenario;
        return false;
    }
    if (m_players.empty()) {
        reason = StartReason_NoSeats;
        return false;
    }
    if (m_gameType != GameType::SinglePlayer && m_gameType != GameType::Skirmish && m_gameType != GameType::Multi) {
        reason = StartReason_Other;
        return false;
    }
    // With a playback file the seats and team settings are not examined; only the scenario, the
    // presence of seats and the game type have been checked by now.
    if (!m_playbackFile.empty()) {
        reason = StartReason_Ok;
        return true;
    }
    if (m_teamType == TeamType::AutoTeams && m_numTeams < 2) {
        reason = StartReason_TooFewAutoTeams;
        return false;
    }

    uint32_t remoteHumans = 0;
    uint32_t localHumans = 0;
    uint32_t players = 0;
    std::set<uint32_t> teamSet;
    for (const GameInfoPlayer& player : m_players) {
        // The range is tested on the raw number because the type may come from stored data, where
        // ReadPlayerChunk casts it without a check.
        const int32_t rawType = static_cast<int32_t>(player.type);
        if (rawType < 0 || rawType > 7) {
            reason = StartReason_BadSeatType;
            return false;
        }
        const PlayerType type = player.type;
        if (m_gameType != GameType::Multi) {
            if (type == PlayerType::Remote || type == PlayerType::RemoteAI) {
                reason = StartReason_RemoteOutsideMulti;
                return false;
            }
            if (type == PlayerType::Observer || type == PlayerType::MissingObserver) {
                reason = StartReason_ObserverOutsideMulti;
                return false;
            }
        }
        // An empty seat only has to have a type allowed for the game type. It needs no race, name
        // or ready mark and counts towards neither players nor teams.
        if (type == PlayerType::MissingObserver || type == PlayerType::Missing || type == PlayerType::Closed) continue;
        // Single-player seats are exempt because SetupSinglePlayerMission leaves their races
        // empty. Elsewhere a playing seat must have a race and an observer must not.
        if (m_gameType != GameType::SinglePlayer) {
            if (type == PlayerType::Observer && !player.race.empty()) {
                reason = StartReason_Other;
                return false;
            }
            if (type != PlayerType::Observer && player.race.empty()) {
                reason = StartReason_NoRace;
                return false;
            }
        }
        if (IsHumanOrObserver(type) && player.name.empty()) {
            reason = StartReason_NoName;
            return false;
        }
        if (teams && type != PlayerType::Observer) {
            if (player.team > kMaxTeamNumber) {
                reason = StartReason_TeamTooHigh;
                return false;
            }
            // A set keeps only different numbers: teams 0, 0, 1 leave two entries and pass the
            // later test, while 0, 0, 0 leave one and fail with StartReason_TooFewTeams.
            teamSet.insert(player.team);
        }
        if (IsHumanOrObserver(type) && !player.ready) {
            reason = StartReason_NotReady;
            return false;
        }
        if (type == PlayerType::Observer && (player.teamColour || player.badge || player.banner)) {
            reason = StartReason_Other;
            return false;
        }
        if (type == PlayerType::Remote) {
            ++remoteHumans;
            ++players;
        } else if (type == PlayerType::Human) {
            ++localHumans;
            ++players;
        } else if (type == PlayerType::AI) {
            ++players;
        }
    }
    if (m_gameType == GameType::Multi && remoteHumans == 0) {
        reason = StartReason_NoRemote;
        return false;
    }
    // More than one local human is refused, but none at all is allowed: a skirmish between two
    // computers passes this check and the next.
    if (localHumans > 1) {
        reason = StartReason_SeveralHumans;
        return false;
    }
    if (players < 2) {
        reason = StartReason_TooFewPlayers;
        return false;
    }
    if (teams && teamSet.size() < 2) {
        reason = StartReason_TooFewTeams;
        return false;
    }
    // RandomTeams needs the full set of seats in any case, AutoTeams only when the caller asked
    // for teams. Only Closed seats fail here; a Missing one passes. For a scenario of 4 players
    // and a description with 3 seats, index 3 fails.
    if ((teamsCount && m_teamType == TeamType::AutoTeams) || m_teamType == TeamType::RandomTeams) {
        // A seat the description lacks (a stored description whose counts
        // disagree with its scenario) counts as a closed one.
        for (uint32_t i = 0; i < m_scenario.GetMaxPlayers(); ++i) {
            if (i >= GetPlayerCount() || m_players[i].type == PlayerType::Closed) {
                reason = StartReason_ClosedSeat;
                return false;
            }
        }
    }
    reason = StartReason_Ok;
    return true;
}

// Writes reason only on failure, so the caller must give it a starting value, as IsValidForMod
// does. Without a library it still passes a single-player description that has no options.
bool GameInfo::ValidateAgainstMod(uint32_t& reason) const
{
    for (const GameOption& option : m_options) {
        if (!IsOptionChoiceValid(option.id, option.choice)) {
            dbTracef("GAMEINFO -- option out of range");
            reason = StartReason_BadOption;
            return false;
        }
    }
    if (m_gameType != GameType::SinglePlayer) {
        RaceInterface* races = Races();
        for (const GameInfoPlayer& player : m_players) {
            if (!player.IsPlayer()) continue;
            // A missing library is treated like an unknown race, so the first playing seat fails.
            const int32_t index = races ? races->FindRaceByName(player.race.c_str()) : -1;
            if (index == -1) {
                reason = StartReason_UnknownRace;
                return false;
            }
        }
    }
    return true;
}

bool GameInfo::IsValidForMod() const
{
    uint32_t reason = 0;
    return ValidateAgainstMod(reason);
}

void GameInfo::SetOptions(const std::vector<GameOption>& options)
{
    m_options = options;
    NormaliseOptions();
}

// Drops options the library rejects and merges repeated ids: the first entry keeps its place and
// takes the choice of the last. If all are valid, the id and choice pairs (3,1), (7,0), (3,2)
// become (3,2), (7,0).
void GameInfo::NormaliseOptions()
{
    size_t i = 0;
    while (i < m_options.size()) {
        if (!IsOptionChoiceValid(m_options[i].id, m_options[i].choice)) {
            // Erasing moves the next entry into position i, so the index must not advance. The
            // inner loop does the same with j.
            m_options.erase(m_options.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        for (size_t j = i + 1; j < m_options.size();) {
            if (m_options[j].id == m_options[i].id) {
                m_options[i].choice = m_options[j].choice;
                m_options.erase(m_options.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
        ++i;
    }
}

void GameInfo::SetWinConditions(const std::vector<int32_t>& ids)
{
    m_winConditions = ids;
    NormaliseWinConditions();
}

// Adds the conditions the library forces, then removes unknown ids and repeats, keeping the first
// of each. With 2 forced and 9 unknown, the list 4, 9, 4 grows to 4, 9, 4, 2 and ends as 4, 2.
// Without a library it ends empty.
void GameInfo::NormaliseWinConditions()
{
    RaceInterface* races = Races();
    if (races) {
        const int32_t count = races->GetWinConditionCount();
        for (int32_t position = 0; position < count; ++position) {
            // Added without looking for an existing entry, since the pass below removes the
            // repeat. This must therefore come before that pass.
            if (races->IsWinConditionForced(position)) m_winConditions.push_back(races->GetWinConditionID(position));
        }
    }
    size_t i = 0;
    while (i < m_winConditions.size()) {
        if (KnownWinConditionPosition(races, m_winConditions[i]) < 0) {
            m_winConditions.erase(m_winConditions.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        for (size_t j = i + 1; j < m_winConditions.size();) {
            if (m_winConditions[j] == m_winConditions[i]) {
                m_winConditions.erase(m_winConditions.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
        ++i;
    }
}

// Without a library nothing changes, neither options nor team type, unlike
// SetDefaultWinConditions, which then leaves an empty list.
void GameInfo::SetDefaultOptions()
{
    RaceInterface* races = Races();
    if (!races) return;
    std::vector<GameOption> options;
    const int32_t count = races->GetOptionCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = races->GetOptionID(i);
        options.push_back({id, races->GetDefaultChoice(id)});
    }
    // Going through SetOptions means that a default the library does not accept as a choice is
    // dropped as well.
    SetOptions(options);
    // The two modes that divide players into teams also set the team count, because CheckCanStart
    // refuses AutoTeams with fewer than 2. An unknown mode keeps the present team type.
    switch (races->GetDefaultTeamMode()) {
    case 0:
        m_teamType = TeamType::AutoTeams;
        m_numTeams = 2;
        break;
    case 1: m_teamType = TeamType::FreeForAll; break;
    case 2: m_teamType = TeamType::ChosenTeams; break;
    case 3:
        m_teamType = TeamType::RandomTeams;
        m_numTeams = 2;
        break;
    default: break;
    }
}

void GameInfo::SetDefaultWinConditions()
{
    std::vector<int32_t> ids;
    if (RaceInterface* races = Races()) races->GetDefaultWinConditions(ids);
    SetWinConditions(ids);
}

void GameInfo::SetWinConditionsByName(const std::vector<std::string>& names)
{
    std::vector<int32_t> ids;
    if (RaceInterface* races = Races()) {
        const uint32_t count = static_cast<uint32_t>(races->GetWinConditionCount());
        for (const std::string& name : names) {
            const int32_t position = races->FindWinConditionByName(name.c_str());
            // The cast lets one comparison reject both ends: -1 becomes 4294967295, which is not
            // below the count. Unknown names are skipped without an error.
            if (static_cast<uint32_t>(position) >= count) continue;
            ids.push_back(races->GetWinConditionID(position));
        }
    }
    SetWinConditions(ids);
}

// Gives the first exclusive condition in list order; id is 0 when there is none.
bool GameInfo::FindExclusiveWinCondition(int32_t& id) const
{
    id = 0;
    for (int32_t chosen : m_winConditions) {
        if (IsWinConditionExclusive(chosen)) {
            id = chosen;
            return true;
        }
    }
    return false;
}

uint32_t GameInfo::CountPrimaryWinConditions() const
{
    uint32_t count = 0;
    for (int32_t chosen : m_winConditions) count += IsWinConditionPrimary(chosen) ? 1 : 0;
    return count;
}

// The refusal comes before any change, so a false result leaves the description as it was. Only
// humans, local and remote, must fit: three of them cannot move to a scenario for two. Computers
// and observers may lose their seats.
bool GameInfo::ChangeScenario(const ScenarioInfo& scenario)
{
    const uint32_t seats = scenario.GetMaxPlayers();
    if (seats < CountPlayersOfType(PlayerType::Human) + CountPlayersOfType(PlayerType::Remote)) return false;
    m_scenario.Assign(scenario);
    // Seats must be compacted before the count is cut, or a human sitting beyond the new count
    // would be lost while lower seats stand empty.
    CompactSlots(seats);
    SetPlayerCount(seats);
    return true;
}

// Tries to clear the seats from count on, giving up the least important first: empty seats, then
// computers, then the places of observers. Each loop tests the goal again before each step, so no
// more is given up than needed. Humans are never removed, only moved.
bool GameInfo::CompactSlots(uint32_t count)
{
    // Limited to the seats that exist, so the search below n stays inside the list when the new
    // scenario has more seats than the old.
    const uint32_t n = std::min(count, GetPlayerCount());
    auto firstBelow = [&](PlayerType type) -> int32_t {
        for (uint32_t i = 0; i < n; ++i) {
            if (m_players[i].type == type) return static_cast<int32_t>(i);
        }
        return -1;
    };
    for (PlayerType empty : {PlayerType::Missing, PlayerType::MissingObserver, PlayerType::Closed}) {
        while (!AreSlotsEmptyFrom(n)) {
            const int32_t i = firstBelow(empty);
            if (i < 0) break;
            RemovePlayer(static_cast<uint32_t>(i));
        }
    }
    while (!AreSlotsEmptyFrom(n)) {
        int32_t last = -1;
        for (uint32_t i = 0; i < GetPlayerCount(); ++i) {
            if (m_players[i].type == PlayerType::AI || m_players[i].type == PlayerType::RemoteAI) {
                last = static_cast<int32_t>(i);
            }
        }
        // Stops both when no computer is left (-1) and when the last one sits in seat 0, which is
        // never removed here. Going from the back spares the computers in the lower seats.
        if (last <= 0) break;
        RemovePlayer(static_cast<uint32_t>(last));
    }
    while (!AreSlotsEmptyFrom(n)) {
        const int32_t observer = firstBelow(PlayerType::Observer);
        if (observer < 0) break;
        int32_t human = -1;
        for (uint32_t i = n; i < GetPlayerCount(); ++i) {
            if (m_players[i].type == PlayerType::Human || m_players[i].type == PlayerType::Remote) {
                human = static_cast<int32_t>(i);
                break;
            }
        }
        if (human < 0) break;
        // A swap drops nobody: with n of 2, the seats Human, Observer, Remote become Human,
        // Remote, Observer. Each swap brings one more human below n, so the loop comes to an end.
        std::swap(m_players[static_cast<size_t>(observer)], m_players[static_cast<size_t>(human)]);
    }
    return AreSlotsEmptyFrom(n);
}

namespace {

std::u16string ComputerName(uint32_t number)
{
    char16_t digits[32];
    // If the conversion fails, the buffer is made an empty string, so the name is still formatted,
    // just without a number.
    if (!Localizer::ConvertNumber2Localized("%d", static_cast<int32_t>(number), digits)) digits[0] = 0;
    return Localizer::FormatText(1500, digits).text;
}

} // namespace

// Replaces the whole description with a mission ready to start: the local profile in seat 0 and a
// computer in each other seat. The seat check precedes Clear, so a refusal changes nothing, and it
// also guarantees that seat 0 exists.
bool GameInfo::SetupSinglePlayerMission(const ScenarioInfo& scenario, bool campaignBattle, uint32_t campaignValue)
{
    if (scenario.GetMaxPlayers() == 0) {
        dbTracef("GAMEINFO -- scenario '%s' has no player seats", scenario.GetPath());
        return false;
    }
    Clear();
    m_gameType = GameType::SinglePlayer;
    m_scenario.Assign(scenario);
    SetPlayerCount(scenario.GetMaxPlayers());
    SetGameName(scenario.GetName());
    // The cycle counter gives each setup a new seed. It is kept in the description so that saving
    // and the rules setup both use the same one.
    m_randomSeed = static_cast<uint32_t>(Plat::Time::GetCycle());
    m_campaignValue = campaignValue;
    m_campaignBattle = campaignBattle;

    GameInfoPlayer& human = m_players[0];
    human.type = PlayerType::Human;
    // Without a profile the name is empty, and CheckCanStart then answers StartReason_NoName.
    human.name = GameInfoServices::Get().GetCurrentProfileName();
    human.peerKey = 0;
    human.team = 0;
    human.race.clear();
    human.randomRace = false;
    human.ready = true;
    for (uint32_t i = 1; i < GetPlayerCount(); ++i) {
        GameInfoPlayer& computer = m_players[i];
        computer.type = PlayerType::AI;
        computer.peerKey = 0;
        // Each seat gets its own team, equal to its index: with three seats the human has team 0
        // and the computers 1 and 2. The computers' names are numbered from 1 in the same way.
        computer.team = i;
        computer.race.clear();
        computer.randomRace = false;
        computer.ready = true;
        computer.name = ComputerName(i);
    }
    return true;
}

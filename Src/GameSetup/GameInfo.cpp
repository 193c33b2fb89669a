/*
 * Keeps the game description's record whole: it resets and copies it, grows, shrinks and refills
 * the seats, and answers who sits where. Seats live in one vector whose position is the seat
 * index, so removing a seat changes the index of those behind it. GetPlayer, GetPlayerConst,
 * ResetPlayer and RemovePlayer go through CheckIndex and its fatal error, while the meta map
 * setters return quietly on a bad index. New and vacated seats pass through ResetPlayer, so
 * nothing of an earlier holder stays. Seat searches answer -1 when no seat matches.
 */
#include "Src/GameSetup/GameInfo.h"

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <cmath>

// Compares the stored numbers, so it depends on the order of PlayerType: the four playing types
// must stay 0 to 3, with observer, missing and closed seats above them.
bool GameInfoPlayer::IsPlayer() const
{
    const int32_t value = static_cast<int32_t>(type);
    return value >= 0 && value <= 3;
}

GameInfo::GameInfo()
{
    m_players.reserve(kMaxSeats);
    Clear();
    // Set here because Clear leaves the local user id alone: emptying a description does not
    // forget who the local user is.
    m_localUserId = kNoUserId;
}

GameInfo::GameInfo(const GameInfo& other)
{
    m_players.reserve(kMaxSeats);
    *this = other;
}

// Copies member by member, and the copy constructor relies on it too: a field added to the class
// needs a line here, or copies silently lose it. Clear needs one as well.
GameInfo& GameInfo::operator=(const GameInfo& other)
{
    if (this == &other) return *this;
    m_localUserId = other.m_localUserId;
    m_gameType = other.m_gameType;
    m_name = other.m_name;
    m_scenario.Assign(other.m_scenario);
    m_players = other.m_players; // assigns over existing seats, copies the rest
    m_options = other.m_options;
    m_winConditions = other.m_winConditions;
    m_randomSeed = other.m_randomSeed;
    m_teamType = other.m_teamType;
    m_numTeams = other.m_numTeams;
    m_passwordProtected = other.m_passwordProtected;
    m_tutorial = other.m_tutorial;
    m_campaignBattle = other.m_campaignBattle;
    m_campaignValue = other.m_campaignValue;
    m_playbackFile = other.m_playbackFile;
    m_difficulty = other.m_difficulty;
    m_loadStatus = other.m_loadStatus;
    return *this;
}

GameInfo::~GameInfo() = default;

void GameInfo::Clear()
{
    m_gameType = GameType::None;
    m_name.fill(0);
    m_scenario.Clear();
    m_players.clear();
    m_options.clear();
    m_winConditions.clear();
    m_teamType = TeamType::ChosenTeams;
    m_numTeams = 2;
    m_randomSeed = 0;
    m_loadStatus = LoadStatus::Ok;
    m_passwordProtected = false;
    m_tutorial = false;
    m_campaignBattle = false;
    m_campaignValue = 0;
    m_difficulty = 0;
    m_playbackFile.clear();
}

void GameInfo::SetGameName(const char16_t* name)
{
    m_name.fill(0);
    // With kNameSize 26 at most 25 characters survive: a 30-character name fills positions 0 to
    // 25, then the last is set back to 0. A null name leaves the name empty.
    for (size_t i = 0; name && i < kNameSize && name[i]; ++i) m_name[i] = name[i];
    m_name[kNameSize - 1] = 0;
}

void GameInfo::CheckIndex(uint32_t index) const
{
    if (index >= m_players.size()) dbFatalf("GAME -- Player index out of Range");
}

// The reference points into the seat vector, so do not hold it across SetPlayerCount, which may
// move or drop the seat.
GameInfoPlayer& GameInfo::GetPlayer(uint32_t index)
{
    CheckIndex(index);
    return m_players[index];
}

const GameInfoPlayer& GameInfo::GetPlayerConst(uint32_t index) const
{
    CheckIndex(index);
    return m_players[index];
}

void GameInfo::ErasePlayersFrom(uint32_t first)
{
    if (first < m_players.size()) m_players.erase(m_players.begin() + first, m_players.end());
}

// Going from 2 seats to 4 keeps seats 0 and 1 and adds two Missing ones; going from 4 to 2 loses
// the last two for good.
void GameInfo::SetPlayerCount(uint32_t count)
{
    const uint32_t current = GetPlayerCount();
    if (count == current) return;
    if (count < current) {
        ErasePlayersFrom(count);
        return;
    }
    if (count > m_players.capacity()) m_players.reserve(count);
    m_players.resize(count);
    for (uint32_t i = current; i < count; ++i) ResetPlayer(i, PlayerType::Missing);
}

void GameInfo::ResetPlayer(uint32_t index, PlayerType type)
{
    GameInfoPlayer& player = GetPlayer(index);
    player = GameInfoPlayer();
    player.type = type;
    // Only the two observer types start out ready; a seat reset to any other type must be marked
    // ready later.
    player.ready = type == PlayerType::Observer || type == PlayerType::MissingObserver;
}

// The seat count stays the same: removing seat 1 of A, B, C, D gives A, C, D, Missing. The reset
// at the end is needed because the shift leaves D in the last seat twice.
void GameInfo::RemovePlayer(uint32_t index)
{
    CheckIndex(index);
    for (size_t i = index; i + 1 < m_players.size(); ++i) m_players[i] = m_players[i + 1];
    ResetPlayer(GetPlayerCount() - 1, PlayerType::Missing);
}

void GameInfo::SetTeamType(TeamType type, int32_t numTeams)
{
    if (numTeams > 1) m_numTeams = static_cast<uint32_t>(numTeams);
    m_teamType = type;
}

void GameInfo::SetPlayerMetaMapRatios(uint32_t index, float a, float b)
{
    if (index >= GetPlayerCount()) return;
    // NaN fails both comparisons and becomes 0 too.
    m_players[index].metaMapRatios[0] = a > 0.0f ? a : 0.0f;
    m_players[index].metaMapRatios[1] = b > 0.0f ? b : 0.0f;
}

void GameInfo::SetPlayerMetaMapValues(uint32_t index, int32_t v0, int32_t v1, int32_t v2, int32_t v3)
{
    if (index >= GetPlayerCount()) return;
    int32_t* values = m_players[index].metaMapValues;
    values[0] = v0;
    values[1] = v1;
    values[2] = v2;
    values[3] = v3;
}

void GameInfo::SetPlayerMetaMapScale(uint32_t index, float scale)
{
    if (index >= GetPlayerCount()) return;
    m_players[index].metaMapScale = scale;
}

void GameInfo::SetPlayerMetaMapText(uint32_t index, const char* text)
{
    if (index >= GetPlayerCount()) return;
    m_players[index].armyName = text ? text : "";
}

// Seats start with id 0, so asking for 0 finds the first seat that was given no id.
int32_t GameInfo::FindPlayerBySimId(uint64_t id) const
{
    for (size_t i = 0; i < m_players.size(); ++i) {
        if (m_players[i].simPlayerId == id) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t GameInfo::FindPlayerByPeerId(uint64_t peerId) const
{
    for (size_t i = 0; i < m_players.size(); ++i) {
        const PlayerType type = m_players[i].type;
        // Computer, missing and closed seats are passed over, so a search for key 0 cannot stop at
        // one that merely holds the default key.
        if ((type == PlayerType::Human || type == PlayerType::Remote || type == PlayerType::Observer) &&
            m_players[i].peerKey == peerId) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The application's description decides the game type and the local user, but the seats searched
// are this object's own, which may be a temporary copy. Without an application description this
// one serves for both.
int32_t GameInfo::GetLocalPlayerIndex() const
{
    const GameInfo* app = GameInfoServices::Get().GetApplicationGameInfo();
    if (!app) app = this;
    if (app->m_gameType == GameType::Multi) {
        for (size_t i = 0; i < m_players.size(); ++i) {
            if (m_players[i].userId == app->m_localUserId) return static_cast<int32_t>(i);
        }
        return -1;
    }
    // Outside multiplayer the user id plays no part and the last Human seat wins: Human, AI, Human
    // gives 2.
    int32_t found = -1;
    for (size_t i = 0; i < m_players.size(); ++i) {
        if (m_players[i].type == PlayerType::Human) found = static_cast<int32_t>(i);
    }
    return found;
}

uint32_t GameInfo::CountPlayersOfType(PlayerType type) const
{
    uint32_t count = 0;
    for (const GameInfoPlayer& player : m_players) count += player.type == type ? 1 : 0;
    return count;
}

// Counts seats that a human holds or could take; computers and closed seats are left out. Human,
// AI, Missing, Closed gives 2.
uint32_t GameInfo::CountSeats() const
{
    uint32_t count = 0;
    for (const GameInfoPlayer& player : m_players) {
        switch (player.type) {
        case PlayerType::Human:
        case PlayerType::Remote:
        case PlayerType::Observer:
        case PlayerType::MissingObserver:
        case PlayerType::Missing: ++count; break;
        default: break;
        }
    }
    return count;
}

bool GameInfo::IsTeamUsed(uint32_t team) const
{
    for (const GameInfoPlayer& player : m_players) {
        if (player.team == team) return true;
    }
    return false;
}

// Gives the lowest number no seat carries: teams 0, 1, 3 give 2, and no seats give 0. Missing and
// closed seats count with their team too. The loop ends because n seats can use at most n numbers.
int32_t GameInfo::FindFreeTeam() const
{
    int32_t team = 0;
    while (IsTeamUsed(static_cast<uint32_t>(team))) ++team;
    return team;
}

// Observers do not count as players here, so a tail holding only observers is empty, as is one
// starting past the last seat.
bool GameInfo::AreSlotsEmptyFrom(uint32_t first) const
{
    for (size_t i = first; i < m_players.size(); ++i) {
        if (m_players[i].IsPlayer()) return false;
    }
    return true;
}

void GameInfo::TeamDebug() const
{
    dbTracef("GameInfo::TeamDebug");
    for (const GameInfoPlayer& player : m_players) {
        dbTracef("Player: %ws, Team: %u", player.name.c_str(), player.team);
    }
}

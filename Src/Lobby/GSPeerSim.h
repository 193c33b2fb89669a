#pragma once
// The lobby's simulation of the GameSpy peer over the online client: the
// player's party (a match session of the party service), team automatch
// (the team is the party), automatch polling and party chat. Process-wide
// values, main thread only; nothing is locked.
#include <cstdint>
#include <string>
#include <vector>

struct GSAutoMatchOptions;

namespace GSPeerSim {
// Clears automatch active and team mode, then leaves the party.
void AutoMatchStop();
// True while automatch polling runs.
bool IsAutoMatchActive();
void SetAutoMatchActive(bool active);
// The player is in team automatch.
bool IsTeamMode();
void SetTeamMode(bool on);

// The current party session; kNoParty (all bits set) without one.
inline constexpr uint64_t kNoParty = ~uint64_t{0};
uint64_t GetPartyId();
void SetPartyId(uint64_t partyId);

// Which path the player took from the main menu (3 until one is taken):
// 2 is the online lobby, which the front end then returns to instead of the
// main menu.
inline constexpr int32_t kInOnlineLobby = 2;
int32_t GetOnlineLobbyState();
void SetOnlineLobbyState(int32_t state);

// The local profile's id (all bits set without one) and name (`out`
// emptied without one).
uint64_t GetLocalProfileId();
void GetLocalName(std::u16string& out);

// The party invitation last received and not yet answered: who sent it
// and the party session it asks into (kNoParty without one).
struct TeamInvitation {
    uint64_t inviterId = ~uint64_t{0};
    uint64_t partyId = kNoParty;
};
const TeamInvitation& GetTeamInvitation();
void SetTeamInvitation(const TeamInvitation& invitation);

// Party chat to the party session; nothing without a party.
void SendTeamChat(const std::u16string& text);

// Leaves the party: stops polling, leaves the current match and the party
// session; nothing without a party.
void LeaveParty();
// The local player hosts the party session / the party session exists and
// is connected; false without a party.
bool IsPartyHost();
bool IsPartyConnected();
// While the local player hosts the current match: marks it started, hides
// it from searches and closes it to joiners.
void StartHostedMatch();

// One place of the team, in slot order.
struct TeamMember {
    std::u16string name;
    std::u16string forceName;
    int32_t race = 0; // the race count means random
    int32_t rating = 1000;
    uint8_t slotByte = 0;
    uint8_t firstFlag = 0; // status sent to the party service
    uint8_t secondFlag = 0;
    uint8_t thirdFlag = 0; // the player who created the team
    uint64_t profileId = ~uint64_t{0};
};
const std::u16string& GetTeamName();
std::vector<TeamMember>& GetTeamMembers();
// Sets team mode and the name, sizes the list (places beyond the count
// dropped, missing ones empty) and makes the first place the local player.
bool TeamCreate(const std::u16string& teamName, uint64_t localProfileId, int32_t memberCount);
void TeamClear();
// Keeps the first member (its first flag cleared) and empties the others'
// names, ids, ratings and flags.
void TeamResetMembers();
void TeamSetName(const std::u16string& name);
// Index of the first member of that name (any letter case) / id; -1.
int32_t FindMemberByName(const std::u16string& name);
int32_t FindMemberById(uint64_t profileId);
// The third flag of the local profile's member; false without one.
bool GetLocalMemberFlag();
// The party host removes the member at the index when it has that name.
void TeamKick(const std::u16string& name, int32_t index);

// The library's automatch options (a process-wide stand-in while no peer
// exists).
GSAutoMatchOptions& GetAutoMatchOptions();
// A race index at or past the race count is drawn at random, with a force
// name drawn from that race's preset schemes (left as it was when there is
// none).
void ChooseRace(int32_t& race, std::u16string& forceName);
// Players per side of the automatch: the team size in team mode, else half
// the options' players; kept within the match-type table.
int32_t GetPlayersPerSide();
// Hosts the party's automatch match (a party session, named after the
// team in team mode) with that many empty slots and a reservation for the
// local player; sets automatch active.
void HostPartyMatch(int32_t slotCount);
// Sets automatch active and hosts a party match of 2 slots.
void RestartPartyAutoMatch();
// A member record from the team form replaces the member with its profile
// id; the party host (or the member itself) passes its ready state and
// race to the party session.
void TeamUpdateMember(const TeamMember& record);
// Starts automatch polling for the party; a refused start is answered
// with LIE_StopAutoMatch to the application's lobby.
void AutoMatchStart();

// The match type of an automatch by players per side: "CUSTOM", "1v1" to
// "4v4". A count outside 0 to 4 is taken as the nearest one, so no caller
// reads past the table.
inline constexpr int32_t kMatchTypeCount = 5;
const char* MatchTypeName(int32_t playersPerSide);
} // namespace GSPeerSim

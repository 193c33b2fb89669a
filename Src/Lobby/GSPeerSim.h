#pragma once
// The lobby's simulation of the GameSpy peer over the online client: the
// player's party (a match session of the party service), team automatch
// (the team is the party), automatch polling and party chat. Process-wide
// values, main thread only; nothing is locked.
#include <cstdint>
#include <string>

namespace GSPeerSim {
// Stops automatch polling; nothing when none runs. Clears automatch active
// and team mode.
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

// Party chat to the party session; nothing without a party.
void SendTeamChat(const std::u16string& text);

// The match type of an automatch by players per side: "CUSTOM", "1v1" to
// "4v4". A count outside 0 to 4 is taken as the nearest one, so no caller
// reads past the table.
inline constexpr int32_t kMatchTypeCount = 5;
const char* MatchTypeName(int32_t playersPerSide);
} // namespace GSPeerSim

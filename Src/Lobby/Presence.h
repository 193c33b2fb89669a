#pragma once
// What the player is doing, told to an outside presence kit as key and
// value pairs: every update has "Currently"; updates while playing add
// "Map" (the scenario's name), those of the campaign screens "In Menu"
// (the screen's name). The kit is reached through the receiver the
// application registers (SetPresenceKit); without one an update does
// nothing and still counts as done. The last update is kept and can be
// read back. Main thread only.
#include <string>
#include <vector>

// The kit's narrow-text send: `count` pairs in two parallel arrays.
using PresenceKitSend = void (*)(int count, const char* const* keys, const char* const* values);
// Null: no kit.
void SetPresenceKit(PresenceKitSend send);

void SetPresenceInMenu();               // "In Menu"
void SetPresenceLoadingGame();          // "Loading Game"
void SetPresenceInLanLobby();           // "In LAN Lobby"
void SetPresenceInOnlineLobby();        // "In Online Lobby"
void SetPresenceInDirectConnectLobby(); // "In Direct Connect Lobby"
// At a game's start: "Currently" is what the user plays and "Map" the
// scenario's name.
void ReportPresencePlayingCampaign(const char* map);   // "Playing Campaign"
void ReportPresencePlayingSkirmish(const char* map);   // "Playing Skirmish"
void ReportPresencePlayingLanGame(const char* map);    // "Playing LAN Game"
void ReportPresencePlayingOnlineGame(const char* map); // "Playing Online Game"
void ReportPresencePlayingDirectGame(const char* map); // "Playing Direct Connect Game"
// A campaign map screen as it opens: "Currently" is "Playing Campaign" and
// "In Menu" the screen's name ("World Map", "Wargear Screen", ...).
void SetCampaignPresence(const char* screenName);

// The last update's pairs, in order (empty before the first).
struct PresenceUpdate {
    std::vector<std::string> keys;
    std::vector<std::string> values;
};
const PresenceUpdate& GetLastPresenceUpdate();
// The last "Currently", "Map" and "In Menu" values set (empty before the
// first).
const std::string& GetPresenceCurrently();
const std::string& GetPresenceMap();
const std::string& GetPresenceCampaign();

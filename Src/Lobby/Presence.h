#pragma once
// The "Currently" status text shown to friends through the presence kit.
// Until the kit is reached, the texts are kept here and can be read back.
#include <string>

void SetPresenceInMenu();               // "In Menu"
void SetPresenceLoadingGame();          // "Loading Game"
void SetPresenceInLanLobby();           // "In LAN Lobby"
void SetPresenceInDirectConnectLobby(); // "In Direct Connect Lobby"
// At a game's start: "Currently" is what the user plays and "Map" the
// scenario file's name.
void ReportPresencePlayingCampaign(const char* map);   // "Playing Campaign"
void ReportPresencePlayingSkirmish(const char* map);   // "Playing Skirmish"
void ReportPresencePlayingLanGame(const char* map);    // "Playing LAN Game"
void ReportPresencePlayingOnlineGame(const char* map); // "Playing Online Game"
void ReportPresencePlayingDirectGame(const char* map); // "Playing Direct Connect Game"
// A campaign map screen's title: "Currently" becomes "In Menu" and
// "Playing Campaign" the title.
void SetCampaignPresence(const char* text);
// The last "Currently", "Map" and "Playing Campaign" texts set (empty
// before the first).
const std::string& GetPresenceCurrently();
const std::string& GetPresenceMap();
const std::string& GetPresenceCampaign();

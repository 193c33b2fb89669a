#pragma once
// The "Currently" status text shown to friends through the presence kit.
// Until the kit is reached, the texts are kept here and can be read back.
#include <string>

void SetPresenceLoadingGame();          // "Loading Game"
void SetPresenceInLanLobby();           // "In LAN Lobby"
void SetPresenceInDirectConnectLobby(); // "In Direct Connect Lobby"
// The last "Currently" text set (empty before the first).
const std::string& GetPresenceCurrently();

/*
 * Keeps the three status texts in strings private to this file, which the setters overwrite and
 * the getters hand out by reference. A reference got earlier therefore shows the text of the
 * latest setter call.
 */
#include "Src/Lobby/Presence.h"

namespace {
// The last texts handed to the presence kit.
std::string g_currently;
std::string g_map;
std::string g_campaign;

void SetCurrently(const char* text)
{
    // Map and campaign stay as they were: after a skirmish on a map, going back to the menu still
    // leaves that map's name readable.
    g_currently = text;
}

void SetPlaying(const char* text, const char* map)
{
    g_currently = text;
    // A std::string must not be assigned a null pointer, so a missing map name becomes an empty
    // text.
    g_map = map ? map : "";
}
} // namespace

void SetPresenceInMenu()
{
    SetCurrently("In Menu");
}

void SetPresenceLoadingGame()
{
    SetCurrently("Loading Game");
}

void SetPresenceInLanLobby()
{
    SetCurrently("In LAN Lobby");
}

void SetPresenceInDirectConnectLobby()
{
    SetCurrently("In Direct Connect Lobby");
}

void ReportPresencePlayingCampaign(const char* map)
{
    SetPlaying("Playing Campaign", map);
}

void ReportPresencePlayingSkirmish(const char* map)
{
    SetPlaying("Playing Skirmish", map);
}

void ReportPresencePlayingLanGame(const char* map)
{
    SetPlaying("Playing LAN Game", map);
}

void ReportPresencePlayingOnlineGame(const char* map)
{
    SetPlaying("Playing Online Game", map);
}

void ReportPresencePlayingDirectGame(const char* map)
{
    SetPlaying("Playing Direct Connect Game", map);
}

void SetCampaignPresence(const char* text)
{
    g_currently = "In Menu";
    g_campaign = text != nullptr ? text : "";
}

const std::string& GetPresenceCurrently()
{
    return g_currently;
}

const std::string& GetPresenceMap()
{
    return g_map;
}

const std::string& GetPresenceCampaign()
{
    return g_campaign;
}

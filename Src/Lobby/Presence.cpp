/*
 * Records what the player is doing and passes it as key and value pairs to a registered send
 * function. The status functions end in SendPresence, which stores the update before it looks for
 * that function, so the getters answer even when none is set.
 */
#include "Src/Lobby/Presence.h"

namespace {

PresenceKitSend g_presenceKit = nullptr;
PresenceUpdate g_lastUpdate;
std::string g_currently;
std::string g_map;
std::string g_campaign;

// `keys` and `values` must be equally long, since the loop indexes both by the number of keys.
void SendPresence(PresenceUpdate update)
{
    g_lastUpdate = std::move(update);
    if (g_presenceKit == nullptr) return;
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (size_t i = 0; i < g_lastUpdate.keys.size(); ++i) {
        // These pointers lead into g_lastUpdate, not the moved-from argument: the strings last
        // until the next update, the two arrays only for this call.
        keys.push_back(g_lastUpdate.keys[i].c_str());
        values.push_back(g_lastUpdate.values[i].c_str());
    }
    g_presenceKit(static_cast<int>(keys.size()), keys.data(), values.data());
}

// Leaves g_map and g_campaign as they were, so the last map can still be read after a return to
// the menu.
void SetCurrently(const char* text)
{
    g_currently = text;
    SendPresence({{"Currently"}, {text}});
}

void SetPlaying(const char* text, const char* map)
{
    g_currently = text;
    // A std::string must not be assigned a null pointer, so null becomes an empty map name.
    g_map = map != nullptr ? map : "";
    SendPresence({{"Currently", "Map"}, {text, g_map}});
}

} // namespace

void SetPresenceKit(PresenceKitSend send)
{
    // Sends nothing by itself: an update recorded earlier is not repeated to a new function.
    g_presenceKit = send;
}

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

void SetPresenceInOnlineLobby()
{
    SetCurrently("In Online Lobby");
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

void SetCampaignPresence(const char* screenName)
{
    g_currently = "Playing Campaign";
    g_campaign = screenName != nullptr ? screenName : "";
    SendPresence({{"Currently", "In Menu"}, {g_currently, g_campaign}});
}

const PresenceUpdate& GetLastPresenceUpdate()
{
    return g_lastUpdate;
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

/*
 * Reads the lobby identity from the configuration once, when a GameSpyID is constructed, and
 * serves it unchanged from then on. Narrow texts pass through one widening helper, and a missing
 * setting leaves an empty text or 0. A separate function turns event numbers into names.
 */
#include "Src/Lobby/GameSpyID.h"

#include "Src/GameSetup/AppConfig.h"
#include "Src/Lobby/GameSpyEvent.h"

namespace {

std::u16string GameSpyIdWiden(const char* text)
{
    std::u16string out;
    // Through unsigned char, so byte 0xE9 becomes U+00E9; a signed char would widen to 0xFFE9.
    // Null gives an empty text.
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) out.push_back(static_cast<unsigned char>(*c));
    return out;
}

std::u16string GameSpyIdAccessText(const char* key)
{
    char buffer[GameSpyID::kMaxAccessTextLength + 1] = {};
    if (!AppConfig::GetStringLang(key, buffer, sizeof buffer)) return {};
    return GameSpyIdWiden(buffer);
}

} // namespace

GameSpyID::GameSpyID()
    : m_firstAccess(GameSpyIdAccessText("lobbyAccessText")), m_secondAccess(GameSpyIdAccessText("lobbyAccessSecret")),
      m_version(GameSpyIdWiden(AppConfig::GetVersionString()))
{
    int distribution = 0;
    if (AppConfig::GetIntLang("distributionID", distribution)) m_distributionId = distribution;
}

const char* GameSpyEventName(int32_t type)
{
    // Indexed by event number, 0 to 16, so the order must follow the numbering; 17 or -1 gets the
    // fallback text.
    static const char* const kNames[] = {
        "GSE_GameAdded",        "GSE_GameUpdated",
        "GSE_GameDeleted",      "GSE_RoomAdded",
        "GSE_RoomListFinished", "GSE_PlayerJoined",
        "GSE_PlayerLeft",       "GSE_PlayerChanged",
        "GSE_ConnectResult",    "GSE_Chat",
        "GSE_RoomJoined",       "GSE_Disconnected",
        "GSE_AutoMatchStatus",  "GSE_AutoMatchPlayers",
        "GSE_PlayerStats",      "GSE_PatchDownloadProgress",
        "GSE_DownloadComplete",
    };
    if (type < 0 || type >= static_cast<int32_t>(sizeof kNames / sizeof kNames[0])) return "Unknown GameSpy event type";
    return kNames[type];
}

/*
 * Answers questions about the signed-in profile, the current match and the joined chat channels by
 * asking the network manager's interfaces afresh on each call, and builds the single-sign-on
 * address. Nothing is kept between calls; without a manager, the functions that need one give
 * false, the default or an empty list. The number readers and the address builder all go through
 * the text form of GetClientSetting, so a missing setting and an empty one look the same to them.
 * Functions with an output parameter reset it before anything can fail.
 */
#include "corvex/internal/core/AccountUtilities.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/StringFunctions.h"

namespace Corvex {

namespace {

// The length search stops at the capacity, so a field filled to its last byte without a terminator
// is still read within its bounds: four bytes holding "abcd" give length 4.
NarrowString SettingsText(const char* text, size_t capacity)
{
    return NarrowString(text, static_cast<uint32_t>(strnlen(text, capacity)));
}

NarrowString LowerCase(const NarrowString& text)
{
    std::string lowered(text.c_str(), text.Length());
    // tolower is undefined for negative values other than EOF, and a char above 0x7F may be
    // negative, hence the step through unsigned char.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return NarrowString(lowered.c_str(), static_cast<uint32_t>(lowered.size()));
}

// The name goes in as it stands, with its own "&" and "="; only the value is escaped.
void AppendQueryValue(NarrowString& out, const char* name, const NarrowString& value)
{
    out += name;
    out += UrlEncode(value);
}

} // namespace

bool AccountHelper::IsLocalProfileID(int64_t profileId)
{
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) return false;
    LocalProfileInfo profile;
    return manager->GetAccountInterface().GetLocalProfile(profile) && profile.profile.profileId == profileId;
}

bool AccountHelper::IsLocalProfile(int64_t profileId, LocalProfileInfo& out)
{
    out = LocalProfileInfo();
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) return false;
    LocalProfileInfo profile;
    if (!manager->GetAccountInterface().GetLocalProfile(profile) || profile.profile.profileId != profileId)
        return false;
    out = profile;
    return true;
}

NarrowString AccountHelper::GetClientSetting(const char* key, const char* defaultValue)
{
    // The cast is unchecked: it relies on the one instance being a NetworkManagerInternal.
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    std::string value;
    if (manager == nullptr || !manager->GetClientSetting(key, value) || value.empty()) {
        return NarrowString(defaultValue);
    }
    return NarrowString(value.c_str(), static_cast<uint32_t>(value.size()));
}

int32_t AccountHelper::GetClientSettingInt(const char* key, int32_t defaultValue)
{
    const NarrowString value = GetClientSetting(key, "");
    // Only an empty text brings the default. Text that is no number does not: "abc" gives 0, and
    // "12x" gives 12.
    return value.IsEmpty() ? defaultValue : std::atoi(value.c_str());
}

float AccountHelper::GetClientSettingFloat(const char* key, float defaultValue)
{
    const NarrowString value = GetClientSetting(key, "");
    return value.IsEmpty() ? defaultValue : static_cast<float>(std::atof(value.c_str()));
}

bool AccountHelper::BuildSsoUrl(const char* authToken, const char* accountType, NarrowString& out)
{
    out.Clear();
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) {
        NetworkLog("AccountHelper::BuildSsoUrl - no network manager");
        return false;
    }
    const NetworkSettings settings = manager->GetSettings();
    const NarrowString title = SettingsText(settings.title, sizeof settings.title);
    const NarrowString language = SettingsText(settings.language, sizeof settings.language);

    NarrowString base = GetClientSetting("CX_SSO_URL", "");
    if (base.IsEmpty()) {
        base = "https://";
        base += GetServiceWebHostName(settings);
        base += "/html/";
        base += UrlEncode(title);
        base += "/";
        base += UrlEncode(language);
        base += "/sso.html?";
    } else {
        NarrowString host;
        const bool https = GetHttpsAddressHost(base, host);
        // Matching either of the two host names is enough. The check comes before the token is
        // appended, so a refused base never receives it.
        if (!https || (host != LowerCase(GetServiceWebHostName(settings)) && host != GetServiceHostName(settings))) {
            NetworkLog("AccountHelper::BuildSsoUrl - refusing single-sign-on address on another host");
            return false;
        }
    }

    out = base;
    // No separator is added after the base, so a base taken from the setting must itself end where
    // "auth=" can follow, as the default does with its "?".
    AppendQueryValue(out, "auth=", NarrowString(authToken));
    AppendQueryValue(out, "&country=", GetSteamIPCountry());
    AppendQueryValue(out, "&accountType=", NarrowString(accountType));
    AppendQueryValue(out, "&appID=", NumberToString(int32_t(GetSteamAppID())));
    AppendQueryValue(out, "&title=", title);
    AppendQueryValue(out, "&language=", language);
    return true;
}

bool GetLocalPlayerInfo(PlayerInfo& out)
{
    out = PlayerInfo();
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) return false;
    LocalProfileInfo profile;
    if (!manager->GetAccountInterface().GetLocalProfile(profile)) return false;
    std::vector<PlayerInfo> players;
    manager->GetMatchInterface().GetMatchPlayers(players);
    for (const PlayerInfo& player : players) {
        if (player.profile.profileId == profile.profile.profileId) {
            out = player;
            return true;
        }
    }
    return false;
}

bool AllStationsAtMatchValue()
{
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr && AllStationsAtMatchValue(manager->GetMatchInterface());
}

bool AllStationsAtMatchValue(const MatchInterface& match)
{
    MatchInfo info;
    match.GetMatchInfo(info);
    std::vector<PlayerInfo> players;
    match.GetMatchPlayers(players);
    // Without this test the loop below would run zero times and a match without players would
    // count as agreeing.
    if (players.empty()) return false;
    const int64_t matchValue = info.changeNumber; // widened with its sign
    StationInfo station;
    for (const PlayerInfo& player : players) {
        if (!match.GetStationInfo(player.stationId, station)) return false;
        if (station.matchValue != matchValue) return false;
    }
    return true;
}

void GetJoinedChatChannels(NetworkArray<ChatChannel>& out)
{
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) {
        out.Clear();
        return;
    }
    GetJoinedChatChannels(manager->GetChatInterface(), out);
}

void GetJoinedChatChannels(const ChatInterface& chat, NetworkArray<ChatChannel>& out)
{
    out.Clear();
    NetworkArray<ChatChannel> channels;
    chat.GetChatChannels(channels);
    for (const ChatChannel& channel : channels) {
        if (channel.joined != 0) out.PushBack(channel);
    }
}

} // namespace Corvex

#pragma once
// The account utilities through which the game reads the signed-in profile
// and the server's client settings and the single-sign-on address. The
// party service's two default slot strategies, once here, are in
// SlotBehavior.h, which this header still brings.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/SlotBehavior.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AccountHelper {
public:
    // Whether the profile is the signed-in one (false when none is).
    static bool IsLocalProfileID(int64_t profileId);
    // `out` reset, then the signed-in profile copied into it when its
    // identifier is `profileId`; false otherwise (out stays reset).
    static bool IsLocalProfile(int64_t profileId, LocalProfileInfo& out);
    // The client setting's value when it is not empty, else the default.
    static NarrowString GetClientSetting(const char* key, const char* defaultValue);
    static int32_t GetClientSettingInt(const char* key, int32_t defaultValue); // atoi of the value
    static float GetClientSettingFloat(const char* key, float defaultValue);   // atof of the value

    // The address of the service's single-sign-on page with the token and
    // the player's details:
    // "<base>auth=<token>&country=<c>&accountType=<t>&appID=<n>&title=<t>&language=<l>",
    // every value escaped. The base is
    // "https://<web host>/html/<title>/<language>/sso.html?" unless the
    // client setting "CX_SSO_URL" gives another; that one must be an https
    // address on the service's own web or web-service host, else the
    // address is refused: false, `out` empty, and the log line
    // "AccountHelper::BuildSsoUrl - refusing single-sign-on address on another host".
    static bool BuildSsoUrl(const char* authToken, const char* accountType, NarrowString& out);
};

// The player record of the signed-in profile in the current match; false
// without a signed-in profile or when the match has no such player.
bool GetLocalPlayerInfo(PlayerInfo& out);

// Whether every player of the current match plays on a station whose match
// value equals the match's; false without players (or without a match) and
// when a player's station cannot be found. The first form asks the network
// manager's match interface (false without a manager).
bool AllStationsAtMatchValue();
bool AllStationsAtMatchValue(const MatchInterface& match);

// The chat channels the player has joined, in the chat service's order,
// replacing `out` (empty without a manager or a channel list).
void GetJoinedChatChannels(NetworkArray<ChatChannel>& out);
void GetJoinedChatChannels(const ChatInterface& chat, NetworkArray<ChatChannel>& out);

} // namespace Corvex

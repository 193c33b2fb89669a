#pragma once
// The online client's thin layer over Steam: start-up, the identity
// queries, the texts of Steam IDs and the names of Steam values for
// diagnostics. Every query degrades to an empty or zero result, silently,
// when Steam is not running or not initialised.
//
// Main thread only.
#include <cstdint>

#include "Engine/Steam/SteamEnums.h"
#include "Engine/Steam/steam_api.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// Starts Steam. With `required` a failed start is logged
// ("SteamAPI_Init() failed") and answered false; without it a failure is
// ignored. When Steam runs, its warnings go to the online log as
// "<severity> <text>".
bool InitSteam(bool required);

// The local user's Steam ID; the zero ID without Steam.
CSteamID GetLocalSteamID();
// True when `id` is the local user's ID. The zero ID ("no ID") is never
// local, also when Steam is not running.
bool IsLocalSteamID(const CSteamID& id);
// The application number; 0 without Steam.
uint32_t GetSteamAppID();
// The two-letter country code; empty without Steam.
NarrowString GetSteamIPCountry();
// The user's display name; empty without Steam.
WideString GetSteamPersonaName();

// The alias under which the service knows a Steam player: "/steam/" and
// the ID in decimal.
WideString SteamAliasFromID(const CSteamID& id);
// The ID of such an alias; the zero ID for any other text (the prefix is
// matched exactly, digits must follow and fit 64 bits).
CSteamID SteamIDFromAlias(const WideString& alias);
// A readable form such as "pub/user/12345" (universe/type/account, then
// ":<instance>" when the instance is not the usual one; "lobby" for a chat
// ID with the lobby bit).
NarrowString SteamIDToString(const CSteamID& id);

// The name of a Steam value, as "OK" for an EResult of 1; "0" for the
// unnamed zero values; "?" for an unknown value, after the log line
// "Unexpected <type> from Steam: <value>" (an EResult of 0 is named "0"
// and logged too).
const char* SteamEnumName(EResult value);
const char* SteamEnumName(EAuthSessionResponse value);
const char* SteamEnumName(EBeginAuthSessionResult value);
const char* SteamEnumName(EFriendRelationship value);
const char* SteamEnumName(EP2PSessionError value);
const char* SteamEnumName(EChatRoomEnterResponse value);
const char* SteamEnumName(EChatEntryType value);
const char* SteamEnumName(EPersonaState value);
const char* SteamEnumName(ELobbyType value);
const char* SteamEnumName(ELobbyDistanceFilter value);
const char* SteamEnumName(ESteamAPICallFailure value);

// The names of the set bits, "/" between them ("None" when none is set):
// lobby member changes (bits 0 to 4) and persona changes (bits 0 to 10).
void ChatMemberStateChangeText(uint32_t flags, NarrowString& out);
void PersonaChangeText(uint32_t flags, NarrowString& out);

// When `condition` is false, formats the text (at most 4,095 bytes) and
// logs it; otherwise nothing.
void ReportIfFalse(bool condition, const char* format, ...);

} // namespace Corvex

/*
 * Wraps the Steam interfaces, converts Steam IDs to aliases and readable text, and names Steam
 * values for log lines. A query fetches its interface pointer when it is called and tests it for
 * null, so no pointer is kept here between calls. The SteamEnumName overloads share NameFromTable,
 * apart from an EResult of zero, and the two flag texts share FlagText. Unexpected values are
 * reported through ReportIfFalse, which formats the text and passes it to the online log.
 */
#include "corvex/internal/core/SteamUtilities.h"

#include <cstdarg>

#include "Engine/Win/Format.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/StringFunctions.h"

namespace Corvex {

namespace {

constexpr char16_t kSteamAliasPrefix[] = u"/steam/";
// Counts the seven characters of the prefix without its terminator. It must change with the text,
// because SteamIDFromAlias uses it both to compare and to find the first digit.
constexpr uint32_t kSteamAliasPrefixLength = 7;
constexpr uint32_t kAccountTypeIndividual = 1;
constexpr uint32_t kAccountTypeChat = 8;
constexpr uint32_t kLobbyInstanceFlag = 0x40000;

void LogSteamWarning(int severity, const char* text)
{
    // The null test keeps a null pointer from reaching %s.
    NetworkLog("%d %s", severity, text != nullptr ? text : "");
}

const char* NameFromTable(const SteamEnumNames::Table& table, int32_t value, const char* typeName)
{
    // Widened to 64 bits so that a very low value minus table.first cannot overflow. It gives a
    // negative index instead, which the range check rejects.
    const int64_t index = int64_t{value} - table.first;
    if (index >= 0 && index < table.count) {
        const char* name = table.names[index];
        // A gap inside the table's range yields "0" without a log line, unlike a value outside the
        // range.
        return name != nullptr ? name : "0";
    }
    ReportIfFalse(false, "Unexpected %s from Steam: %d", typeName, value);
    return "?";
}

// Names of the set bits among the first `count`, each followed by "/",
// without the last "/"; "None" when none is set.
void FlagText(uint32_t flags, const char* const* names, uint32_t count, NarrowString& out)
{
    out.Clear();
    // Bits at or above count are ignored: with five names, flags of 0x20 alone give "None". Flags
    // of 0x5 append the first and third names, as in "Entered/Disconnected/", and the last "/" is
    // cut below.
    for (uint32_t bit = 0; bit < count; ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        out += names[bit];
        out += "/";
    }
    if (out.IsEmpty()) {
        out = "None";
    } else {
        out.SetLength(out.Length() - 1);
    }
}

} // namespace

bool InitSteam(bool required)
{
    // SteamAPI_Init stands first in the condition so that it runs whether or not Steam is
    // required. When an optional start fails, the function goes on and returns true, so true does
    // not prove that Steam is running.
    if (!SteamAPI_Init() && required) {
        NetworkLog("SteamAPI_Init() failed\n");
        DiagnosticHook("SteamAPI_Init");
        return false;
    }
    if (ISteamClient* client = SteamClient()) client->SetWarningMessageHook(&LogSteamWarning);
    return true;
}

CSteamID GetLocalSteamID()
{
    ISteamUser* user = SteamUser();
    return user != nullptr ? user->GetSteamID() : CSteamID();
}

bool IsLocalSteamID(const CSteamID& id)
{
    // Without Steam the local ID is the zero ID, and "no ID" is nobody.
    return id.ConvertToUint64() != 0 && id == GetLocalSteamID();
}

uint32_t GetSteamAppID()
{
    ISteamUtils* utils = SteamUtils();
    return utils != nullptr ? utils->GetAppID() : 0;
}

NarrowString GetSteamIPCountry()
{
    ISteamUtils* utils = SteamUtils();
    const char* country = utils != nullptr ? utils->GetIPCountry() : nullptr;
    // A null pointer is measured as length 0, so it becomes an empty string here.
    return NarrowString(country);
}

WideString GetSteamPersonaName()
{
    ISteamFriends* friends = SteamFriends();
    WideString name;
    // If the conversion cannot allocate, ToWide leaves name untouched and the result is empty.
    if (friends != nullptr) NarrowString(friends->GetPersonaName()).ToWide(name);
    return name;
}

WideString SteamAliasFromID(const CSteamID& id)
{
    WideString alias(kSteamAliasPrefix);
    NarrowString digits = NumberToString(id.ConvertToUint64());
    WideString wideDigits;
    digits.ToWide(wideDigits);
    alias += wideDigits;
    return alias;
}

CSteamID SteamIDFromAlias(const WideString& alias)
{
    // An alias of exactly seven characters is rejected too, which guarantees at least one digit
    // after the prefix.
    if (alias.Length() <= kSteamAliasPrefixLength) return CSteamID();
    for (uint32_t i = 0; i < kSteamAliasPrefixLength; ++i) {
        if (alias[i] != kSteamAliasPrefix[i]) return CSteamID();
    }
    uint64_t value = 0;
    for (uint32_t i = kSteamAliasPrefixLength; i < alias.Length(); ++i) {
        const char16_t unit = alias[i];
        if (unit < u'0' || unit > u'9') return CSteamID();
        const uint64_t digit = unit - u'0';
        // Tests for overflow before multiplying. With value at 1844674407370955161, a digit of 5
        // is accepted and gives exactly UINT64_MAX, while for 6 the limit drops to
        // 1844674407370955160 and the alias is refused.
        if (value > (UINT64_MAX - digit) / 10) return CSteamID();
        value = value * 10 + digit;
    }
    // Leading zeros are accepted, so "/steam/007" and "/steam/7" give the same ID although
    // SteamAliasFromID writes only the second form.
    return CSteamID(value);
}

NarrowString SteamIDToString(const CSteamID& id)
{
    static constexpr const char* kUniverses[] = {"invalid", "pub", "beta", "int", "dev"};
    static constexpr const char* kTypes[] = {"invalid", "user", "multi", "gamesrv", "anonsrv", "pending",
                                             "content", "clan", "chat",  nullptr,   "anonuser"};
    NarrowString text;
    const auto universe = static_cast<int8_t>(id.GetEUniverse());
    // The check keeps the index within the five names. Other universes, including those the cast
    // makes negative, are printed as numbers.
    if (universe >= 0 && universe <= 4) {
        text += kUniverses[universe];
    } else {
        text += NumberToString(int32_t{universe});
    }
    text += "/";

    const uint32_t type = id.GetEAccountType();
    uint32_t instance = id.GetUnAccountInstance();
    if (type == kAccountTypeChat && (instance & kLobbyInstanceFlag) != 0) {
        text += "lobby";
        // The bit is removed once the word "lobby" has expressed it; otherwise every lobby would
        // also get an instance suffix. An instance of 0x40000 becomes 0 and shows nothing, 0x40001
        // shows ":1".
        instance &= ~kLobbyInstanceFlag;
    } else if (type < 11 && kTypes[type] != nullptr) {
        // Entry 9 is null, so type 9 falls through to the number, as do types from 11 upwards.
        text += kTypes[type];
    } else {
        text += NumberToString(type);
    }
    text += "/";
    text += NumberToString(id.GetAccountID());

    // An individual account normally has instance 1, the other types 0. Account 12345 in the
    // public universe is "pub/user/12345" with instance 1 and "pub/user/12345:2" with instance 2.
    const uint32_t usualInstance = type == kAccountTypeIndividual ? 1 : 0;
    if (instance != usualInstance) {
        text += ":";
        text += NumberToString(instance);
    }
    return text;
}

const char* SteamEnumName(EResult value)
{
    // Zero is handled before the table so that it is logged as unexpected and still named "0"
    // rather than "?".
    if (value == 0) {
        ReportIfFalse(false, "Unexpected EResult from Steam: %d", 0);
        return "0";
    }
    return NameFromTable(SteamEnumNames::kResultTable, value, "EResult");
}

const char* SteamEnumName(EAuthSessionResponse value)
{
    return NameFromTable(SteamEnumNames::kAuthSessionResponseTable, value, "EAuthSessionResponse");
}

const char* SteamEnumName(EBeginAuthSessionResult value)
{
    return NameFromTable(SteamEnumNames::kBeginAuthSessionResultTable, value, "EBeginAuthSessionResult");
}

const char* SteamEnumName(EFriendRelationship value)
{
    return NameFromTable(SteamEnumNames::kFriendRelationshipTable, value, "EFriendRelationship");
}

const char* SteamEnumName(EP2PSessionError value)
{
    return NameFromTable(SteamEnumNames::kP2PSessionErrorTable, value, "EP2PSessionError");
}

const char* SteamEnumName(EChatRoomEnterResponse value)
{
    return NameFromTable(SteamEnumNames::kChatRoomEnterResponseTable, value, "EChatRoomEnterResponse");
}

const char* SteamEnumName(EChatEntryType value)
{
    return NameFromTable(SteamEnumNames::kChatEntryTypeTable, value, "EChatEntryType");
}

const char* SteamEnumName(EPersonaState value)
{
    return NameFromTable(SteamEnumNames::kPersonaStateTable, value, "EPersonaState");
}

const char* SteamEnumName(ELobbyType value)
{
    return NameFromTable(SteamEnumNames::kLobbyTypeTable, value, "ELobbyType");
}

const char* SteamEnumName(ELobbyDistanceFilter value)
{
    return NameFromTable(SteamEnumNames::kLobbyDistanceFilterTable, value, "ELobbyDistanceFilter");
}

const char* SteamEnumName(ESteamAPICallFailure value)
{
    return NameFromTable(SteamEnumNames::kSteamAPICallFailureTable, value, "ESteamAPICallFailure");
}

void ChatMemberStateChangeText(uint32_t flags, NarrowString& out)
{
    // The position of a name is its bit number, and the count passed to FlagText must equal the
    // number of entries.
    static constexpr const char* kNames[] = {"Entered", "Left", "Disconnected", "Kicked", "Banned"};
    FlagText(flags, kNames, 5, out);
}

void PersonaChangeText(uint32_t flags, NarrowString& out)
{
    static constexpr const char* kNames[] = {
        "Name",   "Status",       "ComeOnline", "GoneOffline",         "GamePlayed",  "GameServer",
        "Avatar", "JoinedSource", "LeftSource", "RelationshipChanged", "NameFirstSet"};
    FlagText(flags, kNames, 11, out);
}

void ReportIfFalse(bool condition, const char* format, ...)
{
    if (condition) return;
    char text[4096];
    va_list args;
    va_start(args, format);
    Win::VSNPrintf(text, sizeof text, format != nullptr ? format : "", args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // not interpreted a second time.
    NetworkLog("%s", text);
}

} // namespace Corvex

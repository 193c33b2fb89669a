#pragma once
// The Steam enumerations whose values the game names in its diagnostics,
// with the name of each value (without the type prefix). The name tables
// run from each enumeration's first known value; a null name marks a value
// the table leaves unnamed (its number stands for it).
#include <cstddef>
#include <cstdint>

enum EResult : int32_t {}; // 1 to 56 are known
enum EAuthSessionResponse : int32_t {};
enum EBeginAuthSessionResult : int32_t {};
enum EFriendRelationship : int32_t {};
enum EP2PSessionError : int32_t {};
enum EChatRoomEnterResponse : int32_t {};
enum EChatEntryType : int32_t {};
enum EPersonaState : int32_t {};
enum ELobbyType : int32_t {};
enum ELobbyDistanceFilter : int32_t {};
enum ESteamAPICallFailure : int32_t {};

namespace SteamEnumNames {

// The names of one enumeration: values first .. first + count - 1.
struct Table {
    int32_t first;
    int32_t count;
    const char* const* names;
};

inline constexpr const char* kResult[] = {"OK",
                                          "Fail",
                                          "NoConnection",
                                          "NoConnectionRetry",
                                          "InvalidPassword",
                                          "LoggedInElsewhere",
                                          "InvalidProtocolVersion",
                                          "InvalidParam",
                                          "FileNotFound",
                                          "Busy",
                                          "InvalidState",
                                          "InvalidName",
                                          "InvalidEmail",
                                          "DuplicateName",
                                          "AccessDenied",
                                          "Timeout",
                                          "Banned",
                                          "AccountNotFound",
                                          "InvalidSteamID",
                                          "ServiceUnavailable",
                                          "NotLoggedOn",
                                          "Pending",
                                          "EncryptionFailure",
                                          "InsufficientPrivilege",
                                          "LimitExceeded",
                                          "Revoked",
                                          "Expired",
                                          "AlreadyRedeemed",
                                          "DuplicateRequest",
                                          "AlreadyOwned",
                                          "IPNotFound",
                                          "PersistFailed",
                                          "LockingFailed",
                                          "LogonSessionReplaced",
                                          "ConnectFailed",
                                          "HandshakeFailed",
                                          "IOFailure",
                                          "RemoteDisconnect",
                                          "ShoppingCartNotFound",
                                          "Blocked",
                                          "Ignored",
                                          "NoMatch",
                                          "AccountDisabled",
                                          "ServiceReadOnly",
                                          "AccountNotFeatured",
                                          "AdministratorOK",
                                          "ContentVersion",
                                          "TryAnotherServer",
                                          "PasswordRequiredToKickSession",
                                          "AlreadyLoggedInElsewhere",
                                          "Suspended",
                                          "Cancelled",
                                          "DataCorruption",
                                          "DiskFull",
                                          "RemoteCallFailed",
                                          "PasswordUnset"};
inline constexpr const char* kAuthSessionResponse[] = {"OK",
                                                       "UserNotConnectedToSteam",
                                                       "NoLicenseOrExpired",
                                                       "VACBanned",
                                                       "LoggedInElseWhere",
                                                       "VACCheckTimedOut",
                                                       "AuthTicketCanceled",
                                                       "AuthTicketInvalidAlreadyUsed",
                                                       "AuthTicketInvalid"};
inline constexpr const char* kBeginAuthSessionResult[] = {
    "OK", "InvalidTicket", "DuplicateRequest", "InvalidVersion", "GameMismatch", "ExpiredTicket"};
inline constexpr const char* kFriendRelationship[] = {
    "None", "Blocked", "RequestRecipient", "Friend", "RequestInitiator", "Ignored", "IgnoredFriend"};
inline constexpr const char* kP2PSessionError[] = {"None", "NotRunningApp", "NoRightsToApp", "DestinationNotLoggedIn",
                                                   "Timeout"};
inline constexpr const char* kChatRoomEnterResponse[] = {nullptr, "Success", "DoesntExist", "NotAllowed",
                                                         "Full",  "Error",   "Banned",      "Limited"};
inline constexpr const char* kChatEntryType[] = {"Invalid", "ChatMsg",        "Typing",          "InviteGame",
                                                 "Emote",   "LobbyGameStart", "LeftConversation"};
inline constexpr const char* kPersonaState[] = {"Offline", "Online",         "Busy",         "Away",
                                                "Snooze",  "LookingToTrade", "LookingToPlay"};
inline constexpr const char* kLobbyType[] = {nullptr, "FriendsOnly", "Public", "Invisible"};
inline constexpr const char* kLobbyDistanceFilter[] = {"Close", "Default", "Far", "Worldwide"};
inline constexpr const char* kSteamAPICallFailure[] = {"None", "SteamGone", "NetworkFailure", "InvalidHandle",
                                                       "MismatchedCallback"};

template <size_t N>
constexpr Table MakeTable(int32_t first, const char* const (&names)[N])
{
    return Table{first, static_cast<int32_t>(N), names};
}

inline constexpr Table kResultTable = MakeTable(1, kResult);
inline constexpr Table kAuthSessionResponseTable = MakeTable(0, kAuthSessionResponse);
inline constexpr Table kBeginAuthSessionResultTable = MakeTable(0, kBeginAuthSessionResult);
inline constexpr Table kFriendRelationshipTable = MakeTable(0, kFriendRelationship);
inline constexpr Table kP2PSessionErrorTable = MakeTable(0, kP2PSessionError);
inline constexpr Table kChatRoomEnterResponseTable = MakeTable(0, kChatRoomEnterResponse);
inline constexpr Table kChatEntryTypeTable = MakeTable(0, kChatEntryType);
inline constexpr Table kPersonaStateTable = MakeTable(0, kPersonaState);
inline constexpr Table kLobbyTypeTable = MakeTable(0, kLobbyType);
inline constexpr Table kLobbyDistanceFilterTable = MakeTable(0, kLobbyDistanceFilter);
inline constexpr Table kSteamAPICallFailureTable = MakeTable(-1, kSteamAPICallFailure);

} // namespace SteamEnumNames

#pragma once
// The vocabulary between the forms and the lobby: input events (form or
// handler to lobby) and output events (handlers to the listeners).
//
// Constructing an event whose code has a name and is marked as traced
// writes "Lobby - <name> received" to the trace: the sending of a request
// and the posting of a report are logged, not their handling. Unnamed
// codes and codes marked silent are constructed without a line.
//
// Texts and records in an input event's payload point into the sender's
// storage and are valid only during the call; no handler keeps them.
// Pointers in an output event refer to the posting handler's own lists and
// records, which stay valid until the handler next changes them; a
// listener copies what it needs during OnLobbyEvent.
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "Src/Lobby/LobbyGameDescription.h"

struct GSAutoMatchOptions;
class GameSpyPlayerStats;

enum LobbyInputEventCode : int32_t {
    LIE_Initialise = 0,
    LIE_ValidateNickName = 1,
    LIE_CheckForPatch = 2,
    LIE_ListRooms = 3,
    LIE_JoinRoom = 4,
    LIE_ListGames = 5,
    LIE_StopListGames = 6,
    LIE_RequestGameUpdate = 7,
    LIE_JoinGame = 8,
    LIE_HostGame = 9,
    LIE_QuitGame = 10,
    LIE_StartGame = 12,
    LIE_GameStarting = 13,
    LIE_ListPlayers = 14,
    LIE_PlayerUpdate = 15,
    LIE_ChangePlayerSlotState = 16,
    LIE_GameSettingsUpdate = 17,
    LIE_SendChat = 18,
    LIE_SendGroupChat = 19,
    LIE_RequestChat = 20,
    LIE_ChatInfoMessage = 21,
    LIE_Ignore = 22,
    LIE_RequestIgnoreList = 23,
    LIE_ClearIgnoreList = 24,
    LIE_WhisperList = 25,
    LIE_RequestWhisperList = 26,
    LIE_ClearWhisperList = 27,
    LIE_Ban = 28,
    LIE_RequestBanList = 29,
    LIE_ClearBanList = 30,
    LIE_UpdateSpamConfig = 31,
    LIE_SavePlayerStats = 32,
    LIE_LoadPlayerStats = 33,
    LIE_GetOtherPlayerStats = 34,
    LIE_GetPlayerCompleteStats = 35,
    LIE_Back2FE = 36,
    LIE_GetNews = 37,
    LIE_StartAutoMatch = 38,
    LIE_StopAutoMatch = 39,
    LIE_AutoMatchGetOptions = 40,
    LIE_AutoMatchSetOptions = 41,
    LIE_OnGameUpdate = 42,
    LIE_OnPlayerUpdate = 43,
    LIE_StopGame = 44,
    LIE_PatchDownload = 45,
    LIE_PatchDownloadCancel = 46,
    LIE_PatchQueryResult = 47,
    LIE_FriendAddRemove = 48,
    LIE_FriendGetList = 49,
    LIE_TA_GetTeamList = 50,
    LIE_TA_LoadTeam = 51,
    LIE_TA_DeleteTeam = 52,
    LIE_TA_CreateTeam = 53,
    LIE_TA_GetTeamStatus = 54,
    LIE_TA_InviteOrCancel = 55,
    LIE_TA_Kick = 56,
    LIE_TA_Leave = 57,
    LIE_TA_ReplyInvite = 58,
    LIE_TA_SetStatus = 59,
    LIE_TA_StartAM = 60,
    LIE_TA_Invitable = 61,
    LIE_TA_SetTeamName = 62,
    LIE_Think = 67,
    // Unnamed: the peer's leave action and the end of the badge transfer.
    LIE_QuitGamePeer = 11,
    LIE_BadgeTransferFinished = 68,
};

enum LobbyOutputEventCode : int32_t {
    LOE_LobbySystemConnectionResult = 0,
    LOE_Disconnected = 1,
    LOE_NickNameValidation = 2,
    LOE_LogInResult = 3,
    LOE_PatchQueryResult = 4,
    LOE_SuggestNicknames = 5,
    LOE_Chat = 6,
    LOE_IgnoreList = 7,
    LOE_GroupWhisperList = 8,
    LOE_BanList = 9,
    LOE_RoomAdded = 10,
    LOE_RoomListFinished = 11,
    LOE_RoomJoinResult = 12,
    LOE_RoomGameAdded = 13,
    LOE_RoomGameUpdated = 14,
    LOE_RoomGameRemoved = 15,
    LOE_RoomPlayerConnected = 16,
    LOE_RoomPlayerDisconnected = 17,
    LOE_JoinHostResult = 18,
    LOE_ServerListError = 19,
    LOE_GamePlayerUpdate = 20,
    LOE_GamePlayerDestroyed = 21,
    LOE_GameUpdate = 22,
    LOE_MapStatus = 23,
    LOE_GameStarting = 24,
    LOE_GameStart = 25,
    LOE_PlayerStats = 26,
    LOE_PlayerCompleteStats = 27,
    LOE_GameDataUploaded = 28,
    LOE_News = 29,
    LOE_AutoMatchStatus = 30,
    LOE_AutoMatchGetOptions = 31,
    LOE_AutoMatchInfo = 32,
    LOE_Download_Progress = 33,
    LOE_Download_Complete = 34,
    LOE_End_List_Players = 35,
    LOE_Friend_Result = 36,
    LOE_Friend_List = 37,
    LOE_Friend_StatusChange = 38,
    LOE_TA_TeamList = 39,
    LOE_TA_TeamStatus = 40,
    LOE_TA_Invited = 41,
    LOE_TA_InviteReply = 42,
    LOE_TA_Kicked = 43,
    LOE_TA_Left = 44,
    LOE_TA_Disbanded = 45,
    LOE_TA_Matching = 46,
    // Unnamed: the team automatch starts.
    LOE_TA_StartAutoMatch = 47,
};

// A code's name and whether constructing it is traced; an empty name and no
// trace for codes without a name (input 11 and 68, output 47 and beyond).
struct LobbyEventName {
    const char* name;
    bool traced;
};
LobbyEventName LobbyInputEventName(int32_t code);
LobbyEventName LobbyOutputEventName(int32_t code);

class LobbyInputEvent {
public:
    explicit LobbyInputEvent(int32_t code);
    virtual ~LobbyInputEvent() = default;
    LobbyInputEvent(const LobbyInputEvent&) = default;
    LobbyInputEvent& operator=(const LobbyInputEvent&) = default;
    int32_t GetCode() const { return m_code; }

private:
    int32_t m_code;
};

// A request without payload of a fixed code.
template <int32_t Code>
class LobbyInputEventOf : public LobbyInputEvent {
public:
    LobbyInputEventOf() : LobbyInputEvent(Code) {}
};

// Signs on to the lobby system (createAccount: 1 from the account-creation
// form, 0 otherwise).
class LobbyInputEvent_Initialise final : public LobbyInputEvent {
public:
    LobbyInputEvent_Initialise(const char16_t* nick, const char16_t* mail, const char16_t* pass, int32_t create)
        : LobbyInputEvent(LIE_Initialise), nickName(nick), email(mail), password(pass), createAccount(create)
    {}
    const char16_t* nickName;
    const char16_t* email;
    const char16_t* password;
    int32_t createAccount;
};

class LobbyInputEvent_ValidateNickName final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_ValidateNickName(const char16_t* nick)
        : LobbyInputEvent(LIE_ValidateNickName), nickName(nick)
    {}
    const char16_t* nickName;
};

using LobbyInputEvent_CheckForPatch = LobbyInputEventOf<LIE_CheckForPatch>;
using LobbyInputEvent_ListRooms = LobbyInputEventOf<LIE_ListRooms>;

class LobbyInputEvent_JoinRoom final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_JoinRoom(int32_t r) : LobbyInputEvent(LIE_JoinRoom), room(r) {}
    int32_t room;
};

// Asks for the list of games that can be joined.
class LobbyInputEvent_ListGames final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_ListGames(bool f = false) : LobbyInputEvent(LIE_ListGames), flag(f) {}
    bool flag;
};

using LobbyInputEvent_StopListGames = LobbyInputEventOf<LIE_StopListGames>;

class LobbyInputEvent_RequestGameUpdate final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_RequestGameUpdate(int32_t g) : LobbyInputEvent(LIE_RequestGameUpdate), game(g) {}
    int32_t game;
};

// Joins a listed game (observe 1: as an observer); the handle keeps the
// game's description alive while the request exists.
class LobbyInputEvent_JoinGame final : public LobbyInputEvent {
public:
    LobbyInputEvent_JoinGame(const LobbyGameDescription& g, const char16_t* pass, int32_t obs)
        : LobbyInputEvent(LIE_JoinGame), game(g), password(pass), observe(obs)
    {}
    LobbyGameDescription game;
    const char16_t* password; // may be null
    int32_t observe;
};

// Hosts a game (an empty or null password: an open game) with that many
// player slots.
class LobbyInputEvent_HostGame final : public LobbyInputEvent {
public:
    LobbyInputEvent_HostGame(const char16_t* host, const char16_t* game, const char16_t* pass, int32_t count)
        : LobbyInputEvent(LIE_HostGame), hostName(host), gameName(game), password(pass), slots(count)
    {}
    const char16_t* hostName;
    const char16_t* gameName;
    const char16_t* password;
    int32_t slots;
};

using LobbyInputEvent_QuitGame = LobbyInputEventOf<LIE_QuitGame>;
// The network set-up's leave action; handled like LIE_QuitGame.
using LobbyInputEvent_QuitGamePeer = LobbyInputEventOf<LIE_QuitGamePeer>;
// The host starts the network game.
using LobbyInputEvent_StartGame = LobbyInputEventOf<LIE_StartGame>;
using LobbyInputEvent_GameStarting = LobbyInputEventOf<LIE_GameStarting>;
using LobbyInputEvent_ListPlayers = LobbyInputEventOf<LIE_ListPlayers>;

// A slot of the game description changed on this machine.
class LobbyInputEvent_PlayerUpdate final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_PlayerUpdate(int32_t s) : LobbyInputEvent(LIE_PlayerUpdate), slot(s) {}
    int32_t slot;
};

// state: 0 open player place, 1 observer place, 2 closed, 3 computer.
class LobbyInputEvent_ChangePlayerSlotState final : public LobbyInputEvent {
public:
    LobbyInputEvent_ChangePlayerSlotState(int32_t s, int32_t st)
        : LobbyInputEvent(LIE_ChangePlayerSlotState), slot(s), state(st)
    {}
    int32_t slot;
    int32_t state;
};

class LobbyInputEvent_GameSettingsUpdate final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_GameSettingsUpdate(int32_t r) : LobbyInputEvent(LIE_GameSettingsUpdate), reason(r) {}
    int32_t reason;
};

// Chat channels of LIE_SendChat, LIE_RequestChat, LIE_ChatInfoMessage and
// LOE_Chat.
enum LobbyChatChannel : int32_t {
    kLobbyChatRoom = 0,
    kLobbyChatGame = 1,
    kLobbyChatFriends = 2,
    kLobbyChatTeam = 3,
};

// recipient: null for everyone.
class LobbyInputEvent_SendChat final : public LobbyInputEvent {
public:
    LobbyInputEvent_SendChat(int32_t ch, const char16_t* to, const char16_t* text)
        : LobbyInputEvent(LIE_SendChat), channel(ch), recipient(to), message(text)
    {}
    int32_t channel;
    const char16_t* recipient;
    const char16_t* message;
};

class LobbyInputEvent_SendGroupChat final : public LobbyInputEvent {
public:
    LobbyInputEvent_SendGroupChat(int32_t ch, const char16_t* text)
        : LobbyInputEvent(LIE_SendGroupChat), channel(ch), message(text)
    {}
    int32_t channel;
    const char16_t* message;
};

class LobbyInputEvent_RequestChat final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_RequestChat(int32_t ch) : LobbyInputEvent(LIE_RequestChat), channel(ch) {}
    int32_t channel;
};

// A local information line.
class LobbyInputEvent_ChatInfoMessage final : public LobbyInputEvent {
public:
    LobbyInputEvent_ChatInfoMessage(int32_t ch, const char16_t* from, const char16_t* text)
        : LobbyInputEvent(LIE_ChatInfoMessage), channel(ch), sender(from), message(text)
    {}
    int32_t channel;
    const char16_t* sender;
    const char16_t* message;
};

// ignore: true adds the name, false removes it.
class LobbyInputEvent_Ignore final : public LobbyInputEvent {
public:
    LobbyInputEvent_Ignore(bool add, const char16_t* who) : LobbyInputEvent(LIE_Ignore), ignore(add), name(who) {}
    bool ignore;
    const char16_t* name;
};

using LobbyInputEvent_RequestIgnoreList = LobbyInputEventOf<LIE_RequestIgnoreList>;

class LobbyInputEvent_WhisperList final : public LobbyInputEvent {
public:
    LobbyInputEvent_WhisperList(bool a, const char16_t* who) : LobbyInputEvent(LIE_WhisperList), add(a), name(who) {}
    bool add;
    const char16_t* name;
};

using LobbyInputEvent_RequestWhisperList = LobbyInputEventOf<LIE_RequestWhisperList>;

// No user id: a ban of a name typed by hand.
inline constexpr uint64_t kLobbyNoUserId = ~uint64_t{0};

// ban: true adds the player to the ban list, false takes the entry off.
// With a user id the entry is that player's, whatever name it goes by (the
// name is only what the list shows); without one it is the name's.
class LobbyInputEvent_Ban final : public LobbyInputEvent {
public:
    LobbyInputEvent_Ban(bool b, const char16_t* who, uint64_t id = kLobbyNoUserId)
        : LobbyInputEvent(LIE_Ban), ban(b), name(who), userId(id)
    {}
    bool ban;
    const char16_t* name;
    uint64_t userId;
};

using LobbyInputEvent_RequestBanList = LobbyInputEventOf<LIE_RequestBanList>;
using LobbyInputEvent_ClearBanList = LobbyInputEventOf<LIE_ClearBanList>;
using LobbyInputEvent_UpdateSpamConfig = LobbyInputEventOf<LIE_UpdateSpamConfig>;

class LobbyInputEvent_GetOtherPlayerStats final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_GetOtherPlayerStats(const char16_t* who)
        : LobbyInputEvent(LIE_GetOtherPlayerStats), name(who)
    {}
    const char16_t* name;
};

// profile: all bits set when only the name is known.
class LobbyInputEvent_GetPlayerCompleteStats final : public LobbyInputEvent {
public:
    LobbyInputEvent_GetPlayerCompleteStats(const char16_t* who, uint64_t id)
        : LobbyInputEvent(LIE_GetPlayerCompleteStats), name(who), profile(id)
    {}
    const char16_t* name;
    uint64_t profile;
};

using LobbyInputEvent_Back2FE = LobbyInputEventOf<LIE_Back2FE>;
using LobbyInputEvent_GetNews = LobbyInputEventOf<LIE_GetNews>;
using LobbyInputEvent_StartAutoMatch = LobbyInputEventOf<LIE_StartAutoMatch>;
using LobbyInputEvent_StopAutoMatch = LobbyInputEventOf<LIE_StopAutoMatch>;
using LobbyInputEvent_AutoMatchGetOptions = LobbyInputEventOf<LIE_AutoMatchGetOptions>;

class LobbyInputEvent_AutoMatchSetOptions final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_AutoMatchSetOptions(const GSAutoMatchOptions* o)
        : LobbyInputEvent(LIE_AutoMatchSetOptions), options(o)
    {}
    const GSAutoMatchOptions* options;
};

using LobbyInputEvent_OnGameUpdate = LobbyInputEventOf<LIE_OnGameUpdate>;
using LobbyInputEvent_OnPlayerUpdate = LobbyInputEventOf<LIE_OnPlayerUpdate>;

// Once a frame from the application.
class LobbyInputEvent_Think final : public LobbyInputEvent {
public:
    LobbyInputEvent_Think() : LobbyInputEvent(LIE_Think) {}
};

// After a game ended.
class LobbyInputEvent_StopGame final : public LobbyInputEvent {
public:
    LobbyInputEvent_StopGame() : LobbyInputEvent(LIE_StopGame) {}
};

class LobbyInputEvent_PatchDownload final : public LobbyInputEvent {
public:
    LobbyInputEvent_PatchDownload(const char16_t* from, const char16_t* to)
        : LobbyInputEvent(LIE_PatchDownload), address(from), localPath(to)
    {}
    const char16_t* address;
    const char16_t* localPath;
};

class LobbyInputEvent_PatchQueryResult final : public LobbyInputEvent {
public:
    LobbyInputEvent_PatchQueryResult(bool a, const char16_t* v, const char16_t* l)
        : LobbyInputEvent(LIE_PatchQueryResult), available(a), version(v), location(l)
    {}
    bool available;
    const char16_t* version;
    const char16_t* location;
};

class LobbyInputEvent_FriendAddRemove final : public LobbyInputEvent {
public:
    LobbyInputEvent_FriendAddRemove(bool a, const char16_t* who)
        : LobbyInputEvent(LIE_FriendAddRemove), add(a), name(who)
    {}
    bool add;
    const char16_t* name;
};

using LobbyInputEvent_FriendGetList = LobbyInputEventOf<LIE_FriendGetList>;
using LobbyInputEvent_TA_GetTeamList = LobbyInputEventOf<LIE_TA_GetTeamList>;

// Team automatch requests that name a team hold the name by value.
template <int32_t Code>
class LobbyInputEventTeamName : public LobbyInputEvent {
public:
    explicit LobbyInputEventTeamName(std::u16string name) : LobbyInputEvent(Code), teamName(std::move(name)) {}
    std::u16string teamName;
};
using LobbyInputEvent_TA_LoadTeam = LobbyInputEventTeamName<LIE_TA_LoadTeam>;
using LobbyInputEvent_TA_DeleteTeam = LobbyInputEventTeamName<LIE_TA_DeleteTeam>;
using LobbyInputEvent_TA_SetTeamName = LobbyInputEventTeamName<LIE_TA_SetTeamName>;

// teamSize: 2 or more.
class LobbyInputEvent_TA_CreateTeam final : public LobbyInputEvent {
public:
    LobbyInputEvent_TA_CreateTeam(std::u16string name, int32_t size)
        : LobbyInputEvent(LIE_TA_CreateTeam), teamName(std::move(name)), teamSize(size)
    {}
    std::u16string teamName;
    int32_t teamSize;
};

using LobbyInputEvent_TA_GetTeamStatus = LobbyInputEventOf<LIE_TA_GetTeamStatus>;

class LobbyInputEvent_TA_InviteOrCancel final : public LobbyInputEvent {
public:
    LobbyInputEvent_TA_InviteOrCancel(std::u16string who, bool inv, int32_t t)
        : LobbyInputEvent(LIE_TA_InviteOrCancel), playerName(std::move(who)), invite(inv), team(t)
    {}
    std::u16string playerName;
    bool invite;
    int32_t team;
};

class LobbyInputEvent_TA_Kick final : public LobbyInputEvent {
public:
    LobbyInputEvent_TA_Kick(std::u16string who, int32_t r)
        : LobbyInputEvent(LIE_TA_Kick), playerName(std::move(who)), reason(r)
    {}
    std::u16string playerName;
    int32_t reason;
};

using LobbyInputEvent_TA_Leave = LobbyInputEventOf<LIE_TA_Leave>;

class LobbyInputEvent_TA_ReplyInvite final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_TA_ReplyInvite(bool a) : LobbyInputEvent(LIE_TA_ReplyInvite), accept(a) {}
    bool accept;
};

// status: the team automatch's status record, owned by the sender.
class LobbyInputEvent_TA_SetStatus final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_TA_SetStatus(const void* s) : LobbyInputEvent(LIE_TA_SetStatus), status(s) {}
    const void* status;
};

class LobbyInputEvent_TA_StartAM final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_TA_StartAM(bool f) : LobbyInputEvent(LIE_TA_StartAM), flag(f) {}
    bool flag;
};

class LobbyInputEvent_TA_Invitable final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_TA_Invitable(bool i) : LobbyInputEvent(LIE_TA_Invitable), invitable(i) {}
    bool invitable;
};

// Posted by the badge handler when every picture arrived: the set-up
// handler marks this machine ready to start.
class LobbyInternalInputEvent_BadgeTransferFinished final : public LobbyInputEvent {
public:
    LobbyInternalInputEvent_BadgeTransferFinished() : LobbyInputEvent(LIE_BadgeTransferFinished) {}
};

class LobbyOutputEvent {
public:
    explicit LobbyOutputEvent(int32_t code);
    virtual ~LobbyOutputEvent() = default;
    LobbyOutputEvent(const LobbyOutputEvent&) = default;
    LobbyOutputEvent& operator=(const LobbyOutputEvent&) = default;
    int32_t GetCode() const { return m_code; }

private:
    int32_t m_code;
};

// A report carrying one int.
template <int32_t Code>
class LobbyOutputEventInt : public LobbyOutputEvent {
public:
    explicit LobbyOutputEventInt(int32_t v) : LobbyOutputEvent(Code), value(v) {}
    int32_t value;
};

// A report carrying one text.
template <int32_t Code>
class LobbyOutputEventText : public LobbyOutputEvent {
public:
    explicit LobbyOutputEventText(const char16_t* t) : LobbyOutputEvent(Code), text(t) {}
    const char16_t* text;
};

// A report carrying a list of names of the posting handler.
template <int32_t Code>
class LobbyOutputEventNames : public LobbyOutputEvent {
public:
    explicit LobbyOutputEventNames(const std::vector<std::u16string>* n) : LobbyOutputEvent(Code), names(n) {}
    const std::vector<std::u16string>* names;
};

// The lobby system is (result 0) or is not connected.
class LobbyOutputEvent_LobbySystemConnectionResult final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_LobbySystemConnectionResult(int32_t r)
        : LobbyOutputEvent(LOE_LobbySystemConnectionResult), result(r)
    {}
    int32_t result;
};

// The connection to the lobby system was lost (reason 0 to 11).
class LobbyOutputEvent_Disconnected final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_Disconnected(int32_t r) : LobbyOutputEvent(LOE_Disconnected), reason(r) {}
    int32_t reason;
};

class LobbyOutputEvent_NickNameValidation final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_NickNameValidation(const char16_t* n, int32_t r)
        : LobbyOutputEvent(LOE_NickNameValidation), name(n), result(r)
    {}
    const char16_t* name;
    int32_t result;
};

using LobbyOutputEvent_LogInResult = LobbyOutputEventInt<LOE_LogInResult>;

// Whether a patch exists, and its two texts.
class LobbyOutputEvent_PatchQueryResult final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_PatchQueryResult(bool a = false, const char16_t* v = u"", const char16_t* l = u"")
        : LobbyOutputEvent(LOE_PatchQueryResult), available(a), version(v), location(l)
    {}
    bool available;
    const char16_t* version;
    const char16_t* location;
};

using LobbyOutputEvent_SuggestNicknames = LobbyOutputEventNames<LOE_SuggestNicknames>;

// One line of a chat list. kind: 0 typed or received, 2 local information.
struct LobbyChatLine {
    std::u16string name;
    std::u16string text;
    int32_t kind = 0;
    int32_t isPrivate = 0;
};
using LobbyChatLineList = std::list<LobbyChatLine>;

// A chat list changed: the whole list of that channel.
class LobbyOutputEvent_Chat final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_Chat(int32_t ch, const LobbyChatLineList* l) : LobbyOutputEvent(LOE_Chat), channel(ch), lines(l) {}
    int32_t channel;
    const LobbyChatLineList* lines;
};

using LobbyOutputEvent_IgnoreList = LobbyOutputEventNames<LOE_IgnoreList>;
using LobbyOutputEvent_GroupWhisperList = LobbyOutputEventNames<LOE_GroupWhisperList>;
using LobbyOutputEvent_BanList = LobbyOutputEventNames<LOE_BanList>;

struct LobbyRoomRecord; // below

// room: the room's name; record: the whole room, when the poster has one.
class LobbyOutputEvent_RoomAdded final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_RoomAdded(const std::u16string* r, const LobbyRoomRecord* rec = nullptr)
        : LobbyOutputEvent(LOE_RoomAdded), room(r), record(rec)
    {}
    const std::u16string* room;
    const LobbyRoomRecord* record;
};

class LobbyOutputEvent_RoomJoinResult final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_RoomJoinResult(const std::u16string* r, int32_t res, const LobbyRoomRecord* rec = nullptr)
        : LobbyOutputEvent(LOE_RoomJoinResult), room(r), result(res), record(rec)
    {}
    const std::u16string* room;
    int32_t result; // 0 joined
    const LobbyRoomRecord* record;
};

// A game appeared in (LOE_RoomGameAdded) or changed in (LOE_RoomGameUpdated)
// the list of games.
class LobbyOutputEvent_RoomGame final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_RoomGame(int32_t code, const LobbyGameDescription* g) : LobbyOutputEvent(code), game(g) {}
    const LobbyGameDescription* game;
};

// A game left the list of games (its GetId).
class LobbyOutputEvent_RoomGameRemoved final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_RoomGameRemoved(uint64_t id) : LobbyOutputEvent(LOE_RoomGameRemoved), gameId(id) {}
    uint64_t gameId;
};

// lookupName: the key for statistics, whispers and friends.
class LobbyOutputEvent_RoomPlayerConnected final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_RoomPlayerConnected(const char16_t* lookup, const char16_t* display)
        : LobbyOutputEvent(LOE_RoomPlayerConnected), lookupName(lookup), displayName(display)
    {}
    const char16_t* lookupName;
    const char16_t* displayName;
};

using LobbyOutputEvent_RoomPlayerDisconnected = LobbyOutputEventText<LOE_RoomPlayerDisconnected>;

// The outcome of hosting or joining: result 0 success, else a kind 1 to 5
// with its detail; the game's name.
class LobbyOutputEvent_JoinHostResult final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_JoinHostResult(int32_t r, int32_t d, const char16_t* name)
        : LobbyOutputEvent(LOE_JoinHostResult), result(r), detail(d), gameName(name)
    {}
    int32_t result;
    int32_t detail;
    const char16_t* gameName;
};

using LobbyOutputEvent_ServerListError = LobbyOutputEventInt<LOE_ServerListError>;

// A slot of the game description changed.
class LobbyOutputEvent_GamePlayerUpdate final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_GamePlayerUpdate(int32_t s) : LobbyOutputEvent(LOE_GamePlayerUpdate), slot(s) {}
    int32_t slot;
};

// A peer left the game (slot -1 when it had none); host: it was the host;
// local: it was this machine; reason 0 to 6.
class LobbyOutputEvent_GamePlayerDestroyed final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_GamePlayerDestroyed(int32_t s, bool h, bool l, int32_t r)
        : LobbyOutputEvent(LOE_GamePlayerDestroyed), slot(s), host(h), local(l), reason(r)
    {}
    int32_t slot;
    bool host;
    bool local;
    int32_t reason;
};

// The game description was built from a welcome (state 0) or received
// settings were applied (1).
class LobbyOutputEvent_GameUpdate final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_GameUpdate(int32_t s) : LobbyOutputEvent(LOE_GameUpdate), state(s) {}
    int32_t state;
};

// The world manager's check of the game's scenario: 0 present locally.
using LobbyOutputEvent_MapStatus = LobbyOutputEventInt<LOE_MapStatus>;

class LobbyOutputEvent_GameStarting final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_GameStarting() : LobbyOutputEvent(LOE_GameStarting) {}
};

// Every machine is ready: the network game starts.
class LobbyOutputEvent_GameStart final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_GameStart() : LobbyOutputEvent(LOE_GameStart) {}
};

// statistics: null when none is available.
template <int32_t Code>
class LobbyOutputEventStats : public LobbyOutputEvent {
public:
    explicit LobbyOutputEventStats(const GameSpyPlayerStats* s) : LobbyOutputEvent(Code), statistics(s) {}
    const GameSpyPlayerStats* statistics;
};
using LobbyOutputEvent_PlayerStats = LobbyOutputEventStats<LOE_PlayerStats>;
using LobbyOutputEvent_PlayerCompleteStats = LobbyOutputEventStats<LOE_PlayerCompleteStats>;

using LobbyOutputEvent_News = LobbyOutputEventText<LOE_News>;
using LobbyOutputEvent_AutoMatchStatus = LobbyOutputEventInt<LOE_AutoMatchStatus>;

class LobbyOutputEvent_AutoMatchGetOptions final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_AutoMatchGetOptions(const GSAutoMatchOptions* o)
        : LobbyOutputEvent(LOE_AutoMatchGetOptions), options(o)
    {}
    const GSAutoMatchOptions* options;
};

using LobbyOutputEvent_AutoMatchInfo = LobbyOutputEventText<LOE_AutoMatchInfo>;

class LobbyOutputEvent_Download_Progress final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_Download_Progress(int32_t d, int32_t t)
        : LobbyOutputEvent(LOE_Download_Progress), done(d), total(t)
    {}
    int32_t done;
    int32_t total;
};

class LobbyOutputEvent_Download_Complete final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_Download_Complete(bool s) : LobbyOutputEvent(LOE_Download_Complete), success(s) {}
    bool success;
};

// failed: the service's result code was not 0.
class LobbyOutputEvent_Friend_Result final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_Friend_Result(bool a, bool f) : LobbyOutputEvent(LOE_Friend_Result), add(a), failed(f) {}
    bool add;
    bool failed;
};

// statuses: the status text of each name, in the same order.
class LobbyOutputEvent_Friend_List final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_Friend_List() : LobbyOutputEvent(LOE_Friend_List) {}
    std::vector<std::u16string> names;
    std::vector<std::u16string> statuses;
};

class LobbyOutputEvent_Friend_StatusChange final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_Friend_StatusChange(std::u16string who, bool s)
        : LobbyOutputEvent(LOE_Friend_StatusChange), friendName(std::move(who)), state(s)
    {}
    std::u16string friendName;
    bool state;
};

class LobbyOutputEvent_TA_TeamList final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_TA_TeamList(std::u16string who, const std::vector<std::u16string>* l)
        : LobbyOutputEvent(LOE_TA_TeamList), playerName(std::move(who)), list(l)
    {}
    std::u16string playerName;
    const std::vector<std::u16string>* list;
};

// team: the team automatch's team record, owned by the poster.
class LobbyOutputEvent_TA_TeamStatus final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_TA_TeamStatus(const void* t, uint64_t profile)
        : LobbyOutputEvent(LOE_TA_TeamStatus), team(t), localProfile(profile)
    {}
    const void* team;
    uint64_t localProfile;
};

class LobbyOutputEvent_TA_Invited final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_TA_Invited(std::u16string who, int32_t t, bool f)
        : LobbyOutputEvent(LOE_TA_Invited), inviterName(std::move(who)), team(t), flag(f)
    {}
    std::u16string inviterName;
    int32_t team;
    bool flag;
};

class LobbyOutputEvent_TA_InviteReply final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_TA_InviteReply(std::u16string who, bool a)
        : LobbyOutputEvent(LOE_TA_InviteReply), playerName(std::move(who)), accepted(a)
    {}
    std::u16string playerName;
    bool accepted;
};

class LobbyOutputEvent_TA_Left final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_TA_Left(std::u16string who) : LobbyOutputEvent(LOE_TA_Left), playerName(std::move(who)) {}
    std::u16string playerName;
};

// matching: 0 when the team search stopped.
using LobbyOutputEvent_TA_Matching = LobbyOutputEventInt<LOE_TA_Matching>;

// The record LOE_RoomAdded and LOE_RoomJoinResult carry (their `record`):
// a chat channel of the online service with the two counts the service
// reports for it (its players and the most it takes). The GameSpy lobby
// fills the two further counts with 0.
struct LobbyRoomRecord {
    std::u16string name;
    int32_t id = 0;
    int32_t playerCount = 0;
    int32_t maxPlayers = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};

// One place of a team automatch team, as LOE_TA_TeamStatus carries it and
// LIE_TA_SetStatus sends the local player's own. An empty place has empty
// texts, race 0, rating 1000, the flags clear and profile id all bits set.
struct LobbyTeamMember {
    std::u16string name;
    std::u16string forceName;
    int32_t race = 0; // the race count means random
    int32_t rating = 1000;
    uint8_t slot = 0;
    uint8_t ready = 0;    // first flag
    uint8_t inviting = 0; // second flag: an invitation to this place is pending
    uint8_t leader = 0;   // third flag: the team's creator
    uint64_t profileId = ~0ull;
};

// The team record LOE_TA_TeamStatus points to (its `team`).
struct LobbyTeamRecord {
    std::u16string name;
    std::vector<LobbyTeamMember> members; // in slot order
};

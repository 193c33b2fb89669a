#pragma once
// One event for the GameSpy lobby's handlers: its type and the type's
// fields. It lives on the stack of whoever raises it; its texts point to
// text that stays valid only while it is handed round.
//
// Fields by type (unlisted fields stay 0 / null):
//   0-2  game added, updated, deleted: values[0] the session index
//   3    room added: texts[0] the room's name, values[0] its id
//   5    player joined: texts[0] alias, texts[1] second name, flags[0]
//   6    player left: texts[0] alias
//   8    connect result: flags[0] extra flag, flags[1] success,
//        values[0] failure code
//   9    chat: values[0] kind (0 channel, 1 whisper, 2 party session),
//        values[1] reserved, texts[0] sender, texts[1] message
//   10   room joined: values[0] reserved, values[1] room id,
//        values[2] result code
//   11   disconnected: flags[0] the reason (0 to 11)
//   12   automatch status: values[0] status, texts[0] text
//   13, 15  two values; 14, 16  one value
//   17   team invited: texts[0] inviter, values[0], flags[0]
//   18   team invite reply: texts[0] member, flags[0]
//   20   team member left: texts[0] member
//   22   team matching: flags[0] matching, flags[1] second flag
//   23   team join game: session, values[0]
#include <cstdint>

class GSLobbySessionDesc;

enum GameSpyEventType : int32_t {
    GSE_GameAdded = 0,
    GSE_GameUpdated = 1,
    GSE_GameDeleted = 2,
    GSE_RoomAdded = 3,
    GSE_RoomListFinished = 4,
    GSE_PlayerJoined = 5,
    GSE_PlayerLeft = 6,
    GSE_PlayerChanged = 7,
    GSE_ConnectResult = 8,
    GSE_Chat = 9,
    GSE_RoomJoined = 10,
    GSE_Disconnected = 11,
    GSE_AutoMatchStatus = 12,
    GSE_AutoMatchPlayers = 13,
    GSE_PlayerStats = 14,
    GSE_PatchDownloadProgress = 15,
    GSE_DownloadComplete = 16,
    GSE_TeamInvited = 17,
    GSE_TeamInviteReply = 18,
    GSE_TeamKicked = 19,
    GSE_TeamMemberLeft = 20,
    GSE_TeamChanged = 21,
    GSE_TeamMatching = 22,
    GSE_TeamJoinGame = 23,
};

class GameSpyEvent {
public:
    explicit GameSpyEvent(int32_t eventType) : type(eventType) {}

    int32_t type;
    int32_t values[3] = {0, 0, 0};
    uint8_t flags[2] = {0, 0};
    const char16_t* texts[2] = {nullptr, nullptr};
    const GSLobbySessionDesc* session = nullptr;
};

// The names of types 0 to 16; "Unknown GameSpy event type" for any other.
const char* GameSpyEventName(int32_t type);

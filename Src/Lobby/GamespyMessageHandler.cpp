/*
 * Translates the lobby library's callbacks into the three kinds of record the lobby works with.
 * One group of callbacks packs its arguments into a GameSpyEvent and hands it to Raise, which
 * passes it to the lobby's own event function. Others post an output event straight to the
 * listening forms, or send an input event back through the lobby's handlers, as the chat lines
 * about friends and teams do. The two static functions reduce library error codes and
 * disconnection texts to small numbers first. The only state is the back pointer to the lobby,
 * tested before each use because it may already be cleared.
 */
#include "Src/Lobby/GamespyMessageHandler.h"

#include <string_view>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/GameSpyEvent.h"

namespace {

// Text ids of the friend and team messages shown in the chat.
constexpr uint32_t kFriendAddedText = 23230;
constexpr uint32_t kFriendRemovedText = 23231;
constexpr uint32_t kFriendOnlineText = 23232;
constexpr uint32_t kFriendOfflineText = 23233;
constexpr uint32_t kFriendAddRefusedText = 23236;
constexpr uint32_t kFriendRemoveFailedText = 23237;
constexpr uint32_t kFriendAddFailedText = 23239;
// Also the base for the refusals with a known reason: OnTeamInviteReply adds 1 to 3 to it, so the
// ids 23264 to 23266 belong to this message as well.
constexpr uint32_t kTeamInviteRefusedText = 23263;
// Refused team invitations are reported on this channel, while the friend messages go out with
// channel 0.
constexpr uint32_t kTeamChatChannel = 3;

// Makes a text printable through the %s of a trace line. It works on UTF-16 units, so a character
// outside the basic plane, stored as two units, comes out as two question marks.
std::string GamespyNarrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace

// Library codes 2, 3 and 4 move down by one to 1, 2 and 3. Any other code, 1 included, becomes the
// general 0.
int32_t LobbyGameSpy::GamespyMessageHandler::ServerListErrorCode(int32_t errorCode)
{
    switch (errorCode) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

int32_t LobbyGameSpy::GamespyMessageHandler::DisconnectReason(const char16_t* reason)
{
    if (reason == nullptr) return 0;
    // The position in this table is the answer: the entry at index i gives reason i + 1. New texts
    // belong at the end, since inserting one earlier would renumber the reasons after it.
    static const char16_t* const kParts[] = {u"Use Detected",
                                             u"Duplicate Login",
                                             u"Excess Flood",
                                             u"KLINE",
                                             u"didn't respond to login information",
                                             u"didn't respond to ping request",
                                             u"acceptable use policy",
                                             u"Takeover",
                                             u"password",
                                             u"uniquenick",
                                             u"another login"};
    const std::u16string_view text(reason);
    for (size_t i = 0; i < sizeof kParts / sizeof kParts[0]; ++i) {
        // Table order decides, not the place in the text: a message that holds both "uniquenick"
        // and "password" gives 9, the number of "password", whichever comes first in it.
        if (text.find(kParts[i]) != std::u16string_view::npos) return static_cast<int32_t>(i + 1);
    }
    return 0;
}

// The one place where the event callbacks test the back pointer. They can build their event
// without asking first, and it is simply dropped once the lobby has been cleared.
void LobbyGameSpy::GamespyMessageHandler::Raise(const GameSpyEvent& event)
{
    if (m_lobby != nullptr) m_lobby->OnGameSpyEvent(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnSessionAdded(int32_t sessionIndex)
{
    GameSpyEvent event(GSE_GameAdded);
    event.values[0] = sessionIndex;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnSessionUpdated(int32_t sessionIndex)
{
    GameSpyEvent event(GSE_GameUpdated);
    event.values[0] = sessionIndex;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnSessionDeleted(int32_t sessionIndex)
{
    GameSpyEvent event(GSE_GameDeleted);
    event.values[0] = sessionIndex;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnServerListError(int32_t errorCode)
{
    // Goes to the forms directly as an output event, without passing the handlers, so the code has
    // to be translated here.
    if (m_lobby != nullptr) m_lobby->PostOutputEvent(LobbyOutputEvent_ServerListError(ServerListErrorCode(errorCode)));
}

void LobbyGameSpy::GamespyMessageHandler::OnRoomAdded(const std::u16string& roomName, int32_t roomId)
{
    GameSpyEvent event(GSE_RoomAdded);
    event.texts[0] = roomName.c_str();
    event.values[0] = roomId;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnRoomListFinished()
{
    Raise(GameSpyEvent(GSE_RoomListFinished));
}

void LobbyGameSpy::GamespyMessageHandler::OnPlayerJoined(const std::u16string& alias, const std::u16string& secondName,
                                                         bool flag)
{
    GameSpyEvent event(GSE_PlayerJoined);
    event.texts[0] = alias.c_str();
    event.texts[1] = secondName.c_str();
    event.flags[0] = flag ? 1 : 0;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnPlayerLeft(const std::u16string& alias)
{
    GameSpyEvent event(GSE_PlayerLeft);
    event.texts[0] = alias.c_str();
    Raise(event);
}

// The value is not passed on: whoever receives the event learns only that some player changed.
void LobbyGameSpy::GamespyMessageHandler::OnPlayerChanged(int32_t value)
{
    (void)value;
    Raise(GameSpyEvent(GSE_PlayerChanged));
}

void LobbyGameSpy::GamespyMessageHandler::OnConnectResult(bool success, bool extraFlag, int32_t failureCode)
{
    GameSpyEvent event(GSE_ConnectResult);
    // The flags are stored in the reverse of the argument order: the extra flag comes first and
    // success second. A reader of the event has to test flags[1] for success.
    event.flags[0] = extraFlag ? 1 : 0;
    event.flags[1] = success ? 1 : 0;
    event.values[0] = failureCode;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnChat(int32_t kind, int32_t value, const std::u16string& sender,
                                                 const std::u16string& message)
{
    GameSpyEvent event(GSE_Chat);
    event.values[0] = kind;
    event.values[1] = value;
    event.texts[0] = sender.c_str();
    event.texts[1] = message.c_str();
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnRoomJoined(int32_t value, int32_t roomId, int32_t resultCode)
{
    GameSpyEvent event(GSE_RoomJoined);
    event.values[0] = value;
    event.values[1] = roomId;
    event.values[2] = resultCode;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnDisconnected(const char16_t* reason)
{
    GameSpyEvent event(GSE_Disconnected);
    // The text itself is not forwarded, only its reason number. That is at most 11, so the
    // narrowing to a byte loses nothing.
    event.flags[0] = static_cast<uint8_t>(DisconnectReason(reason));
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnAutoMatchStatus(int32_t status)
{
    GameSpyEvent event(GSE_AutoMatchStatus);
    event.values[0] = status;
    // The callback brings no text, so the event's first text is set to an empty one explicitly.
    event.texts[0] = u"";
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnAutoMatchPlayers(int32_t first, int32_t second)
{
    GameSpyEvent event(GSE_AutoMatchPlayers);
    event.values[0] = first;
    event.values[1] = second;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnPlayerStats(int32_t value)
{
    GameSpyEvent event(GSE_PlayerStats);
    event.values[0] = value;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnPatchDownloadProgress(int32_t done, int32_t total)
{
    GameSpyEvent event(GSE_PatchDownloadProgress);
    event.values[0] = done;
    event.values[1] = total;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnDownloadComplete(int32_t result)
{
    GameSpyEvent event(GSE_DownloadComplete);
    event.values[0] = result;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnSuggestNicknames(std::vector<std::u16string> names)
{
    // The record is given the address of the parameter, which lives until this function returns. A
    // listener that keeps the names for later must copy them.
    if (m_lobby != nullptr) m_lobby->PostOutputEvent(LobbyOutputEvent_SuggestNicknames(&names));
}

void LobbyGameSpy::GamespyMessageHandler::OnFriendResult(bool add, int32_t resultCode)
{
    if (m_lobby == nullptr) return;
    m_lobby->PostOutputEvent(LobbyOutputEvent_Friend_Result(add, resultCode != 0));
    // The friend list is requested again whatever the result was, and before the chat line is
    // written.
    m_lobby->HandleInputEvent(LobbyInputEvent(LIE_FriendGetList));
    uint32_t textId = 0;
    if (add) {
        // For an addition, 1 gives text 23230, 0 gives 23236 and any other code 23239. A removal
        // knows only two outcomes: 1 gives 23231, the rest 23237.
        textId = resultCode == 1 ? kFriendAddedText : resultCode == 0 ? kFriendAddRefusedText : kFriendAddFailedText;
    } else {
        textId = resultCode == 1 ? kFriendRemovedText : kFriendRemoveFailedText;
    }
    const LocString text = Localizer::GetString(textId);
    m_lobby->HandleInputEvent(LobbyInputEvent_ChatInfoMessage(0, u"", text.c_str()));
}

void LobbyGameSpy::GamespyMessageHandler::OnFriendStatusChange(std::u16string name, bool quiet, bool online)
{
    if (m_lobby == nullptr) return;
    m_lobby->PostOutputEvent(LobbyOutputEvent_Friend_StatusChange(name, online));
    // Quiet suppresses only the chat line. The forms have been told of the status change by now,
    // so their lists stay current.
    if (quiet) return;
    const LocString text = Localizer::FormatText(online ? kFriendOnlineText : kFriendOfflineText, name);
    m_lobby->HandleInputEvent(LobbyInputEvent_ChatInfoMessage(0, u"", text.c_str()));
}

void LobbyGameSpy::GamespyMessageHandler::OnTeamInvited(const std::u16string& inviter, int32_t value, bool flag)
{
    GameSpyEvent event(GSE_TeamInvited);
    event.texts[0] = inviter.c_str();
    event.values[0] = value;
    event.flags[0] = flag ? 1 : 0;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnTeamInviteReply(const std::u16string& member, bool accepted,
                                                            int32_t reasonCode)
{
    if (m_lobby == nullptr) return;
    GameSpyEvent event(GSE_TeamInviteReply);
    event.texts[0] = member.c_str();
    event.flags[0] = accepted ? 1 : 0;
    Raise(event);
    // The handlers have seen the reply either way; an accepted invitation needs no chat line.
    if (accepted) return;
    // The range is tested before the cast, so a negative code never reaches the unsigned sum.
    // Reason 2 gives 23263 + 2 = 23265, while 0, 4 or -1 give the plain 23263.
    const uint32_t textId = reasonCode >= 1 && reasonCode <= 3
                                ? kTeamInviteRefusedText + static_cast<uint32_t>(reasonCode)
                                : kTeamInviteRefusedText;
    const LocString text = Localizer::FormatText(textId, member);
    ApplicationServices* app = ApplicationServices::Instance();
    // The lobby is looked up through the application after the handlers have run, and not taken
    // from the back pointer. Without an application or a current lobby the line is dropped.
    if (Lobby* current = app != nullptr ? app->GetLobby() : nullptr) {
        current->HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kTeamChatChannel, u"", text.c_str()));
    }
}

void LobbyGameSpy::GamespyMessageHandler::OnTeamKicked()
{
    Raise(GameSpyEvent(GSE_TeamKicked));
}

void LobbyGameSpy::GamespyMessageHandler::OnTeamMemberLeft(const std::u16string& member)
{
    GameSpyEvent event(GSE_TeamMemberLeft);
    event.texts[0] = member.c_str();
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnTeamChanged()
{
    Raise(GameSpyEvent(GSE_TeamChanged));
}

void LobbyGameSpy::GamespyMessageHandler::OnTeamMatching(bool matching, bool secondFlag)
{
    GameSpyEvent event(GSE_TeamMatching);
    event.flags[0] = matching ? 1 : 0;
    event.flags[1] = secondFlag ? 1 : 0;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnTeamJoinGame(const GSLobbySessionDesc& session, int32_t value)
{
    GameSpyEvent event(GSE_TeamJoinGame);
    // The event gets the address of the library's description, so the pointer must not be used
    // after this callback has returned.
    event.session = &session;
    event.values[0] = value;
    Raise(event);
}

void LobbyGameSpy::GamespyMessageHandler::OnPatchCheckResult(bool available, bool secondFlag,
                                                             const std::u16string& version, int32_t value,
                                                             const std::u16string& location)
{
    (void)secondFlag, (void)value;
    if (m_lobby == nullptr) return;
    // The narrowed strings are temporaries that last until the end of this statement, long enough
    // for the trace to read them.
    dbTracef("Lobby - received patch check result from gamespy %d, %s, %s", available ? 1 : 0,
             GamespyNarrow(version).c_str(), GamespyNarrow(location).c_str());
    // The forms hear the answer first, then the handlers receive the same values as an input
    // event.
    m_lobby->PostOutputEvent(LobbyOutputEvent_PatchQueryResult(available, version.c_str(), location.c_str()));
    m_lobby->HandleInputEvent(LobbyInputEvent_PatchQueryResult(available, version.c_str(), location.c_str()));
}

#include "Src/Lobby/LobbyBasicChatHandler.h"

#include <vector>

#include "Src/GameObj/NetEvent.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/OnlineMatchContext.h"

namespace {
const char16_t* TextOrEmpty(const char16_t* text)
{
    return text != nullptr ? text : u"";
}
} // namespace

LobbyBasicChatHandler::LobbyBasicChatHandler(Lobby& lobby) : LobbyHandler(lobby) {}

LobbyBasicChatHandler::~LobbyBasicChatHandler() = default;

void LobbyBasicChatHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_JoinGame:
    case LIE_HostGame:
    case LIE_QuitGame:
    case LIE_StopGame:
        m_lines.Clear();
        PostChat();
        break;
    case LIE_SendChat: {
        const auto& chat = static_cast<const LobbyInputEvent_SendChat&>(event);
        if (chat.channel == kLobbyChatGame) SendLine(TextOrEmpty(chat.message));
        break;
    }
    case LIE_RequestChat:
        if (static_cast<const LobbyInputEvent_RequestChat&>(event).channel == kLobbyChatGame) PostChat();
        break;
    case LIE_ChatInfoMessage: {
        const auto& info = static_cast<const LobbyInputEvent_ChatInfoMessage&>(event);
        if (info.channel != kLobbyChatGame) break;
        m_lines.Add(LobbyChatLine{TextOrEmpty(info.sender), TextOrEmpty(info.message), 2, 0});
        PostChat();
        break;
    }
    default: break;
    }
}

void LobbyBasicChatHandler::OnNetEvent(const Net::Event& event)
{
    if (event.GetType() != Net::kGameDataEvent) return;
    const auto& data = static_cast<const Net::GameDataEvent&>(event);
    if (GetLobbyMsgTag(data.bytes) != kLobbyMsgChat) return;
    LobbyChatRecord record;
    if (!ReadLobbyMsgChat(data.bytes, record)) return; // ours, but unreadable
    // Only the text counts: the line goes to everybody who hears it. The
    // sender is named by its profile (the second id: the router's match of
    // the sending station to a member), not by its station number.
    AddReceivedLine(data.senderPeerId2, record.message);
}

void LobbyBasicChatHandler::SendLine(const char16_t* text)
{
    LobbyChatRecord record;
    record.message = text;
    const std::vector<uint8_t> bytes = WriteLobbyMsgChat(record);
    if (!bytes.empty()) SendLobbyData(0, bytes);
    // The sender sees its own line under its own name, as the others do.
    uint64_t localId = 0;
    if (OnlineMatchContext::Get().GetLocalProfileId(localId)) AddReceivedLine(localId, record.message);
}

void LobbyBasicChatHandler::AddReceivedLine(uint64_t senderId, const std::u16string& text)
{
    std::u16string name;
    if (!OnlineMatchContext::Get().GetProfileName(senderId, name)) return;
    m_lines.Add(LobbyChatLine{std::move(name), text, 0, 0});
    PostChat();
}

void LobbyBasicChatHandler::PostChat()
{
    PostOutputEvent(LobbyOutputEvent_Chat(kLobbyChatGame, &m_lines.GetLines()));
}

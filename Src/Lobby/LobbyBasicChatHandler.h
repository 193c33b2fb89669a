#pragma once
// The game chat of the LAN and direct-connection lobbies: the chat between
// the players of one game set-up (channel 1). Typed lines go to every peer
// as chat lobby messages; received lines and local information lines go
// into one list, which the listeners get whole with every change
// (LOE_Chat). Other channels are not handled here.
//
// A received line is shown under the name the online client knows for its
// sender; a line from a sender it does not know, or a chat message that
// cannot be read, is dropped. The list keeps the newest lines up to its
// bound (LobbyChatHistory) until the next join, host, quit or stop empties
// it. Main thread only.
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyChatHistory.h"

class LobbyBasicChatHandler final : public Lobby::LobbyHandler {
public:
    explicit LobbyBasicChatHandler(Lobby& lobby);
    ~LobbyBasicChatHandler() override;

    void OnNetEvent(const Net::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }

    const LobbyChatLineList& GetLines() const { return m_lines.GetLines(); }

private:
    void SendLine(const char16_t* text);
    // Appends the line under the sender's profile name and tells the
    // listeners; nothing for an unknown sender.
    void AddReceivedLine(uint64_t senderId, const std::u16string& text);
    void PostChat();

    LobbyChatHistory m_lines;
};

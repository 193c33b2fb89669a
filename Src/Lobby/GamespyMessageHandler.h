#pragma once
// How the internet lobby answers the GameSpy lobby library: its events
// become GameSpy events for the lobby's handlers, lobby output events or
// lobby input events, and the patch check's answer is posted and sent to
// the lobby. The lobby clears the back pointer when its destruction
// starts; every callback after that does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/GameSpy/GSEvent.h"
#include "Engine/GameSpy/GSPatcher.h"
#include "Src/Lobby/LobbyGameSpy.h"

class LobbyGameSpy::GamespyMessageHandler final : public GSEvent, public GSPatcher::CheckCallback {
public:
    explicit GamespyMessageHandler(LobbyGameSpy* lobby) : m_lobby(lobby) {}
    void ClearLobby() { m_lobby = nullptr; }

    // The code LOE_ServerListError carries for a library error code.
    static int32_t ServerListErrorCode(int32_t errorCode);
    // The disconnection reason (1 to 11) the first known part of the text
    // gives, searched case-sensitively in a fixed order; 0 for none or null.
    static int32_t DisconnectReason(const char16_t* reason);

    void OnSessionAdded(int32_t sessionIndex) override;
    void OnSessionUpdated(int32_t sessionIndex) override;
    void OnSessionDeleted(int32_t sessionIndex) override;
    void OnServerListError(int32_t errorCode) override;
    void OnRoomAdded(const std::u16string& roomName, int32_t roomId) override;
    void OnRoomListFinished() override;
    void OnPlayerJoined(const std::u16string& alias, const std::u16string& secondName, bool flag) override;
    void OnPlayerLeft(const std::u16string& alias) override;
    void OnPlayerChanged(int32_t value) override;
    void OnConnectResult(bool success, bool extraFlag, int32_t failureCode) override;
    void OnChat(int32_t kind, int32_t value, const std::u16string& sender, const std::u16string& message) override;
    void OnRoomJoined(int32_t value, int32_t roomId, int32_t resultCode) override;
    void OnDisconnected(const char16_t* reason) override;
    void OnAutoMatchStatus(int32_t status) override;
    void OnAutoMatchPlayers(int32_t first, int32_t second) override;
    void OnPlayerStats(int32_t value) override;
    void OnPatchDownloadProgress(int32_t done, int32_t total) override;
    void OnDownloadComplete(int32_t result) override;
    void OnSuggestNicknames(std::vector<std::u16string> names) override;
    void OnFriendResult(bool add, int32_t resultCode) override;
    void OnFriendStatusChange(std::u16string name, bool quiet, bool online) override;
    void OnTeamInvited(const std::u16string& inviter, int32_t value, bool flag) override;
    void OnTeamInviteReply(const std::u16string& member, bool accepted, int32_t reasonCode) override;
    void OnTeamKicked() override;
    void OnTeamMemberLeft(const std::u16string& member) override;
    void OnTeamChanged() override;
    void OnTeamMatching(bool matching, bool secondFlag) override;
    void OnTeamJoinGame(const GSLobbySessionDesc& session, int32_t value) override;

    void OnPatchCheckResult(bool available, bool secondFlag, const std::u16string& version, int32_t value,
                            const std::u16string& location) override;

private:
    void Raise(const GameSpyEvent& event);
    LobbyGameSpy* m_lobby;
};

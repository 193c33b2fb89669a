#pragma once
// What the GameSpy lobby library reports to the program that registers
// with it: one operation per event, each doing nothing unless overridden.
// Called on the main thread only.
#include <cstdint>
#include <string>
#include <vector>

class GSLobbySessionDesc;

class GSEvent {
public:
    virtual ~GSEvent() = default;
    virtual void OnSessionAdded(int32_t sessionIndex) { (void)sessionIndex; }
    virtual void OnSessionUpdated(int32_t sessionIndex) { (void)sessionIndex; }
    virtual void OnSessionDeleted(int32_t sessionIndex) { (void)sessionIndex; }
    virtual void OnServerListError(int32_t errorCode) { (void)errorCode; }
    virtual void OnRoomAdded(const std::u16string& roomName, int32_t roomId) { (void)roomName, (void)roomId; }
    virtual void OnRoomListFinished() {}
    virtual void OnPlayerJoined(const std::u16string& alias, const std::u16string& secondName, bool flag)
    {
        (void)alias, (void)secondName, (void)flag;
    }
    virtual void OnPlayerLeft(const std::u16string& alias) { (void)alias; }
    virtual void OnPlayerChanged(int32_t value) { (void)value; }
    virtual void OnReserved10() {}
    virtual void OnReserved11() {}
    virtual void OnReserved12() {}
    virtual void OnReserved13() {}
    virtual void OnReserved14() {}
    virtual void OnReserved15() {}
    virtual void OnConnectResult(bool success, bool extraFlag, int32_t failureCode)
    {
        (void)success, (void)extraFlag, (void)failureCode;
    }
    virtual void OnChat(int32_t kind, int32_t value, const std::u16string& sender, const std::u16string& message)
    {
        (void)kind, (void)value, (void)sender, (void)message;
    }
    virtual void OnRoomJoined(int32_t value, int32_t roomId, int32_t resultCode)
    {
        (void)value, (void)roomId, (void)resultCode;
    }
    // `reason` may be null.
    virtual void OnDisconnected(const char16_t* reason) { (void)reason; }
    virtual void OnAutoMatchStatus(int32_t status) { (void)status; }
    virtual void OnAutoMatchPlayers(int32_t first, int32_t second) { (void)first, (void)second; }
    virtual void OnPlayerStats(int32_t value) { (void)value; }
    virtual void OnPatchDownloadProgress(int32_t done, int32_t total) { (void)done, (void)total; }
    virtual void OnDownloadComplete(int32_t result) { (void)result; }
    virtual void OnReserved25(int32_t value) { (void)value; }
    virtual void OnSuggestNicknames(std::vector<std::u16string> names) { (void)names; }
    virtual void OnFriendResult(bool add, int32_t resultCode) { (void)add, (void)resultCode; }
    virtual void OnFriendStatusChange(std::u16string name, bool quiet, bool online)
    {
        (void)name, (void)quiet, (void)online;
    }
    virtual void OnTeamInvited(const std::u16string& inviter, int32_t value, bool flag)
    {
        (void)inviter, (void)value, (void)flag;
    }
    virtual void OnTeamInviteReply(const std::u16string& member, bool accepted, int32_t reasonCode)
    {
        (void)member, (void)accepted, (void)reasonCode;
    }
    virtual void OnTeamKicked() {}
    virtual void OnTeamMemberLeft(const std::u16string& member) { (void)member; }
    virtual void OnTeamChanged() {}
    virtual void OnTeamMatching(bool matching, bool secondFlag) { (void)matching, (void)secondFlag; }
    virtual void OnTeamJoinGame(const GSLobbySessionDesc& session, int32_t value) { (void)session, (void)value; }
};

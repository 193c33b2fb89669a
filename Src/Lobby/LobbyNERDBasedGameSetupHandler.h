#pragma once
// The game set-up between the machines of one network game, before it
// starts. The match host is the authority: it admits or refuses
// newcomers, gives them slots, keeps the game description and spreads
// every change as lobby messages; a client applies what the host sends,
// asks the host to change its own slot and reports when it is ready.
// When every machine is ready the host sends the final player list and
// every machine starts.
//
// What a peer says is checked against who says it (the sender's peer id as
// the network reports it, never an id written inside the message):
// - the game description, its slots, the start and the start signal are
//   taken from the host alone;
// - a slot request reaches the host only from the peer that holds the
//   slot, and the slot keeps its peer id, user id and type whatever the
//   request claims;
// - a ready report counts for its sender only, and one that names another
//   peer is refused.
// Of this machine's own requests, slot-state changes, settings changes and
// bans are the host's alone: on a client they are dropped (the host
// answers a client's wish with its own update).
// Refused messages are traced and dropped.
//
// Newcomers the host refuses are kicked once the match acknowledges them
// (GetPendingKicks): first one whose game version is not compatible with
// the host's (VersionsCompatible against AppConfig::GetVersionString; trace
// "LOBBY -- Rejecting connection (version)", reason 3), then arrivals after
// the curfew, banned names and arrivals without a place.
//
// Main thread only; the game description is the application's and the
// match is reached through OnlineMatchContext on every use.
#include <cstdint>
#include <string>
#include <vector>

#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyGameDescription.h"

class GameInfo;
namespace Net {
class DestroyPeerEvent;
}

class LobbyNERDBasedGameSetupHandler final : public Lobby::LobbyHandler {
public:
    enum SetupState : int32_t { kIdle = 0, kConnecting = 1, kInSetup = 2, kStarting = 3, kAllReady = 4 };

    // Kick reasons sent with a refused newcomer.
    enum KickReason : uint8_t {
        kKickNoJoin = 1,
        kKickBanned = 2,
        kKickWrongVersion = 3,
        kKickNoSlotForPlayer = 4,
        kKickNoSlotForObserver = 5,
    };

    struct PendingKick {
        uint64_t peerId = 0;
        uint8_t reason = 0;
        std::string text;
    };

    // A member the match reports as arrived ("MET_AddPlayer").
    struct Arrival {
        uint64_t profileId = 0;
        std::u16string alias;
        uint64_t peerId = 0;
        bool hasReservation = false;
        bool observer = false;   // the reservation's first byte
        std::string gameVersion; // the version text the member shows
    };

    explicit LobbyNERDBasedGameSetupHandler(Lobby& lobby);
    ~LobbyNERDBasedGameSetupHandler() override;

    void OnNetEvent(const Net::Event& event) override;
    void OnOnlineEvent(const Corvex::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }

    // The connection result and detail of an advertisement join result r.
    static void JoinResultToConnection(int32_t r, int32_t& result, int32_t& detail);

    // The steps the match's events lead to, for the glue that reads them.
    // Advertisement results: r is the service's result, profileId the
    // profile it is for.
    void OnJoinResult(int32_t r, uint64_t profileId, const std::u16string& gameName);
    void OnHostResult(int32_t r, uint64_t profileId, const std::u16string& gameName);
    // Both hand their result to the application's router as a
    // Net::ConnectionEvent (none for a host result dropped for want of
    // player slots); every lobby handler hears it, and this one takes it up
    // in OnConnectionResult (result 0: success).
    void OnConnectionResult(int32_t result, int32_t detail, const std::u16string& gameName);
    void OnMatchAddPlayer(const Arrival& arrival);
    // "MET_MatchInfoAck": the host carries out the pending kicks.
    void OnMatchInfoAck();
    void OnHostMigrated(uint64_t newHostPeerId);

    // p: the peer reported ready (a low-word id; the high word is 0).
    void ReadyToStartGame(uint64_t peerId);

    // Set while an automatch game is being arranged.
    void SetAutomatch(bool on) { m_automatch = on; }

    int32_t GetSetupState() const { return m_state; }
    const std::vector<std::u16string>& GetBanList() const { return m_banList; }
    const std::vector<uint64_t>& GetReadyList() const { return m_readyList; }
    const std::vector<PendingKick>& GetPendingKicks() const { return m_pendingKicks; }
    const LobbyLANGameDescription& GetAnnouncement() const { return m_announcement; }

private:
    void HostGame(const LobbyInputEvent_HostGame& event);
    void JoinGame(const LobbyInputEvent_JoinGame& event);
    void StartGame();
    void Quit();
    void PeerLeft(const Net::DestroyPeerEvent& event);
    void Ban(bool ban, const std::u16string& name, uint64_t userId);
    void ClearBanList();
    bool IsBanned(const Arrival& arrival) const;
    // While an automatch is arranged: the seat copied from its match that
    // waits for this profile, -1 when none does.
    int32_t MemberSeatOf(GameInfo& info, uint64_t profileId) const;
    void WelcomeMemberToSeat(GameInfo& info, uint32_t index, const Arrival& arrival);
    // Sends the arrival in slot index the game and the others its slot.
    void Welcome(GameInfo& info, uint32_t index, uint64_t peerId);
    void PlayerUpdate(int32_t slot);
    void ChangeSlotState(int32_t slot, int32_t state);
    void GameSettingsUpdate(int32_t reason);
    void RefreshAnnouncement();
    void RouteConnectionResult(int32_t result, int32_t detail, const std::u16string& gameName);

    // The message dispatch: true when the bytes were a set-up message.
    bool OnLobbyMessage(uint64_t sender, const std::vector<uint8_t>& bytes);
    bool FromHost(uint64_t sender, const char* what) const;
    void OnWelcome(const std::vector<uint8_t>& bytes);
    void OnGameInfo(const std::vector<uint8_t>& bytes);
    void OnScenario(const std::vector<uint8_t>& bytes);
    void OnRequestPlayer(uint64_t sender, const std::vector<uint8_t>& bytes);
    void OnPlayerUpdate(const std::vector<uint8_t>& bytes);
    void OnReady(uint64_t sender, const std::vector<uint8_t>& bytes);
    void OnStarting();
    void OnGameStart(const std::vector<uint8_t>& bytes);

    LobbyLANGameDescription m_announcement;
    // The ban list: the names it shows, and beside each the user id the
    // entry stands for (kLobbyNoUserId: the name's entry).
    std::vector<std::u16string> m_banList;
    std::vector<uint64_t> m_banIds;
    int32_t m_state = kIdle;
    std::vector<uint64_t> m_readyList;
    std::vector<PendingKick> m_pendingKicks;
    bool m_automatch = false;
    // The seats copied from a started automatch's match whose members are in.
    std::vector<uint32_t> m_seatedMembers;
    std::u16string m_joiningGame; // the name the join result reports
};

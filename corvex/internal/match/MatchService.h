#pragma once
// Corvex::MatchService: the match, over one peer session of the session
// manager. A machine hosts a match (a session on the session manager's
// UDP port, "-port") or joins one by its address ("host:port"); the
// members are the session's peers, each showing the others its member
// record (MatchRecords.h) as the session's custom data.
//
// It is the network manager's match interface once installed
// (InstallInNetworkManager, before NetworkManager::Create); tests build
// it over a session manager, dispatcher and message channels of their own,
// so several machines can live in one process.
//
// Results reach the dispatcher from Pump (the network manager calls it at
// the start of every DispatchEvents), on the main thread, in the order the
// session reported what caused them:
// - host result: AdvertisementHostEvent (category 4, code 1);
// - join result: AdvertisementJoinEvent (category 4, code 0) with the
//   R_ result names; a join that nobody answers ends with R_Timeout after
//   Options::joinTimeoutMs;
// - members: PartyAddPlayerEvent (category 5, code 0; on the host followed
//   by PartyMatchInfoAckEvent, code 6), PartyRemovePlayerEvent (code 1),
//   PartyHostMigrationEvent (code 5);
// - game data of the session goes to the message channels
//   (MessageInternal::OnSessionEvent), which deliver it as MessageEvents
//   on the channels that exist (data that arrives while a join is still
//   running waits for its result). The service creates the lobby's channel
//   (20, reliable and ordered). The sender of every message is the peer the
//   session received it from, never an id inside the bytes.
//
// Match ids: a host draws a random session id for every match it hosts
// (DrawMatchId: 63 random bits, never 0, -1 or the wildcard): a join
// proof binds the session id, so what was shown to one match counts for
// nothing in another, and two matches do not share an id. A joiner by
// address knows no id: it connects with the wildcard
// (Session::kAnySessionId) and the session takes the real id from the
// host's challenge. From then on the match id (GetSessionID, the events'
// match ids, the message channels' session look-up) is the session's
// real id.
//
// Passwords: HostRequest::password becomes the session's join rule, the
// password given to JoinMatchAt the joiner's credentials; a joiner that
// does not know it ends with R_PasswordMismatch.
//
// Relay: with Options::relayAddress the session's traffic goes through a
// BattleServerRelay to that server (TCP), under the match number
// Options::relayMatch. An address that is not host:port fails the host or
// the join at once; a server that cannot be reached leaves a joiner
// unanswered (R_Timeout) and a host without joiners. The server forwards messages one by one
// and bundles nothing, so the lockstep below runs the same over it.
//
// Lockstep without a bundling relay server: the host plays the relay's part
// (DirectSyncHub). The game's sync and checksum broadcasts (channels 254
// and 251, MessageInterface::SendMessageToAll) go to the host, which sends
// every member the bundles (channel 250, DirectSyncHub::kBundleChannel: a
// channel of their own, apart from the advertisements' 252) that come back
// to the game as channel 254's message events, and the checksum
// disagreements as kind-1 reports on 251. A member takes bundles and
// reports from the host alone; sync data a member sends another member
// directly is dropped (unless that member becomes host in a migration).
// After a host migration every machine hands the new host again what it
// sent that no bundle holds yet. While this service has no match of its
// own, a game over another session of the manager (a party's, which the
// network manager then names as the current match) gets the same lockstep
// from PartySessionSync.
//
// Reason codes the session carries: a leave is sent as 1000 + reason, a
// kick as 2000 + kick reason.
//
// Threads: the main thread only. The session takes the manager mutex for
// each of its operations; the network thread ticks it meanwhile. So a
// Disconnect in a match waits (Options::leaveFlushMs of real time at most
// without an acknowledgement, leaveFlushLimitMs in all, sleeping without
// the mutex) for the network thread to get this machine's
// last reliable messages acknowledged; called with the mutex held, it
// cannot, and leaves at once.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/match/DirectSyncHub.h"
#include "corvex/internal/match/PartySessionSync.h"
#include "corvex/internal/session/Session.h"

namespace Corvex {

class Event;
class EventDispatcher;
class MessageInternal;
class SessionManager;

class MatchService final : public MatchInterface, public NetworkManagerPart {
public:
    struct Options {
        // A join that the host has not answered by then fails (R_Timeout).
        uint32_t joinTimeoutMs = 10000;
        // The game version joiners must show (0: any).
        uint32_t version = 0;
        // How long, in real time, a machine that leaves a match waits for
        // the others to acknowledge what it sent last (Disconnect): at most
        // leaveFlushMs without any acknowledgement (longer than the peer
        // layer's 3 s ceiling between two sends of a message, so a wait
        // that still makes progress is not cut off), and leaveFlushLimitMs
        // in all.
        uint32_t leaveFlushMs = 4000;
        uint32_t leaveFlushLimitMs = 20000;
        // The relay server ("host:port", gravetide_relay) that carries the
        // match when the machines cannot reach each other directly; empty:
        // none, the match goes over the session port. With it every machine
        // of the match gives the same match number (relayMatch), which
        // names the match on the server: the host hosts under it, a joiner
        // joins it through the server alone (the address it is given only
        // names the match in its events). In the network manager both come
        // from the command line: "-relay host:port" and "-relaymatch N".
        std::string relayAddress;
        int64_t relayMatch = 1;
    };

    // Refusals of the host's own join check, sent to the joiner.
    static constexpr int32_t kDenyNotJoinable = 100;
    static constexpr int32_t kDenyBadMemberRecord = 101;
    static constexpr int32_t kDenyProfileInMatch = 102;
    // The reason offsets of leaves and kicks as the session carries them.
    static constexpr int32_t kLeaveReasonBase = 1000;
    static constexpr int32_t kKickReasonBase = 2000;

    // `sessions`, `dispatcher` and `messages` outlive the service; without
    // message channels received game data is dropped.
    MatchService(SessionManager& sessions, EventDispatcher& dispatcher, MessageInternal* messages,
                 const Options& options);
    MatchService(SessionManager& sessions, EventDispatcher& dispatcher, MessageInternal* messages);
    ~MatchService() override;
    MatchService(const MatchService&) = delete;
    MatchService& operator=(const MatchService&) = delete;

    // Has every network manager made from now on build its match service
    // over its session layer (none without one). Call before
    // NetworkManager::Create.
    static void InstallInNetworkManager();
    static void UninstallFromNetworkManager();
    // The network manager's match service; null without one.
    static MatchService* GetInstance();

    // Hands the session's news to the dispatcher (see above).
    void Pump();

    // --- NetworkManagerPart ---
    MatchInterface* GetMatchInterface() override { return this; }
    void OnDispatchEvents() override { Pump(); }

    // --- MatchInterface ---
    bool GetMatchInfo(MatchInfo& out) const override;
    int64_t GetSessionID() const override;
    uint64_t GetLocalPeerId() const override;
    void Disconnect(uint8_t reason, const char* text) override;
    bool IsHostingOrJoining() const override;
    bool IsConnected() const override;
    bool IsSessionActive() const override;
    bool CanReportMatchResults() const override { return IsConnected(); }
    bool IsHost() const override;
    bool GetMatchPlayers(std::vector<PlayerInfo>& out) const override;
    bool HostMatch(const HostRequest& request) override;
    bool JoinMatchAt(const char* address, const std::u16string& password, bool observer) override;
    std::string GetHostedMatchAddress() const override;
    uint64_t GetHostPeerId() const override;
    bool UsesRelay() const override;
    bool UseRelayForNextMatch(OwningPtr<MatchRelayLink>& link, int64_t matchId) override;
    bool HasRelayForNextMatch() const override { return static_cast<bool>(m_nextRelay); }
    void SetLocalIdentity(int64_t profileId, const std::u16string& alias) override;
    bool GetLocalIdentity(int64_t& profileId, std::u16string& alias) const override;
    // Shown cut and made printable as the member record carries it
    // (MatchMemberRecord::FitGameVersion).
    void SetLocalGameVersion(const std::string& version) override;
    bool IsJoinable() const override { return m_joinable; }
    void SetJoinable(bool joinable) override { m_joinable = joinable; }
    void SetVisible(bool visible) override;
    void SetMatchState(int32_t state) override { m_matchState = state; }
    bool KickPeer(uint64_t peerId, uint8_t reason, const char* text) override;
    void UpdateHostSlot(int32_t slot, int32_t state, int32_t team, int32_t raceId) override;
    void RequestClientSlot(uint64_t userId, int32_t slot, int32_t team, int32_t raceId) override;
    bool SetReadyFlag(uint64_t userId, bool ready) override;
    bool GetPeerTeam(uint64_t peerId, uint32_t& team) const override;

    // The session of the current match, or null.
    Session* GetSession() const { return m_session.get(); }
    int32_t GetMatchState() const override { return m_matchState; }
    // The join result value of a session's refusal or connection failure.
    static int32_t JoinResultOf(int32_t connectionCode);
    // A fresh random session id for a hosted match: positive, never 0 and
    // never the wildcard Session::kAnySessionId.
    static int64_t DrawMatchId();

private:
    enum class Phase { kIdle, kHosting, kJoining, kInMatch };

    struct Member {
        uint8_t peerId = 0; // 0 until the session gave one
        int64_t profileId = -1;
        std::u16string alias;
        bool observer = false;
        bool host = false;
        bool local = false;
        bool ready = false;
        int32_t slot = -1;
        int32_t team = -1;
        int32_t raceId = -1;
    };

    class Admission final : public Session::ConnectionCallback {
    public:
        explicit Admission(MatchService& owner) : m_owner(owner) {}
        bool AcceptPeer(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                        SessionOperationInfo& reason) override;

    private:
        MatchService& m_owner;
    };

    // A new session registered with the manager, or null (logged).
    std::unique_ptr<Session> StartSession();
    // The relay to Options::relayAddress for the match; empty, with the
    // reason, when the address is not host:port.
    OwningPtr<ILobbyRelay> MakeRelay(std::string& why) const;
    // The relay of the next match and its number: the one handed over
    // (UseRelayForNextMatch), else the configured server's; empty without
    // either (or, with `why`, when the configured address is not host:port).
    OwningPtr<ILobbyRelay> TakeRelay(int64_t& relayMatch, std::string& why);
    OwningPtr<ILobbyRelay> m_nextRelay;
    int64_t m_nextRelayMatch = -1;
    void HandleEvent(const SessionEvent& event);
    void OnPeerAccepted(const NewPeerAcceptedEventEx& event);
    void OnConnection(const ConnectionEvent& event);
    void OnPeerDisconnected(const PeerDisconnectionEvent& event);
    void OnHostMigration(const PeerHostMigrationEvent& event);
    // Received game data: to the hub on the host, bundles from the host to
    // the channels, everything else to the channels.
    void OnGameData(const SessionEvent& event);
    // The game's sync or checksum broadcast on a match without relay.
    bool OnDirectSync(Session& session, const NetworkMessage& message);
    void StartHub();
    void SendBundles(std::vector<DirectSyncHub::Bundle>& bundles, std::vector<std::vector<uint8_t>>& reports);
    void DeliverBundle(const DirectSyncHub::Bundle& bundle);
    void PostHostResult(int32_t result);
    void PostJoinResult(int32_t result, const std::string& text);
    // Posts at the next Pump (results of calls that failed at once).
    void Defer(std::unique_ptr<Event> event);
    // Ends the current match: the session leaves (when it still runs) and
    // is kept until it has gone quiet or the next match starts.
    void EndMatch(const SessionOperationInfo& reason);
    // Waits for the network thread to get every reliable message of the
    // session acknowledged: at most Options::leaveFlushMs without progress,
    // Options::leaveFlushLimitMs in all.
    void WaitForAcknowledgements();
    void DropRetired();
    // Takes the session's id as the match id once the session has one (a
    // joiner's changes from the wildcard to the host's at its challenge).
    void RefreshSessionId();
    Member* FindMember(uint8_t peerId);
    const Member* FindMember(uint8_t peerId) const;
    Member* FindMemberByProfile(uint64_t profileId);
    Member& LocalMember();

    SessionManager& m_sessions;
    EventDispatcher& m_dispatcher;
    MessageInternal* m_messages;
    Options m_options;
    Admission m_admission{*this};

    std::unique_ptr<Session> m_session;
    std::unique_ptr<Session> m_retired; // left, until it goes quiet
    uint64_t m_retiredAt = 0;
    Phase m_phase = Phase::kIdle;
    int64_t m_sessionId = -1; // the match id as last taken from the session
    uint64_t m_joinStart = 0;
    std::string m_joinAddress;
    std::u16string m_hostGameName;
    std::vector<Member> m_members;
    std::vector<OwningPtr<SessionEvent>> m_heldData; // game data that came before the join result
    std::vector<std::unique_ptr<Event>> m_deferred;
    DirectSyncHub m_hub;
    // The lockstep of a game played over a session this service does not
    // own (the party's), while this service has no match of its own.
    PartySessionSync m_partySync;
    bool IsForeignSession(int64_t sessionId) const;
    // What the hub made and is not yet sent, in order; sent by the
    // outermost SendBundles (deliveries may add more).
    std::vector<DirectSyncHub::Bundle> m_outgoingBundles;
    std::vector<std::vector<uint8_t>> m_outgoingReports;
    bool m_sendingBundles = false;
    // This machine's sync commands not yet back in a bundle, for a new host
    // after a migration; the host they went to (kNoPeer before the first).
    DirectSyncOutbox m_outbox;
    uint64_t m_syncHost = ~uint64_t{0};
    // Sync commands members sent here before this machine handled its
    // election as host (sender, bytes), bounded.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> m_heldSync;

    int64_t m_localProfileId = -1;
    std::u16string m_localAlias;
    std::string m_localGameVersion;
    bool m_joinable = true;
    bool m_visible = false;
    int32_t m_matchState = 0;
    MatchInfo m_info;
};

} // namespace Corvex

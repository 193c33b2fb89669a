#pragma once
// Corvex::HostAsync: hosting an online, LAN or local match, a composite job
// of the manager's main driver stepped once per DispatchEvents. It has the
// match advertised (the host web job the service makes), creates the match
// record in the party service, hosts the match's peer session and, when the
// player leads a party, commands the members to join; it ends by posting
// one AdvertisementHostEvent and telling the automatch service the outcome.
//
// States: 0 start, 1 web host running, 2 waiting for the session, 3 waiting
// for the party's members, 4 finish; any state can complete. Every step
// first runs the guard it shares with joining: the time limit counted from
// the first step, and the party (or automatch party) still connected.
//
// Only one host or join job advances at a time: a job waits in state 0
// until it is the first "HostAsync" or "JoinAsync" job of the driver.
//
// Passwords: the match record in the party service keeps the password (the
// session checks joiners against it); the event's copy of the match has it
// cleared and no log line carries it.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/JoinResult.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/SlotReservationInfo.h"

namespace Corvex {

class WorldwideAdvertisementService;

class HostAsync final : public ConnectJob {
public:
    static constexpr const char* kJobName = "HostAsync";
    enum State : int32_t {
        kStart = 0,
        kWebHost = 1,
        kWaitSession = 2,
        kWaitMembers = 3,
        kFinish = 4,
    };
    // The reason and text a successful host without a session leaves the
    // current match with.
    static constexpr uint8_t kNoSessionLeaveReason = 130;
    // The reason a member busy elsewhere is removed from the party with.
    static constexpr int32_t kRefusedMemberReason = 115;

    // `match` is the match to host, its hostProfileID the local profile;
    // the slot behaviour goes to the party service with the match record.
    HostAsync(WorldwideAdvertisementService& service, const MatchInfo& match,
              const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId, int64_t automatchPartyId,
              bool registerPlatformLobby, OwningPtr<SlotBehavior> slotBehavior);
    ~HostAsync() override;

    bool Run() override;

    // The match as the service's queries and its connection outcomes see
    // it: the web host's ID once it gave one.
    int64_t GetConnectMatchID() const override { return m_hosted ? m_matchId : m_matchInfo.advertisement.matchId; }
    int32_t GetConnectSessionType() const override { return GetSessionType(); }

    int32_t GetState() const { return m_state; }
    // The hosted match's ID (-1 until the web host gave one).
    int64_t GetMatchID() const { return m_matchId; }
    // The session type of the match: the party's record once hosted.
    int32_t GetSessionType() const;
    // The match being hosted, as the job holds it before the party service
    // does; its match ID is written by the web host.
    const MatchInfo& GetMatchInfo() const { return m_matchInfo; }
    // The slots asked for beside the match (the local profile's among them).
    const NetworkArray<SlotReservationInfo>& GetReservations() const { return m_reservations; }

private:
    bool StepStart();
    bool StepWebHost();
    bool StepWaitSession();
    bool StepWaitMembers();
    bool StepFinish();
    // The party host's join command of `type` to one member.
    bool SendJoinCommand(const PlayerInfo& member, int32_t type, const MatchInfo& match) const;
    // Posts the result; false (the job is done).
    bool Complete(int32_t result, int64_t profileId);
    bool Complete(int32_t result) { return Complete(result, localProfileID); }

    WorldwideAdvertisementService& m_service;
    MatchInfo m_matchInfo;
    bool m_hosted = false;
    int64_t m_matchId = -1;
    int32_t m_subJobId = -1;
    OwningPtr<MatchRelayLink> m_relay; // opened by the web host
    NetworkArray<SlotReservationInfo> m_reservations;
    // Kept with the job until the party service takes slot policies with
    // its match records.
    OwningPtr<SlotBehavior> m_slotBehavior;
    int32_t m_ownReservation = -1;
    NetworkArray<AdvertisementPlayer> m_webReservations;
    bool m_registerPlatformLobby = false;
    int32_t m_state = kStart;
};

} // namespace Corvex

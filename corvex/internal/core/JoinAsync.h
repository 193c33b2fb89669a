#pragma once
// JoinAsync: joining an online, LAN or local match, one step per pump of
// the manager's main driver. It asks the service to admit the player (the
// web join), makes the joiner's match record in the party service,
// connects the match's peer session, and, when the player leads a party,
// has every member join the same match and waits for their answers. It
// ends by posting one AdvertisementJoinEvent and telling the automatch
// service how the join went.
//
// States: 0 start, 1 web join running, 2 connect, 3 waiting for the
// session, 4 waiting for members (party only); any state can complete.
// Only the oldest join or host job advances (the active connect), and
// ConnectJob's guard ends any state after 60 seconds.
//
// Answers are followed only from where they may come: a party host takes
// a member's result only for a member it asked and is still waiting for,
// and a member takes a final word only from a player on the party host's
// station. The match password is sent and kept on the match record; it
// appears in no log line and not in the event.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class WorldwideAdvertisementService;

// What the composite hands the web join (WorldwideJoinAsync): the inputs,
// and its own fields that the web job writes (result, connection text, the
// two address lists, the relay, the players list's statistics groups).
struct WebJoinRequest {
    const MatchAdvertisementInfo* advertisement = nullptr;
    bool passwordGiven = false;
    const WideString* password = nullptr;
    int32_t* webResult = nullptr;
    NarrowString* connectionURL = nullptr;
    NetworkArray<NarrowString>* hostAddresses = nullptr;
    NetworkArray<NarrowString>* connections = nullptr;
    OwningPtr<MatchRelayLink>* relay = nullptr;
    NetworkArray<AdvertisementPlayer>* webReservations = nullptr;
    const SlotReservationInfo* ownReservation = nullptr;
    int64_t partyID = -1;
};

class JoinAsync final : public ConnectJob {
public:
    enum State : int32_t {
        kStart = 0,
        kWebJoin = 1,
        kConnect = 2,
        kWaitForSession = 3,
        kWaitForMembers = 4,
    };

    // Makes the web join; the default is the service's CreateJoinAsync.
    // Tests put their own in its place; null restores the default.
    using WebJoinFactory = OwningPtr<AsyncJob> (*)(WorldwideAdvertisementService& service,
                                                   const WebJoinRequest& request);
    static void SetWebJoinFactory(WebJoinFactory factory);

    JoinAsync(WorldwideAdvertisementService& service, const MatchAdvertisementInfo& advertisement,
              const NetworkArray<SlotReservationInfo>& reservations, bool passwordGiven, const WideString& password,
              int64_t partyId, int64_t automatchPartyId);

    bool Run() override;

    int64_t GetConnectMatchID() const override { return m_advertisement.matchId; }
    int32_t GetConnectSessionType() const override { return m_advertisement.sessionType; }
    int32_t GetState() const { return m_state; }
    const MatchAdvertisementInfo& GetAdvertisement() const { return m_advertisement; }

private:
    // Each returns whether the job stays listed.
    bool RunStart();
    bool RunWebJoin();
    bool RunConnect();
    bool RunWaitForSession();
    bool RunWaitForMembers();
    // Ends the job with `result` decided for `profileId`; false always.
    bool Complete(int32_t result, int64_t profileId);
    bool Complete(int32_t result) { return Complete(result, localProfileID); }
    void SendFinalCommand(int32_t type);
    void SendJoinCommand(const PlayerInfo& member, int32_t type) const;
    bool IsPartyHost() const;
    bool ComputeGameMatch() const;

    WorldwideAdvertisementService& m_service;
    MatchAdvertisementInfo m_advertisement;
    bool m_passwordGiven;
    WideString m_password;
    NetworkArray<SlotReservationInfo> m_reservations;
    int32_t m_state = kStart;
    int32_t m_ownReservation = -1;
    NetworkArray<AdvertisementPlayer> m_webReservations;
    int32_t m_webResult = kWebJoinNotAnswered;
    NarrowString m_connectionURL;
    // Handed to the session's connect; nothing fills them yet.
    NetworkArray<NarrowString> m_hostAddresses;
    NetworkArray<NarrowString> m_connections;
    int32_t m_subJobID = -1;
    OwningPtr<MatchRelayLink> m_relay;
};

} // namespace Corvex

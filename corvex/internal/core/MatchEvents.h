#pragma once
// The match service's results and events as the dispatcher carries them:
// the host and join results of the advertisement family (category 4) and
// the match events of the party family (category 5) that the lobby reads.
//
// Peer ids are the peers' numbers in the match session (1 to 255) widened
// to 64 bits; all bits set means none.
#include <cstdint>
#include <string>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

// The result of a join (category 4, code 0).
class AdvertisementJoinEvent final : public AdvertisementEvent {
public:
    // The result values; those not named here are not produced by the
    // session-based service.
    enum Result : int32_t {
        R_ExtendedError = -1,
        R_Success = 0,
        R_Timeout = 2,
        R_ConnectFailed = 3,
        R_Disconnecting = 4,
        R_NetworkNotReady = 9,
        R_ServerCallFailed = 10,
        R_NATFailure = 11,
        R_PasswordMismatch = 12,
        R_NoSlotAvailable = 21,
        R_NotJoinable = 24,
        R_InvalidRace = 25,
    };
    AdvertisementJoinEvent() : AdvertisementEvent(EventCodes::AdvertisementJoinEvent) {}

    struct Info {
        int32_t result = R_ExtendedError;
        int64_t profileId = -1; // the profile that joined (the local one)
        int64_t matchId = -1;
        std::string address; // the address joined ("host:port")
        std::string text;    // why it failed, for the log
        // The advertisement service's join job (JoinAsync.h): its job ID,
        // the result's text (JoinResultToString), the match it joined and
        // the party it joined with. The password it was given is not
        // carried, only whether there was one.
        int32_t jobId = -1;
        std::string resultText;
        MatchAdvertisementInfo advertisement;
        int64_t partyID = -1;
        bool passwordGiven = false;
    } info;
};

// The result of a host request (category 4, code 1): 0 success, 1 failed.
class AdvertisementHostEvent final : public AdvertisementEvent {
public:
    AdvertisementHostEvent() : AdvertisementEvent(EventCodes::AdvertisementHostEvent) {}

    // The host job's ID and extended error travel in the ResultInfo part.
    struct Info : ResultInfo {
        int32_t result = 1;
        int64_t profileId = -1;
        int64_t matchId = -1;
        std::u16string gameName;
        std::string address; // where joiners reach the match
        // The host job's report (HostAsync.h): its job ID, the result's
        // text, the hosted match (its password cleared) and the party.
        int32_t jobId = -1;
        const char* resultText = "unknown";
        MatchInfo matchInfo;
        int64_t partyId = -1;
    } info;
};

// A member joined the match ("MET_AddPlayer", category 5, code 0).
class PartyAddPlayerEvent final : public PartyEvent {
public:
    explicit PartyAddPlayerEvent(int64_t matchId) : PartyEvent(EventCodes::PartyAddPlayerEvent), m_matchId(matchId) {}
    int64_t GetMatchId() const override { return m_matchId; }

    int64_t profileId = -1;
    std::u16string alias;
    uint64_t peerId = ~uint64_t{0};
    bool hasReservation = false;
    bool observer = false; // the reservation asks for an observer's place
    bool host = false;     // the member hosts the match
    // The game version the member shows (MatchInterface::
    // SetLocalGameVersion); empty when it shows none.
    std::string gameVersion;

private:
    int64_t m_matchId;
};

// A member left the match (category 5, code 1).
class PartyRemovePlayerEvent final : public PartyEvent {
public:
    // How the member went.
    enum Departure : int32_t {
        kLeft = 0,   // said goodbye
        kLost = 1,   // its connection was lost
        kKicked = 2, // the host removed it (kickReason says why)
    };
    explicit PartyRemovePlayerEvent(int64_t matchId)
        : PartyEvent(EventCodes::PartyRemovePlayerEvent), m_matchId(matchId)
    {}
    int64_t GetMatchId() const override { return m_matchId; }

    uint64_t peerId = ~uint64_t{0};
    bool isLocal = false; // the local machine left or was removed
    bool wasHost = false;
    int64_t profileId = -1;
    std::u16string alias;
    int32_t departure = kLeft;
    int32_t kickReason = 0; // 1 to 5 for a kick, else 0
    int32_t reasonCode = 0; // as the session carried it (2000 + kick reason for a kick)

private:
    int64_t m_matchId;
};

// The session chose a new host (category 5, code 5).
class PartyHostMigrationEvent final : public PartyEvent {
public:
    explicit PartyHostMigrationEvent(int64_t matchId)
        : PartyEvent(EventCodes::PartyHostMigrationEvent), m_matchId(matchId)
    {}
    int64_t GetMatchId() const override { return m_matchId; }

    uint64_t newHostPeerId = ~uint64_t{0};
    int64_t stationId = -1;

private:
    int64_t m_matchId;
};

// The member list changed and the change is acknowledged
// ("MET_MatchInfoAck", category 5, code 6): the host may act on it.
class PartyMatchInfoAckEvent final : public PartyEvent {
public:
    explicit PartyMatchInfoAckEvent(int64_t matchId)
        : PartyEvent(EventCodes::PartyMatchInfoAckEvent), m_matchId(matchId)
    {}
    int64_t GetMatchId() const override { return m_matchId; }

    // The station the acknowledgement names and the change it accepted.
    int32_t result = 0;
    int64_t stationId = -1;
    int32_t changeNumber = 0;

private:
    int64_t m_matchId;
};

} // namespace Corvex

#pragma once
// The online services' interfaces that the game reaches through the network
// manager's accessors, with the plain records that pass through them.
// Each derives from NetworkInterface. The records themselves are in
// OnlineRecords.h.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/TradeRecords.h"

namespace Corvex {

class NetworkInterface {
public:
    virtual ~NetworkInterface() = default;
};

// Names one profile in an advertisement look-up: the profile id, the
// profile's second 64-bit value and a reserved 0.
struct ProfileIdentifier {
    int64_t profileId = -1;
    int64_t secondValue = -1;
    int32_t reserved = 0;
};

// The application's version record, matched against other players'.
struct AppVersionInfo {
    std::string modName;
    std::string modDllFile;
    std::string modVersion;
    uint32_t exeCrc = 0;
    uint32_t dataCrc = 0;
    uint32_t modDllCrc = 0;
    bool devMode = false;
};

// The online account: sign-in, the profiles of the account and the
// profiles of other players. The operations are in the order the service
// implements them. Operations that return a request ID return at once; the
// outcome arrives later as an account event (category 0) carrying that ID.
// The queries answer from local state and the profile caches: a lookup of
// something the caches do not hold yet answers false and queues a fetch.
// The defaults belong to a client without an account service.
class AccountInterface : public NetworkInterface {
public:
    // Starts a login for the platform's account (flags: 2 at process start,
    // 0 from the keep-alive); returns the request id. The result arrives as
    // an AccountLoginEvent. Returns at once.
    virtual int32_t PlatformLogin(int32_t flags) = 0;
    // Starts a login with an account name and password; returns the
    // request id (the result arrives as an AccountLoginEvent). Returns at
    // once. An implementation without account logins answers -1.
    virtual int32_t Login(const WideString& accountName, const WideString& password)
    {
        (void)accountName, (void)password;
        return -1;
    }
    // Starts a logout; returns the request id. Returns at once.
    virtual int32_t Logout() = 0;
    // Queries answered from local state, without side effects.
    virtual bool IsLoggingIn() const = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual bool IsLoggingOut() const = 0;
    // The signed-in account (its profiles refreshed from the profile
    // caches); false while signed out.
    virtual bool GetAccountInfo(AccountInfo& out) const { return (void)out, false; }
    // The value of a client setting the login delivered (exact key); an
    // empty text when there is none.
    virtual const NarrowString& GetClientSetting(const char* key) const
    {
        (void)key;
        static const NarrowString kNone;
        return kNone;
    }
    virtual bool GetAvatarCategories(NetworkArray<AvatarCategory>& out) const { return (void)out, false; }
    // Replaces `out` with the account's profiles; false (empty) while
    // signed out.
    virtual bool GetProfiles(NetworkArray<LocalProfileInfo>& out) const
    {
        out.Clear();
        return false;
    }
    // Selects or deselects a profile of the signed-in account (results as
    // AccountSelectProfileEvent / AccountDeselectProfileEvent); -1 when the
    // implementation has none.
    virtual int32_t SelectProfile(const WideString& profileName) { return (void)profileName, -1; }
    virtual int32_t DeselectProfile() { return -1; }
    virtual bool IsSelectingProfile() const { return false; }
    virtual bool IsDeselectingProfile() const { return false; }
    // A profile is selected (never the empty profile, ID -1).
    virtual bool HasSelectedProfile() const { return false; }
    // Other players' profiles from the profile caches: true once the cache
    // entry is settled (the output filled only when the profile is known),
    // false while it is being fetched. The output is reset first.
    virtual bool GetProfileIDByName(const WideString& name, int64_t& profileId) const
    {
        (void)name;
        profileId = -1;
        return false;
    }
    virtual bool GetProfileNameByID(int64_t profileId, WideString& alias) const
    {
        (void)profileId;
        alias.Clear();
        return false;
    }
    virtual bool GetProfileInfoByID(int64_t profileId, ProfileInfo& out) const
    {
        (void)profileId;
        out.profileId = -1;
        out.Clear();
        return false;
    }
    // Answers false and touches nothing.
    virtual bool ReservedQuery(int64_t value, ProfileInfo& out) const { return (void)value, (void)out, false; }
    // True and the record filled when a local profile is signed in and
    // selected; false otherwise.
    virtual bool GetLocalProfile(LocalProfileInfo& out) const = 0;
    // The local profile, or else the platform user's placeholder profile
    // (ID -2); always true.
    virtual bool GetLocalProfileOrDefault(LocalProfileInfo& out) const { return GetLocalProfile(out), true; }
    virtual bool IsSelectedProfile(int64_t profileId) const { return (void)profileId, false; }
    // The ID names the local player (the selected profile or the platform
    // user's placeholder).
    virtual bool IsLocalProfileID(int64_t profileId) const { return (void)profileId, false; }
    // Stores bytes (at most 1024) for the account, or a text (at most 255
    // bytes) for the selected profile, on the service; request ID, the
    // outcome as AccountSetAccountMetadataEvent / AccountSetProfileMetadataEvent.
    virtual int32_t SetAccountMetadata(const NarrowString& bytes) { return (void)bytes, -1; }
    virtual int32_t SetProfileMetadata(const NarrowString& text) { return (void)text, -1; }
};

struct SlotReservationInfo; // a seat held for a joining player

class AdvertisementInterface : public NetworkInterface {
public:
    // Stores the application's version record for matching.
    virtual void SetOwnVersion(const AppVersionInfo& version) = 0;
    virtual const AppVersionInfo& GetOwnVersion() const = 0;
    // The cached advertisements of the matches that the identified profiles
    // host: `results` is replaced by copies of them, `found` by the
    // identifier each result was found for (same order), and count set to
    // their number. The first two arguments are passed through unused (the
    // game passes 0, 0). Answers from the cache at once; false when nothing
    // was found.
    virtual bool LookUpAdvertisements(int32_t reservedA, int32_t reservedB,
                                      const std::vector<ProfileIdentifier>& identifiers,
                                      std::vector<MatchAdvertisementInfo>& results,
                                      std::vector<ProfileIdentifier>& found, uint32_t& count) const = 0;

    // The online lists (WorldwideAdvertisementService.h): keys, sources and
    // filters as described there. The defaults belong to a client without
    // the service: no version record kept, nothing listed, no jobs (-1).
    virtual void SetOwnVersionAndDataChecksums(const VersionAndDataChecksums& version) { (void)version; }
    virtual void GetOwnVersionAndDataChecksums(VersionAndDataChecksums& out) const { out.Reset(); }
    virtual bool GetObservableAdvertisements(NetworkArray<MatchAdvertisementInfo>& out) { return (void)out, false; }
    virtual bool GetObservableAdvertisementsByProfileIDs(const NetworkArray<int64_t>& profileIds,
                                                         NetworkArray<MatchAdvertisementInfo>& out)
    {
        return (void)profileIds, (void)out, false;
    }
    virtual bool GetObservableAdvertisementsByAliases(const NetworkArray<WideString>& aliases,
                                                      NetworkArray<MatchAdvertisementInfo>& out)
    {
        return (void)aliases, (void)out, false;
    }
    virtual bool GetObservableAdvertisementsByKey(int32_t key, NetworkArray<MatchAdvertisementInfo>& out)
    {
        return (void)key, (void)out, false;
    }
    virtual bool GetAdvertisements(int32_t key, int32_t source, const NetworkArray<AdvertisementPlayer>& players,
                                   NetworkArray<MatchAdvertisementInfo>& out, NetworkArray<PlayerRatingInfo>& ratings,
                                   uint32_t& count)
    {
        return (void)key, (void)source, (void)players, (void)out, (void)ratings, (void)count, false;
    }
    virtual bool FindAdvertisement(int64_t matchId, const NetworkArray<AdvertisementPlayer>& players,
                                   MatchAdvertisementInfo& out, NetworkArray<PlayerRatingInfo>& ratings)
    {
        return (void)matchId, (void)players, (void)out, (void)ratings, false;
    }
    virtual void RefreshAdvertisements(int32_t key) { (void)key; }
    virtual void RefreshObservableAdvertisements(int32_t key) { (void)key; }
    virtual void RefreshFilteredObservableAdvertisements() {}
    virtual void RefreshAllObservableAdvertisements() {}
    virtual int32_t JoinByID(int64_t matchId, const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId)
    {
        return (void)matchId, (void)reservations, (void)partyId, -1;
    }
    virtual int32_t Join(const MatchAdvertisementInfo& advertisement,
                         const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId)
    {
        return (void)advertisement, (void)reservations, (void)partyId, -1;
    }
    virtual int32_t JoinByIDWithPassword(int64_t matchId, const WideString& password,
                                         const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId)
    {
        return (void)matchId, (void)password, (void)reservations, (void)partyId, -1;
    }
    virtual int32_t JoinWithPassword(const MatchAdvertisementInfo& advertisement, const WideString& password,
                                     const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId)
    {
        return (void)advertisement, (void)password, (void)reservations, (void)partyId, -1;
    }
    virtual int32_t Host(const MatchInfo& match, int64_t partyId) { return (void)match, (void)partyId, -1; }
    virtual int32_t HostWithPassword(const MatchInfo& match, const WideString& password, int64_t partyId)
    {
        return (void)match, (void)password, (void)partyId, -1;
    }
    virtual int32_t StartObserving(const MatchAdvertisementInfo& advertisement) { return (void)advertisement, -1; }
};

class SlotBehavior;
class UpdateSlotRankBehavior;
struct PlayerResult;

class MatchInterface : public NetworkInterface {
public:
    // False and the record reset (match id -1) when no match is current.
    virtual bool GetMatchInfo(MatchInfo& out) const = 0;
    // The current match id, -1 when none.
    virtual int64_t GetSessionID() const = 0;
    // The local peer's id in the match session; all bits set when none.
    virtual uint64_t GetLocalPeerId() const = 0;
    // Leaves the current match (reason byte and a tag text for the log).
    virtual void Disconnect(uint8_t reason, const char* text) = 0;
    virtual bool IsHostingOrJoining() const = 0;
    // True when a match is current (its session is connected).
    virtual bool IsConnected() const = 0;
    // False when no match is current; otherwise whether the current match's
    // game session is active.
    virtual bool IsSessionActive() const = 0;
    // Whether the current match's results may be reported; false when no
    // match is current.
    virtual bool CanReportMatchResults() const = 0;
    // A chat line of the current match to one player, or to every other
    // player; false when nothing was sent (no current match, no such
    // player, a chat kind beyond a byte).
    virtual bool SendSessionChatToPlayer(int64_t targetProfileId, int32_t chatKind, const std::u16string& text)
    {
        return (void)targetProfileId, (void)chatKind, (void)text, false;
    }
    virtual bool SendSessionChatToAll(int32_t chatKind, const std::u16string& text)
    {
        return (void)chatKind, (void)text, false;
    }
    // True while this machine hosts the current match (or a host request
    // is still running); false without a match.
    virtual bool IsHost() const { return false; }
    // The members of the current match into `out` (replaced); false, with
    // `out` empty, without a match.
    virtual bool GetMatchPlayers(std::vector<PlayerInfo>& out) const
    {
        out.clear();
        return false;
    }
    // One station of the current match by its id, replacing `out`; false,
    // with `out` reset, without a match or such a station. The match
    // service answers it; without it there is no match.
    virtual bool GetStationInfo(int64_t stationId, StationInfo& out) const
    {
        (void)stationId;
        out.Clear();
        return false;
    }

    // ---- Hosting and joining over the peer sessions. The defaults belong
    // to a client without a match service: nothing happens, false.

    // What a host request asks for: the host's reservation, one slot state
    // per game slot (0 open, 1 closed), the names, an optional password and
    // the game's options and win conditions as one printable text (the
    // keyed values' form) that the match's advertisement carries. Options
    // longer than kMaxOptionsBytes, or with a byte outside printable ASCII,
    // are not advertised: the match is hosted with none.
    struct HostRequest {
        static constexpr size_t kMaxOptionsBytes = 4096;

        int64_t profileId = -1;
        std::vector<int32_t> slotStates;
        std::u16string gameName;
        std::u16string scenarioName;
        std::u16string password; // empty: an open match
        std::string options;
    };
    // Starts hosting a match; false when refused at once (a match is
    // current or being made). The result arrives as an
    // AdvertisementHostEvent (category 4, code 1).
    virtual bool HostMatch(const HostRequest& request)
    {
        (void)request;
        return false;
    }
    // Starts joining the match hosted at "host:port"; false when refused at
    // once (a match is current or being made). The result, a failure for an
    // address that does not parse included, arrives as an
    // AdvertisementJoinEvent (category 4, code 0).
    virtual bool JoinMatchAt(const char* address, const std::u16string& password, bool observer)
    {
        (void)address;
        (void)password;
        (void)observer;
        return false;
    }
    // Where joiners reach the match this machine hosts ("host:port"); empty
    // when it hosts none.
    virtual std::string GetHostedMatchAddress() const { return {}; }
    // The host's peer id in the current match session; all bits set without.
    virtual uint64_t GetHostPeerId() const { return ~uint64_t{0}; }
    // Whether the current match session sends through a relay server.
    virtual bool UsesRelay() const { return false; }
    // The next match hosted or joined goes through this relay link (one the
    // online service's host or join opened for the match `matchId`) under
    // that match number; the interface takes the link. False, the link
    // left with the caller, when it cannot carry a match.
    virtual bool UseRelayForNextMatch(OwningPtr<MatchRelayLink>& link, int64_t matchId)
    {
        return (void)link, (void)matchId, false;
    }
    // Whether a relay link handed over (UseRelayForNextMatch) waits for the
    // next match: the service has already hosted or admitted it.
    virtual bool HasRelayForNextMatch() const { return false; }
    // The identity this machine shows the other members when no account
    // profile is signed in: a profile id and a name.
    virtual void SetLocalIdentity(int64_t profileId, const std::u16string& alias)
    {
        (void)profileId;
        (void)alias;
    }
    virtual bool GetLocalIdentity(int64_t& profileId, std::u16string& alias) const
    {
        (void)profileId;
        (void)alias;
        return false;
    }
    // The game version this machine shows the members of the matches it
    // hosts or joins from now on (for the lobby's host to compare with its
    // own); empty until set.
    virtual void SetLocalGameVersion(const std::string& version) { (void)version; }

    // ---- The match's flags and its own slot table (the host's).
    virtual bool IsJoinable() const { return false; }
    virtual void SetJoinable(bool joinable) { (void)joinable; }
    virtual void SetVisible(bool visible) { (void)visible; }
    // 1 started, 0 not.
    virtual void SetMatchState(int32_t state) { (void)state; }
    // The host removes a member (kick reason 1 to 5 and a text); false when
    // this machine does not host or knows no such peer.
    virtual bool KickPeer(uint64_t peerId, uint8_t reason, const char* text)
    {
        (void)peerId;
        (void)reason;
        (void)text;
        return false;
    }
    // The host sets a slot (state 0 open or human, 1 closed, 2 computer, 5
    // observer; team and race id, -1: unchanged).
    virtual void UpdateHostSlot(int32_t slot, int32_t state, int32_t team, int32_t raceId)
    {
        (void)slot;
        (void)state;
        (void)team;
        (void)raceId;
    }
    // A member asks for a slot (-1: unchanged).
    virtual void RequestClientSlot(uint64_t userId, int32_t slot, int32_t team, int32_t raceId)
    {
        (void)userId;
        (void)slot;
        (void)team;
        (void)raceId;
    }
    // A member's ready flag; false for a profile that is no member.
    virtual bool SetReadyFlag(uint64_t userId, bool ready)
    {
        (void)userId;
        (void)ready;
        return false;
    }
    // The team the match gave a member by peer id; false when none.
    virtual bool GetPeerTeam(uint64_t peerId, uint32_t& team) const
    {
        (void)peerId;
        (void)team;
        return false;
    }

    // ---- The current match's party session. The manager's own match
    // interface forwards each to the party service with the current session
    // ID; the answers here are those without a current match (out records
    // reset or emptied first).
    virtual bool GetPlayers(NetworkArray<PlayerInfo>& out)
    {
        out.Clear();
        return false;
    }
    virtual bool GetPlayer(int64_t profileId, PlayerInfo& out)
    {
        (void)profileId;
        out.Clear();
        return false;
    }
    virtual bool GetStation(int64_t stationId, StationInfo& out)
    {
        (void)stationId;
        out.Clear();
        return false;
    }
    virtual bool GetStationOfPlayer(int64_t profileId, StationInfo& out)
    {
        (void)profileId;
        out.Clear();
        return false;
    }
    virtual bool GetLocalStation(StationInfo& out)
    {
        out.Clear();
        return false;
    }
    virtual int64_t GetLocalStationID() { return -1; }
    virtual int64_t GetHostStationID() { return -1; }
    // A player's requests to the host: a slot (kind 3), its ready flag
    // (kind 2), the answer to a swap asked of it (kind 6), its ping (kind 8).
    virtual void RequestSlot(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting, int32_t race)
    {
        (void)profileId, (void)slotIndex, (void)team, (void)secondSetting, (void)race;
    }
    virtual void RequestSlotWithData(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting,
                                     int32_t race, const NetworkArray<uint8_t>& settings)
    {
        (void)profileId, (void)slotIndex, (void)team, (void)secondSetting, (void)race, (void)settings;
    }
    virtual void SetReady(int64_t profileId, bool ready) { (void)profileId, (void)ready; }
    virtual void AnswerSwapRequest(int32_t requestId, uint8_t answer) { (void)requestId, (void)answer; }
    virtual void AnswerSwapRequestWithSettings(int32_t requestId, uint8_t answer, int32_t team, int32_t secondSetting,
                                               int32_t race, const NetworkArray<uint8_t>& settings)
    {
        (void)requestId, (void)answer, (void)team, (void)secondSetting, (void)race, (void)settings;
    }
    virtual void ReportPingToHost(uint16_t ping) { (void)ping; }
    // The host's edits of the match.
    virtual void SetMatchType(int32_t type) { (void)type; }
    virtual void SetMapName(const WideString& mapName) { (void)mapName; }
    virtual void SetOptions(const NarrowString& options) { (void)options; }
    virtual void SetDescription(const WideString& description) { (void)description; }
    // The slot's state after the change; 1 (closed) without a match.
    virtual int32_t SetSlotState(int32_t slotIndex, int32_t state, int32_t team, int32_t secondSetting, int32_t race,
                                 uint8_t rank, const NetworkArray<uint8_t>* settings)
    {
        (void)slotIndex, (void)state, (void)team, (void)secondSetting, (void)race, (void)rank, (void)settings;
        return 1;
    }
    virtual bool SwapSlots(int32_t slotA, int32_t slotB) { return (void)slotA, (void)slotB, false; }
    // The behaviours pass with their ownership; without a match an owned one
    // is deleted.
    virtual void SetSlotBehavior(OwningPtr<SlotBehavior> behavior);
    virtual void SetUpdateSlotRankBehavior(OwningPtr<UpdateSlotRankBehavior> behavior);
    // The host removes a station: the game's kick reason travels as 2000 +
    // reason.
    virtual void Kick(int64_t stationId, uint8_t reason, const char* text)
    {
        (void)stationId, (void)reason, (void)text;
    }
    // Nothing hosted or joined, not connected and not disconnecting.
    virtual bool IsIdle() const { return !IsHostingOrJoining() && !IsConnected() && !IsDisconnecting(); }
    virtual bool IsDisconnecting() const { return false; }
    // The current match's state (0 setup, 1 in game); 2 without a match.
    virtual int32_t GetMatchState() const { return 2; }
    // The end-of-game report of the current match; false without one.
    virtual bool ReportMatchResults(const NetworkArray<PlayerResult>& results) { return (void)results, false; }
    virtual bool IsVisible() const { return false; }
};

class TelemetryInterface : public NetworkInterface {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Queues a report (table name, version, key/value pairs with lower-case
    // keys, force flag); returns the id of the request that carries it, or
    // -1 when nothing is sent (service not reporting, or a key with an
    // upper-case letter).
    virtual int32_t SetData(const char* table, int32_t version, const Pairs& pairs, bool force) = 0;
};

class NetworkMessage; // the session library's payload object

// The message channels between the machines of a match: the game sends
// NetworkMessage objects on 8-bit channels; what arrives on a created
// channel comes back as a MessageEvent (category 6) on the dispatcher.
// A peer id names one peer by its low 8 bits (0: every other peer); a
// match id of -1 means the current match.
class MessageInterface : public NetworkInterface {
public:
    // False when the channel exists already (its properties stay).
    virtual bool CreateChannel(uint8_t channel, bool reliable, bool ordered) = 0;
    // False when the channel does not exist.
    virtual bool DestroyChannel(uint8_t channel) = 0;
    virtual bool SendMessage(const NetworkMessage& message, uint64_t peerId, int64_t matchId) = 0;
    virtual void SendMessageToAll(const NetworkMessage& message, int64_t matchId) = 0;
    virtual bool SendMessageToHost(const NetworkMessage& message, int64_t matchId) = 0;
    // The statistics: the first and third are never raised (always 0); the
    // bytes received (data length plus one per delivered message); the
    // message events delivered.
    virtual uint32_t GetFirstStatistic() const = 0;
    virtual uint32_t GetReceivedBytes() const = 0;
    virtual uint32_t GetThirdStatistic() const = 0;
    virtual uint32_t GetDeliveredEventCount() const = 0;
};

struct News;
struct CommunityEvent;
struct StatPeriodic;

// The service's news, tips and service-wide statistics, answered from
// their caches. Each empties its output first, then copies what the cache
// holds (nothing before the first fetch has settled) and queues a fetch
// when the entry is missing or too old; false only when the cache could
// not make its entry. New data arrives as the news events (category 2).
class NewsInterface : public NetworkInterface {
public:
    virtual bool GetNews(NetworkArray<News>& news, NetworkArray<CommunityEvent>& events) = 0;
    virtual bool GetTips(NetworkArray<WideString>& tips) = 0;
    virtual bool GetOnlineStats(NetworkArray<StatPeriodic>& stats) = 0;
};

// The interfaces of the services that are still skeletons: their
// operations come with the services themselves.

struct CreateAccountInfo;
struct AccountDetails;

// The account itself rather than the sign-in: creating and linking
// accounts, e-mail validation and password reset, the password and the
// e-mail address, the terms and conditions, and the account's profiles.
// Every call ends in exactly one account-management event (category 10);
// those that return a request ID return the ID the event carries, -1 when
// nothing could be started. GetTermsAndConditions and GetAccountDetails may
// dispatch their event before they return; the others deliver it on a later
// DispatchEvents.
class AccountManagementInterface : public NetworkInterface {
public:
    virtual void CreateAccount(const CreateAccountInfo& info, bool singleSignOn) = 0;
    virtual int32_t LinkAccount(const WideString& accountName, const WideString& password) = 0;
    virtual int32_t ResendEmailValidation(const WideString& email) = 0;
    virtual int32_t SyncAppIds() = 0;
    // `out` becomes the terms last fetched (empty until a fetch succeeded).
    virtual void GetTermsAndConditions(WideString& out) = 0;
    virtual int32_t IsProfileAvailable(const WideString& profileName) = 0;
    virtual int32_t CreateProfile(const WideString& profileName) = 0;
    // Refusals of these two carry request ID -1 and the name.
    virtual void DeleteProfile(const WideString& profileName) = 0;
    virtual void RenameProfile(const std::u16string& profileName, const std::u16string& newName) = 0;
    virtual void ChangePassword(const WideString& password, const WideString& newPassword) = 0;
    virtual void GetAccountDetails(const AccountDetails& details) = 0;
    virtual void SetAccountDetails(const AccountDetails& details) = 0;
    virtual int32_t RequestPasswordReset(const WideString& email) = 0;
};

// Relationship: the signed-in profile's friends, requests, ignores, clan
// members, recent and LAN players. The five requests answer with their
// job's ID, or -1 with their event (result 2) dispatched at once.
struct RelationshipInfo;
struct PresenceInfo;
class RelationshipInterface : public NetworkInterface {
public:
    virtual bool GetRelationships(NetworkArray<RelationshipInfo>& out) = 0;
    virtual bool GetRelationshipsByType(int32_t type, NetworkArray<RelationshipInfo>& out) = 0;
    virtual bool GetRelationship(int64_t ownerID, int64_t profileID, RelationshipInfo& out) = 0;
    virtual int32_t AddFriend(const WideString& profileName) = 0;
    virtual int32_t AcceptFriend(int64_t profileID) = 0;
    virtual int32_t DeclineFriend(int64_t profileID) = 0;
    virtual int32_t Ignore(const WideString& profileName) = 0;
    virtual int32_t ClearRelationship(int64_t profileID) = 0;
    virtual bool GetPresence(PresenceInfo& out) = 0;
    virtual bool GetProfilePresence(int64_t ownerID, int64_t profileID, PresenceInfo& out) = 0;
    virtual bool SetPresence(int32_t presenceType) = 0;
    virtual bool SetPresenceContext(int32_t contextID, int32_t contextValueID) = 0;
    virtual bool SetPresenceProperty(int32_t presencePropertyID, int32_t unusedA, int32_t unusedB) = 0;
};

// Leaderboard: personal and party statistics from the caches, leaderboard
// queries whose results are kept 60 s (10 s when they failed) and shared
// between identical requests in flight.
class LeaderboardInterface : public NetworkInterface {
public:
    // The profile's statistics when the user-stats cache holds them valid;
    // false otherwise (id -2 always), a fetch queued when the entry is
    // missing or stale: the statistics then come as a
    // LeaderboardGetUserStatsEvent.
    virtual bool GetUserStats(int64_t profileId, UserStats& out) = 0;
    // A party's statistics, and the parties a profile belongs to, when the
    // party caches hold them valid; false otherwise, a fetch queued.
    virtual bool GetPartyStats(int64_t statGroupId, PartyStats& out) = 0;
    virtual bool GetPartyStatsByProfileID(int64_t profileId, NetworkArray<PartyStats>& out) = 0;
    // A leaderboard page. The request ID of the query whose event will
    // carry the result, or -1 when `info` was filled from a fresh cached
    // result (no event follows).
    virtual int32_t GetLeaderboard(int32_t leaderboardId, int32_t fieldOrder,
                                   LeaderboardGetLeaderboardEvent::Info& info) = 0;
    // The leaderboard rows of the named profiles; as GetLeaderboard (the
    // field order is the one `info` holds).
    virtual int32_t GetLeaderboardForUsers(const NetworkArray<WideString>& profileNames, int32_t leaderboardId,
                                           LeaderboardGetLeaderboardForUsersEvent::Info& info) = 0;
};

// The player's items: each profile's inventory (item instances and their
// locations), the item definitions and categories, answered from the item
// service's caches. A read of what is not cached yet answers false and
// queues a fetch; the data arrives as the item events (category 18). While
// signed out, the inventory and categories come from the offline items.
class ItemInterface : public NetworkInterface {
public:
    virtual bool GetInventory(NetworkArray<ItemInstance>& items, NetworkArray<ItemLocation>& locations) = 0;
    virtual bool GetInventoryByProfileID(int64_t profileID, NetworkArray<ItemInstance>& items,
                                         NetworkArray<ItemLocation>& locations) = 0;
    virtual bool GetItemDefinition(int32_t definitionID, ItemDefinition& out) = 0;
    virtual bool GetItemCategories(NetworkArray<ItemCategory>& categories) = 0;
    // The local inventory's item of that instance ID (the last one when IDs
    // repeat); false, with `out` cleared, when there is none.
    virtual bool GetInventoryItem(int64_t instanceID, ItemInstance& out)
    {
        out.Clear();
        NetworkArray<ItemInstance> items;
        NetworkArray<ItemLocation> locations;
        if (!GetInventory(items, locations)) return false;
        bool found = false;
        for (const ItemInstance& item : items) {
            if (item.firstValue64 != instanceID) continue;
            out = item;
            found = true;
        }
        return found;
    }
    // An item held by a pending trade.
    virtual bool GetItemInstance(int64_t instanceID, ItemInstance& out) = 0;
    // Fetches a cached profile's inventory again; nothing for others.
    virtual void RequestInventory(int64_t profileID) = 0;
    virtual bool GetAccountBalances(NetworkArray<AccountBalance>& balances) = 0;
    // -1 until the offline items were first loaded.
    virtual int32_t GetOfflineItemsStatus() = 0;

    // The item operations: each returns a request ID at once, its event
    // (MoveItemEvent, ...) carrying it follows on a later DispatchEvents.
    // Moves, charge moves and detaches of one kind asked with no other
    // item request in between travel in one call.
    virtual int32_t MoveItem(int64_t itemID, int32_t toLocationID) = 0;
    virtual int32_t MoveCharges(int64_t toItemID, int64_t fromItemID, int64_t charges, bool deletes) = 0;
    virtual int32_t DetachItem(int64_t firstTag, int64_t itemID, int64_t charges, int32_t locationID,
                               int64_t secondTag) = 0;
    // Attaching is not offered: -1 with a profile selected, else a posted
    // refusal (9). The arguments are not read.
    virtual int32_t AttachItem(int64_t itemID, int64_t targetItemID) = 0;
    virtual int32_t SellItems(int64_t receiveSupplyInstanceID, const NetworkArray<int64_t>& itemIDs) = 0;
    virtual int32_t RechargeItem(const NetworkArray<int64_t>& sourceItemIDs, int64_t targetItemID) = 0;
    // sortField: 0 "id", 1 "level", 2 "cost_id", 3 "durability", else none.
    virtual int32_t GetItemDefinitionByCategory(int32_t minLevel, int32_t maxLevel,
                                                const NetworkArray<int32_t>& categoryIDs, int32_t sortField,
                                                int32_t descending) = 0;
};

struct Achievement;

// Achievements, answered from the achievement service's cache: a query of
// what the cache does not hold yet answers false and queues a fetch, whose
// outcome arrives as the achievement events (category 7). The grant and
// the synchronisation return a request ID at once; their outcomes arrive
// as AchievementGrantedEvent and
// AchievementSyncPlatformStatsAndAchievementsEvent carrying it.
class AchievementInterface : public NetworkInterface {
public:
    virtual bool GetAvailableAchievements(NetworkArray<Achievement>& out) = 0;
    virtual bool GetGrantedAchievements(int64_t profileId, NetworkArray<Achievement>& out) = 0;
    // Grants the achievement to the local profile.
    virtual int32_t GrantAchievement(int32_t achievementId) = 0;
    virtual int32_t SyncPlatformStatsAndAchievements() = 0;
};

// Automatch. The callback builds the player slots of a match the client
// hosts for the automatch: (team count, team size, match type, slots).
using SlotLayoutCallback = void (*)(int32_t teamCount, int32_t teamSize, int32_t matchType,
                                    NetworkArray<SlotInfo>& slots);

class AutomatchInterface : public NetworkInterface {
public:
    // A profile is selected and an automatch process runs or starts.
    virtual bool IsActive() const = 0;
    // The local station hosts the party the automatch runs for.
    virtual bool IsPartyLeader() const = 0;
    // The last poll state with the milliseconds since polling started;
    // false (out reset) while idle or before the first search came back.
    virtual bool GetPollInfo(AutomatchPollEvent::Info& out) const = 0;
    // Starts an automatch for the party; true when the request was queued.
    // The outcome comes as automatch events (category 9).
    virtual bool StartPolling(int64_t partySessionId, const NetworkArray<AutomatchRequestInfo>& requests) = 0;
    virtual void StopPolling() = 0;
    // The bytes the local player's slot carries in the automatch match.
    virtual void SetSlotSettingsData(const NetworkArray<uint8_t>& data) = 0;
    // The map list as known now (fetched when missing or old).
    virtual NetworkArray<AutomatchMap>& GetMaps(NetworkArray<AutomatchMap>& maps) = 0;
    // Null restores the default layout; answers the given callback.
    virtual SlotLayoutCallback SetSlotLayoutCallback(SlotLayoutCallback callback) = 0;
};

class SlotBehavior;
class UpdateSlotRankBehavior;
struct SinglePlayerReport;

// Party: the online match sessions this client hosts or joined, each named
// by its session ID (the match's advertisement ID). An unknown session
// answers false, -1 or an empty result and changes nothing; the operations
// that edit the match act only on the host, the requests of the others go
// to the host as match messages.
class PartyInterface : public NetworkInterface {
public:
    virtual bool HasSession(int64_t sessionId) const = 0;
    virtual bool GetMatchInfo(int64_t sessionId, MatchInfo& out) = 0;
    virtual void GetMatchInfos(NetworkArray<MatchInfo>& out) = 0;
    virtual bool GetPlayers(int64_t sessionId, NetworkArray<PlayerInfo>& out) = 0;
    virtual bool GetPlayer(int64_t sessionId, int64_t profileId, PlayerInfo& out) = 0;
    virtual bool GetStation(int64_t sessionId, int64_t stationId, StationInfo& out) = 0;
    virtual bool GetStationOfPlayer(int64_t sessionId, int64_t profileId, StationInfo& out) = 0;
    virtual bool GetLocalStation(int64_t sessionId, StationInfo& out) = 0;
    virtual int64_t GetLocalStationID(int64_t sessionId) = 0;
    virtual int64_t GetHostStationID(int64_t sessionId) = 0;
    virtual void RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team,
                             int32_t secondSetting, int32_t race) = 0;
    virtual void RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team,
                             int32_t secondSetting, int32_t race, const NetworkArray<uint8_t>& settings) = 0;
    virtual void SetPlayerReady(int64_t sessionId, int64_t profileId, bool ready) = 0;
    virtual void ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result) = 0;
    virtual void ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result, int32_t team,
                               int32_t secondSetting, int32_t race, const NetworkArray<uint8_t>& settings) = 0;
    virtual void SendPingToHost(int64_t sessionId, uint16_t ping) = 0;
    virtual bool SetMatchType(int64_t sessionId, int32_t type) = 0;
    virtual bool SetMapName(int64_t sessionId, const WideString& mapName) = 0;
    virtual bool SetOptions(int64_t sessionId, const NarrowString& options) = 0;
    virtual bool SetDescription(int64_t sessionId, const WideString& description) = 0;
    // -1 for a setting keeps it; null bytes keep the slot's bytes.
    virtual int32_t SetSlotState(int64_t sessionId, int32_t slotIndex, int32_t state, int32_t team,
                                 int32_t secondSetting, int32_t race, uint8_t rank,
                                 const NetworkArray<uint8_t>* bytes) = 0;
    virtual bool SwapSlots(int64_t sessionId, int32_t slotA, int32_t slotB) = 0;
    virtual void SetSlotBehavior(int64_t sessionId, OwningPtr<SlotBehavior> behavior) = 0;
    virtual void SetUpdateSlotRankBehavior(int64_t sessionId, OwningPtr<UpdateSlotRankBehavior> behavior) = 0;
    // The game's own reasons: a kick as 2000 + reason, a disconnect as
    // 1000 + reason.
    virtual void Kick(int64_t sessionId, int64_t stationId, uint8_t reason, const char* text) = 0;
    virtual void Disconnect(int64_t sessionId, uint8_t reason, const char* text) = 0;
    virtual void StopObserving(int64_t advertisementId, int64_t sessionId, uint8_t reason, const char* text) = 0;
    virtual void ActivateObserver(int64_t sessionId) = 0;
    virtual bool IsDisconnected(int64_t sessionId) const = 0;
    virtual bool IsConnectingAny() const = 0;
    virtual bool IsConnecting(int64_t sessionId) const = 0;
    virtual bool IsConnected(int64_t sessionId) const = 0;
    virtual bool IsDisconnectingAny() const = 0;
    virtual bool IsDisconnecting(int64_t sessionId) const = 0;
    virtual bool IsHost(int64_t sessionId) const = 0;
    virtual void SetVisible(int64_t sessionId, bool visible) = 0;
    virtual void SetJoinable(int64_t sessionId, bool joinable) = 0;
    virtual bool IsJoinable(int64_t sessionId) const = 0;
    virtual bool IsVisible(int64_t sessionId) const = 0;
    // The platform lobby of the party's match: invite a platform friend into
    // it, open the overlay's invite dialog (false when nothing was sent or
    // opened), follow a lobby the user accepted (the request ID, -1 none).
    virtual bool InvitePlatformUser(uint64_t steamId) = 0;
    virtual bool ShowPlatformInviteDialog() = 0;
    virtual int32_t JoinPlatformLobby(uint64_t lobbySteamId) = 0;
    virtual void CreateOrReportSinglePlayer(int64_t matchId, bool createMatchKey, const SinglePlayerReport& report) = 0;
};

// Voice: the remote talkers' state (no voice is carried; see
// WorldwideVoiceService.h).
class VoiceInterface : public NetworkInterface {
public:
    struct RemoteTalkerInfo {
        int64_t profileID = -1;
        bool muted = false;
        bool talking = false;
    };

    virtual void Start() = 0;
    virtual void Stop() = 0;
    // 0 silent or unknown, 1 active, 2 active and listed, 3 talking or muted.
    virtual int32_t GetTalkerState(int64_t profileID) = 0;
    virtual bool IsTalkerListed(int64_t profileID) = 0;
    virtual bool IsTalkerActive(int64_t profileID) = 0;
    // 1 talking, 2 muted, 0 neither or unknown.
    virtual int32_t GetTalkerFlags(int64_t profileID) = 0;
    // The talker with that profile (null when none), its mute set as asked.
    virtual RemoteTalkerInfo* SetTalkerMuted(int64_t profileID, bool muted) = 0;
};

// Statistics reports: a match's outcome described step by step as a
// self-describing report (StatsReport.h), then posted at once or kept under
// its match id for later. The calling order: BeginReport, SetReportHeader,
// AddTable/AddField (a table before its fields, a parent before its
// children), EndDefinitions, records (BeginRecord, SetField, nested
// records, EndRecord), EndReport. A call out of order, or naming an unknown
// table or field, is refused (false, or -1 for an id) and changes nothing.
class StatsInterface : public NetworkInterface {
public:
    // The service's own integer; the caller gives it its meaning.
    virtual int32_t GetServiceValue() = 0;
    // Starts a report; false while another one is in progress.
    virtual bool BeginReport(uint64_t matchId) = 0;
    virtual bool SetReportHeader(const char* name, int32_t value) = 0;
    // The new table's id (0, 1, 2... in call order); `parentTable` is -2
    // for a top-level table.
    virtual int32_t AddTable(int32_t parentTable, const char* name) = 0;
    // The new field's id (0, 1, 2... in call order); `type` is a
    // StatsReport::FieldType.
    virtual int32_t AddField(int32_t table, const char* name, int32_t type) = 0;
    virtual bool EndDefinitions() = 0;
    // Opens a record of `table` inside the open record (whose table must be
    // its parent), or at the top level for a top-level table.
    virtual bool BeginRecord(int32_t table) = 0;
    // Sets a field of the open record's table once; the field's type must
    // match the overload's.
    virtual bool SetField(int32_t field, uint64_t value) = 0;
    virtual bool SetField(int32_t field, int64_t value) = 0;
    virtual bool SetField(int32_t field, const char* value) = 0;
    virtual bool SetField(int32_t field, float value) = 0;
    virtual bool SetField(int32_t field, uint32_t value) = 0;
    virtual bool SetField(int32_t field, int32_t value) = 0;
    virtual bool EndRecord() = 0;
    // Ends the report, open records and all: kept for PostStoredStats with
    // `store`, else posted. `requestId` (may be null) gets the posting job's
    // request ID, or -1 when stored or when no job was made.
    virtual bool EndReport(bool store, int32_t* requestId) = 0;
};

// Invitation: inviting another profile into a gathering (a match, an
// automatch party, a party session), withdrawing and answering
// invitations. Every outcome reaches the game as an invitation event
// (category 11); only PlatformInvitationAccepted answers a request ID.
struct InvitationInfo;
struct ExtendInvitationInfo;
class AsyncJob;
class InvitationInterface : public NetworkInterface {
public:
    virtual void ExtendInvitation(int32_t invitationType, int64_t gatheringID, int64_t inviteeID,
                                  WideString gatheringPassword, int32_t userValue) = 0;
    virtual void CancelInvitation(int32_t invitationType, int64_t inviteeID) = 0;
    virtual void ReplyToInvitation(int32_t invitationType, int64_t inviterID, int32_t reply) = 0;
    // True; `out` becomes a copy of the list (`unused` is not looked at).
    virtual bool GetExtendedInvitations(int32_t unused, NetworkArray<InvitationInfo>& out) const = 0;
    virtual bool GetReceivedInvitations(int32_t unused, NetworkArray<InvitationInfo>& out) const = 0;
    virtual OwningPtr<AsyncJob> CreateExtendInvitationJob(const ExtendInvitationInfo& info) = 0;
    virtual int32_t PlatformInvitationAccepted(int64_t platformLobbyID) = 0;
};

// Clan: a skeleton.
class ClanInfo;
struct ClanMemberInfo;
struct ClanOfferInfo;

// The signed-in profile's clan (WorldwideClanService.h). Every operation
// that needs the server returns a request ID at once; its outcome arrives as
// a clan event (category 19) with that ID, an operation refused on the
// client too, one dispatch later.
class ClanInterface : public NetworkInterface {
public:
    virtual bool GetClanInfo(ClanInfo& out) = 0;
    virtual bool GetClanMembers(NetworkArray<ClanMemberInfo>& out) = 0;
    virtual int32_t OfferMembership(const WideString& targetName) = 0;
    virtual int32_t OfferMembership(int64_t targetID) = 0;
    virtual int32_t AcceptOffer(int64_t clanID) = 0;
    virtual int32_t DeclineOffer(int64_t clanID) = 0;
    virtual bool GetOffers(NetworkArray<ClanOfferInfo>& out) = 0;
    virtual int32_t Leave() = 0;
    virtual int32_t Disband() = 0;
    virtual int32_t KickMember(int64_t profileID) = 0;
    virtual int32_t SetRank(int64_t profileID, int32_t rank) = 0;
    virtual int32_t Create(WideString name, WideString description, int32_t categoryID, int32_t costID, int32_t cost,
                           int64_t paymentItem) = 0;
    virtual int32_t TransferLeadership(int64_t profileID) = 0;
    virtual int32_t SendText(const WideString& text) = 0;
};

class HttpURLBuilder;

// Calls of the service's own extensions (ExtensionInternal.h): the name of
// the extension, its form parameters and a value the completion event
// returns unchanged; the request ID, or -1 when nothing is sent.
class ExtensionInterface : public NetworkInterface {
public:
    virtual int32_t CallExtension(const NarrowString& extensionName, const HttpURLBuilder& parameters,
                                  int32_t userValue) = 0;
};

// The chat service's interface, grown as its operations come.
class ChatInterface : public NetworkInterface {
public:
    // The channel list as the service last received it, replacing `out`;
    // false, with `out` empty, while the service has none.
    virtual bool GetChatChannels(NetworkArray<ChatChannel>& out) const
    {
        out.Clear();
        return false;
    }

    // The channels, session chat, whispers and the offline mailbox
    // (WorldwideChatService.h). The defaults belong to a client without a
    // chat service: nothing is known, nothing is sent, -1 for a request.
    virtual bool GetChannels(NetworkArray<ChatChannel>& out) { return GetChatChannels(out), true; }
    virtual bool GetChannelName(int32_t chatroomID, WideString& out) const
    {
        return (void)chatroomID, out.Clear(), false;
    }
    virtual int32_t JoinChannel(int32_t chatroomID, int32_t noRetry) { return (void)chatroomID, (void)noRetry, -1; }
    virtual bool GetChannelMessages(int32_t chatroomID, NetworkArray<ChatMessage>& out) const
    {
        return (void)chatroomID, (void)out, false;
    }
    virtual int32_t LeaveChannel(int32_t chatroomID) { return (void)chatroomID, -1; }
    virtual bool GetChannelMembers(int32_t chatroomID, NetworkArray<ProfileInfo>& out) const
    {
        return (void)chatroomID, out.Clear(), false;
    }
    virtual void SendText(int32_t chatroomID, const WideString& text) { (void)chatroomID, (void)text; }
    virtual void SendSessionChatTo(int64_t targetProfileID, int32_t chatKind, const WideString& text,
                                   int64_t partySessionID)
    {
        (void)targetProfileID, (void)chatKind, (void)text, (void)partySessionID;
    }
    virtual void SendSessionChat(int32_t chatKind, const WideString& text, int64_t partySessionID)
    {
        (void)chatKind, (void)text, (void)partySessionID;
    }
    virtual void SendWhisperByName(const WideString& recipientName, const WideString& text)
    {
        (void)recipientName, (void)text;
    }
    virtual void SendWhisperByID(int64_t recipientID, const WideString& text) { (void)recipientID, (void)text; }
    virtual void SendSystemWhispers(const NetworkArray<int64_t>& recipientIDs, const WideString& subject,
                                    const WideString& text)
    {
        (void)recipientIDs, (void)subject, (void)text;
    }
    virtual bool GetOfflineMessages(NetworkArray<OfflineMessage>& out) { return out.Clear(), false; }
    virtual bool GetOfflineMessage(int64_t offlineMessageID, OfflineMessage& out)
    {
        return (void)offlineMessageID, out.Clear(), false;
    }
    virtual int32_t SendOfflineMessageByName(const WideString& recipientName, const WideString& subject,
                                             const WideString& body,
                                             const NetworkArray<ItemAttachment>* attachments = nullptr)
    {
        return (void)recipientName, (void)subject, (void)body, (void)attachments, -1;
    }
    virtual int32_t SendOfflineMessageByID(int64_t recipientID, const WideString& subject, const WideString& body,
                                           const NetworkArray<ItemAttachment>* attachments = nullptr)
    {
        return (void)recipientID, (void)subject, (void)body, (void)attachments, -1;
    }
    virtual int32_t DeleteOfflineMessage(int64_t offlineMessageID) { return (void)offlineMessageID, -1; }

    // The word filter (WorldwideChatService_Filter.cpp): whether the
    // service filters the chat it sends and receives, the words it masks,
    // and the masking itself, which works whether or not the filter is on.
    virtual void SetFilterEnabled(bool enabled) { (void)enabled; }
    virtual bool IsFilterEnabled() const { return false; }
    virtual void FilterText(const WideString& input, WideString& out) const { out = input; }
    virtual bool SetFilterWords(const NetworkArray<WideString>& words)
    {
        (void)words;
        return true;
    }
};

} // namespace Corvex

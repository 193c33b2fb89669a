#pragma once
// OnlineService::AdvertisementCalls: the match advertisements the service
// keeps in memory, and the calls that list and change them. The handler
// checks the session and its rates first and hands each call over with its
// caller.
//
//   /game/advertisement/findAdvertisements  match_ids (by ID only),
//         profile_ids, statGroup_ids, race_ids, matchType_id, the seven
//         version fields -> [result, [WWAdvertisement...], [PlayerRatingInfo...]]
//   /game/advertisement/findObservableAdvertisements  profile_ids or
//         avatarAliases or matchType_id (or none), the seven version
//         fields -> [result, [WWAdvertisement...]]
//   /game/advertisement/update      the 24 advertisement parameters -> [result]
//   /game/advertisement/updateState advertisementid, state -> [result]
//   /game/advertisement/updatePlatformLobbyID matchID, platformlobbyID
//                                   -> [result]
//   /game/advertisement/stopObserving advertisementid -> [result]
//   /game/advertisement/leave       advertisementid -> [result]
//   /game/advertisement/host        the 24 advertisement parameters,
//         statgroup, race, team, party -> [result, advertisement ID, text,
//         relay host, relay port, [WWMatchMember...]]
//   /game/advertisement/join        advertisementid, password, statgroup,
//         race, team, party, the seven version fields -> [result, text,
//         relay host, relay port, [WWMatchMember...]]
//   /game/advertisement/startObserving advertisementid, password, the
//         seven version fields -> [result, relay host, relay port,
//         [ConnectionInfo...], match ID, [ItemsByProfileIDPair...]]
//
// An advertisement belongs to the session that made it: only that session
// changes or removes it (anyone else: 403), and it goes when the session
// ends. Once it is started its members become a recorded match, so that
// their reports of it are taken.
//
// Thread: the handler's.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/PasswordHash.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

// The local build's identity that a client advertises and searches with;
// only matches of the same seven values are found.
struct AdvertisedVersion {
    std::string modName;
    std::string modVersion;
    std::string modDllFile;
    int32_t modDllChecksum = 0;
    int32_t dataChecksum = 0;
    int32_t appBinaryChecksum = 0;
    bool cheatsEnabled = false;

    bool operator==(const AdvertisedVersion&) const = default;
};

struct AdvertisedMatch {
    uint64_t id = 0;
    uint64_t ownerSerial = 0; // the owning session's serial number
    int64_t hostProfile = -1;
    int32_t state = 0; // 1: started
    std::string name;  // texts in UTF-8
    std::string mapName;
    std::string options;
    PasswordRecord password; // salted, for the join; no hash: the match has none
    std::string slotInfo;    // the client's slot text, kept as it came
    bool visible = false;
    bool passworded = false;
    bool arbitrated = false;
    int32_t maxPlayers = 0;
    int32_t matchType = 0;
    int64_t automatchPollId = -1;
    uint32_t platformLobbyId = 0;
    AdvertisedVersion version;
    std::vector<int64_t> members; // profile IDs, the host first
    bool recorded = false;        // handed to the statistics as a match
    // Joining and observing: the session serial of each member that joined
    // (by profile), and the sessions that observe.
    std::map<int64_t, uint64_t> joined;
    std::set<uint64_t> observers;
};

inline constexpr const char* kAdvertisementPrefix = "/game/advertisement/";

class AdvertisementCalls {
public:
    explicit AdvertisementCalls(CallHandler& handler);

    static bool IsAdvertisementCall(std::string_view path);

    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form,
                const Responder& respond);
    // The session's advertisements go with it.
    void OnSessionEnded(uint64_t serial);
    size_t Count() const { return m_matches.size(); }
    // Whether the advertisement `id` is one the session `serial` made.
    bool IsOwnedBy(int64_t id, uint64_t serial) const
    {
        const auto found = id > 0 ? m_matches.find(static_cast<uint64_t>(id)) : m_matches.end();
        return found != m_matches.end() && found->second.ownerSerial == serial;
    }
    // The advertisement `id` when the session `serial` made it, else null.
    const AdvertisedMatch* FindOwned(int64_t id, uint64_t serial) const
    {
        const auto found = id > 0 ? m_matches.find(static_cast<uint64_t>(id)) : m_matches.end();
        return found != m_matches.end() && found->second.ownerSerial == serial ? &found->second : nullptr;
    }

private:
    friend class PartyCalls; // the party's calls act on the advertised matches
    void Find(const StatsCaller& caller, const FormParameters& form, const std::string& who, const Responder& respond);
    void FindObservable(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                        const Responder& respond);
    void Update(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                const Responder& respond);
    void UpdateState(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                     const Responder& respond);
    void UpdatePlatformLobbyId(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                               const Responder& respond);
    void StopObserving(uint64_t serial, const FormParameters& form, const std::string& who, const Responder& respond);
    void Leave(const StatsCaller& caller, const FormParameters& form, const std::string& who, const Responder& respond);
    // The match of the "advertisementid" (or other named) parameter when
    // the caller owns it; otherwise answers (400, 403 or `unknownResult`)
    // and gives null.
    AdvertisedMatch* OwnedMatch(const StatsCaller& caller, const FormParameters& form, const char* parameter,
                                const std::string& who, int32_t unknownResult, const Responder& respond);
    // A started match becomes a recorded match of its members, once.
    void RecordIfStarted(AdvertisedMatch& match);
    size_t CountOwnedBy(uint64_t serial) const;
    // Hosting, joining and observing (AdvertisementCalls_Join.cpp).
    void Host(const StatsCaller& caller, const FormParameters& form, const std::string& who, const Responder& respond);
    void Join(const StatsCaller& caller, const FormParameters& form, const std::string& who, const Responder& respond);
    void StartObserving(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                        const Responder& respond);
    // A new advertisement ID: no advertisement's and no recorded match's;
    // 0 when none could be drawn.
    uint64_t NewMatchId();
    // The session leaves every match it joined or observes but does not own.
    void DropMemberships(uint64_t serial);

    CallHandler& m_handler;
    std::map<uint64_t, AdvertisedMatch> m_matches; // by ID, so replies come in ID order
    uint64_t m_listedByTypeThrough = 0;            // the last match a full list by type held
};

} // namespace OnlineService

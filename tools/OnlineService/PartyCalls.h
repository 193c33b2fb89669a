#pragma once
// OnlineService::PartyCalls: the party's calls under "/game/party/". The
// handler checks the session and its rates first and hands each call over
// with its caller.
//
//   /game/party/reportMatch   match_id, profile_ids, simplayerIDs, teamIDs,
//         race_ids, results, xpGained, counters -> [result]
//   /game/party/createOrReportSinglePlayer  createMatchKey, matchKey,
//         isComplete, race_ids, teamIDs, results, xpGained, counters,
//         mapname, modname, modversion, moddllfile, moddllcrc, datacrc,
//         appbincrc, cheatsenabled, matchTypeID
//         -> [result, match key, UserStats, [ItemInstance...]]
//   /game/party/updateHost    match_id -> [result]
//   /game/party/peerAdd       match_id, profile_ids, statGroup_ids,
//         race_ids, teamIDs -> [result]
//   /game/party/peerUpdate    match_id, profile_ids, race_ids, teamIDs
//         -> [result]
//
// A match report is one more report of the recorded match (StatsCalls):
// taken only from a profile that played in it, once per profile, with one
// line per player of the match at most. The host's notices act only on an
// advertisement the caller's session owns (anyone else: 403), and only
// name profiles that joined it. A new host after a migration takes the
// advertisement over when its profile is a member. Single-player matches
// are kept in the store under a random key of the service's, change no
// statistics, and belong to the profile that made the key.
//
// Thread: the handler's.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsCalls.h"
#include "tools/OnlineService/StatsRows.h"

namespace OnlineService {

inline constexpr const char* kPartyPrefix = "/game/party/";

class PartyCalls {
public:
    // Single-player matches the service keeps at most (the oldest go first),
    // and a profile at most.
    static constexpr size_t kMaxSinglePlayerMatches = 4096;
    static constexpr size_t kMaxSinglePlayerMatchesPerProfile = 16;

    explicit PartyCalls(CallHandler& handler);

    static bool IsPartyCall(std::string_view path);
    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                const Responder& respond);

    using SinglePlayerMatch = SinglePlayerMatchRow;
    // False when the store fails or holds no such key.
    bool FindSinglePlayerMatch(const std::string& key, SinglePlayerMatch& match) const;

private:
    void ReportMatch(const StatsCaller& caller, const FormParameters& form, const std::string& who, TimePoint now,
                     const Responder& respond);
    void CreateOrReportSinglePlayer(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                                    const Responder& respond);
    void UpdateHost(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                    const Responder& respond);
    void PeerNotice(const StatsCaller& caller, const FormParameters& form, bool lineUp, const std::string& who,
                    const Responder& respond);
    // A random key no kept match has; empty when none could be made.
    std::string NewKey() const;

    CallHandler& m_handler;
};

} // namespace OnlineService

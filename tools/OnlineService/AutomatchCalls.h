#pragma once
// OnlineService::AutomatchCalls: the automatch calls under
// "/game/automatch/". The handler checks the session and its rates first
// and hands each call over with its caller; every call acts only for the
// caller's selected profile.
//
//   /game/automatch/startpolling  matchTypes, factionIDs, raceInfoKey,
//         raceInfoProfileID, raceInfoRaceID, [vetoMapKey, vetoMaps],
//         options, partySessionID, the build's identity
//         -> poll reply; each request (at most kMaxRequests) becomes one
//         search: the caller alone, or the caller's party: the caller
//         hosts the party session `partySessionID` and every other player
//         the request names is a member of it. The other members are told
//         with "AutomatchStartPollingMessage" and poll with the same poll
//         ID; a stop by any of them ends the search for all, the others
//         told with "AutomatchStopPollingMessage".
//   /game/automatch/polling       pollID -> poll reply
//   /game/automatch/stoppolling   -> [result]: the caller's searches go
//   /game/automatch/updateStatus  myPollID, matchID, result -> [result]
//   /game/automatch/getAutomatchMap -> [result, [[id, name, 0, 0, 0]...]]
//
// The poll reply: [result, pollID, [[searchID, matchType, partyCount,
// matchedCount, [[raceID, count]...]]...], hostProfileID, matchID,
// mapName, team, faction, race, matchedSearchID, hostURL, teamCount,
// teamSize, [pollIDs]]. Result 0; 1 no such poll of the caller's; 2 the
// search timed out. Until the host has reported its hosted match, matchID
// is 0 and hostURL empty: the joiners wait; the host hosts.
//
// The searches wait in memory (AutomatchQueue), one poll per profile; a
// new startpolling replaces the profile's earlier one. A formed match is
// kept until every player reported or kMatchKeep has passed; a host that
// failed, or a player that stopped, dissolves it and the others search
// again.
//
// Thread: the handler's.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/OnlineService/AutomatchQueue.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

inline constexpr const char* kAutomatchPrefix = "/game/automatch/";

class AutomatchCalls {
public:
    static constexpr size_t kMaxRequests = 4;
    static constexpr size_t kMaxRaceInfos = 16; // the players of all requests
    static constexpr size_t kMaxVetoMaps = 16;
    static constexpr size_t kMaxTextBytes = 256;
    static constexpr std::chrono::seconds kMatchKeep{180};
    static constexpr std::chrono::seconds kTimedOutKeep{120};
    static constexpr int32_t kResultDone = 0;
    static constexpr int32_t kResultNoSuchPoll = 1;
    static constexpr int32_t kResultTimedOut = 2;

    explicit AutomatchCalls(CallHandler& handler, AutomatchQueue::Settings settings = {});
    // The queue's settings with the service's map list, when it has one.
    static AutomatchQueue::Settings QueueSettingsFor(const ServiceSettings& service);

    static bool IsAutomatchCall(std::string_view path);
    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                const Responder& respond);

    struct Member {
        AutomatchSearch search;
        int32_t team = 0;
        std::vector<int64_t> reportedBy; // the search's profiles that reported

        bool Reported() const { return reportedBy.size() == search.PlayerCount(); }
    };
    struct FormedMatch {
        int32_t matchType = -1;
        std::string map;
        std::vector<Member> members; // the host first
        int64_t advertisementId = 0; // 0 until the host reported it
        TimePoint formed{};
    };
    const FormedMatch* MatchOfPoll(int64_t pollId) const;
    size_t QueuedCount() const { return m_queue.Count(); }

private:
    void StartPolling(const StatsCaller& caller, const FormParameters& form, const std::string& who, TimePoint now,
                      const Responder& respond);
    // Whether the profile searches with the poll (its leader or a member).
    bool PollHas(int64_t pollId, int64_t profile) const;
    // The poll's profiles no longer search with it.
    void Unbind(int64_t pollId);
    void Poll(int64_t self, const FormParameters& form, const std::string& who, TimePoint now,
              const Responder& respond);
    void StopPolling(int64_t self, TimePoint now, const Responder& respond);
    void UpdateStatus(const StatsCaller& caller, const FormParameters& form, const std::string& who, TimePoint now,
                      const Responder& respond);
    // Times searches and matches out, then pairs what waits: at most once
    // a second (a pass sorts the queue), or at once when `force`.
    void Step(TimePoint now, bool force = false);
    // The profile's poll leaves the queue and any match; the match's
    // others search again.
    void Forget(int64_t pollId, TimePoint now);
    void Dissolve(uint64_t matchKey, int64_t leavingPoll, TimePoint now);
    // A party's search ends: its profiles other than `self` are told.
    void TellStopped(int64_t pollId, int64_t self, TimePoint now);
    // The reply for the profile `self`, one of the poll's.
    std::string PollReply(int64_t pollId, int64_t self) const;
    int64_t NewId();

    CallHandler& m_handler;
    AutomatchQueue m_queue;
    std::vector<std::string> m_maps;
    std::map<int64_t, int64_t> m_pollOfProfile;                               // profile -> its poll
    std::map<int64_t, std::vector<int64_t>> m_profilesOfPoll;                 // poll -> its profiles, the leader first
    std::map<int64_t, int64_t> m_partyOfPoll;                                 // poll -> its party session, for a party
    std::map<int64_t, uint64_t> m_matchOfPoll;                                // poll -> formed match key
    std::map<uint64_t, FormedMatch> m_matches;                                // by key
    std::map<int64_t, std::pair<std::vector<int64_t>, TimePoint>> m_timedOut; // poll -> profiles not told yet, when
    TimePoint m_lastPair{};
    uint64_t m_nextMatchKey = 1;
    int64_t m_nextId;
};

} // namespace OnlineService

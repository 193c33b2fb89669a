#pragma once
// The leaderboard records that embed profiles: a user's and a party's
// statistics, the lines of a game-result notification, and the replies of
// the statistics calls, with their serialisers (RecordForms.h gives the
// shape: one positional JSON array per record, binary fields back to back,
// the full-form flag, null keeping a record or a field as it is).
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// A user's profile and statistics. JSON passes the flag on to both fields;
// binary always uses the full form of both.
struct UserStats {
    // The base64 text of the binary form fits this buffer with its
    // terminator, so at most 3,069 bytes of binary data travel as text.
    static constexpr uint32_t kTextCapacity = 4096;

    UserStats() = default;
    // The profile's ID -1 and its own Clear; the statistics emptied.
    void Reset();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteBinary(BinaryStream::WriteStream& stream) const;

    // The binary form as base64 text; false (text empty) when a write
    // fails or the text would not fit kTextCapacity.
    bool ToString(NarrowString& text) const;
    // Resets, then reads the binary form from base64 text. Text that does
    // not decode fails quietly; decoded bytes that do not read as the
    // record fail with a log line, the record keeping what was read.
    bool FromString(const NarrowString& text);

    ProfileInfo profile;
    NetworkArray<MatchStats> stats;
};

// The signed-in player's profile as the account service keeps it (also one
// profile of the signed-in account): the profile, the clan the account
// service stored for it (-1 none), its statistics and its avatar category
// IDs. Kept in memory only; copies are deep.
struct LocalProfileInfo {
    LocalProfileInfo() { Clear(); }
    // Profile and statistics reset with their IDs -1, clan -1, list empty.
    void Clear();

    ProfileInfo profile;
    int64_t clanID = -1;
    UserStats stats;
    NetworkArray<int32_t> avatarCategoryIDs;
};

// A party's statistics. The two texts are kept in memory and copied with
// the record but never serialised. JSON passes the flag on to both lists;
// binary always uses the full form.
struct PartyStats {
    PartyStats() { Clear(); }
    PartyStats(const PartyStats&) = default;
    PartyStats& operator=(const PartyStats&) = default;
    ~PartyStats() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteBinary(BinaryStream::WriteStream& stream) const;

    int64_t statGroupID = -1;
    WideString wideText;
    NarrowString narrowText;
    NetworkArray<ProfileInfo> members;
    NetworkArray<MatchStats> stats;
};

// The result of a game as its notification reports it (category 8, code 3).
class LeaderboardWinLossEvent final : public LeaderboardEvent {
public:
    // One player's line of the result.
    struct PlayerWinLossInfo : ResultInfo {
        PlayerWinLossInfo() { PlayerWinLossInfo::Reset(); }
        PlayerWinLossInfo(const PlayerWinLossInfo&) = default;
        PlayerWinLossInfo& operator=(const PlayerWinLossInfo&) = default;
        ~PlayerWinLossInfo() override = default;
        // The base values too.
        void Reset() override;

        int32_t outcome = -1; // 0 for a winner, 1 for every other player
        int64_t profileID = -1;
        WideString alias;
        int32_t value32 = -1;
        NarrowString outcomeText; // "Win" or "Loss"
        IdWStringPair pair;
        MatchStats stats;
        NetworkArray<int64_t> values;
    };

    // The event's own record (no base): filled by the game-result
    // notification.
    struct Info {
        Info() { Reset(); }
        void Reset();

        int64_t value64 = -1;
        int32_t value32 = -1;
        NetworkArray<PlayerWinLossInfo> players;
        NetworkArray<ItemsByProfileIDPair> items;
        NarrowString text;
    };

    LeaderboardWinLossEvent() : LeaderboardEvent(3) {}

    Info info;
};

// One row of a leaderboard: the profiles of the row's stat group that the
// client knows, and the row's statistics.
struct LeaderboardEntry {
    NetworkArray<ProfileInfo> members;
    MatchStats stats;
};

// The result record of the two leaderboard queries: the result (its own
// enumeration per query), the statistics groups, the profiles and their
// statistics. ReadJson takes no flag (groups by their flagless reader,
// profiles and statistics in full form); the other operations pass the flag
// on to every field. The query's own arguments (leaderboard id, field
// order) and the rows built from the reply are kept with the record but
// never serialised.
struct LeaderboardResultInfo : ResultInfo {
    explicit LeaderboardResultInfo(const EnumerationRange& resultRange) : m_resultRange(resultRange)
    {
        LeaderboardResultInfo::Reset();
    }
    LeaderboardResultInfo(const LeaderboardResultInfo&) = default;
    LeaderboardResultInfo& operator=(const LeaderboardResultInfo& other);
    ~LeaderboardResultInfo() override = default;
    // The base values, the result -1 and the lists emptied.
    void Reset() override;

    bool ReadJson(JsonStream::ReadStream& stream);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int32_t result = -1;
    int32_t leaderboardId = -1;
    int32_t fieldOrder = 1; // see SortLeaderboardStats
    NetworkArray<StatGroup> groups;
    NetworkArray<ProfileInfo> profiles;
    NetworkArray<MatchStats> stats;
    NetworkArray<LeaderboardEntry> entries;

private:
    const EnumerationRange& m_resultRange;
};

// The leaderboard's field orders: 0 ranks by the second value, highest
// first; 1 by the ranking (the seventh value), lowest first; both break
// ties by stat-group id, lowest first. Any other order keeps the server's.
// The sort is stable.
void SortLeaderboardStats(NetworkArray<MatchStats>& stats, int32_t fieldOrder);

// A leaderboard page (category 8, code 0).
class LeaderboardGetLeaderboardEvent final : public LeaderboardEvent {
public:
    struct Info : LeaderboardResultInfo {
        Info() : LeaderboardResultInfo(kLeaderboardGetLeaderboardEventResultRange) {}
    };

    LeaderboardGetLeaderboardEvent() : LeaderboardEvent(0) {}

    Info info;
};

// The leaderboard rows of given users (category 8, code 1).
class LeaderboardGetLeaderboardForUsersEvent final : public LeaderboardEvent {
public:
    struct Info : LeaderboardResultInfo {
        Info() : LeaderboardResultInfo(kLeaderboardGetLeaderboardForUsersEventResultRange) {}
        void Reset() override
        {
            LeaderboardResultInfo::Reset();
            profileNames.Clear();
        }

        NetworkArray<WideString> profileNames; // as the request named them
    };

    LeaderboardGetLeaderboardForUsersEvent() : LeaderboardEvent(1) {}

    Info info;
};

// The reply of the personal and party statistics calls. In JSON the
// profiles and the statistics are always in their full form.
struct WWCallOutput_GetStats {
    WWCallOutput_GetStats() = default;
    void Reset();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int32_t result = -1;
    NetworkArray<StatGroup> groups;
    NetworkArray<ProfileInfo> profiles;
    NetworkArray<MatchStats> stats;
};

// The reply of the statistics-groups-by-profile call.
struct WWCallOutput_GetStatGroups {
    WWCallOutput_GetStatGroups() = default;
    void Reset();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int32_t result = -1;
    NetworkArray<StatGroup> groups;
    NetworkArray<ProfileInfo> profiles;
};

} // namespace Corvex

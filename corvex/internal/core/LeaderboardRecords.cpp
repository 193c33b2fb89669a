/*
 * Resets, copies, sorts and serialises the records that carry player, party and leaderboard
 * statistics. Apart from the win/loss event and the local profile, which are only reset here, each
 * record has a JSON and a binary form, and its fields are identified by position: a reader must
 * take them in the order its writer puts them out. The calls are chained with &&, so the first
 * failure stops the work and the fields read before it stay changed. The readers do not reset
 * their record first, except UserStats::FromString.
 */
#include "corvex/internal/core/LeaderboardRecords.h"

#include <algorithm>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/RecordForms.h"

namespace Corvex {

namespace {

// A profile embedded in a leaderboard record is always in its full form.
constexpr bool kLeaderboardProfileFull = true;

} // namespace

// --------------------------------------------------------------- UserStats

void UserStats::Reset()
{
    RecordForms::ResetProfile(profile);
    stats.Clear();
}

void LocalProfileInfo::Clear()
{
    RecordForms::ResetProfile(profile);
    clanID = -1;
    stats.Reset();
    avatarCategoryIDs.Clear();
}

// The record holds two fields, the profile and then the stats, and both get the caller's full
// flag. The binary form below has no such flag.
bool UserStats::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return stream.ReadField([&] { return profile.ReadJson(stream, full); }) &&
               stream.ReadField([&] { return stream.ReadMatchStatsArray(stats, full); });
    });
}

bool UserStats::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // The flag goes to the fields; the record itself is always written.
    return stream.WriteRecord(
        true, [&] { return profile.WriteJson(full, stream) && stream.WriteMatchStatsArray(full, stats); });
}

// Always reads the full form, as WriteBinary always writes it; changing the flag on one side alone
// would make stored text from ToString unreadable.
bool UserStats::ReadBinary(BinaryStream::ReadStream& stream)
{
    return profile.ReadBinary(stream, kLeaderboardProfileFull) && stream.ReadMatchStatsArray(stats, true);
}

bool UserStats::WriteBinary(BinaryStream::WriteStream& stream) const
{
    return profile.WriteBinary(stream, kLeaderboardProfileFull) && stream.WriteMatchStatsArray(stats, true);
}

// Builds the text in two steps, WriteBinary into a memory stream and then Base64 over its bytes.
// The text is cleared first, so it is empty after a failure.
bool UserStats::ToString(NarrowString& text) const
{
    text.Clear();
    BinaryStream::WriteStream stream;
    if (!WriteBinary(stream)) return false;
    char encoded[kTextCapacity];
    // Goes in as the size of the buffer and comes back as the number of characters written, which
    // Assign then uses. Base64 turns 3 bytes into 4 characters, so a stream of 300 bytes takes 400
    // characters of kTextCapacity.
    uint32_t capacity = kTextCapacity;
    if (!Base64Encode(reinterpret_cast<const uint8_t*>(stream.GetData()), stream.GetSize(), encoded, capacity)) {
        return false;
    }
    text.Assign(encoded, capacity);
    return true;
}

// Undoes ToString: Base64 to bytes, then ReadBinary over them. The record is reset up front, so
// text that is not valid Base64 leaves it blank, while bytes that break off midway can leave the
// profile filled and the stats incomplete. Use the record only when this returns true.
bool UserStats::FromString(const NarrowString& text)
{
    Reset();
    uint8_t decoded[kTextCapacity];
    // In and out like the capacity in ToString: the buffer size before the call, the decoded
    // length after it.
    uint32_t size = kTextCapacity;
    if (!Base64Decode(text.Data(), text.Length(), decoded, size)) return false;
    NetworkArray<char> bytes;
    if (!bytes.Assign(decoded, decoded + size)) return false;
    BinaryStream::ReadStream stream(bytes);
    if (!ReadBinary(stream)) {
        NetworkLog("UserStats::FromString - corrupt data stream skipping");
        return false;
    }
    return true;
}

// -------------------------------------------------------------- PartyStats

void PartyStats::Clear()
{
    // The two texts belong to neither the JSON nor the binary form, so a read leaves them as they
    // were; call Clear before reusing a record for another party.
    statGroupID = -1;
    wideText.Clear();
    narrowText.Clear();
    members.Clear();
    stats.Clear();
}

// Field order is the group ID, the members, then the stats; WriteJson below and both binary
// methods keep the same order.
bool PartyStats::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return stream.ReadField([&] { return stream.ReadInt64(statGroupID); }) &&
               stream.ReadField([&] { return stream.ReadProfileInfoArray(members, full); }) &&
               stream.ReadField([&] { return stream.ReadMatchStatsArray(stats, full); });
    });
}

bool PartyStats::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // The record is written whatever the flag says; full only reaches the member and stats arrays.
    return stream.WriteRecord(true, [&] {
        return stream.WriteInt64(statGroupID) && stream.WriteProfileInfoArray(full, members) &&
               stream.WriteMatchStatsArray(full, stats);
    });
}

bool PartyStats::ReadBinary(BinaryStream::ReadStream& stream)
{
    // Members are read in full form without asking the caller, matching WriteBinary.
    return stream.ReadInt64(statGroupID) && stream.ReadProfileInfoArray(members, kLeaderboardProfileFull) &&
           stream.ReadMatchStatsArray(stats, true);
}

bool PartyStats::WriteBinary(BinaryStream::WriteStream& stream) const
{
    return stream.WriteInt64(statGroupID) && stream.WriteProfileInfoArray(members, kLeaderboardProfileFull) &&
           stream.WriteMatchStatsArray(stats, true);
}

// ------------------------------------------------- LeaderboardWinLossEvent

void LeaderboardWinLossEvent::PlayerWinLossInfo::Reset()
{
    // The base part goes first, so the values set below stand whatever the base reset does.
    ResultInfo::Reset();
    outcome = -1;
    profileID = -1;
    alias.Clear();
    value32 = -1;
    outcomeText.Clear();
    pair.Clear();
    stats.Reset();
    values.Clear();
}

void LeaderboardWinLossEvent::Info::Reset()
{
    value64 = -1;
    value32 = -1;
    players.Clear();
    items.Clear();
    text.Clear();
}

// --------------------------------------------------- leaderboard results

LeaderboardResultInfo& LeaderboardResultInfo::operator=(const LeaderboardResultInfo& other)
{
    // The result range stays that of this record's query.
    if (this != &other) {
        // Fields are copied by hand because m_resultRange must be left out; a later ReadJson or
        // ReadBinary still uses this record's own range. A new member has to be added to this
        // list, or assignment silently drops it.
        ResultInfo::operator=(other);
        result = other.result;
        leaderboardId = other.leaderboardId;
        fieldOrder = other.fieldOrder;
        groups = other.groups;
        profiles = other.profiles;
        stats = other.stats;
        entries = other.entries;
    }
    return *this;
}

void LeaderboardResultInfo::Reset()
{
    ResultInfo::Reset();
    result = -1;
    leaderboardId = -1;
    // Order 1 is the ranking order of SortLeaderboardStats, so that is what a reset record asks
    // for.
    fieldOrder = 1;
    groups.Clear();
    profiles.Clear();
    stats.Clear();
    entries.Clear();
}

// Order 0 puts the highest score first, order 1 the lowest ranking number first, and any other
// value leaves the array as it is. Rows equal in the sort key go by ascending firstValue, and rows
// equal in both keep their arrival order.
void SortLeaderboardStats(NetworkArray<MatchStats>& stats, int32_t fieldOrder)
{
    constexpr uint32_t kScore = 1;
    constexpr uint32_t kRanking = 6;
    if (fieldOrder == 0) {
        std::stable_sort(stats.begin(), stats.end(), [](const MatchStats& a, const MatchStats& b) {
            // Scores 50, 70, 50 with firstValue 9, 4, 2 come out as 70 (4), 50 (2), 50 (9).
            if (a.values[kScore] != b.values[kScore]) return a.values[kScore] > b.values[kScore];
            return a.firstValue < b.firstValue;
        });
    } else if (fieldOrder == 1) {
        std::stable_sort(stats.begin(), stats.end(), [](const MatchStats& a, const MatchStats& b) {
            // Compares the other way round from the score: rankings 3, 1, 2 become 1, 2, 3.
            if (a.values[kRanking] != b.values[kRanking]) return a.values[kRanking] < b.values[kRanking];
            return a.firstValue < b.firstValue;
        });
    }
}

// Reads the result, groups, profiles and stats. The leaderboardId, fieldOrder and entries are not
// part of either form, so the values set before the read survive it.
bool LeaderboardResultInfo::ReadJson(JsonStream::ReadStream& stream)
{
    return stream.ReadRecord([&] {
        return ReadEnumerationJson(m_resultRange, stream, result) &&
               stream.ReadField([&] { return stream.ReadStatGroupArray(groups); }) &&
               stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }) &&
               stream.ReadField([&] { return stream.ReadMatchStatsArray(stats, true); });
    });
}

bool LeaderboardResultInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // Here full also goes to WriteRecord, unlike in UserStats and PartyStats, which pass true.
    return stream.WriteRecord(full, [&] {
        return WriteEnumerationJson(full, result, stream) && stream.WriteStatGroupArray(full, groups) &&
               stream.WriteProfileInfoArray(full, profiles) && stream.WriteMatchStatsArray(full, stats);
    });
}

bool LeaderboardResultInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // Without full nothing is consumed and the fields keep their values. Reader and writer must
    // agree on the flag: if the record was written with full and is read without, its bytes stay
    // in the stream and the next read starts in the wrong place.
    if (!full) return true;
    return ReadEnumerationBinary(m_resultRange, full, stream, result) && stream.ReadStatGroupArray(groups, full) &&
           stream.ReadProfileInfoArray(profiles, full) && stream.ReadMatchStatsArray(stats, full);
}

bool LeaderboardResultInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return true;
    return WriteEnumerationBinary(full, result, stream) && stream.WriteStatGroupArray(groups, full) &&
           stream.WriteProfileInfoArray(profiles, full) && stream.WriteMatchStatsArray(stats, full);
}

// --------------------------------------------------- statistics call replies

void WWCallOutput_GetStats::Reset()
{
    result = -1;
    groups.Clear();
    profiles.Clear();
    stats.Clear();
}

bool WWCallOutput_GetStats::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        // Without full the record is still opened, but no field is read and the call can succeed
        // with the old values in place.
        return !full || (stream.ReadField([&] { return stream.ReadInt32(result); }) &&
                         stream.ReadField([&] { return stream.ReadStatGroupArray(groups); }) &&
                         stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }) &&
                         stream.ReadField([&] { return stream.ReadMatchStatsArray(stats, true); }));
    });
}

bool WWCallOutput_GetStats::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        // Profiles and stats are written in full form to match ReadJson, which passes true for
        // both; only the groups take the caller's flag.
        return stream.WriteInt32(result) && stream.WriteStatGroupArray(full, groups) &&
               stream.WriteProfileInfoArray(true, profiles) && stream.WriteMatchStatsArray(true, stats);
    });
}

bool WWCallOutput_GetStats::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    if (!full) return true;
    // If the groups fail to read, result is already set while profiles and stats are untouched.
    return stream.ReadInt32(result) && stream.ReadStatGroupArray(groups, full) &&
           stream.ReadProfileInfoArray(profiles, full) && stream.ReadMatchStatsArray(stats, full);
}

bool WWCallOutput_GetStats::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return true;
    return stream.WriteInt32(result) && stream.WriteStatGroupArray(groups, full) &&
           stream.WriteProfileInfoArray(profiles, full) && stream.WriteMatchStatsArray(stats, full);
}

void WWCallOutput_GetStatGroups::Reset()
{
    // Starts at -1 rather than 0, so a reply not yet read differs from one that carried a 0.
    result = -1;
    groups.Clear();
    profiles.Clear();
}

// Works as in WWCallOutput_GetStats, minus the stats: a record of three fields, skipped without
// full.
bool WWCallOutput_GetStatGroups::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt32(result); }) && stream.ReadField([&] {
            return stream.ReadStatGroupArray(groups);
        }) && stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }));
    });
}

bool WWCallOutput_GetStatGroups::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt32(result) && stream.WriteStatGroupArray(full, groups) &&
               stream.WriteProfileInfoArray(true, profiles);
    });
}

bool WWCallOutput_GetStatGroups::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // The same rule as in WWCallOutput_GetStats: no full, no bytes, and success. WriteBinary below
    // mirrors it and must change together with this.
    if (!full) return true;
    return stream.ReadInt32(result) && stream.ReadStatGroupArray(groups, full) &&
           stream.ReadProfileInfoArray(profiles, full);
}

bool WWCallOutput_GetStatGroups::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return true;
    return stream.WriteInt32(result) && stream.WriteStatGroupArray(groups, full) &&
           stream.WriteProfileInfoArray(profiles, full);
}

} // namespace Corvex

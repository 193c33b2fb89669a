// Statistics records as the leaderboard and stats services send them, in
// JSON and in the binary form. Whatever the readers accept they must accept
// without reading past the end or leaving a scope open, and what they
// accepted from JSON must write as text that reads back to the same text.
// A group record is always read with all five fields, so groups make that
// round trip in the full form whatever the input's form; in the short form
// each group writes as [], which the group reader must refuse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/StatsRecords.h"

namespace {

using Corvex::MatchStats;
using Corvex::StatGroup;

struct Lists {
    NetworkArray<StatGroup> groups;
    NetworkArray<MatchStats> stats;
};

bool ReadJsonLists(const char* text, uint32_t length, bool full, Lists& lists)
{
    Corvex::JsonStream::ReadStream stream(text, length, true);
    const bool ok = stream.ReadStatGroupArray(lists.groups) && stream.ReadMatchStatsArray(lists.stats, full);
    if (stream.GetScopeDepth() != 0 || stream.GetPosition() > stream.GetSize()) std::abort();
    return ok;
}

bool WriteJsonLists(const Lists& lists, bool full, Corvex::JsonStream::WriteStream& stream)
{
    bool outer = true;
    return stream.BeginArray(outer) && stream.WriteStatGroupArray(true, lists.groups) &&
           stream.WriteMatchStatsArray(full, lists.stats) && stream.EndArray(outer);
}

// The short form of the groups: one [] per group, which reads back only
// when there is no group at all.
void CheckShortGroups(const NetworkArray<StatGroup>& groups)
{
    Corvex::JsonStream::WriteStream text;
    if (!text.WriteStatGroupArray(false, groups)) return;
    Corvex::JsonStream::ReadStream stream(text.GetData(), text.GetSize(), true);
    NetworkArray<StatGroup> again;
    const bool ok = stream.ReadStatGroupArray(again);
    if (ok != groups.IsEmpty() || !again.IsEmpty() || stream.GetScopeDepth() != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000) return 0;
    const bool full = (data[0] & 1) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<uint32_t>(size - 1);

    Lists lists;
    if (ReadJsonLists(text, length, full, lists)) {
        Corvex::JsonStream::WriteStream first;
        if (WriteJsonLists(lists, full, first)) {
            // Skip the outer bracket: the lists are read as they stand.
            Lists again;
            if (first.GetSize() < 2 || !ReadJsonLists(first.GetData() + 1, first.GetSize() - 2, full, again)) {
                std::abort();
            }
            Corvex::JsonStream::WriteStream second;
            if (!WriteJsonLists(again, full, second) || second.GetSize() != first.GetSize() ||
                std::memcmp(first.GetData(), second.GetData(), first.GetSize()) != 0) {
                std::abort();
            }
        }
        if (!full) CheckShortGroups(lists.groups);
    }

    NetworkArray<char> bytes;
    if (!bytes.Assign(text, text + length)) return 0;
    Corvex::BinaryStream::ReadStream binary(bytes);
    Lists binaryLists;
    if (binary.ReadStatGroupArray(binaryLists.groups, full) && binary.ReadMatchStatsArray(binaryLists.stats, full)) {
        Corvex::BinaryStream::WriteStream out;
        out.WriteStatGroupArray(binaryLists.groups, full);
        out.WriteMatchStatsArray(binaryLists.stats, full);
    }
    if (binary.GetPosition() > length) std::abort();
    return 0;
}

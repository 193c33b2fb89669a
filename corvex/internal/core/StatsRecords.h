#pragma once
// Statistics records of the leaderboard and stats services, and their four
// serialisers.
//
// Each record travels as its fields in a fixed order: in JSON as one
// positional array, in binary as the fields back to back (BinaryStream.h).
// Writers and the binary reader take a full-form flag; with it clear a
// record is written as [] in JSON and as nothing in binary, and the binary
// reader reads nothing (the binary form has no length to skip by, so the
// reader must be given the flag the writer used). JSON reading accepts null
// for the whole record (the record keeps its values) and for any field (the
// field keeps its value). A read stops at the first field that fails; the
// record then holds the fields read so far and the caller drops it.
//
// The records that embed a profile (user and party statistics, leaderboard
// results) live beside the profile record.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// A group of statistics as the leaderboard service describes it.
struct StatGroup {
    // The values the service may send; anything else reads as -1.
    enum Type : int32_t { kUnknown = -1 };

    StatGroup() = default;
    // Back to the default state, keeping the buffers.
    void Reset();

    // Always reads all five fields.
    bool ReadJson(JsonStream::ReadStream& stream);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int64_t identifier = -1;
    WideString wideText;
    NarrowString narrowText;
    int32_t type = kUnknown; // a StatGroup::Type value
    NetworkArray<int64_t> list;
};

// One player's (or party's) statistics for one kind of match.
struct MatchStats {
    static constexpr uint32_t kValueCount = 9;

    MatchStats();
    void Reset();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int64_t firstValue = -1;
    // The first eight default to -1, the ninth to 0.
    int32_t values[kValueCount];
    NarrowString name;
};

// The bytes the full binary forms take at least; array readers check a
// count against these before they allocate. The record arrays themselves
// are members of the streams (BinaryStream.h, JsonStream.h).
inline constexpr uint32_t kStatGroupMinBinarySize = 8 + 4 + 4 + 1 + 2;
inline constexpr uint32_t kMatchStatsMinBinarySize = 8 + 4 * MatchStats::kValueCount + 4;

} // namespace Corvex

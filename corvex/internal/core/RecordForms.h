#pragma once
// Resetting embedded profiles, and lists of the social, account, trade and leaderboard records in both
// forms, read and written with each element's own operations
// (`ReadJson(stream, full)`, `WriteJson(full, stream)`,
// `ReadBinary(full, stream)`, `WriteBinary(full, stream)`) through the
// streams' shared array loops (JsonStream::ReadStream::ReadRecordArray,
// BinaryStream::ReadStream::ReadArray and their writers), which carry the
// failure rules: a JSON list is emptied first and every element starts as
// a fresh default record; a binary count is checked against the bytes left
// before anything grows.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {
namespace RecordForms {

// Resets an embedded profile: ID -1, then the profile's own Clear (which
// leaves the ID to its caller).
inline void ResetProfile(ProfileInfo& profile)
{
    profile.profileId = -1;
    profile.Clear();
}

template <typename T>
bool ReadListJson(JsonStream::ReadStream& stream, NetworkArray<T>& elements, bool full)
{
    return stream.ReadRecordArray(elements, [&](T& element) { return element.ReadJson(stream, full); });
}

template <typename T>
bool WriteListJson(bool full, JsonStream::WriteStream& stream, const NetworkArray<T>& elements)
{
    return stream.WriteRecordArray(elements, [&](const T& element) { return element.WriteJson(full, stream); });
}

// `minElementSize`: the fewest bytes one element's full binary form takes.
template <typename T>
bool ReadListBinary(BinaryStream::ReadStream& stream, NetworkArray<T>& elements, bool full, uint32_t minElementSize)
{
    return stream.ReadArray(elements, full ? minElementSize : 0,
                            [&](T& element) { return element.ReadBinary(full, stream); });
}

template <typename T>
bool WriteListBinary(BinaryStream::WriteStream& stream, const NetworkArray<T>& elements, bool full)
{
    return stream.WriteArray(elements, [&](const T& element) { return element.WriteBinary(full, stream); });
}

} // namespace RecordForms
} // namespace Corvex

// The shared online records (slots, advertisements, players, stations,
// matches, chat channels, automatch records, items, profiles) as the services and
// the peers send them, in JSON and in the binary form. The first byte picks
// the record and the form flag. Whatever the readers accept they must
// accept without reading past the end or leaving a scope open; what they
// accepted must write again, and what was written must read back to the
// same form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/OnlineRecords.h"

namespace {

using JsonIn = Corvex::JsonStream::ReadStream;
using JsonOut = Corvex::JsonStream::WriteStream;
using BinaryIn = Corvex::BinaryStream::ReadStream;
using BinaryOut = Corvex::BinaryStream::WriteStream;

// The profile takes its stream first; every other record its flag first.
bool ReadBinaryOf(Corvex::ProfileInfo& record, bool full, BinaryIn& in)
{
    return record.ReadBinary(in, full);
}
bool WriteBinaryOf(const Corvex::ProfileInfo& record, bool full, BinaryOut& out)
{
    return record.WriteBinary(out, full);
}
template <typename T>
bool ReadBinaryOf(T& record, bool full, BinaryIn& in)
{
    return record.ReadBinary(full, in);
}
template <typename T>
bool WriteBinaryOf(const T& record, bool full, BinaryOut& out)
{
    return record.WriteBinary(full, out);
}

bool SameOutput(const char* a, uint32_t aSize, const char* b, uint32_t bSize)
{
    return aSize == bSize && (aSize == 0 || std::memcmp(a, b, aSize) == 0);
}

template <typename T>
void CheckJson(const char* text, uint32_t length, bool full)
{
    JsonIn in(text, length, true);
    T record;
    const bool read = record.ReadJson(in, full);
    if (in.GetScopeDepth() != 0 || in.GetPosition() > in.GetSize()) std::abort();
    if (!read) return;
    JsonOut first;
    if (!record.WriteJson(full, first)) return;
    JsonIn again(first.GetData(), first.GetSize(), true);
    T reread;
    if (!reread.ReadJson(again, full)) std::abort();
    JsonOut second;
    if (!reread.WriteJson(full, second) ||
        !SameOutput(first.GetData(), first.GetSize(), second.GetData(), second.GetSize())) {
        std::abort();
    }
}

// `rewritable`: every value a read accepts can be written again (not so
// for items, whose unknown durability reads as -1, which has no byte).
template <typename T, bool rewritable = true>
void CheckBinary(const NetworkArray<char>& bytes, bool full)
{
    BinaryIn in(bytes);
    T record;
    const bool read = ReadBinaryOf(record, full, in);
    if (in.GetPosition() > bytes.Count()) std::abort();
    if (!read) return;
    // Everything a binary read accepts fits the binary form again.
    BinaryOut first;
    if (!WriteBinaryOf(record, full, first)) {
        if (rewritable) std::abort();
        return;
    }
    NetworkArray<char> written;
    if (first.GetSize() > 0 && !written.Assign(first.GetData(), first.GetData() + first.GetSize())) return;
    BinaryIn again(written);
    T reread;
    if (!ReadBinaryOf(reread, full, again) || again.GetPosition() != written.Count()) std::abort();
    BinaryOut second;
    if (!WriteBinaryOf(reread, full, second) ||
        !SameOutput(first.GetData(), first.GetSize(), second.GetData(), second.GetSize())) {
        std::abort();
    }
}

template <typename T, bool rewritable = true>
void CheckBoth(const char* text, uint32_t length, const NetworkArray<char>& bytes, bool full)
{
    CheckJson<T>(text, length, full);
    CheckBinary<T, rewritable>(bytes, full);
}

void CheckPollReply(const char* text, uint32_t length)
{
    JsonIn in(text, length, true);
    Corvex::AutomatchPollEvent event;
    event.info.ReadJson(in);
    if (in.GetScopeDepth() != 0 || in.GetPosition() > in.GetSize()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000) return 0;
    const bool full = (data[0] & 1) != 0;
    const int kind = (data[0] >> 1) % 15;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<uint32_t>(size - 1);
    NetworkArray<char> bytes;
    if (!bytes.Assign(text, text + length)) return 0;

    switch (kind) {
    case 0: CheckBoth<Corvex::SlotInfo>(text, length, bytes, full); break;
    case 1: CheckBoth<Corvex::MatchAdvertisementInfo>(text, length, bytes, full); break;
    case 2: CheckBoth<Corvex::PlayerInfo>(text, length, bytes, full); break;
    case 3: CheckBoth<Corvex::ChatChannel>(text, length, bytes, full); break;
    case 4: CheckBoth<Corvex::AutomatchSearchInfo>(text, length, bytes, full); break;
    case 5: CheckBoth<Corvex::AutomatchMap>(text, length, bytes, full); break;
    case 6: CheckBoth<Corvex::AutomatchStatsByRace>(text, length, bytes, full); break;
    case 7: CheckBinary<Corvex::StationInfo>(bytes, full); break;
    case 8: CheckBinary<Corvex::RemovePlayerInfo>(bytes, full); break;
    case 9: CheckBinary<Corvex::MatchInfo>(bytes, full); break;
    case 10: CheckPollReply(text, length); break;
    case 11: CheckBoth<Corvex::ItemDefinition>(text, length, bytes, full); break;
    case 12: CheckBoth<Corvex::ItemInstance, false>(text, length, bytes, full); break;
    case 13: CheckBoth<Corvex::ItemsByProfileIDPair, false>(text, length, bytes, full); break;
    default: CheckBoth<Corvex::ProfileInfo>(text, length, bytes, full); break;
    }
    return 0;
}

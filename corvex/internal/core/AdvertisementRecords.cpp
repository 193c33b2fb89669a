#include "corvex/internal/core/AdvertisementRecords.h"

#include "corvex/internal/core/ReplyRecords.h"

namespace Corvex {
namespace {

// An unsigned 64-bit element kept as its signed bit pattern.
bool ReadAdvertisementId(JsonStream::ReadStream& stream, int64_t& value)
{
    // Seeded with the current value, so a read that succeeds without storing a number leaves the
    // ID as it was. The casts keep all bits: -1 becomes 18446744073709551615 and turns back into
    // -1.
    uint64_t read = static_cast<uint64_t>(value);
    if (!ReplyForms::ReadUInt64(stream, read)) return false;
    value = static_cast<int64_t>(read);
    return true;
}

// Written as the signed value, which the reader takes back as it was (a
// none stays -1).
bool WriteAdvertisementId(JsonStream::WriteStream& stream, int64_t value)
{
    return stream.WriteInt64(value);
}

// One value of any kind, nested ones included; false for anything that is
// not a value this stream can read.
bool SkipJsonValue(JsonStream::ReadStream& stream)
{
    const char next = stream.PeekChar();
    if (next == '[' || next == '{') {
        JsonStream::ReadStream::Scope scope;
        const uint32_t depth = stream.GetScopeDepth();
        if (!stream.BeginScope(scope)) {
            if (stream.GetScopeDepth() != depth) stream.EndScope(scope);
            return false;
        }
        bool ok = true;
        for (;;) {
            const char inner = stream.PeekChar();
            if (inner == '\0') {
                ok = false;
                break;
            }
            if (inner == ']' || inner == '}') break;
            const uint32_t start = stream.GetPosition();
            if (!SkipJsonValue(stream) || stream.GetPosition() == start) {
                ok = false;
                break;
            }
        }
        stream.EndScope(scope);
        return ok;
    }
    if (next == '"') {
        NarrowString ignored;
        return stream.ReadString(ignored);
    }
    if (stream.ReadNull()) return true;
    const char* run = nullptr;
    uint32_t length = 0;
    return stream.ReadNumber(run, length);
}

// The record's own elements are read; whatever follows them up to the
// record's closing bracket is skipped, so a longer record from a newer
// service reads as the elements this client knows. A record given without
// its brackets has no end of its own to skip to.
template <typename ReadFields>
bool ReadExtensibleRecord(JsonStream::ReadStream& stream, ReadFields&& readFields)
{
    stream.SkipBlanks();
    const bool bracketed = stream.PeekChar() == '[' || stream.PeekChar() == '{';
    return stream.ReadRecord([&] {
        if (!readFields()) return false;
        if (!bracketed) return true;
        for (;;) {
            const char next = stream.PeekChar();
            if (next == ']' || next == '}' || next == '\0') return true;
            const uint32_t start = stream.GetPosition();
            if (!SkipJsonValue(stream) || stream.GetPosition() == start) return false;
        }
    });
}

} // namespace

bool WWMatchMember::ReadJson(JsonStream::ReadStream& stream)
{
    return ReadExtensibleRecord(stream, [&] {
        return ReadAdvertisementId(stream, firstId) && ReadAdvertisementId(stream, profileId) &&
               ReplyForms::ReadInt32(stream, memberValue) && ReadAdvertisementId(stream, statGroupId) &&
               ReplyForms::ReadInt32(stream, value1) && ReplyForms::ReadInt32(stream, value2);
    });
}

bool PlayerRatingInfo::ReadJson(JsonStream::ReadStream& stream)
{
    return ReadExtensibleRecord(stream, [&] {
        return ReadAdvertisementId(stream, id1) && ReadAdvertisementId(stream, id2) &&
               ReplyForms::ReadInt32(stream, value1) && ReplyForms::ReadInt32(stream, value2);
    });
}

bool WWAdvertisement::ReadJson(JsonStream::ReadStream& stream)
{
    return ReadExtensibleRecord(stream, [&] {
        return ReadAdvertisementId(stream, advertisementId) && ReadAdvertisementId(stream, platformLobbyId) &&
               ReadAdvertisementId(stream, thirdId) && ReadAdvertisementId(stream, hostProfileId) &&
               ReplyForms::ReadWString(stream, text) && ReplyForms::ReadInt32(stream, state) &&
               ReplyForms::ReadWString(stream, name) && ReplyForms::ReadBool(stream, listed) &&
               ReplyForms::ReadWString(stream, mapName) && ReplyForms::ReadWString(stream, options) &&
               ReplyForms::ReadBool(stream, passworded) && ReplyForms::ReadInt32(stream, maxPlayers) &&
               ReplyForms::ReadInt32(stream, count) && ReplyForms::ReadWString(stream, slotText) &&
               ReplyForms::ReadBool(stream, flag1) && ReplyForms::ReadInt32(stream, value) &&
               ReplyForms::ReadBool(stream, flag2) &&
               stream.ReadField([&] { return ReadWWMatchMemberArray(stream, members); });
    });
}

bool ReadWWMatchMemberArray(JsonStream::ReadStream& stream, NetworkArray<WWMatchMember>& members)
{
    return stream.ReadRecordArray(members, [&](WWMatchMember& member) { return member.ReadJson(stream); });
}

bool ReadPlayerRatingInfoArray(JsonStream::ReadStream& stream, NetworkArray<PlayerRatingInfo>& ratings)
{
    return stream.ReadRecordArray(ratings, [&](PlayerRatingInfo& rating) { return rating.ReadJson(stream); });
}

bool ReadWWAdvertisementArray(JsonStream::ReadStream& stream, NetworkArray<WWAdvertisement>& advertisements)
{
    return stream.ReadRecordArray(advertisements,
                                  [&](WWAdvertisement& advertisement) { return advertisement.ReadJson(stream); });
}

bool WWMatchMember::WriteJson(JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(true, [&] {
        return WriteAdvertisementId(stream, firstId) && WriteAdvertisementId(stream, profileId) &&
               stream.WriteInt32(memberValue) && WriteAdvertisementId(stream, statGroupId) &&
               stream.WriteInt32(value1) && stream.WriteInt32(value2);
    });
}

bool PlayerRatingInfo::WriteJson(JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(true, [&] {
        return WriteAdvertisementId(stream, id1) && WriteAdvertisementId(stream, id2) && stream.WriteInt32(value1) &&
               stream.WriteInt32(value2);
    });
}

bool WWAdvertisement::WriteJson(JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(true, [&] {
        return WriteAdvertisementId(stream, advertisementId) && WriteAdvertisementId(stream, platformLobbyId) &&
               WriteAdvertisementId(stream, thirdId) && WriteAdvertisementId(stream, hostProfileId) &&
               stream.WriteWString(text) && stream.WriteInt32(state) && stream.WriteWString(name) &&
               stream.WriteBool(listed) && stream.WriteWString(mapName) && stream.WriteWString(options) &&
               stream.WriteBool(passworded) && stream.WriteInt32(maxPlayers) && stream.WriteInt32(count) &&
               stream.WriteWString(slotText) && stream.WriteBool(flag1) && stream.WriteInt32(value) &&
               stream.WriteBool(flag2) &&
               stream.WriteRecordArray(members, [&](const WWMatchMember& member) { return member.WriteJson(stream); });
    });
}

bool WritePlayerRatingInfoArray(JsonStream::WriteStream& stream, const NetworkArray<PlayerRatingInfo>& ratings)
{
    return stream.WriteRecordArray(ratings, [&](const PlayerRatingInfo& rating) { return rating.WriteJson(stream); });
}

bool WriteWWAdvertisementArray(JsonStream::WriteStream& stream, const NetworkArray<WWAdvertisement>& advertisements)
{
    return stream.WriteRecordArray(
        advertisements, [&](const WWAdvertisement& advertisement) { return advertisement.WriteJson(stream); });
}

// Overwrites the listed members of `target` and adds values to slots it already has. It creates no
// slots, so the caller must have filled them with their occupants first. The source's thirdId,
// text, count, slotText, value and two flags are not carried over.
void AdvertisementFromWW(MatchAdvertisementInfo& target, const WWAdvertisement& source)
{
    target.matchId = source.advertisementId;
    target.platformLobbyId = source.platformLobbyId;
    target.name = source.name;
    target.mapName = source.mapName;
    target.hostProfileId = source.hostProfileId;
    NarrowString options;
    // The options are wide text in the source and narrow in the target; if the conversion fails,
    // the target keeps the options it had.
    if (source.options.ToUtf8(options)) target.options = options;
    target.passworded = source.passworded;
    target.kind = 0;
    target.maxPlayers = source.maxPlayers;
    target.state = source.state;
    target.sessionType = 0;
    target.listed = source.listed ? 1 : 0;
    for (const WWMatchMember& member : source.members) {
        for (SlotInfo& slot : target.slots) {
            // Members and slots are paired by profile ID, not by position: with slots held by 10
            // and 20, member 20 updates the second slot even if it is listed first. A member
            // without a slot is passed over, and the break limits each member to the first slot
            // that matches.
            if (slot.occupant.profileId != member.profileId) continue;
            slot.value64 = member.statGroupId;
            slot.value32 = member.memberValue;
            break;
        }
    }
}

} // namespace Corvex

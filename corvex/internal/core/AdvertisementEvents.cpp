/*
 * Resets the advertisement events' records and reads the find, host, join and leave replies into
 * theirs. Each reader hands ReadReply a function that takes the fields in array order, joined by
 * &&, so the order of the calls is the wire format and the first failure leaves the later fields
 * untouched. The list and port helpers wrap their reads in ReadField, so that they can stand in
 * such a chain.
 */
#include "corvex/internal/core/AdvertisementEvents.h"

namespace Corvex {
namespace {

bool ReadAdvertisementList(JsonStream::ReadStream& stream, NetworkArray<WWAdvertisement>& advertisements)
{
    return stream.ReadField([&] { return ReadWWAdvertisementArray(stream, advertisements); });
}

bool ReadMemberList(JsonStream::ReadStream& stream, NetworkArray<WWMatchMember>& members)
{
    return stream.ReadField([&] { return ReadWWMatchMemberArray(stream, members); });
}

bool ReadRelayPort(JsonStream::ReadStream& stream, uint16_t& port)
{
    return stream.ReadField([&] { return stream.ReadUInt16(port); });
}

} // namespace

void AdvertisementGetAdvertisementsEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    // The none value is 3, since 0 already means a search; a record not yet filled is thus not
    // mistaken for search results.
    source = kSourceNone;
    advertisements.Clear();
    ratings.Clear();
}

void GetObservableAdvertisementsEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    advertisements.Clear();
}

void AdvertisementHostNotificationEvent::Info::Reset()
{
    ResultInfo::Reset();
    hostProfileID = -1;
    value = -1;
    hostName.Clear();
    advertisement.Reset();
}

void FindAdvertisementsReply::Reset()
{
    ResultInfo::Reset();
    result = -1;
    advertisements.Clear();
    ratings.Clear();
}

bool FindAdvertisementsReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadInt32(stream, result) && ReadAdvertisementList(stream, advertisements) &&
               stream.ReadField([&] { return ReadPlayerRatingInfoArray(stream, ratings); });
    });
}

void FindObservableAdvertisementsReply::Reset()
{
    ResultInfo::Reset();
    result = -1;
    advertisements.Clear();
}

bool FindObservableAdvertisementsReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(
        stream, [&] { return ReplyForms::ReadInt32(stream, result) && ReadAdvertisementList(stream, advertisements); });
}

void HostAdvertisementReply::Reset()
{
    ResultInfo::Reset();
    result = -1;
    advertisementId = 0;
    text.Clear();
    relayHost.Clear();
    relayPort = 0;
    members.Clear();
}

bool HostAdvertisementReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // The ID is read through an unsigned copy that starts from the current value. If the read
        // of the result fails, the ID is never read and the copy puts the same bits back: -1
        // becomes 18446744073709551615 and then -1 again.
        uint64_t id = static_cast<uint64_t>(advertisementId);
        const bool read = ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadUInt64(stream, id);
        advertisementId = static_cast<int64_t>(id);
        return read && ReplyForms::ReadWString(stream, text) && ReplyForms::ReadString(stream, relayHost) &&
               ReadRelayPort(stream, relayPort) && ReadMemberList(stream, members);
    });
}

void JoinAdvertisementReply::Reset()
{
    ResultInfo::Reset();
    result = -1;
    text.Clear();
    relayHost.Clear();
    relayPort = 0;
    members.Clear();
}

bool JoinAdvertisementReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // Here the result is read against the range -1 to 16, while the other replies in these
        // readers take theirs as a plain number.
        return ReplyForms::ReadResult(stream, kWWAdvertisementResultRange, result) &&
               ReplyForms::ReadWString(stream, text) && ReplyForms::ReadString(stream, relayHost) &&
               ReadRelayPort(stream, relayPort) && ReadMemberList(stream, members);
    });
}

void LeaveAdvertisementReply::Reset()
{
    ResultInfo::Reset();
    result = -1;
}

bool LeaveAdvertisementReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] { return ReplyForms::ReadInt32(stream, result); });
}

} // namespace Corvex

#include "corvex/internal/core/AdvertisementObserveEvents.h"

#include "corvex/internal/core/ReplyRecords.h"

namespace Corvex {

bool ConnectionInfo::ReadJson(JsonStream::ReadStream& stream)
{
    return stream.ReadRecord([&] {
        return ReplyForms::ReadInt64(stream, id) && stream.ReadField([&] { return stream.ReadInt64Array(values); });
    });
}

void AdvertisementStartObservingEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    hostResult = -1;
    observedAdvertisement.Reset();
    advertisement.Reset();
    relayHost.Clear();
    relayPort = 0;
    connections.Clear();
    value64 = 0;
    items.Clear();
}

bool AdvertisementStartObservingEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAdvertisementStartObservingEventResultRange, result) &&
               ReplyForms::ReadString(stream, relayHost) &&
               stream.ReadField([&] { return stream.ReadUInt16(relayPort); }) && stream.ReadField([&] {
                   return stream.ReadRecordArray(
                       connections, [&](ConnectionInfo& connection) { return connection.ReadJson(stream); });
               }) &&
               ReplyForms::ReadInt64(stream, value64) &&
               stream.ReadField([&] { return ReadItemsByProfileIDPairArray(stream, items, true); });
    });
}

} // namespace Corvex

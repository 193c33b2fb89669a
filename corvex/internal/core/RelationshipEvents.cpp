/*
 * Puts relationship records back to their empty values and fills two of the family's reply records
 * from JSON. Each reader chains its fields with && inside ReplyForms::ReadReply, so the order of
 * the calls is the order of the fields in the reply, and the first failing field stops the rest.
 */
#include "corvex/internal/core/RelationshipEvents.h"

namespace Corvex {

void RelationshipInfo::Clear()
{
    ownerProfileID = -1;
    RecordForms::ResetProfile(profile);
    altID = -1;
    altText.Clear();
    type = kTypeNone;
    presence.Clear();
    pending = false;
    pendingType = kTypeNone;
}

void GetRelationshipEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    friends.Clear();
    ignored.Clear();
    requestsReceived.Clear();
    requestsSent.Clear();
    recentPlayers.Clear();
    // ReadJson does not touch these lists, so without this a reused record would keep
    // relationships from its earlier use.
    for (NetworkArray<RelationshipInfo>& list : lists) list.Clear();
}

bool GetRelationshipEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kGetRelationshipEventResultRange, result) &&
               ReplyForms::ReadList(stream, friends) && ReplyForms::ReadList(stream, ignored) &&
               ReplyForms::ReadList(stream, requestsReceived) && ReplyForms::ReadList(stream, requestsSent) &&
               ReplyForms::ReadList(stream, recentPlayers);
    });
}

void AcceptFriendEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    ownerProfileID = -1;
    RecordForms::ResetProfile(profile);
    presence.Clear();
}

bool AcceptFriendEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // Only these two fields come from the reply; ownerProfileID and profile keep what they
        // held before the read.
        return ReplyForms::ReadResult(stream, kAcceptFriendEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, presence);
    });
}

} // namespace Corvex

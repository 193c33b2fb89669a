/*
 * Clears and parses the two clan replies that carry records after their result. The reads follow
 * the reply's order and are chained with &&, so the first failure skips the rest.
 */
#include "corvex/internal/core/ClanEvents.h"

namespace Corvex {

void ClanCreateEvent::Info::Reset()
{
    // The override replaces the base version, so resultCode and jobId return to -1 only through
    // this call.
    ResultInfo::Reset();
    result = -1;
    RecordForms::ResetProfile(profile);
    clan.Clear();
}

bool ClanCreateEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kClanCreateEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, profile) && ReplyForms::ReadRecord(stream, clan);
    });
}

void ClanAcceptOfferEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    RecordForms::ResetProfile(profile);
    clan.Clear();
}

bool ClanAcceptOfferEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kClanAcceptOfferEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, profile) && ReplyForms::ReadRecord(stream, clan);
    });
}

} // namespace Corvex

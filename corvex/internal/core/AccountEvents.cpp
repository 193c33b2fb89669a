/*
 * Resets the two account records that carry a profile and parses account replies in wire order,
 * the result first and then any profile data, all inside ReplyForms::ReadReply.
 */
#include "corvex/internal/core/AccountEvents.h"

namespace Corvex {

void AccountGetProfileIDInfoEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    RecordForms::ResetProfile(profile);
}

void AccountSetProfileMetadataEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    RecordForms::ResetProfile(profile);
}

bool AccountSetProfileMetadataEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // The profile is read only if the result was read.
        return ReplyForms::ReadResult(stream, kAccountSetProfileMetadataEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, profile);
    });
}

bool ReadJson(JsonStream::ReadStream& stream, AccountLogoutEvent::Info& info)
{
    return ReplyForms::ReadReply(
        stream, [&] { return ReplyForms::ReadResult(stream, kAccountLogoutEventResultRange, info.result); });
}

bool ReadProfileLookupReply(JsonStream::ReadStream& stream, int32_t& result, NetworkArray<ProfileInfo>& profiles)
{
    // The result is read without an enumeration range, unlike in the other readers here.
    return ReplyForms::ReadReply(
        stream, [&] { return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadList(stream, profiles); });
}

} // namespace Corvex

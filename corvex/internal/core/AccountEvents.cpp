#include "corvex/internal/core/AccountEvents.h"

namespace Corvex {

namespace {

// The whole record from another of its class; only the two base values
// from any other record.
template <typename Info>
void CopyRecord(Info& self, const ResultInfo& other)
{
    if (const auto* same = dynamic_cast<const Info*>(&other)) {
        if (same != &self) self = *same;
        return;
    }
    self.ResultInfo::CopyFrom(other);
}

} // namespace

void AccountLoginEvent::Info::Reset()
{
    ResultInfo::Reset();
    flags = 0;
    result = -1;
    account = AccountInfo();
    value32 = 0;
    wideText.Clear();
    sessionId.clear();
    authToken.clear();
    accountType.clear();
    RecordForms::ResetProfile(selectedProfile);
    narrowText.Clear();
}

void AccountLoginEvent::Info::CopyFrom(const ResultInfo& other)
{
    CopyRecord(*this, other);
}

void AccountSelectProfileEvent::Info::CopyFrom(const ResultInfo& other)
{
    CopyRecord(*this, other);
}

void AccountLogoutEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    login.Reset();
    selection.Reset();
}

void AccountLogoutEvent::Info::CopyFrom(const ResultInfo& other)
{
    CopyRecord(*this, other);
}

void AccountUsedRemotelyEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    login.Reset();
    text.Clear();
    kind = 3;
    value = -1;
}

void AccountUsedRemotelyEvent::Info::CopyFrom(const ResultInfo& other)
{
    CopyRecord(*this, other);
}

void AccountSetAccountMetadataEvent::Info::Reset()
{
    ResultOnlyInfo::Reset();
    wideText.Clear();
    login.Reset();
    metadata.Clear();
}

void AccountSetAccountMetadataEvent::Info::CopyFrom(const ResultInfo& other)
{
    CopyRecord(*this, other);
}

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
    metadata.Clear();
}

void AccountSetProfileMetadataEvent::Info::CopyFrom(const ResultInfo& other)
{
    CopyRecord(*this, other);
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

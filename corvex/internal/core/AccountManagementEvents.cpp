#include "corvex/internal/core/AccountManagementEvents.h"

namespace Corvex {

void AccountManagementCreateAccountEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    account.Reset();
    suggestedNames.Clear();
}

bool AccountManagementCreateAccountEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementCreateAccountEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, account) &&
               (stream.AtOptionalEnd() || ReplyForms::ReadWStringList(stream, suggestedNames));
    });
}

void AccountManagementLinkAccountEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    accountName.Clear();
    password.Clear();
    account.Reset();
}

bool AccountManagementLinkAccountEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementLinkAccountEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, account);
    });
}

void AccountManagementGetTermsAndConditionsEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    terms.Clear();
}

bool AccountManagementGetTermsAndConditionsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementGetTermsAndConditionsEventResultRange, result) &&
               ReplyForms::ReadWString(stream, terms);
    });
}

void AccountManagementCreateProfileEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    // Profiles go through RecordForms::ResetProfile rather than a member call, as in the rename
    // record.
    RecordForms::ResetProfile(profile);
}

bool AccountManagementCreateProfileEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementCreateProfileEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, profile);
    });
}

void AccountManagementDeleteProfileEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    // This clears the client's name too, so it has to be set after any Reset.
    profileName.Clear();
}

bool AccountManagementDeleteProfileEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // The reply holds only the result, so profileName keeps its value through parsing.
        return ReplyForms::ReadResult(stream, kAccountManagementDeleteProfileEventResultRange, result);
    });
}

void AccountManagementRenameProfileEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    RecordForms::ResetProfile(profile);
    oldName.Clear();
    profileId = -1;
    newName.Clear();
}

bool AccountManagementRenameProfileEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementRenameProfileEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, profile);
    });
}

void AccountManagementGetAccountDetailsEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    details = AccountDetails();
}

bool AccountManagementGetAccountDetailsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementGetAccountDetailsEventResultRange, result) &&
               ReplyForms::ReadWString(stream, details.email);
    });
}

void AccountManagementSetAccountDetailsEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    details = AccountDetails();
}

bool AccountManagementSetAccountDetailsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementSetAccountDetailsEventResultRange, result);
    });
}

void AccountManagementResendEmailValidationEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    email.Clear();
}

bool AccountManagementResendEmailValidationEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementResendEmailValidationEventResultRange, result);
    });
}

void AccountManagementIsProfileAvailableEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    profileName.Clear();
}

bool AccountManagementIsProfileAvailableEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementIsProfileAvailableEventResultRange, result);
    });
}

void AccountManagementChangePasswordEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    password.Clear();
    newPassword.Clear();
}

bool AccountManagementChangePasswordEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAccountManagementChangePasswordEventResultRange, result);
    });
}

} // namespace Corvex

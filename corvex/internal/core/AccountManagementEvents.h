#pragma once
// The account-management family's result records (category 10) with the
// readers of their replies (ReplyRecords.h): the result first, then for
// account creation and linking the account, for the terms the terms text,
// for the account details the e-mail address, for profile creation and
// renaming the profile (full form); the others carry their result alone.
// Every result knows -1 to its highest value; others read as 1.
#include <cstdint>

#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// What the caller fills for an account creation.
struct CreateAccountInfo {
    WideString password;
    WideString accountName;
    WideString fullName; // the person's own name
    uint8_t spamAllowed = 0;
};

// The account's details: only the e-mail address goes to and comes from
// the server; the other two travel with the record unchanged.
struct AccountDetails {
    WideString email;
    int32_t value = 0;
    WideString text;
};

// The numbers are the lowest known value, the highest, and the value that stands in for anything
// else: here 6 stays 6, while 7 and -2 both become 1.
inline constexpr EnumerationRange kAccountManagementCreateAccountEventResultRange{
    "AccountManagementCreateAccountEvent::Result", -1, 6, 1};
inline constexpr EnumerationRange kAccountManagementLinkAccountEventResultRange{
    "AccountManagementLinkAccountEvent::Result", -1, 4, 1};
// Must be a compile-time constant, since it is used as a template argument below; inline lets
// several source files include this header and share one object.
inline constexpr EnumerationRange kAccountManagementResendEmailValidationEventResultRange{
    "AccountManagementResendEmailValidationEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kAccountManagementSyncAppIDsEventResultRange{
    "AccountManagementSyncAppIDsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAccountManagementGetTermsAndConditionsEventResultRange{
    "AccountManagementGetTermsAndConditionsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAccountManagementIsProfileAvailableEventResultRange{
    "AccountManagementIsProfileAvailableEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kAccountManagementCreateProfileEventResultRange{
    "AccountManagementCreateProfileEvent::Result", -1, 6, 1};
// The upper bounds differ between events: 5 is the highest known here but 8 for renaming, so a
// value of 6 reads as 1 here and stays 6 there.
inline constexpr EnumerationRange kAccountManagementDeleteProfileEventResultRange{
    "AccountManagementDeleteProfileEvent::Result", -1, 5, 1};
inline constexpr EnumerationRange kAccountManagementRenameProfileEventResultRange{
    "AccountManagementRenameProfileEvent::Result", -1, 8, 1};
inline constexpr EnumerationRange kAccountManagementChangePasswordEventResultRange{
    "AccountManagementChangePasswordEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kAccountManagementGetAccountDetailsEventResultRange{
    "AccountManagementGetAccountDetailsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAccountManagementSetAccountDetailsEventResultRange{
    "AccountManagementSetAccountDetailsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAccountManagementRequestPasswordResetEventResultRange{
    "AccountManagementRequestPasswordResetEvent::Result", -1, 2, 1};

class AccountManagementCreateAccountEvent final : public AccountManagementEvent {
public:
    AccountManagementCreateAccountEvent() : AccountManagementEvent(EventCodes::AccountManagementCreateAccountEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        AccountInfo account;
        // With a taken name (result 1): free names the service suggests
        // instead; absent from older services' replies.
        NetworkArray<WideString> suggestedNames;
    } info;
};

class AccountManagementLinkAccountEvent final : public AccountManagementEvent {
public:
    AccountManagementLinkAccountEvent() : AccountManagementEvent(EventCodes::AccountManagementLinkAccountEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        // Echoed from the request; the job empties the password once the
        // call has gone, so no listener ever sees it.
        WideString accountName;
        WideString password;
        AccountInfo account;
    } info;
};

class AccountManagementResendEmailValidationEvent final : public AccountManagementEvent {
public:
    AccountManagementResendEmailValidationEvent()
        : AccountManagementEvent(EventCodes::AccountManagementResendEmailValidationEvent)
    {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        WideString email; // echoed from the request
    } info;
};

class AccountManagementSyncAppIDsEvent final : public AccountManagementEvent {
public:
    AccountManagementSyncAppIDsEvent() : AccountManagementEvent(EventCodes::AccountManagementSyncAppIDsEvent) {}
    struct Info : ResultOnlyInfo<kAccountManagementSyncAppIDsEventResultRange> {
    } info;
};

class AccountManagementGetTermsAndConditionsEvent final : public AccountManagementEvent {
public:
    AccountManagementGetTermsAndConditionsEvent()
        : AccountManagementEvent(EventCodes::AccountManagementGetTermsAndConditionsEvent)
    {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        // Filled by ReadJson after the result and emptied by Reset.
        WideString terms;
    } info;
};

class AccountManagementIsProfileAvailableEvent final : public AccountManagementEvent {
public:
    AccountManagementIsProfileAvailableEvent()
        : AccountManagementEvent(EventCodes::AccountManagementIsProfileAvailableEvent)
    {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        WideString profileName; // echoed from the request
    } info;
};

class AccountManagementCreateProfileEvent final : public AccountManagementEvent {
public:
    AccountManagementCreateProfileEvent() : AccountManagementEvent(EventCodes::AccountManagementCreateProfileEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        // Read from the reply in full form, so it holds the profile as the server gives it.
        ProfileInfo profile;
    } info;
};

class AccountManagementDeleteProfileEvent final : public AccountManagementEvent {
public:
    AccountManagementDeleteProfileEvent() : AccountManagementEvent(EventCodes::AccountManagementDeleteProfileEvent) {}
    // Has a payload but a result-only reply, so it cannot use ResultOnlyInfo: its Reset must also
    // clear the name.
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        // The deleted profile's name; set by the client, not read from a reply.
        WideString profileName;
    } info;
};

class AccountManagementRenameProfileEvent final : public AccountManagementEvent {
public:
    AccountManagementRenameProfileEvent() : AccountManagementEvent(EventCodes::AccountManagementRenameProfileEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        // Set by the client: the name the profile had, and the ID and name
        // of a refusal's echo (-1 and empty in a reply's record).
        WideString oldName;
        int64_t profileId = -1;
        WideString newName;
        int32_t result = -1;
        ProfileInfo profile; // the profile as the server returned it after the rename
    } info;
};

class AccountManagementChangePasswordEvent final : public AccountManagementEvent {
public:
    AccountManagementChangePasswordEvent() : AccountManagementEvent(EventCodes::AccountManagementChangePasswordEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        // Echoed from the request; the job empties both once the call has
        // gone, so no listener ever sees them.
        WideString password;
        WideString newPassword;
    } info;
};

class AccountManagementGetAccountDetailsEvent final : public AccountManagementEvent {
public:
    AccountManagementGetAccountDetailsEvent()
        : AccountManagementEvent(EventCodes::AccountManagementGetAccountDetailsEvent)
    {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        AccountDetails details; // the reply's e-mail address goes into it
    } info;
};

class AccountManagementSetAccountDetailsEvent final : public AccountManagementEvent {
public:
    AccountManagementSetAccountDetailsEvent()
        : AccountManagementEvent(EventCodes::AccountManagementSetAccountDetailsEvent)
    {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        AccountDetails details; // echoed from the request
    } info;
};

class AccountManagementRequestPasswordResetEvent final : public AccountManagementEvent {
public:
    AccountManagementRequestPasswordResetEvent()
        : AccountManagementEvent(EventCodes::AccountManagementRequestPasswordResetEvent)
    {}
    // Known results run from -1 to 2, as for the password change, but under a separate range
    // constant, so either can be extended alone.
    struct Info : ResultOnlyInfo<kAccountManagementRequestPasswordResetEventResultRange> {
    } info;
};

} // namespace Corvex

#pragma once
// The account family's events (category 0) and their result records, with
// the readers of their replies (ReplyRecords.h), the telemetry event's, and
// the reader of the profile-lookup reply. Every record starts with the two
// ResultInfo values; Reset puts every value back to its default and
// CopyFrom copies the whole record from another of its class.
#include <cstdint>
#include <string>

#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"

namespace Corvex {

inline constexpr EnumerationRange kAccountSelectProfileEventResultRange{"AccountSelectProfileEvent::Result", -1, 6, 1};
inline constexpr EnumerationRange kAccountLogoutEventResultRange{"AccountLogoutEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kTelemetrySetDataEventResultRange{"TelemetrySetDataEvent::Result", -1, 3, 1};
inline constexpr EnumerationRange kAccountSetAccountMetadataEventResultRange{"AccountSetAccountMetadataEvent::Result",
                                                                             -1, 2, 1};
inline constexpr EnumerationRange kAccountSetProfileMetadataEventResultRange{"AccountSetProfileMetadataEvent::Result",
                                                                             -1, 3, 2};

// The end of a login (category 0, code 2). result 0 means signed in.
class AccountLoginEvent final : public AccountEvent {
public:
    AccountLoginEvent() : AccountEvent(kAccountLoginEventCode) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;

        int32_t flags = 0;   // sent with a platform login
        int32_t result = -1; // 0 signed in
        // The account with its profiles and avatar categories; its SSO
        // status tells the lobby whether to show the sign-on page.
        AccountInfo account;
        int32_t value32 = 0;
        WideString wideText;
        std::string sessionId;
        // The login's authentication token (a secret of the player's: never
        // logged) and account type.
        std::string authToken;
        std::string accountType;
        ProfileInfo selectedProfile; // the profile the login selected (ID -1: none)
        NarrowString narrowText;
    } info;
};

// The end of a profile selection (category 0, code 3): the profile (its
// alias carries the requested name until the reply gives the profile) and
// the result. The deselect reply is [result].
class AccountSelectProfileEvent final : public AccountEvent {
public:
    AccountSelectProfileEvent() : AccountEvent(EventCodes::AccountSelectProfileEvent) {}
    struct Info : ResultOnlyInfo<kAccountSelectProfileEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            profile.profileId = -1;
            profile.Clear();
        }
        void CopyFrom(const ResultInfo& other) override;

        ProfileInfo profile;
    } info;
};

// The end of a profile deselection (category 0, code 4): the selection's
// record.
class AccountDeselectProfileEvent final : public AccountEvent {
public:
    AccountDeselectProfileEvent() : AccountEvent(EventCodes::AccountDeselectProfileEvent) {}
    AccountSelectProfileEvent::Info info;
};

// The end of a logout (category 0, code 5): the result, and the login and
// the selection that the logout ended (copied at the call).
class AccountLogoutEvent final : public AccountEvent {
public:
    AccountLogoutEvent() : AccountEvent(kAccountLogoutEventCode) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;

        int32_t result = -1;
        AccountLoginEvent::Info login;
        AccountSelectProfileEvent::Info selection;
    } info;
};

// The signed-in session was ended from elsewhere (category 0, code 1).
class AccountUsedRemotelyEvent final : public AccountEvent {
public:
    AccountUsedRemotelyEvent() : AccountEvent(EventCodes::AccountUsedRemotelyEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;

        int32_t result = -1;
        AccountLoginEvent::Info login;
        WideString text;
        int32_t kind = 3;
        int32_t value = -1;
    } info;
};

// A profile looked up by its ID (category 0, code 6).
class AccountGetProfileIDInfoEvent final : public AccountEvent {
public:
    AccountGetProfileIDInfoEvent() : AccountEvent(EventCodes::AccountGetProfileIDInfoEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        // Base values, result -1 and the profile reset with its ID.
        void Reset() override;

        int32_t result = -1;
        ProfileInfo profile;
    } info;
};

// The end of an account metadata change (category 0, code 7). The reply
// is [result]; the rest echoes the call: the signed-in login and the bytes.
class AccountSetAccountMetadataEvent final : public AccountEvent {
public:
    AccountSetAccountMetadataEvent() : AccountEvent(EventCodes::AccountSetAccountMetadataEvent) {}
    struct Info : ResultOnlyInfo<kAccountSetAccountMetadataEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;

        WideString wideText;
        AccountLoginEvent::Info login;
        NarrowString metadata;
    } info;
};

// The end of a profile metadata change (category 0, code 8): [result, the
// profile as it now stands]; the text of the call is echoed.
class AccountSetProfileMetadataEvent final : public AccountEvent {
public:
    AccountSetProfileMetadataEvent() : AccountEvent(EventCodes::AccountSetProfileMetadataEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        ProfileInfo profile;
        NarrowString metadata;
    } info;
};

// The end of a telemetry upload (category 20, code 0): [result]. The
// record also keeps the reports the upload carried, one entry per report
// in each array, in the order they were made.
class TelemetrySetDataEvent final : public TelemetryEvent {
public:
    struct Info : ResultOnlyInfo<kTelemetrySetDataEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            tables.Clear();
            versions.Clear();
            sequenceIds.Clear();
            timeOffsets.Clear();
            data.Clear();
            dataLength = 0;
        }

        NetworkArray<NarrowString> tables;
        NetworkArray<int32_t> versions;
        NetworkArray<int32_t> sequenceIds;
        NetworkArray<int32_t> timeOffsets; // ms from the service's start
        NetworkArray<NarrowString> data;   // the encoded pairs
        int32_t dataLength = 0;            // characters of all data strings
    } info;
};

// The logout reply: [result].
bool ReadJson(JsonStream::ReadStream& stream, AccountLogoutEvent::Info& info);

// The profile-lookup reply: [result (plain 32-bit), profiles (full form)].
// False on a malformed reply.
bool ReadProfileLookupReply(JsonStream::ReadStream& stream, int32_t& result, NetworkArray<ProfileInfo>& profiles);

} // namespace Corvex

#pragma once
// The account family's result records (category 0) with the readers of
// their replies (ReplyRecords.h), the telemetry event's, and the reader of
// the profile-lookup reply.
#include <cstdint>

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

// The end of a profile selection (category 0, code 3): the profile (its
// alias carries the requested name until the reply gives the profile) and
// the result. The deselect reply is [result].
class AccountSelectProfileEvent final : public AccountEvent {
public:
    AccountSelectProfileEvent() : AccountEvent(EventCodes::AccountSelectProfileEvent) {}
    struct Info : ResultOnlyInfo<kAccountSelectProfileEventResultRange> {
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            profile.Clear();
        }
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

// The end of an account metadata change (category 0, code 7): [result].
class AccountSetAccountMetadataEvent final : public AccountEvent {
public:
    AccountSetAccountMetadataEvent() : AccountEvent(EventCodes::AccountSetAccountMetadataEvent) {}
    struct Info : ResultOnlyInfo<kAccountSetAccountMetadataEventResultRange> {
    } info;
};

// The end of a profile metadata change (category 0, code 8): [result, the
// profile as it now stands].
class AccountSetProfileMetadataEvent final : public AccountEvent {
public:
    AccountSetProfileMetadataEvent() : AccountEvent(EventCodes::AccountSetProfileMetadataEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        ProfileInfo profile;
    } info;
};

// The end of a telemetry upload (category 20, code 0): [result].
class TelemetrySetDataEvent final : public TelemetryEvent {
public:
    struct Info : ResultOnlyInfo<kTelemetrySetDataEventResultRange> {
    } info;
};

// The logout reply: [result]. (AccountLogoutEvent itself lives with the
// account codes the game uses, Event.h.)
bool ReadJson(JsonStream::ReadStream& stream, AccountLogoutEvent::Info& info);

// The profile-lookup reply: [result (plain 32-bit), profiles (full form)].
// False on a malformed reply.
bool ReadProfileLookupReply(JsonStream::ReadStream& stream, int32_t& result, NetworkArray<ProfileInfo>& profiles);

} // namespace Corvex

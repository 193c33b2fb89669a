// The replies of the invitation calls as the service sends them: the
// result-only replies of extending, withdrawing and answering, and the
// platform-lobby lookup's result with its advertisement. Whatever reads
// leaves every result within its enumeration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/WorldwideInvitationJobs.h"

namespace {

template <typename Info>
void ReadResultReply(const char* text, uint32_t length, const Corvex::EnumerationRange& range)
{
    Corvex::JsonStream::ReadStream stream(text, length, true);
    Info info;
    if (info.ReadJson(stream) && (info.result < range.lowest || info.result > range.highest)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size > 1 << 16) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<uint32_t>(size);

    ReadResultReply<Corvex::ExtendInvitationInfo>(text, length, Corvex::kExtendInvitationEventResultRange);
    ReadResultReply<Corvex::CancelInvitationInfo>(text, length, Corvex::kCancelInvitationEventResultRange);
    ReadResultReply<Corvex::ReplyToInvitationInfo>(text, length, Corvex::kReplyToInvitationEventResultRange);

    Corvex::JsonStream::ReadStream stream(text, length, true);
    Corvex::PlatformInvitationReply reply;
    if (Corvex::ReadPlatformInvitationReply(stream, reply)) {
        Corvex::MatchAdvertisementInfo advertisement;
        Corvex::AdvertisementFromWW(advertisement, reply.advertisement);
    }
    return 0;
}

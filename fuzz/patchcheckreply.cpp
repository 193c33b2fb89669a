// The service's answer to the patch check. A reply either reads within its
// bounds or gives no offer at all; the stream is never read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvex/internal/core/PatchFetchJob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000) return 0;
    Corvex::JsonStream::ReadStream stream(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), true);
    Corvex::PatchCheckReply reply;
    const bool read = Corvex::ReadPatchCheckReply(stream, reply);
    if (stream.GetPosition() > stream.GetSize()) std::abort();
    if (reply.version.Length() > Corvex::kMaxPatchVersionLength ||
        reply.location.Length() > Corvex::kMaxPatchLocationLength)
        std::abort();
    if (!read && (reply.available != 0 || reply.location.Length() != 0)) std::abort();
    return 0;
}

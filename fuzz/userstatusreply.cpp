// The user-status reply as the service sends it: whatever the reader takes
// names each profile with a presence type and context values in 32 bits,
// and a reply it takes as failed carries no list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/WorldwideAccountJobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size > 1 << 16) return 0;
    Corvex::JsonStream::ReadStream stream(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), true);
    int32_t result = -1;
    NetworkArray<Corvex::UserStatusRecord> statuses;
    if (Corvex::ReadUserStatusReply(stream, result, statuses) && result != 0 && !statuses.IsEmpty()) std::abort();
    return 0;
}

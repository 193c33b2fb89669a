// The join ticket a joiner appends to the custom data of its join request,
// as the host takes it off: any bytes. A ticket taken off must write back
// to exactly the bytes it came from; data without one is left alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/session/Session.h"

using Corvex::Session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535) return 0;
    NetworkArray<uint8_t> customData;
    customData.Assign(data, data + size);
    Session::JoinTicket ticket;
    if (!Session::TakeJoinTicket(customData, ticket)) {
        if (customData.Count() != size || (size > 0 && std::memcmp(customData.begin(), data, size) != 0)) std::abort();
        return 0;
    }
    if (customData.Count() + Session::JoinTicket::kSize != size) std::abort();
    if (!Session::AppendJoinTicket(customData, ticket) || customData.Count() != size ||
        std::memcmp(customData.begin(), data, size) != 0) {
        std::abort();
    }
    return 0;
}

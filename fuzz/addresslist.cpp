// An address list as a join request or an AddPeerMessage carries it (peer
// input): the first byte picks the proven address the list is judged
// against (none, loopback, another machine), the rest is the text. What the
// reader keeps is at most the list's limit of addresses, each one that can
// be reached: no 0.x, no multicast or broadcast, no port 0, loopback only
// where allowed, none twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/Session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool heapReady = [] {
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
        return true;
    }();
    (void)heapReady;
    if (size == 0 || size > 4096) return 0;
    const Corvex::Address loopback(0x7F000001u, 6200);
    const Corvex::Address outside(0x0B000001u, 6200);
    const Corvex::Address* proven = data[0] % 3 == 0 ? nullptr : (data[0] % 3 == 1 ? &loopback : &outside);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    NetworkArray<Corvex::shared_ptr<Corvex::Address>> out;
    const bool read = Corvex::Session::ValidateAddressList(text.c_str(), proven, out);
    if (!read && !out.IsEmpty()) std::abort();
    if (out.Count() > Corvex::Session::kMaxListedAddresses) std::abort();
    for (uint32_t i = 0; i < out.Count(); ++i) {
        const Corvex::Address& address = *out[i];
        const uint32_t host = address.GetHost();
        if (address.GetPort() == 0 || (host >> 24) == 0 || (host >> 24) >= 224) std::abort();
        if ((host >> 24) == 127 && proven == &outside) std::abort();
        for (uint32_t j = 0; j < i; ++j) {
            if (*out[j] == address) std::abort();
        }
    }
    return 0;
}

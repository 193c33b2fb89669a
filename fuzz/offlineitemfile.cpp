// The offline item file as the host's load hands it over: any bytes at
// all (a damaged disk, a player's editing). The reader must refuse what it
// cannot read without reading past the end and leave nothing of a refused
// file. No key is given (none is built in, and the harnesses share one
// compile with headers that OpenSSL's clash with): the signature text is
// decoded and measured, and the check then refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvex/internal/core/OfflineItemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000) return 0;
    NetworkArray<char> bytes;
    if (size != 0 && !bytes.Assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size)) {
        return 0;
    }
    constexpr uint64_t kPlayer = (uint64_t{1} << 56) | (uint64_t{1} << 52) | (uint64_t{1} << 32) | 4242u;
    Corvex::OfflineItems items;
    const Corvex::OfflineItemsKey noKey;
    const Corvex::OfflineItemsStatus status = Corvex::ReadOfflineItemFile(bytes, kPlayer, noKey, items);
    if (status != Corvex::kOfflineItemsAccepted && (items.owner != 0 || !items.instances.IsEmpty())) std::abort();
    // The checksums of whatever the reader left behind.
    Corvex::ComputeOfflineItemsDigest(items);
    Corvex::ComputeOfflineItemsCrc(items);
    return 0;
}

// What the match service reads from others: the member record a peer shows
// the match as its session custom data, the host's sync bundles, and the
// address text a player types to join: any bytes. A record or bundle read
// must write back to exactly the bytes it came from; an address that
// parses is one the session reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvex/internal/match/DirectSyncHub.h"
#include "corvex/internal/match/MatchRecords.h"
#include "corvex/internal/session/NetworkAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535) return 0;
    Corvex::MatchMemberRecord record;
    if (record.Read(data, static_cast<uint32_t>(size))) {
        NetworkArray<uint8_t> written;
        if (!record.Write(written) || written.Count() != size || std::memcmp(written.begin(), data, size) != 0) {
            std::abort();
        }
    }
    Corvex::DirectSyncHub::Bundle bundle;
    if (Corvex::DirectSyncHub::ReadBundle(data, size, bundle)) {
        const std::vector<uint8_t> bytes = Corvex::DirectSyncHub::WriteBundle(bundle);
        if (bytes.size() != size || std::memcmp(bytes.data(), data, size) != 0) std::abort();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string address;
    std::string why;
    uint32_t host = 0;
    uint16_t port = 0;
    if (Corvex::ParseMatchAddress(text.c_str(), address, why) &&
        (!Corvex::Address::Parse(address.c_str(), static_cast<uint32_t>(address.size()), host, port) || port == 0)) {
        std::abort();
    }
    return 0;
}

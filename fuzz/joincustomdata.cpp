// The join record a station sends with its request to join a party
// session, as the host reads it: any bytes. A record that reads must write
// back to bytes that read to the same record, and writing that again must
// give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/JoinCustomData.h"

using Corvex::JoinCustomData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535) return 0;
    NetworkArray<uint8_t> bytes;
    bytes.Assign(data, data + size);
    JoinCustomData record;
    if (!record.FromBytes(bytes)) return 0;
    NetworkArray<uint8_t> written;
    if (!record.ToBytes(written)) std::abort();
    if (written.Count() > size) std::abort(); // the form never grows in a round trip
    JoinCustomData again;
    if (!again.FromBytes(written)) std::abort();
    NetworkArray<uint8_t> rewritten;
    if (!again.ToBytes(rewritten) || rewritten.Count() != written.Count() ||
        (written.Count() > 0 && std::memcmp(rewritten.begin(), written.begin(), written.Count()) != 0)) {
        std::abort();
    }
    if (again.station.players.Count() != record.station.players.Count() ||
        again.reservations.Count() != record.reservations.Count() || !(again.password == record.password)) {
        std::abort();
    }
    return 0;
}

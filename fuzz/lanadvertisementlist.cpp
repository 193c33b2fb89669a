// LAN announcements as any machine on the local network may send them,
// taken into the advertisement service's LAN list: the list stays within
// its bound, and what it took lists again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/LanAdvertisements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size > 1 << 20) return 0;
    NetworkArray<uint8_t> bytes;
    bytes.Assign(data, data + size);

    Corvex::LanAdvertisementList list;
    const bool taken = list.Add(7, "10.0.0.1:6112", bytes, -1);
    Corvex::MatchAdvertisementInfo read;
    if (taken != Corvex::ReadLanAnnouncement(bytes, read)) std::abort();
    if (list.Add(7, "10.0.0.1:6112", bytes, -1)) std::abort(); // the same bytes again change nothing
    NetworkArray<Corvex::MatchAdvertisementInfo> listed;
    list.Get(listed);
    if (listed.Count() != (taken ? 1u : 0u) || list.Count() > Corvex::LanAdvertisementList::kMaxEntries) std::abort();
    if (taken && (listed[0].matchId != 7 || listed[0].kind != 1)) std::abort();
    return 0;
}

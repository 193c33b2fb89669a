// LAN game announcements as they arrive from any machine on the local
// network: the reader and the description read from them; what reads must
// write back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/Lobby/LanAnnouncement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    const std::span<const uint8_t> bytes(data, size);

    LanAnnouncement announcement;
    if (ReadLanAnnouncement(bytes, announcement)) {
        const std::vector<uint8_t> again = WriteLanAnnouncement(announcement);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    }
    LobbyLANGameDescription description;
    (void)ReadLanGameDescription(bytes, "127.0.0.1", description);
    return 0;
}

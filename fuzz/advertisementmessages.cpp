// The matchmaking peer messages as any peer may send them: presence
// broadcasts and advertisements (the match messages have a harness of
// their own). Whatever a reader accepts must write again and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/session/AdvertisementMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size > 1 << 20) return 0;
    const auto length = static_cast<uint32_t>(size);

    const Corvex::BroadcastMessage broadcast(data, length);
    Corvex::PresenceBroadcast presence;
    if (broadcast.ReadPresence(presence)) {
        Corvex::BroadcastMessage again;
        Corvex::PresenceBroadcast reread;
        if (!again.WritePresence(presence) || !again.ReadPresence(reread)) std::abort();
        if (reread.presences.Count() != presence.presences.Count()) std::abort();
        uint32_t dropped = 0;
        const int64_t sender = presence.presences.IsEmpty() ? -1 : presence.presences[0].profile.profileId;
        if (!broadcast.ReadPresenceFrom(sender, reread, dropped)) std::abort();
        if (reread.presences.Count() + dropped != presence.presences.Count()) std::abort();
    }

    const Corvex::AdvertisementMessage advertisement(data, length);
    uint8_t kind = 0;
    Corvex::MatchAdvertisementInfo info;
    if (advertisement.Read(kind, info)) {
        Corvex::AdvertisementMessage again;
        Corvex::MatchAdvertisementInfo reread;
        if (!again.Write(kind, info) || !again.Read(kind, reread)) std::abort();
    }
    return 0;
}

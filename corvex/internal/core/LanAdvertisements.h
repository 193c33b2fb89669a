#pragma once
// The LAN advertisement list: the matches announced by other machines on
// the local network, one entry per announcing session, in arrival order.
// An entry holds the announcement's bytes as they came (an advertisement
// in its binary form); it is decoded whenever the list is read.
//
// Anyone on the network can announce, so the list is bounded: it holds at
// most kMaxEntries sessions (a new session finds no room until one goes),
// and an entry not heard again within kExpiryMs is dropped, so a host that
// went away leaves the list.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class LanAdvertisementList {
public:
    static constexpr uint32_t kMaxEntries = 64;
    static constexpr uint64_t kExpiryMs = 20'000;

    // Takes one announcement of session `sessionId`, heard from `address`.
    // Dropped: unreadable bytes, a version other than 12 (logged), the
    // machine's own match (`ownMatchId`), a new session while the list is
    // full. True when the list as the game sees it changed: a new session,
    // or an announcement whose bytes differ from the session's last one.
    bool Add(int64_t sessionId, const NarrowString& address, const NetworkArray<uint8_t>& bytes, int64_t ownMatchId);
    // Drops the entries not heard within kExpiryMs; true when any went.
    bool Expire();
    // The advertisements decoded, in list order: match ID the session's,
    // the connection text the sender's address, kind LAN, the slots
    // numbered, and maxPlayers the slots open to players (state neither 1
    // nor 2).
    void Get(NetworkArray<MatchAdvertisementInfo>& out) const;

    uint32_t Count() const { return m_entries.Count(); }

private:
    struct Entry {
        int64_t sessionId = -1;
        NarrowString address;
        NetworkArray<uint8_t> bytes;
        uint64_t lastHeardMs = 0;
    };
    NetworkArray<Entry> m_entries;
};

// Reads an announcement's bytes; false when they do not hold a whole
// advertisement of version 12.
bool ReadLanAnnouncement(const NetworkArray<uint8_t>& bytes, MatchAdvertisementInfo& out);

// Posts the list to the game's advertisement listeners on the next
// dispatch: an AdvertisementGetAdvertisementsEvent with result 0 and the
// LAN source.
void PostLanAdvertisements(const LanAdvertisementList& list);

} // namespace Corvex

/*
 * Keeps the latest announcement of each LAN session and turns the list into advertisement records
 * for the game. Add decodes incoming bytes to check them but stores them raw, so a repeat is
 * recognised by comparing bytes; Get decodes them again through the same ReadLanAnnouncement. Add
 * runs Expire only before taking in a new session, so a caller that wants stale entries gone at
 * other times has to call it. PostLanAdvertisements sends what Get returns at that moment.
 */
#include "corvex/internal/core/LanAdvertisements.h"

#include <cstring>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"

namespace Corvex {
namespace {

constexpr int32_t kLanAnnouncedKind = 1;

bool SameAnnouncementBytes(const NetworkArray<uint8_t>& a, const NetworkArray<uint8_t>& b)
{
    // The emptiness test comes first because even a zero-length memcmp needs valid pointers; two
    // empty arrays count as equal.
    return a.Count() == b.Count() && (a.IsEmpty() || std::memcmp(a.begin(), b.begin(), a.Count()) == 0);
}

} // namespace

bool ReadLanAnnouncement(const NetworkArray<uint8_t>& bytes, MatchAdvertisementInfo& out)
{
    NetworkArray<char> buffer;
    if (!buffer.Assign(reinterpret_cast<const char*>(bytes.begin()), reinterpret_cast<const char*>(bytes.end())))
        return false;
    BinaryStream::ReadStream stream(buffer);
    out.Reset();
    // ReadBinary fills in the version, so it is compared afterwards; on false, out may hold a
    // partly or fully decoded record.
    return out.ReadBinary(true, stream) && out.version == MatchAdvertisementInfo::kVersion;
}

bool LanAdvertisementList::Add(int64_t sessionId, const NarrowString& address, const NetworkArray<uint8_t>& bytes,
                               int64_t ownMatchId)
{
    {
        NetworkArray<char> buffer;
        buffer.Assign(reinterpret_cast<const char*>(bytes.begin()), reinterpret_cast<const char*>(bytes.end()));
        BinaryStream::ReadStream stream(buffer);
        uint32_t version = 0;
        // Reads just the leading version so that a mismatch can be logged; ReadLanAnnouncement
        // below would refuse it silently.
        if (!stream.ReadUInt32(version)) return false;
        if (version != MatchAdvertisementInfo::kVersion) {
            NetworkLog("AddLANAdvertisement : wrong MatchAdvertisementInfo version: %u, expected version: %u", version,
                       MatchAdvertisementInfo::kVersion);
            return false;
        }
    }
    MatchAdvertisementInfo advertisement;
    if (!ReadLanAnnouncement(bytes, advertisement)) return false;
    if (sessionId == ownMatchId) return false;

    const uint64_t now = GetTimeMS();
    for (Entry& entry : m_entries) {
        if (entry.sessionId != sessionId) continue;
        // Refreshed before the byte comparison, so an unchanged repeat returns false yet keeps the
        // entry alive.
        entry.lastHeardMs = now;
        entry.address = address;
        if (SameAnnouncementBytes(entry.bytes, bytes)) return false;
        entry.bytes = bytes;
        return true;
    }
    // Only a new session gets here. Stale entries go first, so their places are free in the test
    // against kMaxEntries.
    Expire();
    if (m_entries.Count() >= kMaxEntries) return false;
    Entry entry;
    entry.sessionId = sessionId;
    entry.address = address;
    entry.bytes = bytes;
    entry.lastHeardMs = now;
    return m_entries.PushBack(entry);
}

bool LanAdvertisementList::Expire()
{
    const uint64_t now = GetTimeMS();
    const uint32_t before = m_entries.Count();
    // Runs from the back because Erase shifts later entries down; those still to be visited keep
    // their index.
    for (uint32_t i = m_entries.Count(); i-- > 0;) {
        // An entry heard at 5000 is kept at 24999 and dropped at 25000.
        if (now - m_entries[i].lastHeardMs >= kExpiryMs)
            m_entries.Erase(m_entries.begin() + i, m_entries.begin() + i + 1);
    }
    return m_entries.Count() != before;
}

void LanAdvertisementList::Get(NetworkArray<MatchAdvertisementInfo>& out) const
{
    out.Clear();
    for (const Entry& entry : m_entries) {
        MatchAdvertisementInfo advertisement;
        // Every entry was read when it came in; a read that fails now
        // would be a fault of the list, and skips the entry.
        if (!ReadLanAnnouncement(entry.bytes, advertisement)) continue;
        // These values replace whatever the announcement itself carried in the same fields.
        advertisement.matchId = entry.sessionId;
        advertisement.connectionUrl = entry.address;
        advertisement.kind = kLanAnnouncedKind;
        int32_t open = 0;
        for (uint32_t i = 0; i < advertisement.slots.Count(); ++i) {
            SlotInfo& slot = advertisement.slots[i];
            slot.slotIndex = static_cast<int32_t>(i);
            // Slot states 0, 1, 2 and 0 give a maxPlayers of 2.
            if (slot.state != 1 && slot.state != 2) ++open;
        }
        advertisement.maxPlayers = open;
        out.PushBack(advertisement);
    }
}

void PostLanAdvertisements(const LanAdvertisementList& list)
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager == nullptr) return;
    AdvertisementGetAdvertisementsEvent::Info info;
    info.result = 0;
    info.source = AdvertisementGetAdvertisementsEvent::kSourceLAN;
    list.Get(info.advertisements);
    PostResultEvent<AdvertisementGetAdvertisementsEvent>(manager->GetCallDriver(), "AddLANAdvertisement", info);
}

} // namespace Corvex

// The advertisement service's LAN list (LanAdvertisements.h).
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {

// Keeps the LAN advertisement list current and prepares the bytes this machine broadcasts. Run
// expires old entries and then steps the party sessions, whose session-found events come back to
// AddLANAdvertisement. Both paths post the list only when the call on it returns true.
bool WorldwideAdvertisementService::Run()
{
    if (m_lan.Expire()) PostLanAdvertisements(m_lan);
    ProcessPartySessions();
    return true;
}

void WorldwideAdvertisementService::AddLANAdvertisement(int64_t sessionId, const NarrowString& address,
                                                        const NetworkArray<uint8_t>& bytes)
{
    // Stays -1 when there is no manager or no current match.
    int64_t ownMatchId = -1;
    if (NetworkManager* manager = NetworkManager::Instance()) {
        MatchInfo current;
        if (manager->GetMatchInterface().GetMatchInfo(current)) ownMatchId = current.advertisement.matchId;
    }
    if (m_lan.Add(sessionId, address, bytes, ownMatchId)) PostLanAdvertisements(m_lan);
}

bool WorldwideAdvertisementService::UpdateAdvertisementInfo(NetworkArray<uint8_t>& broadcastData,
                                                            const MatchInfo& match) const
{
    BinaryStream::WriteStream stream;
    NetworkArray<uint8_t> bytes;
    if (match.advertisement.WriteBinary(true, stream)) {
        const auto* data = reinterpret_cast<const uint8_t*>(stream.GetData());
        bytes.Assign(data, data + stream.GetSize());
    }
    MatchAdvertisementInfo check;
    // The bytes just written are read back before use, so data that does not parse never reaches
    // broadcastData.
    if (bytes.IsEmpty() || !ReadLanAnnouncement(bytes, check)) {
        NetworkLog("WorldwideAdvertisementService::UpdateAdvertisementInfo - read stream failure");
        return false;
    }
    // For kinds other than 1 the check still decides the result, but broadcastData keeps what it
    // held.
    if (match.advertisement.kind == 1) broadcastData = bytes;
    return true;
}

} // namespace Corvex

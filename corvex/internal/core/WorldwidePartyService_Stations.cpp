// Joining stations: the join data a station brings, its validation on the
// stations the session asks, and the admission and removal of stations.
#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

bool JoinCustomData::ReadBinary(BinaryStream::ReadStream& stream)
{
    (void)stream;
    return false;
}

bool JoinCustomData::WriteBinary(BinaryStream::WriteStream& stream) const
{
    (void)stream;
    return false;
}

bool WorldwidePartyService::ValidateJoinCustomData(const JoinCustomData& join, int64_t sessionId,
                                                   PartySessionReason& reason)
{
    (void)join, (void)reason;
    return HasSession(sessionId);
}

void WorldwidePartyService::OnStationJoined(int64_t sessionId, const PeerRecord& peer)
{
    (void)sessionId, (void)peer;
}

void WorldwidePartyService::OnStationLeft(int64_t sessionId, uint8_t peerId, int32_t reason)
{
    (void)sessionId, (void)peerId, (void)reason;
}

} // namespace Corvex

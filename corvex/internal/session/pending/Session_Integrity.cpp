// Stand-in until integrity checks land (Session_Integrity.cpp): checks are
// neither sent nor recorded.
#include "corvex/internal/session/Session.h"

namespace Corvex {

void Session::SendIntegrityCheck(uint8_t, Peer*, bool, int32_t) {}
void Session::OnIntegrityCheck(Peer*, const SessionMessage::IntegrityCheckMessage&) {}

bool Session::FindMigrationVote(uint8_t peerId, MigrationVote& out)
{
    for (const MigrationVote& vote : m_votes) {
        if (vote.sender == peerId) {
            out = vote;
            return true;
        }
    }
    return false;
}

void Session::ReconcilePeerLists() {}

} // namespace Corvex

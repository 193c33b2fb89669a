/*
 * Gives session events their default comparison, their names and, for game data, recycled storage:
 * the event block and its bytes both return to PacketRecycler on deletion.
 */
#include "corvex/internal/session/SessionEvents.h"

#include <cstring>
#include <new>

namespace Corvex {

bool SessionEvent::Matches(const SessionEvent&) const
{
    return false;
}

GameDataReceivedEvent::~GameDataReceivedEvent()
{
    // Runs before the member's own destructor, while the array still exists.
    PacketRecycler::KeepBytes(data);
}

void* GameDataReceivedEvent::operator new(size_t size)
{
    void* block = PacketRecycler::TakeBlock(size);
    if (block == nullptr) throw std::bad_alloc(); // a new-expression may not yield null
    return block;
}

void GameDataReceivedEvent::operator delete(void* pointer, size_t size)
{
    // The virtual destructor brings deletes through a SessionEvent pointer here with the full
    // derived size, as passed to TakeBlock.
    PacketRecycler::KeepBlock(pointer, size);
}

const char* SessionEvent::GetTypeName(int32_t type)
{
    switch (type) {
    case kNewPeerAccepted: return "NewPeerAcceptedEventEx";
    case kPeerDisconnection: return "PeerDisconnectionEvent";
    case kGameDataReceived: return "GameDataReceivedEvent";
    case kMultiGameDataReceived: return "MultiGameDataReceivedEvent";
    case kGameVoiceReceived: return "GameVoiceReceivedEvent";
    case kPeerHostMigration: return "PeerHostMigrationEvent";
    case kConnection: return "ConnectionEvent";
    // Unlisted values, such as 7, give an empty string, never null.
    default: return "";
    }
}

bool NewPeerAcceptedEventEx::Matches(const SessionEvent& other) const
{
    if (other.type != kNewPeerAccepted) return false;
    const auto* event = dynamic_cast<const NewPeerAcceptedEventEx*>(&other);
    // Equal counts keep memcmp inside both arrays; sessionId is not compared, so events from
    // different sessions can match.
    if (event == nullptr || !(event->peer == peer) || event->customData.Count() != customData.Count()) return false;
    return customData.Count() == 0 ||
           std::memcmp(event->customData.begin(), customData.begin(), customData.Count()) == 0;
}

} // namespace Corvex

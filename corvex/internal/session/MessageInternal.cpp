// The message channels: channel records, sends through a match's session,
// and received game data to the message listeners.
#include "corvex/internal/session/MessageInternal.h"

#include <utility>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionManager.h"

namespace Corvex {

namespace {

// Channels print as a signed byte widened to 32 bits (254 is fffffffe).
unsigned ChannelLogValue(uint8_t channel)
{
    // The cast through int8_t brings the sign extension: 251 prints as fffffffb, while 20 stays
    // 00000014.
    return static_cast<unsigned>(static_cast<int32_t>(static_cast<int8_t>(channel)));
}

} // namespace

MessageInternal::MessageInternal(EventDispatcher& dispatcher, CurrentMatchFunction currentMatch,
                                 SessionLookupFunction lookup)
    : m_dispatcher(dispatcher), m_currentMatch(std::move(currentMatch)), m_lookup(std::move(lookup))
{
    // Both records have neither property, so GetSendMode gives 3 for them; having a record also
    // lets received data on these channels pass PrepareMessage.
    m_channels.PushBack(Channel{kSyncChannel, false, false});
    m_channels.PushBack(Channel{kChecksumChannel, false, false});
}

MessageInternal::~MessageInternal()
{
    m_channels.Clear();
}

bool MessageInternal::CreateChannel(uint8_t channel, bool reliable, bool ordered)
{
    // Keeps one record per channel number, so every search may stop at its first hit. A repeated
    // create leaves the first record's properties as they are, even when the new ones differ.
    for (const Channel& record : m_channels) {
        if (record.channel == channel) {
            NetworkLog("MessageInternal::CreateChannel: Channel %08x already exists", ChannelLogValue(channel));
            return false;
        }
    }
    if (!m_channels.PushBack(Channel{channel, reliable, ordered})) return false;
    NetworkLog("MessageInternal::CreateChannel: Created channel %08x", ChannelLogValue(channel));
    return true;
}

bool MessageInternal::DestroyChannel(uint8_t channel)
{
    for (uint32_t i = 0; i < m_channels.Count(); ++i) {
        if (m_channels[i].channel == channel) {
            // Erases the half-open range [i, i + 1), one record; the return below ends the loop
            // before the shifted indexes matter.
            m_channels.Erase(m_channels.begin() + i, m_channels.begin() + i + 1);
            NetworkLog("MessageInternal::DestroyChannel: Destroyed channel %08x", ChannelLogValue(channel));
            return true;
        }
    }
    NetworkLog("MessageInternal::DestroyChannel: Channel %08x does not exist", ChannelLogValue(channel));
    return false;
}

bool MessageInternal::PrepareMessage(Channel& out, uint8_t channel) const
{
    // Reset before the search, because SendDataOnSession ignores the result and sends with
    // whatever is left here: an unknown channel must read as neither reliable nor ordered.
    out = Channel{};
    for (const Channel& record : m_channels) {
        if (record.channel == channel) {
            out = record;
            return true;
        }
    }
    NetworkLog("MessageInternal::PrepareMessage: Channel %08x does not exist", ChannelLogValue(channel));
    return false;
}

int32_t MessageInternal::GetSendMode(const Channel& channel)
{
    if (channel.reliable) return channel.ordered ? 0 : 1;
    return channel.ordered ? 2 : 3;
}

Session* MessageInternal::FindMatchSession(int64_t matchId) const
{
    // Only -1 asks for the current match; an explicit id is looked up as given. With no function
    // set the id stays -1 and the result is null.
    if (matchId == -1) matchId = m_currentMatch ? m_currentMatch() : -1;
    if (matchId == -1 || !m_lookup) return nullptr;
    Session* session = m_lookup(matchId);
    // A disconnected session counts as absent, so the sends by match id fail here without reaching
    // it.
    if (session == nullptr || session->GetState() == Session::STATE_DISCONNECTED) return nullptr;
    return session;
}

bool MessageInternal::SendMessage(const NetworkMessage& message, uint64_t peerId, int64_t matchId)
{
    // Named and declared first, so it is destroyed last, after the send below has been made; an
    // unnamed temporary would end at its own semicolon.
    const SessionManager::DeferredSends flushOnReturn(m_sendFlusher);
    Session* session = FindMatchSession(matchId);
    return session != nullptr && SendMessageOnSession(*session, message, peerId);
}

void MessageInternal::SendMessageToAll(const NetworkMessage& message, int64_t matchId)
{
    const SessionManager::DeferredSends flushOnReturn(m_sendFlusher);
    Session* session = FindMatchSession(matchId);
    if (session == nullptr) return;
    const uint8_t channel = message.GetChannel();
    // With a handler set, these two channels end here whatever it answers; its result is dropped
    // and the relay queues are not tried. Without one they fall through to
    // SendMessageToAllOnSession.
    if ((channel == kSyncChannel || channel == kChecksumChannel) && m_directSync) {
        // Whoever plays the bundling relay's part (the match service's host:
        // no relay server here bundles, so on a relay too) takes the sync
        // and checksum reports.
        m_directSync(*session, message);
        return;
    }
    SendMessageToAllOnSession(*session, message);
}

bool MessageInternal::SendMessageToHost(const NetworkMessage& message, int64_t matchId)
{
    const SessionManager::DeferredSends flushOnReturn(m_sendFlusher);
    Session* session = FindMatchSession(matchId);
    return session != nullptr && SendMessageToHostOnSession(*session, message);
}

bool MessageInternal::SendMessageOnSession(Session& session, const NetworkMessage& message, uint64_t peerId)
{
    // The length travels as 16 bits: 65535 still fits, but 65536 would be cast to 0 and go out as
    // an empty message.
    if (message.data.Count() > 0xFFFF) {
        NetworkLog("MessageInternal::SendMessageOnSession: message of %u bytes on channel %08x is too long",
                   unsigned(message.data.Count()), ChannelLogValue(message.GetChannel()));
        return false;
    }
    return SendDataOnSession(session, message.GetChannel(), message.data.begin(),
                             static_cast<uint16_t>(message.data.Count()), peerId);
}

bool MessageInternal::SendDataOnSession(Session& session, uint8_t channel, const void* data, uint16_t length,
                                        uint64_t peerId)
{
    Channel record;
    PrepareMessage(record, channel); // unknown: logged, sent unreliable and unordered
    // The session takes an 8-bit peer id, so only the low byte is passed on: 0x0102 becomes 0x02,
    // and 0 stays 0, which addresses every other peer.
    return session.SendData(GetSendMode(record), static_cast<uint8_t>(peerId & 0xFF), channel, data, length);
}

bool MessageInternal::SendMessageToAllOnSession(Session& session, const NetworkMessage& message)
{
    // The two relay queues take the message object itself, so the length check stands only on the
    // path that narrows the count to 16 bits.
    switch (message.GetChannel()) {
    case kChecksumChannel: return session.QueueChecksumMessageToRelay(message);
    case kSyncChannel: return session.QueueSyncMessageToRelay(message);
    default:
        if (message.data.Count() > 0xFFFF) {
            NetworkLog("MessageInternal::SendMessageToAllOnSession: message of %u bytes on channel %08x is too long",
                       unsigned(message.data.Count()), ChannelLogValue(message.GetChannel()));
            return false;
        }
        return SendDataToAllOnSession(session, message.GetChannel(), message.data.begin(),
                                      static_cast<uint16_t>(message.data.Count()));
    }
}

bool MessageInternal::SendDataToAllOnSession(Session& session, uint8_t channel, const void* data, uint16_t length)
{
    return SendDataOnSession(session, channel, data, length, 0);
}

bool MessageInternal::SendMessageToHostOnSession(Session& session, const NetworkMessage& message)
{
    return SendMessageOnSession(session, message, session.GetHostPeerID());
}

void MessageInternal::Deliver(MessageEvent& event, uint32_t bytes)
{
    // Only the outermost delivery lowers the flag. If a listener causes a second delivery, that
    // one leaves it raised, so a third from the same listener still avoids the kept event, which
    // the outer dispatch is reading.
    const bool outer = !m_dispatching;
    m_dispatching = true;
    m_dispatcher.Dispatch(event);
    if (outer) m_dispatching = false;
    // Counted after the dispatch: a listener that reads the statistics sees the totals without the
    // event it is handling.
    ++m_statistics[3];
    m_statistics[1] += bytes;
}

// Goes straight to the channel; only OnSessionEvent offers the data to m_receivedSync first. A
// null event is ignored.
void MessageInternal::OnGameDataReceived(OwningPtr<GameDataReceivedEvent> event)
{
    if (event) DeliverGameData(*event);
}

void MessageInternal::OnMultiGameDataReceived(OwningPtr<MultiGameDataReceivedEvent> event)
{
    if (event) DeliverMultiGameData(*event);
}

bool MessageInternal::OnSessionEvent(const SessionEvent& event)
{
    if (event.type == SessionEvent::kPeerHostMigration) {
        // The handler's answer is ignored: a migration is reported as not consumed, whatever it
        // did with it.
        if (m_receivedSync) m_receivedSync(event);
        return false;
    }
    if (event.type == SessionEvent::kGameDataReceived) {
        const auto& data = static_cast<const GameDataReceivedEvent&>(event);
        // Data the handler takes is consumed without a MessageEvent and without touching the
        // statistics. Multi-entry data below is not offered to it.
        if (m_receivedSync && m_receivedSync(event)) return true;
        DeliverGameData(data);
        return true;
    }
    // The type tag is all that justifies the unchecked cast, so it must match the event's real
    // class. True means consumed, even when the channel does not exist and the data is dropped.
    if (event.type == SessionEvent::kMultiGameDataReceived) {
        DeliverMultiGameData(static_cast<const MultiGameDataReceivedEvent&>(event));
        return true;
    }
    return false;
}

MessageEvent& MessageInternal::BeginEvent(MessageEvent& aside, uint8_t channel)
{
    // A listener that takes events while one is dispatched gets the nested
    // one in `aside`: the kept event is still being read.
    MessageEvent& event = m_dispatching ? aside : m_event;
    // The kept event still holds the last delivery, so both fields are set anew. Its records are
    // left alone, and the caller must overwrite or trim them before Deliver.
    event.channel = channel;
    event.typedCode = 0;
    return event;
}

void MessageInternal::DeliverGameData(const GameDataReceivedEvent& event)
{
    Channel record;
    if (!PrepareMessage(record, event.channel)) return; // dropped (logged)
    // Lives on this call's stack until Deliver returns, so each nested level has an event of its
    // own.
    MessageEvent aside;
    MessageEvent& message = BeginEvent(aside, record.channel);
    // The one record is refilled in place: its byte block is reused.
    if (message.messages.Count() != 1 && !message.messages.Resize(1, MessageInfo())) return;
    MessageInfo& info = message.messages[0];
    info.sender = static_cast<int64_t>(event.peer.id);
    info.sessionId = event.sessionId;
    // A failed copy must not leave the previous message's bytes under the new sender; the record
    // is then delivered empty.
    if (!info.data.Assign(event.data.begin(), event.data.end())) info.data.Clear();
    // Each message counts its payload plus one: 10 bytes add 11.
    Deliver(message, event.data.Count() + 1);
}

void MessageInternal::DeliverMultiGameData(const MultiGameDataReceivedEvent& event)
{
    Channel record;
    if (!PrepareMessage(record, event.channel)) return;
    MessageEvent aside;
    MessageEvent& message = BeginEvent(aside, record.channel);
    // The records of the last event are refilled in place; the count only
    // grows or shrinks by what differs.
    NetworkArray<MessageInfo>& infos = message.messages;
    // Surplus records would otherwise go out again with old contents: with 5 kept and 3 entries,
    // the last 2 are dropped first.
    if (infos.Count() > event.entries.Count()) infos.Resize(event.entries.Count(), MessageInfo());
    uint32_t bytes = 0;
    uint32_t filled = 0;
    for (const auto& entry : event.entries) {
        // With 2 records kept and 3 entries, the first two are refilled and the third is appended.
        // The pointer is used only within this pass, as a later append may move the block.
        MessageInfo* info = filled < infos.Count() ? &infos[filled] : infos.EmplaceBack();
        if (info == nullptr) continue; // the heap refused it room: the message is left out
        ++filled;
        info->sender = static_cast<int64_t>(entry.senderId);
        info->sessionId = event.sessionId;
        // An empty entry still yields a record with its sender, and adds 1 to the count: entries
        // of 4 bytes and none give 5 + 1 = 6.
        if (entry.empty || !info->data.Assign(entry.data.begin(), entry.data.end())) info->data.Clear();
        bytes += info->data.Count() + 1;
    }
    // One event carries all the entries, so the event count rises by one; an event without entries
    // is dispatched too, with no records and 0 bytes.
    Deliver(message, bytes);
}

} // namespace Corvex

/*
 * Carries the game's byte payloads to and from the network library's session. Outgoing bytes are
 * wrapped in a channel message and handed to the message interface; incoming message events are
 * turned into plain PeerMessageEvents for the game's handler. Both directions reuse one stored
 * object and fall back to a fresh one when entered again during a call. BeginSends and EndSends
 * bracket a batch and may be nested. Without a network manager or a given interface, sends do
 * nothing.
 */
#include "Src/GameObj/CorvexPeerSessionPort.h"

#include <optional>
#include <utility>

#include "Src/GameSetup/GameInfoOnline.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "corvex/internal/session/SessionManager.h"

namespace {

// The match session's id for "the current session".
constexpr int64_t kCurrentSession = -1;

} // namespace

// A game payload on one of the game's channels.
class CorvexPeerSessionPort::ChannelMessage final : public Corvex::NetworkMessage {
public:
    // Sets both the channel and the payload, because the same object is filled again for later
    // sends.
    void Fill(uint8_t channel, const std::vector<uint8_t>& bytes)
    {
        m_channel = channel;
        data.Assign(bytes.data(), bytes.data() + bytes.size());
    }
    uint8_t GetChannel() const override { return m_channel; }

private:
    uint8_t m_channel = 0;
};

class CorvexPeerSessionPort::Listener final : public Corvex::MessageListener {
public:
    explicit Listener(std::function<void(const PeerMessageEvent&)> onMessage)
        : Corvex::MessageListener({kChecksumMessageKind, kCommandDataMessageKind}), m_onMessage(std::move(onMessage))
    {}
    void OnEvent(const Corvex::Event& event) override
    {
        // Events of other types come out of the cast as null and are dropped.
        const auto* message = dynamic_cast<const Corvex::MessageEvent*>(&event);
        if (message == nullptr || !m_onMessage) return;
        // The outer handler still holds a reference to m_event, so filling it again here would
        // change the event under its hands.
        if (m_inHandler) {
            // An event dispatched from inside the handler: its own copy.
            m_onMessage(ToPeerMessageEvent(*message));
            return;
        }
        // Every bundle of the game comes this way: into storage kept
        // between events.
        ToPeerMessageEvent(*message, m_event);
        m_inHandler = true;
        m_onMessage(m_event);
        m_inHandler = false;
    }

private:
    std::function<void(const PeerMessageEvent&)> m_onMessage;
    PeerMessageEvent m_event;
    bool m_inHandler = false;
};

// The optional lets one allocation serve many batches: the outermost BeginSends fills it and the
// matching EndSends empties it.
struct CorvexPeerSessionPort::SendBatch {
    std::optional<Corvex::SessionManager::DeferredSends> sends;
};

CorvexPeerSessionPort::CorvexPeerSessionPort(std::function<void(const PeerMessageEvent&)> onMessage)
{
    if (Corvex::NetworkManager::Instance() != nullptr) m_listener = std::make_unique<Listener>(std::move(onMessage));
    // The game takes the session's input once a frame itself.
    if (Corvex::SessionManager* sessions = Corvex::SessionManager::GetInstance()) {
        sessions->SetMainThreadInput(true);
        // Remembers that this object switched the mode on, so the destructor switches it off only
        // in that case.
        m_mainThreadInput = true;
    }
}

// Works on a given message interface and peer source; it makes no listener and leaves the
// session's input mode alone.
CorvexPeerSessionPort::CorvexPeerSessionPort(Corvex::MessageInterface& messages, std::function<uint64_t()> localPeer)
    : m_messages(&messages), m_localPeer(std::move(localPeer))
{}

CorvexPeerSessionPort::~CorvexPeerSessionPort()
{
    m_batch.reset(); // what waits leaves first
    if (!m_mainThreadInput) return;
    if (Corvex::SessionManager* sessions = Corvex::SessionManager::GetInstance()) sessions->SetMainThreadInput(false);
}

Corvex::MessageInterface* CorvexPeerSessionPort::Messages() const
{
    // A given interface takes precedence. Otherwise the manager is looked up on every call, so no
    // pointer to it is kept that could go stale.
    if (m_messages != nullptr) return m_messages;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetMessageInterface() : nullptr;
}

uint64_t CorvexPeerSessionPort::GetLocalPeerId() const
{
    if (m_localPeer) return m_localPeer();
    NetworkSessionState* session = GetNetworkSessionState();
    const uint64_t peer = session ? session->GetLocalPeerId() : NetworkSessionState::kNoPeer;
    // A missing session and a session without a local peer both end up as 0, so callers have one
    // value to test for.
    return peer == NetworkSessionState::kNoPeer ? 0 : peer;
}

template <class Send>
void CorvexPeerSessionPort::SendOnChannel(uint8_t channel, const std::vector<uint8_t>& bytes, Send&& send)
{
    // A send started from inside another send gets its own message, since m_outgoing is still
    // being read by the outer one.
    if (m_sending) {
        ChannelMessage own;
        own.Fill(channel, bytes);
        send(own);
        return;
    }
    if (!m_outgoing) m_outgoing = std::make_unique<ChannelMessage>();
    m_outgoing->Fill(channel, bytes);
    m_sending = true;
    send(*m_outgoing);
    m_sending = false;
}

void CorvexPeerSessionPort::Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes)
{
    if (Corvex::MessageInterface* messages = Messages()) {
        SendOnChannel(kind, bytes,
                      [&](const ChannelMessage& message) { messages->SendMessageToAll(message, kCurrentSession); });
    }
}

void CorvexPeerSessionPort::SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes)
{
    if (Corvex::MessageInterface* messages = Messages()) {
        SendOnChannel(kGameDataMessageKind, bytes,
                      [&](const ChannelMessage& message) { messages->SendMessage(message, peer, kCurrentSession); });
    }
}

void CorvexPeerSessionPort::BeginSends()
{
    // The depth is counted even when no batch can be opened, so each EndSends still pairs with its
    // BeginSends.
    if (m_batchDepth++ > 0) return;
    // Only the manager's own channels go through its session layer.
    Corvex::SessionManager* sessions = m_messages == nullptr ? Corvex::SessionManager::GetInstance() : nullptr;
    if (sessions == nullptr) return;
    if (!m_batch) m_batch = std::make_unique<SendBatch>();
    m_batch->sends.emplace(sessions);
}

void CorvexPeerSessionPort::EndSends()
{
    // A call without a matching BeginSends stops at the zero test, before the decrement. With two
    // nested batches the depth goes 2, 1, 0, and only the last step ends the deferral.
    if (m_batchDepth == 0 || --m_batchDepth > 0) return;
    if (m_batch) m_batch->sends.reset();
}

bool CreateGameDataChannel()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    // False without a manager, in which case no channel is created.
    return manager != nullptr && manager->GetMessageInterface().CreateChannel(kGameDataMessageKind, true, true);
}

bool DestroyGameDataChannel()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr && manager->GetMessageInterface().DestroyChannel(kGameDataMessageKind);
}

PeerMessageEvent ToPeerMessageEvent(const Corvex::MessageEvent& event)
{
    PeerMessageEvent out;
    ToPeerMessageEvent(event, out);
    return out;
}

void ToPeerMessageEvent(const Corvex::MessageEvent& event, PeerMessageEvent& out)
{
    out.kind = event.channel;
    // Entries that were already there keep their old contents and storage, so each field must be
    // overwritten below; a field added to Entry has to be set here too, or it would carry over
    // from an earlier event.
    out.entries.resize(event.messages.Count());
    size_t i = 0;
    for (const Corvex::MessageInfo& message : event.messages) {
        PeerMessageEvent::Entry& entry = out.entries[i++];
        entry.peer = static_cast<uint64_t>(message.sender);
        entry.bytes.assign(message.data.begin(), message.data.end());
    }
}

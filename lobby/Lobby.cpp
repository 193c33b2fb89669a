#include "lobby/Lobby.h"

#include <algorithm>

#include "Src/GameObj/ApplicationServices.h"

namespace {
// Up to this many listeners a delivery needs no allocation.
constexpr size_t kListenerSnapshotBuffer = 128;
} // namespace

std::unique_ptr<Lobby> Lobby::Create(int32_t kind)
{
    switch (kind) {
    case kLAN: return std::make_unique<LobbyLAN>();
    case kGameSpy: return std::make_unique<LobbyGameSpy>();
    case kDirectConnection: return std::make_unique<LobbyDirectConnection>();
    default: return nullptr;
    }
}

Lobby::~Lobby()
{
    // Handlers go in list order; listeners are neither told nor deleted.
    for (auto& handler : m_handlers) {
        handler.reset();
    }
}

void Lobby::SendLobbyData(uint64_t peerId, const std::vector<uint8_t>& bytes)
{
    (void)peerId;
    (void)bytes;
}

template <class Fn>
void Lobby::ForEachHandler(Fn&& fn)
{
    const size_t count = m_handlers.size();
    for (size_t i = 0; i < count && i < m_handlers.size(); ++i) {
        LobbyHandler& handler = *m_handlers[i];
        // The flag is read again after IsExclusive: a handler may clear it
        // there and then fall through to the IsActive test.
        bool passes = m_exclusive && handler.IsExclusive();
        if (!passes && !m_exclusive) {
            passes = handler.IsActive();
        }
        if (passes) {
            fn(handler);
        }
    }
}

void Lobby::OnOnlineEvent(const Corvex::Event& event)
{
    ForEachHandler([&event](LobbyHandler& h) { h.OnOnlineEvent(event); });
}

void Lobby::OnNetEvent(const Net::Event& event)
{
    ForEachHandler([&event](LobbyHandler& h) { h.OnNetEvent(event); });
}

void Lobby::HandleInputEvent(const LobbyInputEvent& event)
{
    if (event.GetCode() == LIE_StopGame) {
        m_exclusive = false; // every active handler must see the stop
    }
    ForEachHandler([&event](LobbyHandler& h) { h.HandleInputEvent(event); });
}

void Lobby::PostOutputEvent(const LobbyOutputEvent& event)
{
    if (m_listeners.empty()) {
        // A connection lost while no form listens still closes the session.
        if (event.GetCode() == LOE_Disconnected) {
            ApplicationServices* app = ApplicationServices::Instance();
            if (app != nullptr && app->IsInFrontEnd()) {
                app->CloseNetSession();
            }
        }
        return;
    }
    // Snapshot: listeners removed meanwhile are skipped, added ones wait
    // for the next record.
    LobbyListener* buffer[kListenerSnapshotBuffer];
    std::vector<LobbyListener*> heap;
    LobbyListener** snapshot = buffer;
    const size_t count = m_listeners.size();
    if (count > kListenerSnapshotBuffer) {
        heap = m_listeners;
        snapshot = heap.data();
    } else {
        std::copy(m_listeners.begin(), m_listeners.end(), buffer);
    }
    for (size_t i = 0; i < count; ++i) {
        LobbyListener* listener = snapshot[i];
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->OnLobbyEvent(event);
        }
    }
}

void Lobby::AddListener(LobbyListener* listener)
{
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void Lobby::RemoveListener(LobbyListener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end()) {
        m_listeners.erase(it);
    }
}

void Lobby::AddHandler(std::unique_ptr<LobbyHandler> handler)
{
    if (handler) {
        m_handlers.push_back(std::move(handler));
    }
}

namespace {

// The prologue of the LAN and direct-connection lobbies: no patch service
// behind them, and their lobby system is connected from the start.
void LocalLobbyPrologue(Lobby& lobby, bool& firstThink, const LobbyInputEvent& event)
{
    if (event.GetCode() == LIE_CheckForPatch) {
        lobby.PostOutputEvent(LobbyOutputEvent_PatchQueryResult());
    } else if (event.GetCode() == LIE_Think && firstThink) {
        firstThink = false;
        lobby.PostOutputEvent(LobbyOutputEvent_LobbySystemConnectionResult(0));
    }
}

} // namespace

LobbyLAN::LobbyLAN() = default;

void LobbyLAN::HandleInputEvent(const LobbyInputEvent& event)
{
    LocalLobbyPrologue(*this, m_firstThink, event);
    Lobby::HandleInputEvent(event);
}

LobbyDirectConnection::LobbyDirectConnection() = default;

void LobbyDirectConnection::HandleInputEvent(const LobbyInputEvent& event)
{
    LocalLobbyPrologue(*this, m_firstThink, event);
    Lobby::HandleInputEvent(event);
}

LobbyGameSpy::LobbyGameSpy() = default;

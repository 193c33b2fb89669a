#pragma once
// Corvex::ILobbyRelay: a relay server that carries a session's traffic
// between machines that cannot reach each other directly (the battle-server
// relay over TCP is one; it arrives with later work). The session owns its
// relay; peers send through it (Peer::Send wraps their envelopes in a
// LobbyRelayMessage) and the relay hands every packet it receives to its
// listener, which gives it to the sending peer's relay receive path.
//
// Reconnection: the constructor reads the client settings
// "CX_EnableReconnections" (enabled when not 0; 1 when empty) and
// "CX_ClientReconnectMS" (15000 when empty). The reconnection callbacks are
// installed only when reconnections are enabled.
//
// Threads: every operation runs under the session manager's mutex.
#include <cstdint>
#include <functional>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

class ILobbyRelay : public SessionMemoryPool {
public:
    // Receives every packet from the relay server.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnRelayPacket(const shared_ptr<Packet>& packet) = 0;
    };

    // An object and one of its member functions, as the session hands them
    // over; calling an empty callback does nothing.
    template <typename... Args>
    class Callback {
    public:
        Callback() = default;
        template <typename T>
        Callback(T* object, void (T::*method)(Args...))
            : m_call(object != nullptr
                         ? std::function<void(Args...)>([object, method](Args... args) { (object->*method)(args...); })
                         : std::function<void(Args...)>())
        {}
        void operator()(Args... args) const
        {
            if (m_call) m_call(args...);
        }
        explicit operator bool() const { return bool(m_call); }

    private:
        std::function<void(Args...)> m_call;
    };

    // A member function that answers a count: the session's received
    // count, which the relay reports to the server when it reconnects.
    class CountQuery {
    public:
        CountQuery() = default;
        template <typename T, typename R>
        CountQuery(T* object, R (T::*method)())
            : m_call(object != nullptr ? std::function<uint32_t()>(
                                             [object, method]() { return static_cast<uint32_t>((object->*method)()); })
                                       : std::function<uint32_t()>())
        {}
        // 0 when empty.
        uint32_t operator()() const { return m_call ? m_call() : 0; }
        explicit operator bool() const { return bool(m_call); }

    private:
        std::function<uint32_t()> m_call;
    };

    ILobbyRelay();
    virtual ~ILobbyRelay() = default;
    virtual bool IsConnected() const = 0;
    virtual bool IsReconnecting() const = 0;
    // Sends one packet to the relay server; false when it cannot be queued.
    // It may wait in the relay until its next Process or Flush.
    virtual bool Send(const uint8_t* bytes, uint32_t length) = 0;
    virtual void Process() = 0;
    // Writes what Send left waiting. A relay that writes at once has
    // nothing to do.
    virtual void Flush() {}
    // Flushes its owner's relay at the end of a scope (a session's pass,
    // with its early returns); nothing while the owner holds no relay, and
    // a relay the owner dropped or replaced inside the scope is not touched.
    class ScopedFlush {
    public:
        explicit ScopedFlush(const OwningPtr<ILobbyRelay>& owner) : m_owner(owner), m_relay(owner.Get()) {}
        ~ScopedFlush()
        {
            if (m_relay != nullptr && m_owner.Get() == m_relay) m_relay->Flush();
        }
        ScopedFlush(const ScopedFlush&) = delete;
        ScopedFlush& operator=(const ScopedFlush&) = delete;

    private:
        const OwningPtr<ILobbyRelay>& m_owner;
        ILobbyRelay* m_relay;
    };
    // True when the relay carries the session's game data (the battle-server
    // relay), not only its lobby traffic.
    virtual bool CarriesGameData() const = 0;
    // The socket the relay reads, for a thread that waits for the session's
    // input to watch beside the transport's (-1: none to watch now).
    virtual int GetReceiveHandle() const { return -1; }

    void SetListener(Listener* listener) { m_listener = listener; }
    Listener* GetListener() const { return m_listener; }
    void SetReconnectBeginCallback(Callback<> callback);
    // With the count of packets the server had received.
    void SetReconnectCompleteCallback(Callback<uint32_t> callback);
    void SetReceivedCountCallback(Callback<uint32_t> callback);
    // The count the relay asks for when it reconnects (installed whether or
    // not reconnections are enabled).
    void SetReceivedCountCallback(CountQuery query) { m_receivedCountQuery = query; }

    bool ReconnectionsEnabled() const { return m_reconnectionsEnabled; }
    int32_t GetReconnectMS() const { return m_reconnectMS; }

protected:
    Listener* m_listener = nullptr; // not owned: the session's
    Callback<> m_reconnectBegin;
    Callback<uint32_t> m_reconnectComplete;
    Callback<uint32_t> m_receivedCount;
    CountQuery m_receivedCountQuery;
    bool m_reconnectionsEnabled = true;
    int32_t m_reconnectMS = 15000;
};

} // namespace Corvex

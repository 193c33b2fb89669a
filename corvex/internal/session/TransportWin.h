#pragma once
// Corvex::WinTransport: the transport over UDP sockets (the name is the
// product's; the sockets are the platform's, reached through Boost.Asio in
// TransportWin.cpp only).
//
// Two sockets:
// - the broadcast socket, UDP port 6112 on every interface, where LAN
//   announcements arrive. It is taken exclusively when the port is free;
//   when another program holds it, the transport tries again sharing the
//   port (which works when the holder shares too) and otherwise runs
//   without it.
// - the game-traffic socket: on the given port when it is neither 0 nor
//   6112 (a random port when that fails); else the broadcast socket itself
//   when that one was taken exclusively; else a random port.
// Both are non-blocking and both are read by the receive pass; datagrams go
// out and come in by batches of one system call each (sendmmsg, recvmmsg),
// except a lone one going out (sendto) and the read of a pass of one
// datagram per socket (after a readiness wait: recvfrom). A pass that drains
// the game socket starts with the batch call, whose short count says the
// socket is empty without the empty read a plain call would need. A socket
// that cannot be opened is logged and the transport carries on without it
// (a transport without a game-traffic socket sends nothing). The
// game-traffic socket keeps the system's errors (IP_RECVERR): a port that
// refused one of our datagrams (ICMP port unreachable from that host) is
// reported to the transport for the exact address the datagram went to.
#include <cstdint>
#include <memory>

#include "corvex/internal/session/Transport.h"

namespace Corvex {

class WinTransport final : public Transport {
public:
    static constexpr uint16_t kBroadcastPort = 6112;

    struct Options {
        uint16_t gamePort = 0;
        // 0: no broadcast socket (tools that never look for LAN games).
        uint16_t broadcastPort = kBroadcastPort;
        // The interface the game-traffic socket binds to; 0 is every one.
        // Tests bind 127.0.0.1 (0x7F000001).
        uint32_t bindHost = 0;
    };

    WinTransport(EventHandler* handler, const Options& options, const char* logOption);
    ~WinTransport() override;

    // The game-traffic socket's address: its bound host, or, bound to every
    // interface, the first interface that is up and not loopback (127.0.0.1
    // without one); port 0 without a socket.
    shared_ptr<Address> GetOwnAddress() const override;
    // 127.0.0.1 for a loopback remote (unless bound to another host), else
    // GetOwnAddress.
    shared_ptr<Address> GetOwnAddressFor(const Address& remote) const override;
    uint16_t GetGamePort() const;
    bool HasBroadcastSocket() const;
    bool SharesBroadcastPort() const;
    // The game-traffic socket and the broadcast socket, those that are open.
    uint32_t GetReceiveHandles(int* handles, uint32_t capacity) const override;

protected:
    SendResult SendDatagram(const Address& to, const uint8_t* data, uint32_t length) override;
    void SendDatagrams(const OutgoingDatagram* datagrams, uint32_t count, SendResult* results) override;
    int32_t ReceiveDatagram(uint8_t* buffer, uint32_t capacity, uint32_t& host, uint16_t& port) override;

private:
    // Empties the game socket's error queue into HandleUnreachable.
    void TakeSocketErrors();

    struct Sockets; // the Asio objects, known only to TransportWin.cpp
    std::unique_ptr<Sockets> m_sockets;
    uint32_t m_bindHost = 0;
};

// The session manager's factory: a WinTransport on the session heap with the
// standard broadcast port, or null when the session heap cannot supply it.
// `port` is the "-port" option (0 when absent), `logOption` the text of
// "-transportlog".
Transport* CreateTransport(Transport::EventHandler* handler, uint16_t port, const char* logOption);

} // namespace Corvex

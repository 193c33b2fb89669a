#include "corvex/internal/session/TransportWin.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/socket_base.hpp>
#include <new>

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace asio = boost::asio;
using asio::ip::udp;

struct WinTransport::Sockets {
    asio::io_context context;
    udp::socket broadcast{context};
    udp::socket game{context};
    bool gameOnBroadcast = false;
    bool shared = false;
    int32_t receiveTurn = 0; // alternates between the sockets when both are open
};

namespace {

// Opens `socket` on `host`:`port`, non-blocking; false (socket closed) on
// any failure, with the reason in `error`.
bool OpenSocket(udp::socket& socket, uint32_t host, uint16_t port, bool shared, bool broadcast,
                boost::system::error_code& error)
{
    socket.open(udp::v4(), error);
    if (error) return false;
    if (shared) socket.set_option(asio::socket_base::reuse_address(true), error);
    if (!error && broadcast) socket.set_option(asio::socket_base::broadcast(true), error);
    if (!error) socket.bind(udp::endpoint(asio::ip::address_v4(host), port), error);
    if (!error) socket.non_blocking(true, error);
    if (error) {
        boost::system::error_code ignored;
        socket.close(ignored);
        return false;
    }
    return true;
}

} // namespace

WinTransport::WinTransport(EventHandler* handler, const Options& options, const char* logOption)
    : Transport(handler, logOption), m_sockets(new Sockets), m_bindHost(options.bindHost)
{
    Sockets& s = *m_sockets;
    boost::system::error_code error;
    if (options.broadcastPort != 0) {
        if (!OpenSocket(s.broadcast, 0, options.broadcastPort, false, true, error)) {
            if (error == asio::error::address_in_use) {
                NetworkLog("WinTransport - CreateSocket broadcast port previously in use, trying for a shared port");
                s.shared = OpenSocket(s.broadcast, 0, options.broadcastPort, true, true, error);
            }
            if (!s.broadcast.is_open()) {
                NetworkLog("WinTransport - unable to open the broadcast socket on %hu: %s", options.broadcastPort,
                           error.message().c_str());
            }
        }
    }
    const uint16_t gamePort = options.gamePort;
    if (gamePort != 0 && gamePort != options.broadcastPort) {
        if (OpenSocket(s.game, options.bindHost, gamePort, false, false, error)) {
            NetworkLog("WinTransport - running game traffic over %hu", gamePort);
            return;
        }
        NetworkLog("WinTransport - unable to run game traffic over %hu, defaulting to random port", gamePort);
    } else if (s.broadcast.is_open() && !s.shared) {
        s.gameOnBroadcast = true;
        NetworkLog("WinTransport - running game traffic over %hu", options.broadcastPort);
        return;
    }
    if (OpenSocket(s.game, options.bindHost, 0, false, false, error)) {
        NetworkLog("WinTransport - running game traffic over random port %hu", GetGamePort());
    } else {
        NetworkLog("WinTransport - unable to open a game traffic socket: %s", error.message().c_str());
    }
}

WinTransport::~WinTransport() = default;

uint16_t WinTransport::GetGamePort() const
{
    const udp::socket& socket = m_sockets->gameOnBroadcast ? m_sockets->broadcast : m_sockets->game;
    if (!socket.is_open()) return 0;
    boost::system::error_code error;
    const udp::endpoint local = socket.local_endpoint(error);
    return error ? 0 : local.port();
}

bool WinTransport::HasBroadcastSocket() const
{
    return m_sockets->broadcast.is_open();
}

bool WinTransport::SharesBroadcastPort() const
{
    return m_sockets->shared;
}

shared_ptr<Address> WinTransport::GetOwnAddress() const
{
    const uint32_t host = m_bindHost != 0 ? m_bindHost : 0x7F000001;
    return MakeAddress(host, GetGamePort());
}

Transport::SendResult WinTransport::SendDatagram(const Address& to, const uint8_t* data, uint32_t length)
{
    udp::socket& socket = m_sockets->gameOnBroadcast ? m_sockets->broadcast : m_sockets->game;
    if (!socket.is_open()) return SendResult::Failed;
    boost::system::error_code error;
    socket.send_to(asio::buffer(data, length), udp::endpoint(asio::ip::address_v4(to.GetHost()), to.GetPort()), 0,
                   error);
    if (error == asio::error::would_block || error == asio::error::try_again || error == asio::error::no_buffer_space) {
        return SendResult::Blocked;
    }
    return error ? SendResult::Failed : SendResult::Sent;
}

int32_t WinTransport::ReceiveDatagram(uint8_t* buffer, uint32_t capacity, uint32_t& host, uint16_t& port)
{
    Sockets& s = *m_sockets;
    // The broadcast socket first on every other call, so neither socket can
    // starve the other within a pass.
    udp::socket* sockets[2] = {&s.game, &s.broadcast};
    if (s.gameOnBroadcast) sockets[0] = nullptr;
    if ((s.receiveTurn++ & 1) != 0) std::swap(sockets[0], sockets[1]);
    for (udp::socket* socket : sockets) {
        if (socket == nullptr || !socket->is_open()) continue;
        // Several attempts: an ICMP error left by an earlier send (a port
        // that was closed) surfaces as one failed receive and is skipped.
        for (int attempt = 0; attempt < 4; ++attempt) {
            boost::system::error_code error;
            udp::endpoint from;
            // MSG_TRUNC: a datagram longer than the buffer reports its full length.
            const size_t length = socket->receive_from(asio::buffer(buffer, capacity), from, MSG_TRUNC, error);
            if (error == asio::error::would_block || error == asio::error::try_again) break;
            if (error) continue;
            if (!from.address().is_v4()) break;
            host = from.address().to_v4().to_uint();
            port = from.port();
            return static_cast<int32_t>(length);
        }
    }
    return -1;
}

Transport* CreateTransport(Transport::EventHandler* handler, uint16_t port, const char* logOption)
{
    void* block = SessionMalloc(sizeof(WinTransport));
    if (block == nullptr) {
        DiagnosticHook("transport allocation failed", int64_t(sizeof(WinTransport)));
        return nullptr;
    }
    WinTransport::Options options;
    options.gamePort = port;
    return ::new (block) WinTransport(handler, options, logOption);
}

} // namespace Corvex

#include "corvex/internal/session/TransportWin.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/socket_base.hpp>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

// Batched datagram calls (sendmmsg, recvmmsg): one system call for many
// datagrams, which is most of the cost of a busy transport.
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "Engine/Win/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace asio = boost::asio;
using asio::ip::udp;

struct WinTransport::Sockets {
    static constexpr uint32_t kBatch = 32;
    static constexpr uint32_t kSlot = Transport::kLargestDatagram + 1;

    asio::io_context context;
    udp::socket broadcast{context};
    udp::socket game{context};
    bool gameOnBroadcast = false;
    bool shared = false;

    // Datagrams read by one recvmmsg and not yet handed out.
    uint8_t buffers[kBatch][kSlot];
    sockaddr_in sources[kBatch];
    uint32_t lengths[kBatch];
    uint32_t batchCount = 0;
    uint32_t batchNext = 0;
    // The recvmmsg headers over those slots, set up once; each call resets
    // only what the kernel writes back.
    iovec pieces[kBatch];
    mmsghdr messages[kBatch];

    // Headers the last recvmmsg wrote back (the kernel touches only the
    // slots it filled): only those are reset before the next call.
    uint32_t headersUsed = kBatch;
    // Where the receive pass is: 0 the game socket may hold more, 1 it was
    // drained and the broadcast socket is next, 2 the pass is over.
    int32_t stage = 0;
    // Datagrams of this pass read by the plain call, in a pass of one
    // datagram a socket: it takes a single datagram and leaves. A pass that
    // drains takes the batch call from the first read: what waits and the
    // news that nothing more does come back from one call, where a plain
    // read needs a second, empty one (about a microsecond of system call on
    // loopback, in every frame of a game).
    static constexpr uint32_t kSingleReads = 2;
    uint32_t singleReads = 0;

    udp::socket& GameSocket() { return gameOnBroadcast ? broadcast : game; }

    // Takes every error the system queued on the game socket; for each
    // datagram of ours that a port refused, `refused` with its address.
    template <typename Refused>
    void TakeErrors(Refused&& refused);

    Sockets()
    {
        std::memset(messages, 0, sizeof(messages));
        for (uint32_t i = 0; i < kBatch; ++i) {
            pieces[i].iov_base = buffers[i];
            pieces[i].iov_len = kSlot;
            messages[i].msg_hdr.msg_name = &sources[i];
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
    }
};

namespace {

constexpr uint32_t kLoopbackHost = 0x7F000001;
constexpr int kSocketBufferBytes = 1024 * 1024;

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
    if (!error) {
        // Room for a full send window of datagrams arriving between two
        // receive passes; the system may grant less, which only costs resends.
        boost::system::error_code ignored;
        socket.set_option(asio::socket_base::receive_buffer_size(kSocketBufferBytes), ignored);
        socket.set_option(asio::socket_base::send_buffer_size(kSocketBufferBytes), ignored);
    }
    if (!error) socket.non_blocking(true, error);
    if (error) {
        boost::system::error_code ignored;
        socket.close(ignored);
        return false;
    }
    return true;
}

// The system keeps errors of an unconnected UDP socket only when asked
// (IP_RECVERR): each then waits on the socket's error queue with the
// address the refused datagram was sent to. That is how a program that is
// gone is told apart from one that is only silent.
void AskForErrors(udp::socket& socket)
{
    const int on = 1;
    if (::setsockopt(socket.native_handle(), IPPROTO_IP, IP_RECVERR, &on, sizeof(on)) != 0) {
        NetworkLog("WinTransport - the socket keeps no errors (%d): closed ports go unseen", errno);
    }
}

} // namespace

template <typename Refused>
void WinTransport::Sockets::TakeErrors(Refused&& refused)
{
    udp::socket& socket = GameSocket();
    if (!socket.is_open()) return;
    // Bounded: the queue is as long as the socket's buffer allows.
    for (int taken = 0; taken < 256; ++taken) {
        sockaddr_in target;
        uint8_t ignored[64];
        iovec piece{ignored, sizeof(ignored)};
        alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(sock_extended_err) + sizeof(sockaddr_in))];
        msghdr message;
        std::memset(&message, 0, sizeof(message));
        std::memset(&target, 0, sizeof(target));
        message.msg_name = &target;
        message.msg_namelen = sizeof(target);
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        if (::recvmsg(socket.native_handle(), &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
        if (message.msg_namelen < sizeof(target) || target.sin_family != AF_INET) continue;
        for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
            if (part->cmsg_level != IPPROTO_IP || part->cmsg_type != IP_RECVERR) continue;
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(part), sizeof(error));
            // Port unreachable, from the machine the datagram went to (a
            // router's report, or one about a whole host, is no word on
            // the program).
            if (error.ee_origin != SO_EE_ORIGIN_ICMP || error.ee_type != 3 || error.ee_code != 3) continue;
            if (part->cmsg_len < CMSG_LEN(sizeof(error) + sizeof(sockaddr_in))) continue;
            sockaddr_in offender;
            std::memcpy(&offender, CMSG_DATA(part) + sizeof(error), sizeof(offender));
            if (offender.sin_family != AF_INET || offender.sin_addr.s_addr != target.sin_addr.s_addr) continue;
            refused(ntohl(target.sin_addr.s_addr), ntohs(target.sin_port));
        }
    }
}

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
            AskForErrors(s.game);
            return;
        }
        NetworkLog("WinTransport - unable to run game traffic over %hu, defaulting to random port", gamePort);
    } else if (s.broadcast.is_open() && !s.shared) {
        s.gameOnBroadcast = true;
        NetworkLog("WinTransport - running game traffic over %hu", options.broadcastPort);
        AskForErrors(s.broadcast);
        return;
    }
    if (OpenSocket(s.game, options.bindHost, 0, false, false, error)) {
        NetworkLog("WinTransport - running game traffic over random port %hu", GetGamePort());
        AskForErrors(s.game);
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

uint32_t WinTransport::GetReceiveHandles(int* handles, uint32_t capacity) const
{
    uint32_t count = 0;
    udp::socket& game = m_sockets->GameSocket();
    if (count < capacity && game.is_open()) handles[count++] = game.native_handle();
    if (count < capacity && !m_sockets->gameOnBroadcast && m_sockets->broadcast.is_open()) {
        handles[count++] = m_sockets->broadcast.native_handle();
    }
    return count;
}

shared_ptr<Address> WinTransport::GetOwnAddress() const
{
    uint32_t host = m_bindHost;
    if (host == 0) host = Win::GetFirstExternalHost();
    if (host == 0) host = kLoopbackHost;
    return MakeAddress(host, GetGamePort());
}

shared_ptr<Address> WinTransport::GetOwnAddressFor(const Address& remote) const
{
    // A socket bound to every interface answers a loopback remote from
    // loopback: that is the address the remote sees.
    if (m_bindHost == 0 && (remote.GetHost() >> 24) == 127) return MakeAddress(kLoopbackHost, GetGamePort());
    return GetOwnAddress();
}

Transport::SendResult WinTransport::SendDatagram(const Address& to, const uint8_t* data, uint32_t length)
{
    udp::socket& socket = m_sockets->GameSocket();
    if (!socket.is_open()) return SendResult::Failed;
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(to.GetHost());
    target.sin_port = htons(to.GetPort());
    if (::sendto(socket.native_handle(), data, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target),
                 sizeof(target)) >= 0) {
        return SendResult::Sent;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS ? SendResult::Blocked : SendResult::Failed;
}

void WinTransport::SendDatagrams(const OutgoingDatagram* datagrams, uint32_t count, SendResult* results)
{
    udp::socket& socket = m_sockets->GameSocket();
    constexpr uint32_t kBatch = 64;
    sockaddr_in targets[kBatch];
    iovec pieces[kBatch];
    mmsghdr messages[kBatch];
    uint32_t done = 0;
    while (done < count) {
        if (!socket.is_open()) {
            results[done++] = SendResult::Failed;
            continue;
        }
        const uint32_t n = std::min(count - done, kBatch);
        for (uint32_t i = 0; i < n; ++i) {
            const OutgoingDatagram& datagram = datagrams[done + i];
            std::memset(&targets[i], 0, sizeof(targets[i]));
            targets[i].sin_family = AF_INET;
            targets[i].sin_addr.s_addr = htonl(datagram.to->GetHost());
            targets[i].sin_port = htons(datagram.to->GetPort());
            pieces[i].iov_base = const_cast<uint8_t*>(datagram.data);
            pieces[i].iov_len = datagram.length;
            std::memset(&messages[i], 0, sizeof(messages[i]));
            messages[i].msg_hdr.msg_name = &targets[i];
            messages[i].msg_hdr.msg_namelen = sizeof(targets[i]);
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // A lone datagram (a round trip's message or answer) takes the
        // plain call, which the kernel handles with less set-up.
        const int sent = n == 1 ? (::sendto(socket.native_handle(), pieces[0].iov_base, pieces[0].iov_len, MSG_DONTWAIT,
                                            reinterpret_cast<const sockaddr*>(&targets[0]), sizeof(targets[0])) >= 0
                                       ? 1
                                       : -1)
                                : ::sendmmsg(socket.native_handle(), messages, n, MSG_DONTWAIT);
        if (sent > 0) {
            for (int i = 0; i < sent; ++i) results[done++] = SendResult::Sent;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            while (done < count) results[done++] = SendResult::Blocked;
            return;
        }
        // The first datagram of the batch failed for good (an unreachable
        // address, say): skip it and go on with the rest.
        results[done++] = SendResult::Failed;
    }
}

int32_t WinTransport::ReceiveDatagram(uint8_t* buffer, uint32_t capacity, uint32_t& host, uint16_t& port)
{
    Sockets& s = *m_sockets;
    int errors = 0;
    // A socket the caller's wait did not find readable is not tried (the
    // places as GetReceiveHandles gives them: the game socket first).
    const bool gameOpen = s.GameSocket().is_open();
    if (s.stage == 0 && s.batchCount == 0 && s.singleReads == 0 && gameOpen && !IsReceiveHandleReady(0)) {
        s.stage = 1;
    }
    for (;;) {
        if (s.batchNext < s.batchCount) {
            const uint32_t i = s.batchNext++;
            host = ntohl(s.sources[i].sin_addr.s_addr);
            port = ntohs(s.sources[i].sin_port);
            std::memcpy(buffer, s.buffers[i], std::min(std::min(s.lengths[i], capacity), Sockets::kSlot));
            return static_cast<int32_t>(s.lengths[i]);
        }
        if (s.stage == 0 && ReadsOnePerSocket() && s.singleReads < Sockets::kSingleReads && s.GameSocket().is_open()) {
            sockaddr_in source;
            socklen_t sourceSize = sizeof(source);
            // MSG_TRUNC: a datagram longer than the buffer reports its full length.
            const ssize_t length =
                ::recvfrom(s.GameSocket().native_handle(), buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&source), &sourceSize);
            if (length >= 0) {
                ++s.singleReads;
                // Anything more is left to the caller's next wait, which
                // finds the socket readable again at once.
                if (ReadsOnePerSocket()) s.stage = 1;
                host = ntohl(source.sin_addr.s_addr);
                port = ntohs(source.sin_port);
                return static_cast<int32_t>(std::min<ssize_t>(length, INT32_MAX));
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && ++errors < 4) {
                TakeSocketErrors(); // as below
                continue;
            }
            s.stage = 1;
            continue;
        }
        if (s.stage == 0) {
            udp::socket& socket = s.GameSocket();
            int received = -1;
            mmsghdr* messages = s.messages;
            if (socket.is_open()) {
                for (uint32_t i = 0; i < s.headersUsed; ++i) {
                    messages[i].msg_hdr.msg_namelen = sizeof(s.sources[i]);
                    messages[i].msg_hdr.msg_flags = 0;
                    messages[i].msg_len = 0;
                }
                // MSG_TRUNC: a datagram longer than its slot reports its full length.
                received =
                    ::recvmmsg(socket.native_handle(), messages, Sockets::kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
                // An error may leave any header touched: all are reset next time.
                s.headersUsed = received >= 0 ? static_cast<uint32_t>(received) : Sockets::kBatch;
                if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && ++errors < 4) {
                    // An error left by an earlier send (a closed port answering
                    // with ICMP) surfaces here once: its details wait on the
                    // error queue, which is emptied before reading on (while
                    // it holds anything the socket stays ready for a wait).
                    TakeSocketErrors();
                    continue;
                }
            }
            if (received > 0) {
                s.batchCount = static_cast<uint32_t>(received);
                s.batchNext = 0;
                for (int i = 0; i < received; ++i) {
                    s.lengths[i] = messages[i].msg_len;
                }
                // Fewer than a full batch: the socket was drained just now.
                if (static_cast<uint32_t>(received) < Sockets::kBatch) s.stage = 1;
                continue;
            }
            s.stage = 1;
            continue;
        }
        if (s.stage == 1) {
            s.stage = 2;
            if (!s.gameOnBroadcast && s.broadcast.is_open() && IsReceiveHandleReady(gameOpen ? 1 : 0)) {
                boost::system::error_code error;
                udp::endpoint from;
                const size_t length = s.broadcast.receive_from(asio::buffer(buffer, capacity), from, MSG_TRUNC, error);
                if (!error && from.address().is_v4()) {
                    host = from.address().to_v4().to_uint();
                    port = from.port();
                    if (!ReadsOnePerSocket()) s.stage = 1; // more may wait there
                    return static_cast<int32_t>(length);
                }
            }
            continue;
        }
        // The pass is over; the next call starts the next one.
        s.stage = 0;
        s.batchCount = s.batchNext = 0;
        s.singleReads = 0;
        return -1;
    }
}

void WinTransport::TakeSocketErrors()
{
    m_sockets->TakeErrors([this](uint32_t host, uint16_t port) { HandleUnreachable(host, port); });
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

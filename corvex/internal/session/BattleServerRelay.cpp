/*
 * Runs a session's TCP link to the relay server on a non-blocking socket; each Process call
 * advances connecting, the hello, reading, pings, writing and reconnecting as far as they can go.
 * Outgoing frames gather in m_unsent through QueueFrame and leave through WriteSocket. Incoming
 * bytes pass from ReadSocket to the Reader, and HandleFrame answers its frames or gives them to
 * the listener. Broken connections end in LoseConnection, which chooses between a retry and the
 * end. It empties both buffers, so code that may have reached it must look at m_socket or m_state
 * again.
 */
#include "corvex/internal/session/BattleServerRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/SessionMessage.h"

namespace Corvex {

namespace RelayFrame {

bool Append(std::vector<uint8_t>& out, const uint8_t* bytes, size_t length)
{
    if (length == 0 || length > kMaxFrame || bytes == nullptr) return false;
    // Low byte first: a length of 300 becomes 0x2C 0x01. The limit of 65535 above is what lets the
    // length fit these two bytes.
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), bytes, bytes + length);
    return true;
}

void Reader::Feed(const uint8_t* bytes, size_t length)
{
    if (m_broken || length == 0) return;
    // Drop what Next has handed out before growing.
    if (m_start > 0 && (m_start == m_bytes.size() || m_start >= 4096)) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

Reader::Result Reader::Next(const uint8_t*& frame, uint32_t& length)
{
    if (m_broken) return Result::kBroken;
    const size_t available = m_bytes.size() - m_start;
    if (available < kLengthSize) return Result::kNeedMore;
    const uint32_t size = uint32_t(m_bytes[m_start]) | (uint32_t(m_bytes[m_start + 1]) << 8);
    if (size == 0) {
        // Clear leaves m_broken set, so later Feeds are ignored and Next keeps answering kBroken.
        // Only a new Reader, as CloseSocket assigns, starts over.
        m_broken = true;
        Clear();
        return Result::kBroken;
    }
    // The length prefix stays unread until the whole frame is there: with 2C 01 and 100 more bytes
    // waiting, m_start does not move and the next call reads 300 again.
    if (available - kLengthSize < size) return Result::kNeedMore;
    frame = m_bytes.data() + m_start + kLengthSize;
    length = size;
    m_start += kLengthSize + size;
    return Result::kFrame;
}

void Reader::Clear()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_start = 0;
}

void PutU32(uint8_t* at, uint32_t value)
{
    // Shifts fix the order as little-endian whatever the machine's own: 0x01020304 is stored as 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU64(uint8_t* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void MakeBind(uint8_t (&out)[kBindSize], uint8_t peerId, uint64_t uid)
{
    out[0] = kBindType;
    out[1] = peerId;
    // Eight bytes from offset 2 fill the array exactly to kBindSize, 10.
    PutU64(out + 2, uid);
}

uint32_t GetU32(const uint8_t* at)
{
    uint32_t value = 0;
    // Starts at the highest byte, so each earlier one moves up by eight bits as the next comes in.
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

uint64_t GetU64(const uint8_t* at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

} // namespace RelayFrame

namespace {

uint32_t NowMS()
{
    // The 32-bit value wraps after about 49.7 days. Times are therefore compared by unsigned
    // difference, which stays right across the wrap: 0x10 - 0xFFFFFFF0 is 32 ms.
    return static_cast<uint32_t>(GetTimeMS());
}

// Bytes read from the socket per Process: a flood cannot hold the network
// thread, the rest waits for the next pass.
constexpr size_t kReadPerProcess = 256 * 1024;
// One read: a busy stream comes in a few large reads, not many small ones.
constexpr size_t kReadSize = 64 * 1024;

} // namespace

BattleServerRelay::BattleServerRelay(const char* host, uint16_t port, int64_t sessionId)
    : m_port(port), m_sessionId(sessionId)
{
    in_addr parsed{};
    if (host == nullptr || inet_pton(AF_INET, host, &parsed) != 1) {
        NetworkLog("BattleServerRelay - bad server address %s", host != nullptr ? host : "(null)");
        // The state stays kDisconnected, so Process returns at once and no socket is ever opened.
        return;
    }
    m_address = parsed.s_addr;
    m_state = kConnecting;
    m_reconnectStart = NowMS();
    // Process measures the connect timeout from this time, for the first connection as for later
    // attempts.
    m_lastAttempt = m_reconnectStart;
    if (!OpenSocket()) {
        NetworkLog("BattleServerRelay - cannot connect to %s:%u", host, unsigned(port));
        m_state = kDisconnected;
    }
}

BattleServerRelay::~BattleServerRelay()
{
    // What the last pass left waiting (a goodbye) goes as far as the socket
    // takes it without waiting; a failure here tells nobody.
    if (m_socket >= 0 && m_socketOpen && m_unsentStart < m_unsent.size()) {
        (void)::send(m_socket, m_unsent.data() + m_unsentStart, m_unsent.size() - m_unsentStart,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    CloseSocket();
}

bool BattleServerRelay::OpenSocket()
{
    CloseSocket();
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0) return false;
    // Frames are already gathered into larger writes here, so TCP's own delay for small segments
    // would only add latency.
    const int one = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = m_address;
    to.sin_port = htons(m_port);
    // EINPROGRESS is the usual answer of a non-blocking connect. Process finds out later how it
    // ended, even when connect succeeds immediately.
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        CloseSocket();
        return false;
    }
    m_socketOpen = false;
    return true;
}

void BattleServerRelay::CloseSocket()
{
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    m_socketOpen = false;
    // Half a frame from the old stream must not be joined to bytes of the next one, and unsent
    // frames must not precede the next hello; so both directions start empty.
    m_reader = RelayFrame::Reader();
    m_unsent.clear();
    m_unsentStart = 0;
}

void BattleServerRelay::BreakConnection()
{
    // While waiting to reconnect there is no socket to break, and a disconnected relay stays as it
    // is.
    if (m_state == kConnected || m_state == kReconnectHandshake || m_state == kConnecting) {
        LoseConnection("broken by request");
    }
}

uint32_t BattleServerRelay::SilenceMS() const
{
    // A setting of 0 or less would leave the server no time to answer at
    // all: the default then.
    return m_reconnectMS > 0 ? static_cast<uint32_t>(m_reconnectMS) : 15000;
}

uint32_t BattleServerRelay::ReceivedCountForServer()
{
    return m_receivedCountQuery ? m_receivedCountQuery() : m_mdatDelivered;
}

void BattleServerRelay::SendHello()
{
    uint8_t hello[RelayFrame::kHelloSize] = {RelayFrame::kHelloType, RelayFrame::kVersion};
    RelayFrame::PutU64(hello + 2, static_cast<uint64_t>(m_sessionId));
    RelayFrame::PutU64(hello + 10, m_token);
    // Offsets 2, 10 and 18 hold eight, eight and four bytes, 22 in all. Without a token there is
    // nothing to resume, so the count is 0.
    RelayFrame::PutU32(hello + 18, m_token != 0 ? ReceivedCountForServer() : 0);
    QueueFrame(hello, sizeof hello);
}

void BattleServerRelay::LoseConnection(const char* why)
{
    const State before = m_state;
    CloseSocket();
    const uint32_t now = NowMS();
    // A first connection that fails, or a server that refused us, is over.
    if (before == kConnecting || !m_reconnectionsEnabled || m_token == 0) {
        NetworkLog("BattleServerRelay - connection lost (%s), disconnected", why);
        m_state = kDisconnected;
        return;
    }
    // Only the loss of a working connection starts the give-up clock and calls m_reconnectBegin. A
    // failed resume attempt goes back to waiting with the old start time, so repeated failures
    // cannot extend the limit.
    if (before == kConnected) {
        NetworkLog("BattleServerRelay - connection lost (%s), reconnecting", why);
        m_reconnectStart = now;
        // Set before the callback, which therefore already sees IsReconnecting.
        m_state = kReconnectWaiting;
        m_reconnectBegin();
    } else {
        m_state = kReconnectWaiting;
    }
    m_lastAttempt = now;
}

bool BattleServerRelay::QueueFrame(const uint8_t* bytes, uint32_t length)
{
    // The prefix counts too: with 1048000 bytes waiting, a frame of 574 reaches the limit of
    // 1048576 exactly and is taken, while one of 575 is refused.
    if (m_unsent.size() - m_unsentStart + RelayFrame::kLengthSize + length > kMaxUnsentBytes) return false;
    if (m_unsentStart > 0 && m_unsentStart == m_unsent.size()) {
        m_unsent.clear();
        m_unsentStart = 0;
    }
    return RelayFrame::Append(m_unsent, bytes, length);
}

NarrowString BattleServerRelay::GetServerAddress() const
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = m_address;
    // m_address is already in network byte order, as inet_ntop expects. If the constructor
    // rejected the host it is 0, and the text begins with 0.0.0.0.
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return NarrowString();
    return NarrowString((std::string(text) + ":" + std::to_string(m_port)).c_str());
}

bool BattleServerRelay::Send(const uint8_t* bytes, uint32_t length)
{
    if (m_state != kConnected || m_socket < 0) return false;
    if (!QueueFrame(bytes, length)) return false;
    if (m_unsent.size() - m_unsentStart >= kWriteAtBytes) WriteSocket();
    // A write that broke the stream lost the frame with it.
    return m_state == kConnected;
}

void BattleServerRelay::Flush()
{
    WriteSocket();
}

void BattleServerRelay::WriteSocket()
{
    while (m_socket >= 0 && m_socketOpen && m_unsentStart < m_unsent.size()) {
        // MSG_NOSIGNAL makes a closed peer show up as an error here; otherwise SIGPIPE could end
        // the process.
        const ssize_t sent = ::send(m_socket, m_unsent.data() + m_unsentStart, m_unsent.size() - m_unsentStart,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // The socket may take part of a frame: of 70000 bytes it might accept 50000, and the
            // next send goes on at exactly that offset. Skipping or repeating a byte would shift
            // the framing for the server.
            m_unsentStart += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        LoseConnection("send failed");
        return;
    }
    if (m_unsentStart == m_unsent.size()) {
        m_unsent.clear();
        m_unsentStart = 0;
    }
}

void BattleServerRelay::ReadSocket()
{
    if (m_receiveBuffer.size() != kReadSize) m_receiveBuffer.resize(kReadSize);
    size_t total = 0;
    // Four full reads of 64 KiB reach the limit of 256 KiB and end the pass.
    while (m_socket >= 0 && total < kReadPerProcess) {
        const ssize_t got = ::recv(m_socket, m_receiveBuffer.data(), m_receiveBuffer.size(), MSG_DONTWAIT);
        if (got > 0) {
            total += static_cast<size_t>(got);
            // Any bytes count as a sign of life, not just ping answers.
            m_lastHeard = NowMS();
            m_reader.Feed(m_receiveBuffer.data(), static_cast<size_t>(got));
            const uint8_t* frame = nullptr;
            uint32_t length = 0;
            RelayFrame::Reader::Result result;
            while ((result = m_reader.Next(frame, length)) == RelayFrame::Reader::Result::kFrame) {
                HandleFrame(frame, length);
                // Handling a frame can close the socket, for example on a refused welcome or a bad
                // ping. That also replaces m_reader, so the loop must not go on with the old
                // stream.
                if (m_socket < 0) return;
            }
            if (result == RelayFrame::Reader::Result::kBroken) {
                LoseConnection("bad frame from the server");
                return;
            }
            // A short read emptied the socket: asking again would only
            // hear that nothing waits.
            if (static_cast<size_t>(got) < m_receiveBuffer.size()) return;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // A recv of 0 means the server closed its side in order; it is treated as a loss like any
        // error.
        LoseConnection(got == 0 ? "closed by the server" : "receive failed");
        return;
    }
}

void BattleServerRelay::HandleWelcome(const uint8_t* frame, uint32_t length)
{
    // The length is tested first because the fields after it are read by fixed offsets. A second
    // welcome on a connected link also fails here, through the state check.
    if (length != RelayFrame::kWelcomeSize || frame[1] != RelayFrame::kVersion ||
        (m_state != kConnecting && m_state != kReconnectHandshake)) {
        LoseConnection("unexpected welcome");
        return;
    }
    if (frame[2] != RelayFrame::kWelcomeAccepted) {
        NetworkLog("BattleServerRelay - the server refused the session");
        // Without a token no later path can try to resume this session.
        m_token = 0;
        CloseSocket();
        m_state = kDisconnected;
        return;
    }
    const uint64_t token = RelayFrame::GetU64(frame + 3);
    const uint32_t serverReceived = RelayFrame::GetU32(frame + 11);
    // Has to be read before m_state is overwritten below.
    const bool resumed = m_state == kReconnectHandshake;
    m_token = token;
    m_state = kConnected;
    m_lastPing = NowMS();
    if (resumed) {
        NetworkLog("BattleServerRelay - reconnected, the server received %u game messages", serverReceived);
        // Called last, with the state already kConnected, because Send refuses frames in any other
        // state.
        m_reconnectComplete(serverReceived);
    }
}

void BattleServerRelay::HandleFrame(const uint8_t* frame, uint32_t length)
{
    // frame[0] exists because the Reader never returns an empty frame. Welcomes and pings are
    // handled before the state check below, so they also work during a handshake.
    switch (frame[0]) {
    case RelayFrame::kHelloType: HandleWelcome(frame, length); return;
    case RelayFrame::kPingType: {
        if (length != RelayFrame::kPingSize) {
            LoseConnection("bad ping");
            return;
        }
        if (frame[1] == RelayFrame::kPingAnswer) {
            // The answer carries our own stamp back, so the two clocks need not agree.
            m_pingMS = NowMS() - RelayFrame::GetU32(frame + 2);
            ++m_pingAnswers;
        } else {
            uint8_t answer[RelayFrame::kPingSize];
            // The copy keeps the stamp, from which the asker works out its round trip; only the
            // kind byte changes.
            std::memcpy(answer, frame, sizeof answer);
            answer[1] = RelayFrame::kPingAnswer;
            QueueFrame(answer, sizeof answer);
        }
        return;
    }
    default: break;
    }
    // Before the welcome nothing else may come.
    if (m_state != kConnected) {
        LoseConnection("data before the welcome");
        return;
    }
    if (frame[0] == SessionMessage::kMultiGameData) ++m_mdatDelivered;
    if (m_listener == nullptr) return;
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> packet = allocator.AllocatePacket();
    if (!packet || !packet->Write(0, frame, length)) {
        NetworkLog("BattleServerRelay - no memory for a packet of %u bytes, dropped", length);
        return;
    }
    m_listener->OnRelayPacket(packet);
}

void BattleServerRelay::Process()
{
    if (m_state == kDisconnected) return;
    const uint32_t now = NowMS();

    if (m_state == kReconnectWaiting) {
        // Checked only between attempts, so one already under way at 60 seconds may still succeed.
        if (now - m_reconnectStart >= kGiveUpMS) {
            NetworkLog("BattleServerRelay - gave up reconnecting after %u ms", now - m_reconnectStart);
            m_token = 0;
            m_state = kDisconnected;
            return;
        }
        if (now - m_lastAttempt < kRetryIntervalMS) return;
        // Noted before the attempt, so an OpenSocket that fails at once is also followed by the
        // 500 ms pause.
        m_lastAttempt = now;
        if (!OpenSocket()) return;
        m_state = kReconnectHandshake;
    }

    if (m_socket >= 0 && !m_socketOpen) {
        pollfd waiting{m_socket, POLLOUT, 0};
        // A timeout of 0 only asks and never waits. The connection attempt gets as long as a
        // silent server would, 15000 ms by default.
        if (::poll(&waiting, 1, 0) <= 0) {
            if (now - m_lastAttempt >= SilenceMS()) LoseConnection("connect timed out");
            return;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // A failed connect also makes poll report the socket, so only SO_ERROR tells success from
        // failure.
        if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            LoseConnection("connect failed");
            return;
        }
        m_socketOpen = true;
        m_lastHeard = now;
        // Queued before the first read, while the buffer is still empty, so the hello is the first
        // frame the server sees.
        SendHello();
    }

    ReadSocket();
    // Reading may have lost the connection or met a refusal; there is then nothing left to ping or
    // write.
    if (m_socket < 0) return;

    if (m_state == kConnected && now - m_lastPing >= kPingIntervalMS) {
        m_lastPing = now;
        uint8_t ping[RelayFrame::kPingSize] = {RelayFrame::kPingType, RelayFrame::kPingAsk};
        RelayFrame::PutU32(ping + 2, now);
        QueueFrame(ping, sizeof ping);
    }
    WriteSocket();
    // Takes a fresh time because ReadSocket may have set m_lastHeard later than `now`. With 1000
    // and 1003 the unsigned difference would be 4294967293 and look like a long silence.
    if (m_socket >= 0 && NowMS() - m_lastHeard >= SilenceMS()) {
        LoseConnection("the server was silent");
    }
}

} // namespace Corvex

/*
 * Lets tools on the same machine talk to the game's AI players over TCP without making the game
 * wait. The manager's Update accepts a waiting tool and has the open connections receive; arriving
 * bytes gather in m_receive, are cut into messages, and are answered, broadcast or passed to the
 * attached AI player. Outgoing messages queue in m_outgoing, and Flush writes as much as the
 * socket takes. On the wire a message is a length, a type and a payload, where the length counts
 * the type and payload but not itself. A connection that closes stays in the manager's list until
 * a later Update erases it.
 */
#include "Src/GameObj/AIRemoteTool.h"

#include "Engine/Debug/Debug.h"
#include "Mods/ModApi/AIPlayer.h"
#include "Src/GameObj/GameAI.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t kToolWarning = 0x4149;

// Claimed by the first manager made while it is null, and cleared only by that same manager's
// destructor.
AIRemoteToolManager* s_toolManager = nullptr;

// Writes the low byte first whatever the host's byte order: 0x4149 becomes 49 41 00 00.
void PutU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

bool SetNonBlocking(int fd)
{
    // The flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool WouldBlock(int error)
{
    // EINTR counts too: an interrupted call is tried again later instead of costing the
    // connection.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

namespace AIRemoteTool {

// The encoders return the bytes written, or 0 when the room is too small. The decoders return the
// bytes read and throw when the input is too short.
size_t EncodeUInt32(uint32_t value, void* out, size_t room)
{
    if (room < 4) return 0;
    PutU32(static_cast<uint8_t*>(out), value);
    return 4;
}

size_t DecodeUInt32(const void* in, size_t size, uint32_t& value)
{
    if (size < 4) throw std::runtime_error("Buffer too small for UInt32 value.");
    value = GetU32(static_cast<const uint8_t*>(in));
    return 4;
}

size_t EncodeBool(bool value, void* out, size_t room)
{
    if (room < 1) return 0;
    *static_cast<uint8_t*>(out) = value ? 1 : 0;
    return 1;
}

size_t DecodeBool(const void* in, size_t size, bool& value)
{
    if (size < 1) throw std::runtime_error("Buffer too small for bool value.");
    // Every nonzero byte reads as true, not just the 1 that EncodeBool writes.
    value = *static_cast<const uint8_t*>(in) != 0;
    return 1;
}

// The length goes first in 7-bit groups, lowest group first, with the top bit set while more
// follow. A 300-character string starts with AC 02 (44 plus the top bit, then 2), and the result
// is 302.
size_t EncodeString(const std::string& value, void* out, size_t room)
{
    // Four 7-bit groups hold lengths below 2^28.
    if (value.size() >= (size_t{1} << 28)) return 0;
    uint8_t length[4];
    size_t lengthBytes = 0;
    size_t rest = value.size();
    do {
        uint8_t group = static_cast<uint8_t>(rest & 0x7F);
        rest >>= 7;
        if (rest != 0) group |= 0x80;
        length[lengthBytes++] = group;
    } while (rest != 0);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (room < lengthBytes || room - lengthBytes < value.size()) return 0;
    auto* bytes = static_cast<uint8_t*>(out);
    std::memcpy(bytes, length, lengthBytes);
    if (!value.empty()) std::memcpy(bytes + lengthBytes, value.data(), value.size());
    return lengthBytes + value.size();
}

size_t DecodeString(const void* in, size_t size, std::string& value)
{
    const auto* bytes = static_cast<const uint8_t*>(in);
    size_t length = 0;
    size_t used = 0;
    for (;;) {
        // Stops a fifth group, so the shift below is at most 21 and the length stays under 2^28.
        if (used == 4) throw std::runtime_error("Invalid string length value.");
        if (used == size) throw std::runtime_error("Buffer too small for string length value.");
        const uint8_t group = bytes[used];
        length |= static_cast<size_t>(group & 0x7F) << (7 * used);
        ++used;
        if ((group & 0x80) == 0) break;
    }
    if (size - used < length) throw std::runtime_error("Buffer too small for specified size of string.");
    value.assign(reinterpret_cast<const char*>(bytes + used), length);
    return used + length;
}

} // namespace AIRemoteTool

// ---------------------------------------------------------------------------

AIRemoteToolConnection::AIRemoteToolConnection(int socket, AIRemoteToolManager* manager)
    : m_socket(socket), m_manager(manager)
{
    // The connection owns the socket from here on. A negative one gives a connection that is
    // closed from the start.
    if (m_socket < 0) return;
    // The send buffer stands for the socket's largest message.
    int size = 0;
    socklen_t sizeLength = sizeof(size);
    if (getsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &size, &sizeLength) != 0) {
        dbWarningf(kToolWarning, "Error! Can't find max packet size for AIRemoteToolConnection.  Closing connection.");
        Close();
        return;
    }
    if (size > 0) m_maxPacketSize = static_cast<uint32_t>(std::min<int>(size, static_cast<int>(kBufferSize)));
}

AIRemoteToolConnection::~AIRemoteToolConnection()
{
    CloseByGame();
}

// Queues the message and tries to write it at once. True means the connection is still open, not
// that the bytes have left; since a failure closes the connection, callers must check IsOpen
// before relying on it again.
bool AIRemoteToolConnection::Send(uint32_t type, const void* payload, size_t length)
{
    if (!IsOpen()) return false;
    // Testing the length alone first keeps the sum after it from overflowing for a huge length.
    if (length > kMaxQueuedBytes || GetQueuedBytes() + kHeaderSize + length > kMaxQueuedBytes) {
        // The tool has stopped reading; waiting for it would stall the game.
        dbWarningf(kToolWarning, "AIRemoteToolConnection: the tool is not reading its messages.  Closing connection.");
        Close();
        return false;
    }
    if (m_outgoingSent == m_outgoing.size()) {
        m_outgoing.clear();
        m_outgoingSent = 0;
    }
    uint8_t header[kHeaderSize];
    // The added 4 is the type field: a one-byte payload is announced as 5 and takes 9 bytes in the
    // stream.
    PutU32(header, static_cast<uint32_t>(length + 4));
    PutU32(header + 4, type);
    m_outgoing.insert(m_outgoing.end(), header, header + kHeaderSize);
    if (length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        m_outgoing.insert(m_outgoing.end(), bytes, bytes + length);
    }
    Flush();
    return IsOpen();
}

void AIRemoteToolConnection::Flush()
{
    while (IsOpen() && m_outgoingSent < m_outgoing.size()) {
        const size_t piece = std::min<size_t>(m_outgoing.size() - m_outgoingSent, m_maxPacketSize);
        // MSG_NOSIGNAL makes a send to a departed tool fail with an error instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t sent = ::send(m_socket, m_outgoing.data() + m_outgoingSent, piece, MSG_NOSIGNAL);
        if (sent < 0) {
            // When the socket is merely full, the rest stays queued from m_outgoingSent for the
            // next Flush.
            if (!WouldBlock(errno)) Close();
            return;
        }
        m_outgoingSent += static_cast<size_t>(sent);
    }
    if (m_outgoingSent == m_outgoing.size()) {
        m_outgoing.clear();
        m_outgoingSent = 0;
    }
}

void AIRemoteToolConnection::Close()
{
    if (m_socket < 0) return;
    ::shutdown(m_socket, SHUT_RD);
    ::close(m_socket);
    // The -1 marks the connection closed and makes a second Close do nothing. The receive
    // positions are left alone because DecodeMessages may be running; it resets them itself.
    m_socket = -1;
    m_outgoing.clear();
    m_outgoingSent = 0;
}

// The farewell gets a single attempt: Close drops whatever part of the queue Send could not write.
void AIRemoteToolConnection::CloseByGame()
{
    if (!IsOpen()) return;
    Send(Msg_Close, nullptr, 0);
    Close();
}

void AIRemoteToolConnection::Receive()
{
    if (!IsOpen()) return;
    // Moves bytes left over from earlier calls, even when the tool sends nothing new.
    Flush();
    // With no free space recv would be asked for zero bytes and return 0, which below means the
    // tool has gone.
    if (!IsOpen() || m_writePos >= kBufferSize) return;
    const ssize_t received = ::recv(m_socket, m_receive + m_writePos, kBufferSize - m_writePos, 0);
    if (received < 0) {
        if (!WouldBlock(errno)) Close();
        return;
    }
    if (received == 0) {
        // The tool went away.
        Close();
        return;
    }
    m_writePos += static_cast<size_t>(received);
    DecodeGuarded();
}

// Takes bytes from memory through the same decoding as Receive. Input larger than the free space
// closes the connection and none of it is copied.
bool AIRemoteToolConnection::Feed(const void* data, size_t size)
{
    if (size > kBufferSize - m_writePos) {
        Close();
        return false;
    }
    if (size > 0) std::memcpy(m_receive + m_writePos, data, size);
    m_writePos += size;
    DecodeGuarded();
    return true;
}

void AIRemoteToolConnection::DecodeGuarded()
{
    // The read position passes each message before it is handled, so after a
    // failing message decoding goes on with the next one.
    for (;;) {
        // The loop ends because each exception from a handler has already used up one message.
        try {
            DecodeMessages();
            return;
        } catch (const std::exception& error) {
            dbWarningf(kToolWarning, "Exception thrown in DecodeMessages for AIRemoteToolConnection -- (%s).",
                       error.what());
        }
    }
}

// Handles the complete messages and moves an incomplete tail to the front. With 14 bytes holding a
// message of length 4 and the start of one of length 6, the first uses 8 bytes; the other 6 are
// short of the 10 needed, so they move down and m_writePos becomes 6.
void AIRemoteToolConnection::DecodeMessages()
{
    while (m_writePos - m_readPos > 4) {
        const uint8_t* message = m_receive + m_readPos;
        const uint32_t length = GetU32(message);
        if (length > kBufferSize - 4) {
            // Could never fit the buffer: the stream cannot be followed.
            dbWarningf(kToolWarning,
                       "AIRemoteToolConnection: a message of %u bytes is longer than the buffer.  "
                       "Closing connection.",
                       length);
            Close();
            m_readPos = m_writePos = 0;
            return;
        }
        if (m_writePos - m_readPos - 4 < length) break;
        m_readPos += 4 + static_cast<size_t>(length);
        // A length below 4 has no room for a type, so such a message is skipped. The pointer into
        // m_receive stays good during handling because bytes are moved only after the loop.
        if (length >= 4) HandleMessage(message, length);
        // Handling may have closed the connection, through Msg_Close or a failed Send; the
        // remaining input is then dropped.
        if (!IsOpen()) {
            m_readPos = m_writePos = 0;
            return;
        }
    }
    if (m_readPos > 0) {
        std::memmove(m_receive, m_receive + m_readPos, m_writePos - m_readPos);
        m_writePos -= m_readPos;
        m_readPos = 0;
    }
}

void AIRemoteToolConnection::HandleMessage(const uint8_t* message, uint32_t length)
{
    const uint32_t type = GetU32(message + 4);
    const uint8_t* payload = message + kHeaderSize;
    // Cannot wrap, since the caller passes only lengths of at least 4.
    const size_t payloadSize = length - 4;
    switch (type) {
    case Msg_Hello: {
        uint8_t reply[8];
        reply[0] = 1;
        reply[1] = 0;
        reply[2] = 1;
        reply[3] = 0;
        PutU32(reply + 4, static_cast<uint32_t>(kBufferSize));
        Send(Msg_HelloReply, reply, sizeof(reply));
        return;
    }
    case Msg_PauseAll:
    case Msg_ResumeAll: {
        const uint8_t paused = type == Msg_PauseAll ? 1 : 0;
        if (m_manager) {
            // The broadcast reaches the sender as well, so it needs no reply of its own.
            m_manager->Broadcast(Msg_PauseState, &paused, 1);
        } else {
            Send(Msg_PauseState, &paused, 1);
        }
        return;
    }
    case Msg_QueryPause: {
        const uint8_t paused = 0;
        Send(Msg_PauseState, &paused, 1);
        return;
    }
    case Msg_ListAIPlayers: {
        const GameAI* owner = m_manager ? m_manager->GetOwner() : nullptr;
        // Without an owner the tool still gets an answer: a list with count 0.
        const size_t available = owner ? owner->GetAIPlayerCount() : 0;
        // As many ids as the reply buffer holds after the header and count.
        const size_t count = std::min(available, (kBufferSize - kHeaderSize - 4) / 4);
        PutU32(m_reply, static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            PutU32(m_reply + 4 + 4 * i, static_cast<uint32_t>(owner->GetAIPlayer(i)->GetPlayerID()));
        }
        // The payload is the count followed by the ids, so two players make 12 bytes.
        Send(Msg_AIPlayerList, m_reply, 4 + 4 * count);
        return;
    }
    case Msg_Attach: {
        uint32_t playerId = 0;
        // Cleared before decoding, which throws on a payload under 4 bytes: a malformed request
        // leaves the connection detached, not tied to its former player.
        m_attached = nullptr;
        AIRemoteTool::DecodeUInt32(payload, payloadSize, playerId);
        const GameAI* owner = m_manager ? m_manager->GetOwner() : nullptr;
        m_attached = owner ? owner->FindAIPlayer(static_cast<int32_t>(playerId)) : nullptr;
        return;
    }
    case Msg_Close: Close(); return;
    case Msg_HelloReply:
    case Msg_PauseState:
    case Msg_AIPlayerList:
        // The game's own replies: nothing for a tool to send.
        return;
    default: PassToAIPlayer(message, 4 + static_cast<size_t>(length)); return;
    }
}

// Hands over the whole message, length and type included, and expects a reply laid out the same
// way in m_reply. Without an attached player the message is dropped.
void AIRemoteToolConnection::PassToAIPlayer(const uint8_t* message, size_t size)
{
    if (!m_attached) return;
    // A player that writes nothing leaves this length at 0, and the test below then sends no
    // reply.
    std::memset(m_reply, 0, 4);
    m_attached->OnRemoteToolMessage(message, size, m_reply, kBufferSize);
    const uint32_t replyLength = GetU32(m_reply);
    if (replyLength < 4) return;
    if (replyLength > kBufferSize - 4) {
        dbWarningf(kToolWarning, "AIRemoteToolConnection: an AI player's reply of %u bytes overruns its buffer.",
                   replyLength);
        return;
    }
    // The type is sent separately, so a reply length of 10 leaves 6 payload bytes after the
    // header.
    Send(GetU32(m_reply + 4), m_reply + kHeaderSize, replyLength - 4);
}

// ---------------------------------------------------------------------------

AIRemoteToolManager::AIRemoteToolManager(GameAI* owner, uint16_t port) : m_owner(owner)
{
    if (!s_toolManager) s_toolManager = this;

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        dbTracef("AIDebug Network: Listening socket bind() failed.");
        return;
    }
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only tools on this machine may reach the AI players.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        dbTracef("AIDebug Network: Listening socket bind() failed.");
        ::close(fd);
        return;
    }
    if (::listen(fd, kBacklog) != 0) {
        dbTracef("AIDebug Network: listen() failed.");
        ::close(fd);
        return;
    }
    socklen_t addressLength = sizeof(address);
    // Asking for the bound address gives the real port even when port 0 let the system choose one.
    if (!SetNonBlocking(fd) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) {
        dbTracef("AIDebug Network: listen() failed.");
        ::close(fd);
        return;
    }
    // Stored only once every step has succeeded; after a failure the manager lives on without
    // accepting tools.
    m_listenSocket = fd;
    m_port = ntohs(address.sin_port);
}

AIRemoteToolManager::~AIRemoteToolManager()
{
    if (m_listenSocket >= 0) ::close(m_listenSocket);
    m_listenSocket = -1;
    // Tools are told with Msg_Close while the manager still exists.
    for (const std::unique_ptr<AIRemoteToolConnection>& connection : m_connections) connection->CloseByGame();
    m_connections.clear();
    if (s_toolManager == this) s_toolManager = nullptr;
}

AIRemoteToolManager* AIRemoteToolManager::Instance()
{
    return s_toolManager;
}

// Accepts at most one tool per call, so several waiting tools are taken in over successive calls.
// The listening socket is non-blocking, so accept returns at once when nobody waits.
void AIRemoteToolManager::Update()
{
    if (m_listenSocket >= 0) {
        const int fd = ::accept(m_listenSocket, nullptr, nullptr);
        if (fd >= 0) {
            dbTracef("AI Remote Tool Manager: Remote Tool Connected");
            // A socket that stayed blocking would stall the game in recv, so it is turned away.
            if (SetNonBlocking(fd)) {
                m_connections.push_back(std::make_unique<AIRemoteToolConnection>(fd, this));
            } else {
                ::close(fd);
            }
        }
    }
    // A connection's messages may broadcast to the others, so walk by index.
    for (size_t i = 0; i < m_connections.size();) {
        if (!m_connections[i]->IsOpen()) {
            // Erasing happens only here, never at the moment of closing, which may come in the
            // middle of a broadcast. The index stays put because the next connection slides into
            // this slot.
            m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        m_connections[i]->Receive();
        ++i;
    }
}

// Send may close a connection but does not remove it from m_connections, so this loop stays valid
// even when called from within Update.
void AIRemoteToolManager::Broadcast(uint32_t type, const void* payload, size_t length)
{
    for (const std::unique_ptr<AIRemoteToolConnection>& connection : m_connections) {
        if (connection->IsOpen()) connection->Send(type, payload, length);
    }
}

// Has to run before the player is destroyed: an attached connection would otherwise pass its next
// message to a player that no longer exists. Several tools may share one player, so the loop does
// not stop at the first match.
void AIRemoteToolManager::ReleaseAIPlayer(const AIPlayer* player)
{
    if (!player) return;
    for (const std::unique_ptr<AIRemoteToolConnection>& connection : m_connections) {
        if (connection->GetAttachedAIPlayer() != player) continue;
        connection->Detach();
        connection->CloseByGame();
    }
}

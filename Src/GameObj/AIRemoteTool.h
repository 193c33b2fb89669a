#pragma once
// The game side of the AI debugging tool: a listening TCP socket on the
// loopback address and one connection per tool. A tool lists the computer
// players, attaches to one and exchanges messages with it; the game answers
// a few message types itself and hands the rest to the attached AI player.
//
// Frames (both directions, little-endian):
//   u32 length  the bytes after this field (4 + payload size)
//   u32 type
//   payload
// A frame, header included, must fit in the 4,096-byte receive buffer; a
// longer one, a socket error or a closed peer ends that connection only.
//
// Main thread only. Sockets are non-blocking throughout: what a send cannot
// hand to the socket at once waits in the connection's outgoing queue and is
// flushed on the next update (a tool that stops reading is dropped once the
// queue outgrows its bound).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AIPlayer;
class AIRemoteToolManager;
class GameAI;

// Value encodings for message payloads. Encoders return the bytes written,
// 0 when the room is too small; decoders return the bytes read and throw
// std::runtime_error on short or broken input.
namespace AIRemoteTool {

size_t EncodeUInt32(uint32_t value, void* out, size_t room);
size_t DecodeUInt32(const void* in, size_t size, uint32_t& value);
size_t EncodeBool(bool value, void* out, size_t room);
size_t DecodeBool(const void* in, size_t size, bool& value);
// The byte length in 7-bit groups (least significant first, at most 4
// bytes), then the bytes.
size_t EncodeString(const std::string& value, void* out, size_t room);
size_t DecodeString(const void* in, size_t size, std::string& value);

} // namespace AIRemoteTool

class AIRemoteToolConnection {
public:
    static constexpr size_t kBufferSize = 4096;
    static constexpr size_t kHeaderSize = 8;
    static constexpr uint32_t kPresetPacketSize = 1024;
    // Beyond this many queued bytes the tool is taken as gone.
    static constexpr size_t kMaxQueuedBytes = 64 * 1024;

    enum MessageType : uint32_t {
        Msg_Hello = 1,
        Msg_HelloReply = 2,
        Msg_PauseAll = 17,
        Msg_ResumeAll = 18,
        Msg_QueryPause = 19,
        Msg_PauseState = 20,
        Msg_ListAIPlayers = 33,
        Msg_AIPlayerList = 34,
        Msg_Attach = 48,
        Msg_Close = 0x7FFFFFFF,
    };

    // Takes the socket (non-blocking; -1 for a connection without one).
    // The manager may be null: broadcasts then reach this connection only
    // and the tool sees no AI players.
    AIRemoteToolConnection(int socket, AIRemoteToolManager* manager);
    // Sends the close message and closes an open socket.
    ~AIRemoteToolConnection();
    AIRemoteToolConnection(const AIRemoteToolConnection&) = delete;
    AIRemoteToolConnection& operator=(const AIRemoteToolConnection&) = delete;

    // Queues one message and hands what it can to the socket; false when the
    // connection is (or by this becomes) closed.
    bool Send(uint32_t type, const void* payload, size_t length);
    // One receive, then every whole message received.
    void Receive();
    void DecodeMessages();
    // Hands queued bytes to the socket without waiting.
    void Flush();
    // Shuts the socket down for receiving and closes it.
    void Close();
    // Sends the close message, then closes.
    void CloseByGame();

    // Puts bytes into the receive buffer as a receive would and decodes
    // them: the frame reader without a socket. False when they do not fit
    // (the connection is then closed).
    bool Feed(const void* data, size_t size);

    bool IsOpen() const { return m_socket >= 0; }
    AIPlayer* GetAttachedAIPlayer() const { return m_attached; }
    void Detach() { m_attached = nullptr; }
    uint32_t GetMaxPacketSize() const { return m_maxPacketSize; }
    size_t GetQueuedBytes() const { return m_outgoing.size() - m_outgoingSent; }

private:
    void DecodeGuarded();
    void HandleMessage(const uint8_t* message, uint32_t length);
    void PassToAIPlayer(const uint8_t* message, size_t size);

    uint8_t m_receive[kBufferSize] = {};
    size_t m_readPos = 0;
    size_t m_writePos = 0;
    uint8_t m_reply[kBufferSize] = {};
    std::vector<uint8_t> m_outgoing; // whole frames not yet sent
    size_t m_outgoingSent = 0;       // bytes of m_outgoing already sent
    int m_socket = -1;
    uint32_t m_maxPacketSize = kPresetPacketSize;
    AIRemoteToolManager* m_manager; // not owned
    AIPlayer* m_attached = nullptr; // not owned
};

class AIRemoteToolManager {
public:
    static constexpr uint16_t kPort = 24141;
    static constexpr int kBacklog = 18;

    // Listens on the loopback address at the port (0: any free port). When
    // that fails the manager stays without a listening socket and no tool
    // can connect. The first manager made becomes the program's one.
    explicit AIRemoteToolManager(GameAI* owner, uint16_t port = kPort);
    // Closes the listening socket and every connection (each sent the close
    // message first).
    ~AIRemoteToolManager();
    AIRemoteToolManager(const AIRemoteToolManager&) = delete;
    AIRemoteToolManager& operator=(const AIRemoteToolManager&) = delete;

    // The program's manager, or null.
    static AIRemoteToolManager* Instance();

    // Once a frame: one accept, drops closed connections, one receive each.
    void Update();
    // Sends the message on every open connection.
    void Broadcast(uint32_t type, const void* payload, size_t length);
    // Every connection attached to the AI player is detached, sent the close
    // message and closed.
    void ReleaseAIPlayer(const AIPlayer* player);

    bool IsListening() const { return m_listenSocket >= 0; }
    // The bound port; 0 without a listening socket.
    uint16_t GetPort() const { return m_port; }
    GameAI* GetOwner() const { return m_owner; }
    size_t GetConnectionCount() const { return m_connections.size(); }

private:
    int m_listenSocket = -1;
    uint16_t m_port = 0;
    std::vector<std::unique_ptr<AIRemoteToolConnection>> m_connections; // accept order
    GameAI* m_owner;                                                    // not owned
};

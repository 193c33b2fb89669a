#pragma once
// Session messages: everything two machines of a peer session say to each
// other. A message is an object of a class derived from
// Corvex::SessionMessage::Message that knows its type code, its encoded
// size, how to write itself into a packet, how to read itself back and how
// to describe itself in a log line. The classes themselves are in
// SessionMessages.h; this header holds the base, the type codes and names,
// the factory and the program-wide counters.
//
// Encoding: the first byte is the type code; the fields follow one after
// the other, little-endian, with nothing between them and no length for the
// message as a whole: a message is exactly as long as the packet (or
// sub-packet) that carries it. Field codecs:
//   8/16/32/64-bit   the value, little-endian
//   byte array       u16 count, then the bytes (a count above 65535 cannot
//                    be written)
//   string           as a byte array: the text's bytes, no terminator
//   sub-packet       every remaining byte; read as an alias of the packet
//                    being read (no copy)
// A reader checks every count and length against what remains and accepts
// a packet only when its fields end exactly at the packet's end. Readers
// never log; the factory and its callers decide what to log.
#include <atomic>
#include <cstdint>
#include <new>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

// A new T on the session heap, or an empty handle when the heap has
// nothing (never throws for lack of memory).
template <typename T, typename... Args>
shared_ptr<T> NewOnSessionHeap(Args&&... args)
{
    void* block = SessionMalloc(static_cast<uint32_t>(sizeof(T)));
    if (block == nullptr) {
        DiagnosticHook("session heap refused an object", int64_t(sizeof(T)));
        return shared_ptr<T>();
    }
    return shared_ptr<T>(::new (block) T(static_cast<Args&&>(args)...));
}

namespace SessionMessage {

// Type codes; the first byte of every encoded message.
enum MessageType : int32_t {
    kInvalid = 0,               // "inval"
    kSeek = 1,                  // "seek"
    kRequestJoin = 2,           // "join"
    kIntegrityCheck = 3,        // "ichk"
    kSeekResponse = 4,          // "sk_r"
    kRequestJoinDenied = 5,     // "deny"
    kAddPeer = 6,               // "Padd"
    kRemovePeer = 7,            // "Pdel"
    kDropoutPeer = 8,           // "drop"
    kGameData = 9,              // "data"
    kMultiGameData = 10,        // "mdat"
    kGameVoice = 11,            // "voip"
    kRouteCheck = 12,           // "rchk"
    kNudge = 13,                // "nudg"
    kTransportHeader = 14,      // "Thdr"
    kPeer = 15,                 // "Peer"
    kProxy = 16,                // "PPrx"
    kPing = 17,                 // "ping"
    kPeerFragment = 18,         // "Pfrg"
    kLobbyRelay = 19,           // "rely"
    kLobbyPing = 20,            // "lb_p"
    kLobbyConnect = 21,         // "lb_c"
    kBroadcast = 22,            // "cast"
    kGameDataAndChecksum = 23,  // "cdat"
    kStartObserveRequest = 24,  // "sorq"
    kStartObserveResponse = 25, // "sorp"
    kActivateObserver = 26,     // "acto"
    kStopObserve = 27,          // "spob"
    kTypeCount = 28,
};

class Message : public SessionMemoryPool {
public:
    Message() = default;
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    virtual ~Message() = default;

    // The encoded size, type byte included. A byte array or string too long
    // to write counts as empty here; Write then reports the failure.
    virtual uint32_t GetSize() const { return 1; }
    // Sets the type to kInvalid.
    virtual void Invalidate() { type = kInvalid; }
    // Encodes the message into `packet` (resized to GetSize first). False
    // when the packet refuses (an alias; passing byte 65535) or a field
    // cannot be encoded; the packet keeps what was written so far.
    virtual bool Write(const shared_ptr<Packet>& packet) = 0;
    // Decodes the message from `packet`. False for an empty packet, another
    // type byte, a field running past the end or bytes left over; fields
    // read before the failure keep their new values and `type` holds the
    // byte read. The allocator makes the alias of a sub-packet.
    virtual bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) = 0;
    // The type's name, a blank and the class's details; rebuilt each call.
    virtual const basic_string<char>& GetDebugText();

    int32_t type = kInvalid;

protected:
    explicit Message(int32_t code) : type(code) {}
    basic_string<char> m_debugText;
};

// The base of the classes that end with an embedded packet.
class SubPacketMessage : public Message {
public:
    shared_ptr<Packet> m_subPacket;

protected:
    SubPacketMessage() = default;
    explicit SubPacketMessage(int32_t code) : Message(code) {}
};

// Appends printf-style text (the Windows runtime's conversions, as the log
// uses) to a debug text; each piece is cut at 1023 characters.
void AppendDebugFormat(basic_string<char>& text, const char* format, ...);

// The four-character name of a type code; "" for a code outside 0 to 27.
const char* GetTypeName(int32_t code);

// The message of the class that the packet's first byte names, read from the
// packet; empty (and one log line) for an empty packet, an unknown code or
// a failed read.
shared_ptr<Message> CreateFromPacket(const shared_ptr<Packet>& packet, PacketAllocator& allocator);

// "PKT SIZE:%u " and the decoded message's debug text, or "Bad Packet".
// Messages nested deeper than kMaxDescribeDepth are shown by size only, so
// a packet of nested envelopes cannot exhaust the stack.
static constexpr int32_t kMaxDescribeDepth = 8;
basic_string<char> DescribePacket(const shared_ptr<Packet>& packet);

// Classes of the transport's own messages register a maker of a default
// message here, so CreateFromPacket can read them too. Codes that already
// have a class of this library cannot be replaced (false).
using MessageFactory = shared_ptr<Message> (*)();
bool RegisterMessageFactory(int32_t code, MessageFactory factory);

// The counters of messages written and read, by type code; raised by every
// Write and Read, from any thread (statistics only).
uint32_t GetWrittenCount(int32_t code);
uint32_t GetReadCount(int32_t code);
void CountWritten(int32_t code);
void CountRead(int32_t code);
// One line: "MessageCounts: " and "name=written/read" per type code.
void LogMessageCounts();
void ResetMessageCounts();

} // namespace SessionMessage
} // namespace Corvex

#pragma once
// The session messages and their wire layouts (codecs in SessionMessage.h;
// every layout starts with the type byte, left out below).
//
//   join  RequestJoinMessage          string addresses | bytes customData |
//                                     i64 sessionId | u64 peerUid
//   ichk  IntegrityCheckMessage       bytes peerIds | u8 proposedHost |
//                                     u8 migrateState
//   deny  RequestJoinDeniedMessage    bytes customData | i32 reason |
//                                     string debugText | u64 peerUid
//   Padd  AddPeerMessage              string addresses | bytes customData |
//                                     u8 peerId | u8 hostFlag | u8 localFlag |
//                                     u64 peerUid
//   Pdel  RemovePeerMessage           i32 reason | string reasonText | u8 peerId
//   drop  DropoutPeerMessage          as Pdel
//   data  GameDataMessage             u8 channel | bytes payload (packed game
//                                     data: u8 flag, 1 = zlib, then the bytes)
//   mdat  MultiGameDataMessage        u8 channel | u16 entry count | per entry
//                                     u8 senderId, bytes payload |
//                                     bytes emptySenders
//   voip  GameVoiceMessage            bytes voiceData
//   rchk  RouteCheckMessage           i64 sessionId | u8 peerId | u16 relayCount
//   nudg  NudgeMessage                nothing
//   Peer  PeerMessage                 15-byte header | sub-packet
//   PPrx  ProxyMessage                u8 sourcePeer | bytes destinationPeers |
//                                     bytes payload (shared data, then one
//                                     15-byte peer header per destination)
//   rely  LobbyRelayMessage           u8 destinationPeer | u8 sourcePeer |
//                                     sub-packet
//   cdat  GameDataAndChecksumMessage  u8 count (at most 255) | per entry u32,
//                                     u32 | sub-packet (an encoded "data")
//   sorq  StartObserveRequestMessage  i64 sessionId
//   sorp  StartObserveResponseMessage i32 result
//   acto  ActivateObserverMessage     nothing
//   spob  StopObserveMessage          nothing
//
// PeerMessage header (little-endian): u8 flags (bit 0 R reliable, 1 S
// sequenced, 2 C compressed sub-packet, 4 E, 5 f fragment, 6 F last
// fragment) | u32 M# | u32 NSack | u16 | u32 Sack. The peer layer fills and
// interprets it; the message only carries it.
#include <cstdint>

#include "corvex/internal/core/ChecksumRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/SessionMessage.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {
namespace SessionMessage {

class RequestJoinMessage : public Message {
public:
    RequestJoinMessage() : Message(kRequestJoin) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    basic_string<char> addresses; // ";"-separated
    NetworkArray<uint8_t> customData;
    int64_t sessionId = -1;
    uint64_t peerUid = 0;
};

class IntegrityCheckMessage : public Message {
public:
    IntegrityCheckMessage() : Message(kIntegrityCheck) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    NetworkArray<uint8_t> peerIds;
    uint8_t proposedHost = 0;
    uint8_t migrateState = 0;
};

class RequestJoinDeniedMessage : public Message {
public:
    RequestJoinDeniedMessage() : Message(kRequestJoinDenied) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    NetworkArray<uint8_t> customData;
    int32_t reason = 0;
    basic_string<char> debugText;
    uint64_t peerUid = 0;
};

class AddPeerMessage : public Message {
public:
    AddPeerMessage() : Message(kAddPeer) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    basic_string<char> addresses;
    NetworkArray<uint8_t> customData;
    uint8_t peerId = 0;
    uint8_t hostFlag = 0;
    uint8_t localFlag = 0;
    uint64_t peerUid = 0;
};

class RemovePeerMessage : public Message {
public:
    RemovePeerMessage() : Message(kRemovePeer) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    int32_t reason = 0;
    basic_string<char> reasonText;
    uint8_t peerId = 0;

protected:
    explicit RemovePeerMessage(int32_t code) : Message(code), m_code(code) {}

private:
    int32_t m_code = kRemovePeer; // the class's type: Pdel or drop
};

class DropoutPeerMessage : public RemovePeerMessage {
public:
    DropoutPeerMessage() : RemovePeerMessage(kDropoutPeer) {}
    // A copy on the session heap (empty when the heap has nothing).
    static shared_ptr<DropoutPeerMessage> Copy(const DropoutPeerMessage& other);
};

class GameDataMessage : public Message {
public:
    GameDataMessage() : Message(kGameData) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    NetworkArray<uint8_t> payload; // packed game data (PackGameData)
    uint8_t channel = 0;           // written before the payload
};

// Game data relayed by the server: the messages of several senders for one
// channel, and the senders whose message for this step was empty.
class MultiGameDataMessage : public Message {
public:
    struct Entry {
        uint8_t senderId = 0;
        NetworkArray<uint8_t> payload; // packed game data
    };
    // One expanded message.
    struct MessageData {
        uint8_t senderId = 0;
        bool empty = false;
        NetworkArray<uint8_t> data;
    };

    MultiGameDataMessage() : Message(kMultiGameData) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    // Appends one MessageData per entry (its payload unpacked), then one
    // empty one per empty sender. An entry whose payload does not unpack is
    // left out (corrupt game data never reaches the game); false then.
    bool GetMessages(NetworkArray<MessageData>& out) const;

    uint8_t channel = 0;
    NetworkArray<Entry> entries;
    NetworkArray<uint8_t> emptySenders;
};

class GameVoiceMessage : public Message {
public:
    GameVoiceMessage() : Message(kGameVoice) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    NetworkArray<uint8_t> voiceData;
};

class RouteCheckMessage : public Message {
public:
    RouteCheckMessage() : Message(kRouteCheck) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    int64_t sessionId = -1;
    uint8_t peerId = 0;
    uint16_t relayCount = 0; // 0 in the first check, one more in each answer
};

// The classes whose type byte is the whole message.
class EmptyMessage : public Message {
public:
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;

protected:
    explicit EmptyMessage(int32_t code) : Message(code), m_code(code) {}

private:
    int32_t m_code;
};

class NudgeMessage : public EmptyMessage {
public:
    NudgeMessage() : EmptyMessage(kNudge) {}
};

class ActivateObserverMessage : public EmptyMessage {
public:
    ActivateObserverMessage() : EmptyMessage(kActivateObserver) {}
};

class StopObserveMessage : public EmptyMessage {
public:
    StopObserveMessage() : EmptyMessage(kStopObserve) {}
};

class PeerMessage : public SubPacketMessage {
public:
    static constexpr uint32_t kHeaderSize = 15;
    enum Flags : uint8_t {
        kReliable = 1 << 0,     // R
        kSequenced = 1 << 1,    // S
        kCompressed = 1 << 2,   // C
        kExtra = 1 << 4,        // E
        kFragment = 1 << 5,     // f
        kLastFragment = 1 << 6, // F
    };

    PeerMessage() : SubPacketMessage(kPeer) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    // Decompresses a compressed sub-packet first (see UncompressSubpacket).
    const basic_string<char>& GetDebugText() override;

    // The header fields (little-endian in `header`).
    uint8_t GetFlags() const { return header[0]; }
    void SetFlags(uint8_t flags) { header[0] = flags; }
    uint32_t GetMessageNumber() const { return Get32(1); }
    void SetMessageNumber(uint32_t value) { Set32(1, value); }
    uint32_t GetNSack() const { return Get32(5); }
    void SetNSack(uint32_t value) { Set32(5, value); }
    uint16_t GetField16() const { return static_cast<uint16_t>(header[9] | header[10] << 8); }
    void SetField16(uint16_t value)
    {
        header[9] = static_cast<uint8_t>(value);
        header[10] = static_cast<uint8_t>(value >> 8);
    }
    uint32_t GetSack() const { return Get32(11); }
    void SetSack(uint32_t value) { Set32(11, value); }

    // When flag C is set and the sub-packet is neither empty nor
    // `destination`, inflates the sub-packet into `destination` (at most
    // 65535 bytes) and makes that the sub-packet. Flag C is cleared in every
    // case. A sub-packet that does not inflate is dropped (the message then
    // has none) and the result is false: compressed bytes are never taken
    // for a message.
    bool UncompressSubpacket(const shared_ptr<Packet>& destination);

    uint8_t header[kHeaderSize] = {};

private:
    uint32_t Get32(uint32_t at) const
    {
        return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
               uint32_t(header[at + 3]) << 24;
    }
    void Set32(uint32_t at, uint32_t value)
    {
        for (uint32_t i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
};

class ProxyMessage : public Message {
public:
    // One destination of a proxied message: its peer id and the peer
    // envelope it receives (its own header, the shared data as sub-packet).
    struct ProxyInfo {
        uint8_t peerId = 0;
        shared_ptr<PeerMessage> message;
    };

    ProxyMessage() : Message(kProxy) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    // Appends one ProxyInfo per destination peer, in order. False (and
    // "ProxyMessage::GetProxyInfos dropping PROXY message (malformed
    // payload) from peerID %u") when the payload is shorter than 15 bytes
    // per destination, or the session heap has nothing.
    bool GetProxyInfos(NetworkArray<ProxyInfo>& out, PacketAllocator& allocator) const;
    // Adds one destination. The sub-packet of the first destination's
    // envelope becomes the shared data; every later one must carry the same
    // bytes (else "ProxyMessage::AddProxyInfo dropping PROXY message (data
    // different)" and false).
    bool AddProxyInfo(const ProxyInfo& info);

    uint8_t sourcePeer = 0;
    NetworkArray<uint8_t> destinationPeers;
    NetworkArray<uint8_t> payload;

private:
    bool SplitPayload(NetworkArray<ProxyInfo>& out, PacketAllocator& allocator) const;
};

class LobbyRelayMessage : public SubPacketMessage {
public:
    LobbyRelayMessage() : SubPacketMessage(kLobbyRelay) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    uint8_t destinationPeer = 0;
    uint8_t sourcePeer = 0;
};

class GameDataAndChecksumMessage : public SubPacketMessage {
public:
    // The count travels in one byte.
    static constexpr uint32_t kMaxEntries = 255;

    GameDataAndChecksumMessage() : SubPacketMessage(kGameDataAndChecksum) {}
    uint32_t GetSize() const override;
    // With more than 255 entries: false, and the packet untouched (the count
    // byte cannot hold them).
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;

    NetworkArray<ChecksumInfo> checksums;
};

class StartObserveRequestMessage : public Message {
public:
    StartObserveRequestMessage() : Message(kStartObserveRequest) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;

    int64_t sessionId = 0;
};

class StartObserveResponseMessage : public Message {
public:
    StartObserveResponseMessage() : Message(kStartObserveResponse) {}
    uint32_t GetSize() const override;
    bool Write(const shared_ptr<Packet>& packet) override;
    bool Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator) override;
    const basic_string<char>& GetDebugText() override;

    int32_t result = 0; // 0: observing started
};

// Game data into a "data" payload: the flag byte 1 and the zlib (level 1)
// stream when that is shorter than the data, else the flag byte 0 and the
// data. Data under 96 bytes, and data a quick look finds deflate could not
// shrink (noise, compressed bytes), is not deflated at all and goes with
// the flag byte 0. False only when the network heap refused the payload.
bool PackGameData(const void* data, uint32_t length, NetworkArray<uint8_t>& payload);
// The inverse. False, with `data` untouched, for an empty payload; false,
// with `data` emptied, when a compressed payload does not inflate (the
// caller drops the message).
bool UnpackGameData(const NetworkArray<uint8_t>& payload, NetworkArray<uint8_t>& data);

} // namespace SessionMessage
} // namespace Corvex

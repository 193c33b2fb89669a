#pragma once
// Packets: every datagram the peer-session layer sends or receives, and
// every message while it is encoded or decoded, lives in a Corvex::Packet,
// a growable byte buffer of at most 65535 bytes read and written at offsets
// through a small virtual interface. A packet takes its buffer on the first
// write, sized to it (and grows it by doubling), so an alias or a packet
// that is never written costs no buffer.
//
// A Corvex::PacketAlias is a read-only view of the tail of another packet:
// a decoder hands out the embedded part of a datagram (a sub-packet) without
// copying it. The alias holds its source, so a received datagram lives as
// long as any message decoded from it still refers into its bytes.
//
// Packets are always held through Corvex::shared_ptr and made by a
// Corvex::PacketAllocator; Corvex::DefaultPacketAllocator takes them from
// the session heap.
//
// A packet is written by one thread before it is shared; shared packets are
// only read. Handles may be copied and released on any thread.
#include <cstddef>
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

class Packet : public SessionMemoryPool {
public:
    // The largest packet: sizes are 16-bit on the wire and in memory.
    static constexpr uint32_t kMaxSize = 0xFFFF;
    Packet();
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
    virtual ~Packet();
    // A block of the session heap, given back to the recycler while it
    // keeps them (see PacketRecycler), else to the session heap.
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);

    // Size 0 and receive time 0.
    virtual void Clear();
    // The bytes from `offset` on; not checked against the size (the caller
    // checks GetSize first). Null while the packet has no buffer.
    virtual const uint8_t* GetData(uint32_t offset) const;
    virtual uint8_t* GetData(uint32_t offset);
    virtual uint16_t GetSize() const;
    virtual bool IsEmpty() const;
    // Sets the size; new bytes are 0. False when the network heap refused
    // the buffer (never for an ordinary packet otherwise).
    virtual bool Resize(uint16_t length);
    // Write at the end.
    virtual bool Append(const void* source, uint32_t count);
    // Copies `count` bytes to `offset` and sets the size to exactly
    // offset + count (growing with zero bytes, or cutting off what lay
    // beyond). 0 bytes: true, nothing changes. Past byte 65535: logs
    // "Copy failed for offset=%d, dataSize=%u", empties the packet, false.
    virtual bool Write(uint32_t offset, const void* source, uint32_t count);

    // The bytes the packet holds room for without growing (0 for an alias,
    // which holds none of its own).
    uint32_t GetCapacity() const { return m_bytes.Capacity(); }

    // The low 32 bits of GetTimeMS when the transport received it; 0
    // otherwise.
    uint32_t GetReceiveTime() const { return m_receiveTime; }
    void SetReceiveTime(uint32_t milliseconds) { m_receiveTime = milliseconds; }

protected:
    NetworkArray<uint8_t> m_bytes;
    uint32_t m_receiveTime = 0;
};

// A read-only view of another packet from an offset to its end. It always
// reflects the source's current contents; every change through the alias
// is refused.
class PacketAlias : public Packet {
public:
    PacketAlias() = default;
    ~PacketAlias() override;

    // Empties the view: no source, offset -1.
    void Clear() override;
    // The source's bytes from the alias offset plus `offset`; null without a
    // source or when the source has no buffer.
    const uint8_t* GetData(uint32_t offset) const override;
    uint8_t* GetData(uint32_t offset) override;
    // The source's size less the offset; 0 without a source, and 0 when the
    // offset lies beyond the source's end.
    uint16_t GetSize() const override;
    bool Resize(uint16_t length) override;
    bool Append(const void* source, uint32_t count) override;
    bool Write(uint32_t offset, const void* source, uint32_t count) override;

    // Clears the alias, then views `source` from `offset` on.
    void SetSource(uint16_t offset, const shared_ptr<Packet>& source);
    const shared_ptr<Packet>& GetSource() const { return m_source; }
    int32_t GetOffset() const { return m_offset; }

private:
    shared_ptr<Packet> m_source;
    int32_t m_offset = -1;
};

// A busy transport takes and gives back, for every message, buffers of
// message and datagram size (1 KiB and 2 KiB, or a few dozen bytes for the
// small messages of a round trip) and packet objects; the C runtime handles
// such blocks slowly in bursts (it sorts and merges them on the way back),
// and every block of the network heap takes its lock twice. So while a
// recycler user lives (every transport is one), a released packet leaves
// its object block and such a buffer in a small shared stock for the next
// packet instead of freeing them. Kept blocks stay counted as live blocks
// of their heaps, and the last user's release returns every one, so the
// heap counts at shutdown are exact.
class PacketRecycler {
public:
    // The largest buffer kept: every datagram fits (1460 bytes, doubled up
    // from 16); half of it is the other size kept.
    static constexpr uint32_t kRecycledCapacity = 2048;
    // Packets of at most this many bytes take a buffer of this size from
    // the start (while a user lives) and keep it on a shelf of its own.
    static constexpr uint32_t kSmallRecycledCapacity = 64;
    // Per size: a full send window's worth.
    static constexpr uint32_t kMaxKept = 256;
    // Block sizes kept for objects other than packets (the first sizes
    // asked for get a shelf; blocks of later sizes are not kept).
    static constexpr uint32_t kOtherBlockSizes = 4;
    // Counted users: the first starts keeping buffers, the last frees all.
    static void AddUser();
    static void RemoveUser();
    // For other objects made and released per message (a class's own
    // operator new and delete): a session-heap block of `size` bytes, kept
    // or new (null when the heap has none); and the release of one, kept
    // for the next while a user lives, else freed.
    static void* TakeBlock(size_t size);
    static void KeepBlock(void* block, size_t size);
    // A byte list's buffer kept for the next (when it is of a kept size;
    // the list is then left without one), and a kept buffer for a list
    // that has none, of the size `size` grows to.
    static void KeepBytes(NetworkArray<uint8_t>& bytes);
    static void TakeBytes(NetworkArray<uint8_t>& bytes, uint32_t size);
    // Buffers and object blocks kept now.
    static uint32_t KeptCount();
};

class PacketAllocator {
public:
    virtual ~PacketAllocator() = default;
    // A new empty packet; the handle holds null when no memory was left.
    virtual shared_ptr<Packet> AllocatePacket() = 0;
    // A new alias without source, held as a packet.
    virtual shared_ptr<Packet> AllocateAlias() = 0;
    // Gives back what the allocator keeps between uses; the session heap's
    // allocator keeps nothing.
    virtual void Reclaim() = 0;
};

// Every packet and alias is a fresh block of the session heap, returned
// when its last handle is released. Decoders keep one on their stack.
class DefaultPacketAllocator final : public PacketAllocator {
public:
    shared_ptr<Packet> AllocatePacket() override;
    shared_ptr<Packet> AllocateAlias() override;
    void Reclaim() override {}
};

} // namespace Corvex

#include "corvex/internal/session/Packet.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {

// The recycler's stock: one shelf per kept size. Packets are released on
// any thread, so it sits under a short spin lock (held for a pointer swap;
// the final drain frees outside it).
struct RecyclerStock {
    static constexpr uint32_t kShelves = 3;
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    uint32_t users = 0;
    uint32_t counts[kShelves] = {};
    NetworkArray<uint8_t> buffers[kShelves][PacketRecycler::kMaxKept];
    // Session-heap blocks of released packets and aliases, and of the few
    // other objects made per message (PacketRecycler::KeepBlock), one shelf
    // per block size: the packets' two sizes from the start, the others
    // claimed by the first block of their size.
    static constexpr uint32_t kObjectShelves = 2 + PacketRecycler::kOtherBlockSizes;
    size_t objectSizes[kObjectShelves] = {sizeof(Packet), sizeof(PacketAlias)};
    uint32_t objectCounts[kObjectShelves] = {};
    void* objects[kObjectShelves][PacketRecycler::kMaxKept] = {};

    // The shelf of a block size (under the lock), claiming a free one for a
    // new size when `claim`; -1 when there is none.
    int32_t ObjectShelfOf(size_t size, bool claim)
    {
        for (uint32_t shelf = 0; shelf < kObjectShelves; ++shelf) {
            if (objectSizes[shelf] == size) return static_cast<int32_t>(shelf);
        }
        if (!claim || size == 0) return -1;
        for (uint32_t shelf = 2; shelf < kObjectShelves; ++shelf) {
            if (objectSizes[shelf] == 0) {
                objectSizes[shelf] = size;
                return static_cast<int32_t>(shelf);
            }
        }
        return -1;
    }

    void Lock()
    {
        while (lock.test_and_set(std::memory_order_acquire)) {}
    }
    void Unlock() { lock.clear(std::memory_order_release); }
};

RecyclerStock& Stock()
{
    static RecyclerStock* stock = new RecyclerStock; // never destroyed: packets may die at exit
    return *stock;
}

// The kept buffer capacities, one per shelf.
constexpr uint32_t kShelfCapacity[RecyclerStock::kShelves] = {
    PacketRecycler::kSmallRecycledCapacity, PacketRecycler::kRecycledCapacity / 2, PacketRecycler::kRecycledCapacity};

// The shelf of a buffer capacity (or of the capacity a size grows to), or
// -1 for sizes that are not kept.
int32_t ShelfOf(uint32_t capacity)
{
    if (capacity <= kShelfCapacity[0]) return 0;
    if (capacity <= PacketRecycler::kRecycledCapacity / 4) return -1;
    if (capacity <= kShelfCapacity[1]) return 1;
    if (capacity <= kShelfCapacity[2]) return 2;
    return -1;
}

// Keeps `bytes`' buffer when it is of a kept size and its shelf has room.
void KeepBuffer(NetworkArray<uint8_t>& bytes)
{
    const uint32_t capacity = bytes.Capacity();
    const int32_t shelf = ShelfOf(capacity);
    // Only the exact sizes the array's doubling gives.
    if (shelf < 0 || capacity != kShelfCapacity[shelf]) return;
    RecyclerStock& stock = Stock();
    stock.Lock();
    if (stock.users > 0 && stock.counts[shelf] < PacketRecycler::kMaxKept) {
        bytes.Clear();
        stock.buffers[shelf][stock.counts[shelf]++] = std::move(bytes);
    }
    stock.Unlock();
}

// Gives `bytes` (which has no buffer) a kept one of the size `size` grows to.
void TakeBuffer(NetworkArray<uint8_t>& bytes, uint32_t size)
{
    const int32_t shelf = size > 0 ? ShelfOf(size) : -1;
    if (shelf < 0) return;
    RecyclerStock& stock = Stock();
    stock.Lock();
    const bool taken = stock.counts[shelf] > 0;
    if (taken) bytes = std::move(stock.buffers[shelf][--stock.counts[shelf]]);
    const bool keeping = stock.users > 0;
    stock.Unlock();
    // A small message takes the small shelf's size from the start, so its
    // buffer can go back there.
    if (!taken && keeping && shelf == 0) bytes.Reserve(kShelfCapacity[0]);
}

// A kept session-heap block of `size` bytes, or null.
void* TakeObject(size_t size)
{
    RecyclerStock& stock = Stock();
    void* block = nullptr;
    stock.Lock();
    const int32_t shelf = stock.ObjectShelfOf(size, false);
    if (shelf >= 0 && stock.objectCounts[shelf] > 0) block = stock.objects[shelf][--stock.objectCounts[shelf]];
    stock.Unlock();
    return block;
}

// Keeps a released block of `size` bytes while a user lives and its shelf
// has room (with `claim`, a size without a shelf gets a free one); false
// when the caller is to free it.
bool KeepObject(void* block, size_t size, bool claim)
{
    RecyclerStock& stock = Stock();
    stock.Lock();
    bool kept = false;
    if (stock.users > 0) {
        const int32_t shelf = stock.ObjectShelfOf(size, claim);
        kept = shelf >= 0 && stock.objectCounts[shelf] < PacketRecycler::kMaxKept;
        if (kept) stock.objects[shelf][stock.objectCounts[shelf]++] = block;
    }
    stock.Unlock();
    return kept;
}

} // namespace

void* Packet::operator new(size_t size)
{
    return SessionMemoryPool::operator new(size);
}

void Packet::operator delete(void* pointer, size_t size)
{
    if (pointer != nullptr && !KeepObject(pointer, size, false)) SessionFree(pointer);
}

void* PacketRecycler::TakeBlock(size_t size)
{
    void* block = TakeObject(size);
    return block != nullptr ? block : SessionMalloc(static_cast<uint32_t>(size));
}

void PacketRecycler::KeepBlock(void* block, size_t size)
{
    if (block != nullptr && !KeepObject(block, size, true)) SessionFree(block);
}

void PacketRecycler::KeepBytes(NetworkArray<uint8_t>& bytes)
{
    KeepBuffer(bytes);
}

void PacketRecycler::TakeBytes(NetworkArray<uint8_t>& bytes, uint32_t size)
{
    if (bytes.Capacity() == 0) TakeBuffer(bytes, size);
}

void PacketRecycler::AddUser()
{
    RecyclerStock& stock = Stock();
    stock.Lock();
    ++stock.users;
    stock.Unlock();
}

void PacketRecycler::RemoveUser()
{
    RecyclerStock& stock = Stock();
    NetworkArray<uint8_t> gone[RecyclerStock::kShelves * kMaxKept];
    void* goneObjects[RecyclerStock::kObjectShelves * kMaxKept];
    uint32_t goneCount = 0;
    uint32_t goneObjectCount = 0;
    stock.Lock();
    if (stock.users > 0 && --stock.users == 0) {
        for (uint32_t shelf = 0; shelf < RecyclerStock::kShelves; ++shelf) {
            while (stock.counts[shelf] > 0) gone[goneCount++] = std::move(stock.buffers[shelf][--stock.counts[shelf]]);
        }
        for (uint32_t shelf = 0; shelf < RecyclerStock::kObjectShelves; ++shelf) {
            while (stock.objectCounts[shelf] > 0) {
                goneObjects[goneObjectCount++] = stock.objects[shelf][--stock.objectCounts[shelf]];
            }
        }
    }
    stock.Unlock();
    for (uint32_t i = 0; i < goneObjectCount; ++i) SessionFree(goneObjects[i]);
    // `gone` returns the buffers to their heap here, outside the lock.
}

uint32_t PacketRecycler::KeptCount()
{
    RecyclerStock& stock = Stock();
    stock.Lock();
    uint32_t count = 0;
    for (uint32_t shelf = 0; shelf < RecyclerStock::kShelves; ++shelf) count += stock.counts[shelf];
    for (uint32_t shelf = 0; shelf < RecyclerStock::kObjectShelves; ++shelf) count += stock.objectCounts[shelf];
    stock.Unlock();
    return count;
}

Packet::Packet() = default;

Packet::~Packet()
{
    KeepBuffer(m_bytes);
}

void Packet::Clear()
{
    m_bytes.Clear();
    m_receiveTime = 0;
}

const uint8_t* Packet::GetData(uint32_t offset) const
{
    const uint8_t* data = m_bytes.begin();
    return data != nullptr ? data + offset : nullptr;
}

uint8_t* Packet::GetData(uint32_t offset)
{
    uint8_t* data = m_bytes.begin();
    return data != nullptr ? data + offset : nullptr;
}

uint16_t Packet::GetSize() const
{
    return static_cast<uint16_t>(m_bytes.Count());
}

bool Packet::IsEmpty() const
{
    return GetSize() == 0;
}

bool Packet::Resize(uint16_t length)
{
    if (m_bytes.Capacity() == 0) TakeBuffer(m_bytes, length);
    return m_bytes.Resize(length, uint8_t(0));
}

bool Packet::Append(const void* source, uint32_t count)
{
    return Write(GetSize(), source, count);
}

bool Packet::Write(uint32_t offset, const void* source, uint32_t count)
{
    if (count == 0) {
        return true;
    }
    if (uint64_t(offset) + count > kMaxSize) {
        NetworkLog("Copy failed for offset=%d, dataSize=%u", static_cast<int32_t>(offset), count);
        m_bytes.Clear();
        return false;
    }
    const uint32_t end = offset + count;
    if (m_bytes.Capacity() == 0) TakeBuffer(m_bytes, end);
    const uint8_t* bytes = m_bytes.begin();
    const auto* from = static_cast<const uint8_t*>(source);
    const bool fromHere = bytes != nullptr && from >= bytes && from < bytes + m_bytes.Capacity();
    if (end > m_bytes.Capacity() && fromHere) {
        // The source lies in the buffer about to be replaced.
        NetworkArray<uint8_t> aside;
        if (!aside.Assign(from, from + count)) return false;
        return Write(offset, aside.begin(), count);
    }
    const uint32_t size = m_bytes.Count();
    if (offset == size && !fromHere) {
        // Fields written one after the other: copied once, nothing filled.
        return m_bytes.Append(from, count);
    }
    if (end <= size) {
        // Inside what is there: the bytes beyond are cut off after the copy.
        std::memmove(m_bytes.begin() + offset, source, count);
        return m_bytes.Resize(end, uint8_t(0));
    }
    if (!m_bytes.Resize(end, uint8_t(0))) {
        return false;
    }
    std::memmove(m_bytes.begin() + offset, source, count);
    return true;
}

PacketAlias::~PacketAlias() = default;

void PacketAlias::Clear()
{
    m_source.reset();
    m_offset = -1;
}

const uint8_t* PacketAlias::GetData(uint32_t offset) const
{
    if (!m_source || m_offset < 0) {
        return nullptr;
    }
    const Packet& source = *m_source;
    const uint8_t* data = source.GetData(0);
    return data != nullptr ? data + static_cast<uint32_t>(m_offset) + offset : nullptr;
}

uint8_t* PacketAlias::GetData(uint32_t offset)
{
    return const_cast<uint8_t*>(static_cast<const PacketAlias*>(this)->GetData(offset));
}

uint16_t PacketAlias::GetSize() const
{
    if (!m_source || m_offset < 0) {
        return 0;
    }
    const uint16_t size = m_source->GetSize();
    return size > m_offset ? static_cast<uint16_t>(size - m_offset) : 0;
}

bool PacketAlias::Resize(uint16_t)
{
    return false;
}

bool PacketAlias::Append(const void*, uint32_t)
{
    return false;
}

bool PacketAlias::Write(uint32_t, const void*, uint32_t)
{
    return false;
}

void PacketAlias::SetSource(uint16_t offset, const shared_ptr<Packet>& source)
{
    Clear();
    m_source = source;
    m_offset = offset;
}

namespace {

// A session-heap object, or an empty handle when the heap has nothing.
template <typename T>
shared_ptr<Packet> MakeOnSessionHeap()
{
    void* block = TakeObject(sizeof(T));
    if (block == nullptr) block = SessionMalloc(sizeof(T));
    if (block == nullptr) {
        DiagnosticHook("packet allocation failed", int64_t(sizeof(T)));
        return shared_ptr<Packet>();
    }
    return shared_ptr<Packet>(::new (block) T());
}

} // namespace

shared_ptr<Packet> DefaultPacketAllocator::AllocatePacket()
{
    return MakeOnSessionHeap<Packet>();
}

shared_ptr<Packet> DefaultPacketAllocator::AllocateAlias()
{
    return MakeOnSessionHeap<PacketAlias>();
}

} // namespace Corvex

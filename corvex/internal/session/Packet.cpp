#include "corvex/internal/session/Packet.h"

#include <cstring>
#include <new>

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

Packet::Packet() = default;

Packet::~Packet() = default;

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
    if (end > m_bytes.Capacity()) {
        // The source may lie in the buffer about to be replaced.
        const uint8_t* bytes = m_bytes.begin();
        const auto* from = static_cast<const uint8_t*>(source);
        if (bytes != nullptr && from >= bytes && from < bytes + m_bytes.Capacity()) {
            NetworkArray<uint8_t> aside;
            if (!aside.Assign(from, from + count)) return false;
            return Write(offset, aside.begin(), count);
        }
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
    void* block = SessionMalloc(sizeof(T));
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

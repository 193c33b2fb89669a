/*
 * Holds vertices as one zeroed block from the pool, laid out from a format mask with one bit for
 * each component. Create sizes the block, and Lock hands out pointers into it after checking the
 * request against the format and the count. Lock state is a bit mask beside the data. The ranges
 * are plain first and count pairs that are stored and read back without touching the vertices.
 */
#include "Cross/Vantix/Common/MemoryVertexSet.h"

#include "Engine/Memory/MemoryPool.h"

#include <cstring>
#include <stdexcept>

namespace vx {
namespace {

constexpr int32_t kMaxVertices = 65535;
constexpr int32_t kAllVertices = 0xFFFF;

// Looked up once: the registry's look-up takes its lock and builds a key.
MemoryPool* VertexPool()
{
    static MemoryPool* const pool = MemoryPoolObj("vx::MemoryVertexSet", 0, 0, false);
    return pool;
}

// Guards the shifts by component in the callers: an index outside the mask throws rather than
// testing or setting a wrong bit.
void CheckComponent(int32_t component)
{
    if (component < 0 || component >= kVertexComponentCount) throw std::out_of_range("bitset");
}

} // namespace

MemoryVertexSet::MemoryVertexSet() : m_ranges(1) {}

MemoryVertexSet::~MemoryVertexSet()
{
    Destroy();
}

bool MemoryVertexSet::Create(const uint32_t* format, int32_t count, int32_t usage)
{
    if (!format || count < 0 || count > kMaxVertices) return false;
    // The old block goes only after the arguments have passed, so a refused Create leaves the set
    // as it was.
    Destroy();
    m_format = *format;
    m_count = count;
    m_usage = usage;
    m_vertexSize = VertexSize(m_format);
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_vertexSize);
    m_data = static_cast<uint8_t*>(MemPoolAlloc(VertexPool(), bytes));
    std::memset(m_data, 0, bytes);
    // Range 0 is reset to cover the whole set; ranges added later in the list keep their values.
    // The cast loses nothing, since count is at most 65535.
    m_ranges[0] = Range{0, static_cast<uint16_t>(count)};
    return true;
}

bool MemoryVertexSet::CreateCopy(VertexSet* source, int32_t usage)
{
    if (!source || source == this) return false;
    if (!Create(source->GetFormat(), source->GetCount(), usage)) return false;
    if (auto* memory = dynamic_cast<MemoryVertexSet*>(source)) {
        // Create has just taken the source's format and count, so both blocks have the same layout
        // and one copy moves everything.
        std::memcpy(m_data, memory->m_data, static_cast<size_t>(m_count) * m_vertexSize);
        return true;
    }
    // Another device's set: copy component by component through its locks.
    for (int32_t c = 0; c < kVertexComponentCount; ++c) {
        if (!(m_format & (1u << c))) continue;
        int32_t stride = 0;
        const auto* from = static_cast<const uint8_t*>(source->Lock(c, &stride, 0, kAllVertices));
        // A component that cannot be locked keeps the zeros Create wrote.
        if (!from) continue;
        const int32_t size = VertexComponentSize(c);
        const int32_t offset = VertexComponentOffset(m_format, c);
        for (int32_t v = 0; v < m_count; ++v) std::memcpy(m_data + v * m_vertexSize + offset, from + v * stride, size);
        source->Unlock(c);
    }
    return true;
}

// Format, count and usage stay as they were; Resize reads the usage after this call.
void MemoryVertexSet::Destroy()
{
    if (m_data) MemPoolFree(VertexPool(), m_data);
    m_data = nullptr;
    m_locked = 0;
}

void* MemoryVertexSet::Lock(int32_t component, int32_t* vertexSize, int32_t first, int32_t count)
{
    CheckComponent(component);
    // The whole-set value replaces count but not first, so it works only with first 0: with 100
    // vertices and first 10 the sum is 110, and the lock is refused.
    if (count == kAllVertices) count = m_count;
    if (!m_data || !(m_format & (1u << component)) || first < 0 || count < 0 || first + count > m_count) {
        if (vertexSize) *vertexSize = 0;
        return nullptr;
    }
    if (vertexSize) *vertexSize = m_vertexSize;
    m_locked |= 1u << component;
    return m_data + static_cast<size_t>(first) * m_vertexSize + VertexComponentOffset(m_format, component);
}

void MemoryVertexSet::Unlock(int32_t component)
{
    CheckComponent(component);
    m_locked &= ~(1u << component);
}

bool MemoryVertexSet::IsLocked(int32_t component) const
{
    return component >= 0 && component < kVertexComponentCount && (m_locked >> component) & 1u;
}

// Contents are not carried over: the new block starts as zeros and must be filled again.
bool MemoryVertexSet::Resize(int32_t count)
{
    const uint32_t format = m_format;
    Destroy();
    return Create(&format, count, m_usage);
}

bool MemoryVertexSet::HasComponent(int32_t component)
{
    CheckComponent(component);
    return (m_format >> component) & 1u;
}

int32_t MemoryVertexSet::AddRange(uint16_t first, uint16_t count)
{
    m_ranges.push_back(Range{first, count});
    return static_cast<int32_t>(m_ranges.size()) - 1;
}

int32_t MemoryVertexSet::ClearRange(int32_t index)
{
    return SetRange(index, 0, 0);
}

// An index outside the list changes nothing and is still returned as given.
int32_t MemoryVertexSet::SetRange(int32_t index, uint16_t first, uint16_t count)
{
    if (index >= 0 && static_cast<size_t>(index) < m_ranges.size()) m_ranges[index] = Range{first, count};
    return index;
}

void MemoryVertexSet::GetRange(int32_t index, uint16_t* first, uint16_t* count)
{
    Range range;
    if (index >= 0 && static_cast<size_t>(index) < m_ranges.size()) range = m_ranges[index];
    if (first) *first = range.first;
    if (count) *count = range.count;
}

} // namespace vx

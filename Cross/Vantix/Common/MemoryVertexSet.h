#pragma once
// A vertex set kept in memory: interleaved components in index order, data
// from the memory pool "vx::MemoryVertexSet". The null device's vertex sets
// are these; a real device may use one as a staging copy.
#include "Cross/Vantix/Common/vxInterfaces.h"

#include <cstdint>
#include <vector>

namespace vx {

class MemoryVertexSet : public VertexSet {
public:
    MemoryVertexSet();
    ~MemoryVertexSet() override;

    bool Create(const uint32_t* format, int32_t count, int32_t usage) override;
    bool CreateCopy(VertexSet* source, int32_t usage) override;
    void Destroy() override;
    void* Lock(int32_t component, int32_t* vertexSize, int32_t first, int32_t count) override;
    void Unlock(int32_t component) override;
    bool Resize(int32_t count) override;
    int32_t GetCount() override { return m_count; }
    bool HasComponent(int32_t component) override;
    const uint32_t* GetFormat() override { return &m_format; }
    int32_t GetUsage() override { return m_usage; }
    int32_t AddRange(uint16_t first, uint16_t count) override;
    int32_t ClearRange(int32_t index) override;
    int32_t SetRange(int32_t index, uint16_t first, uint16_t count) override;
    void GetRange(int32_t index, uint16_t* first, uint16_t* count) override;

    int32_t GetVertexSize() const { return m_vertexSize; }
    bool IsLocked(int32_t component) const;

private:
    struct Range {
        uint16_t first = 0;
        uint16_t count = 0;
    };

    int32_t m_count = 0;
    int32_t m_vertexSize = 0;
    int32_t m_usage = 3;
    uint32_t m_format = 0;
    uint32_t m_locked = 0;
    uint8_t* m_data = nullptr; // owned, from the pool
    std::vector<Range> m_ranges;
};

} // namespace vx

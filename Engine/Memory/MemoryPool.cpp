#include "Engine/Memory/MemoryPool.h"

#include "Engine/Debug/Debug.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

namespace {

// Every block starts with this header, padded to the strictest alignment,
// so Free can check the block's pool and size.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    const MemoryPool* pool;
    size_t bytes;
};

struct Registry {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<MemoryPool>> pools;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

struct MemoryPool::Impl {
    mutable std::mutex lock;
    MemoryPoolStats stats;
};

MemoryPool::MemoryPool(std::string name, int type, size_t sizeHint, bool flag)
    : m_impl(std::make_unique<Impl>()), m_name(std::move(name)), m_type(type), m_sizeHint(sizeHint), m_flag(flag)
{}

MemoryPool::~MemoryPool() = default;

void* MemoryPool::Alloc(size_t bytes)
{
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) throw std::bad_alloc();
    void* raw = std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) throw std::bad_alloc();
    auto* header = static_cast<BlockHeader*>(raw);
    header->pool = this;
    header->bytes = bytes;
    {
        std::lock_guard guard(m_impl->lock);
        MemoryPoolStats& s = m_impl->stats;
        ++s.liveAllocations;
        ++s.totalAllocations;
        s.liveBytes += bytes;
        if (s.liveBytes > s.peakBytes) s.peakBytes = s.liveBytes;
    }
    return header + 1;
}

void MemoryPool::Free(void* block)
{
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->pool != this) dbFatalf("MEMORY -- block freed to pool '%s' that it does not belong to", m_name.c_str());
    {
        std::lock_guard guard(m_impl->lock);
        MemoryPoolStats& s = m_impl->stats;
        --s.liveAllocations;
        s.liveBytes -= header->bytes;
    }
    header->pool = nullptr;
    std::free(header);
}

MemoryPoolStats MemoryPool::GetStats() const
{
    std::lock_guard guard(m_impl->lock);
    return m_impl->stats;
}

MemoryPool* MemoryPoolObj(const char* name, int type, size_t sizeHint, bool flag)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    const std::string key = name ? name : "";
    auto it = r.pools.find(key);
    if (it == r.pools.end()) it = r.pools.emplace(key, std::make_unique<MemoryPool>(key, type, sizeHint, flag)).first;
    return it->second.get();
}

MemoryPool* MemoryPoolFind(const char* name)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    const auto it = r.pools.find(name ? name : "");
    return it == r.pools.end() ? nullptr : it->second.get();
}

MemoryPool* MemPoolDefault()
{
    static MemoryPool* pool = MemoryPoolObj("Default", 0, 0, false);
    return pool;
}

void* MemPoolAlloc(MemoryPool* pool, size_t bytes)
{
    return (pool ? pool : MemPoolDefault())->Alloc(bytes);
}

void MemPoolFree(MemoryPool* pool, void* block)
{
    (pool ? pool : MemPoolDefault())->Free(block);
}

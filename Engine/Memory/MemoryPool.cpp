#include "Engine/Memory/MemoryPool.h"

#include "Engine/Debug/Debug.h"

#include <atomic>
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

// The counts are atomic rather than under a lock: pools are used on the
// main thread in every frame (effects, scene nodes, shadows, animation)
// and only rarely from other threads, and a count needs no more than an
// atomic add. A snapshot (GetStats) reads each count on its own.
struct MemoryPool::Impl {
    std::atomic<size_t> liveAllocations{0};
    std::atomic<size_t> liveBytes{0};
    std::atomic<size_t> peakBytes{0};
    std::atomic<size_t> totalAllocations{0};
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
    Impl& s = *m_impl;
    s.liveAllocations.fetch_add(1, std::memory_order_relaxed);
    s.totalAllocations.fetch_add(1, std::memory_order_relaxed);
    const size_t live = s.liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    size_t peak = s.peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !s.peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
    return header + 1;
}

void MemoryPool::Free(void* block)
{
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->pool != this) dbFatalf("MEMORY -- block freed to pool '%s' that it does not belong to", m_name.c_str());
    m_impl->liveAllocations.fetch_sub(1, std::memory_order_relaxed);
    m_impl->liveBytes.fetch_sub(header->bytes, std::memory_order_relaxed);
    header->pool = nullptr;
    std::free(header);
}

MemoryPoolStats MemoryPool::GetStats() const
{
    MemoryPoolStats stats;
    stats.liveAllocations = m_impl->liveAllocations.load(std::memory_order_relaxed);
    stats.liveBytes = m_impl->liveBytes.load(std::memory_order_relaxed);
    stats.peakBytes = m_impl->peakBytes.load(std::memory_order_relaxed);
    stats.totalAllocations = m_impl->totalAllocations.load(std::memory_order_relaxed);
    return stats;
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

#pragma once
// Named memory pools. Each pool hands out malloc'd blocks and counts its
// live allocations, live bytes and high-water mark, so tests can find leaks
// and the program can report use per pool. Pool types 0 and 1 behave the
// same here; the type, size hint and flag are kept for reports.
//
// Thread-safe without a lock on the allocation path (the counts are
// atomic): the online client's threads allocate too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct MemoryPoolStats {
    size_t liveAllocations = 0;
    size_t liveBytes = 0;
    size_t peakBytes = 0;
    size_t totalAllocations = 0;
};

class MemoryPool {
public:
    MemoryPool(std::string name, int type, size_t sizeHint, bool flag);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // Never null: allocation failure throws std::bad_alloc. A request of 0
    // bytes gives a unique block of its own.
    void* Alloc(size_t bytes);
    // Null is accepted and ignored. A block from another pool is a fatal
    // error: it would corrupt both pools' counts.
    void Free(void* block);

    const std::string& GetName() const { return m_name; }
    int GetType() const { return m_type; }
    size_t GetSizeHint() const { return m_sizeHint; }
    bool GetFlag() const { return m_flag; }
    MemoryPoolStats GetStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl; // pimpl keeps <atomic> out of this widely included header
    std::string m_name;
    int m_type;
    size_t m_sizeHint;
    bool m_flag;
};

// The process's pools by name: created on first use, destroyed at exit.
// The same name always gives the same pool.
MemoryPool* MemoryPoolObj(const char* name, int type, size_t sizeHint, bool flag);
MemoryPool* MemoryPoolFind(const char* name);

MemoryPool* MemPoolDefault();
void* MemPoolAlloc(MemoryPool* pool, size_t bytes);
void MemPoolFree(MemoryPool* pool, void* block);

// The allocation overloads of the memory library. Installing them is left
// to the sanitizers here: the object only records the module it was made for.
class MMOverloads {
public:
    explicit MMOverloads(const char* module) : m_module(module ? module : "") {}
    const std::string& GetModule() const { return m_module; }

private:
    std::string m_module;
};

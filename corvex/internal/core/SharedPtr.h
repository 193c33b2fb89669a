#pragma once
// The library's reference-counted pointer: the object and a count block
// from the network heap. Copies share the object; the last one to go
// deletes it through its (virtual) destructor. The count changes with
// atomic operations, so a copy may be handed to another thread, but one
// pointer object is not to be written from two threads at once.
#include <atomic>
#include <cstdint>
#include <utility>

#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

template <typename T>
class shared_ptr {
public:
    shared_ptr() = default;
    // Takes ownership; when the count block cannot be had the object is
    // deleted before the heap's failure goes on.
    explicit shared_ptr(T* object)
    {
        if (object == nullptr) return;
        try {
            m_count = new Count;
        } catch (...) {
            delete object;
            throw;
        }
        m_object = object;
    }
    shared_ptr(const shared_ptr& other) : m_object(other.m_object), m_count(other.m_count)
    {
        if (m_count != nullptr) m_count->uses.fetch_add(1, std::memory_order_relaxed);
    }
    shared_ptr(shared_ptr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_count(std::exchange(other.m_count, nullptr))
    {}
    shared_ptr& operator=(shared_ptr other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_count, other.m_count);
        return *this;
    }
    ~shared_ptr() { Reset(); }

    void Reset()
    {
        Count* count = std::exchange(m_count, nullptr);
        T* object = std::exchange(m_object, nullptr);
        if (count != nullptr && count->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete object;
            delete count;
        }
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    int32_t UseCount() const { return m_count != nullptr ? m_count->uses.load(std::memory_order_relaxed) : 0; }

private:
    struct Count : NetworkMemoryPool {
        std::atomic<int32_t> uses{1};
        uint32_t flag = 0;
    };

    T* m_object = nullptr;
    Count* m_count = nullptr;
};

} // namespace Corvex

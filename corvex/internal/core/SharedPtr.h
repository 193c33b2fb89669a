#pragma once
// Corvex::shared_ptr<T>: the library's reference-counted handle. The
// session layer's packets, messages and addresses pass between the network
// thread and the main thread through it, so its use count changes
// atomically; the notification channel's messages are held by it too.
//
// Every handle has a count block (an empty handle too): two 32-bit words,
// the use count and a second word left at 0. Blocks come from the general
// heap, not from the counted heaps. Releasing the last handle deletes the
// object through its virtual destructor and frees the block.
//
// A handle converts to a handle of a base class (sharing the count), and
// StaticPointerCast turns a handle of a base into one of a derived class
// the caller knows the object to be.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Corvex {

struct SharedCountBlock {
    std::atomic<uint32_t> uses{1};
    uint32_t reserved = 0;
};

template <typename T>
class shared_ptr {
public:
    shared_ptr() : m_object(nullptr), m_block(new SharedCountBlock) {}
    explicit shared_ptr(T* object) : m_object(object), m_block(new SharedCountBlock) {}
    shared_ptr(const shared_ptr& other) : m_object(other.m_object), m_block(other.m_block) { AddUse(); }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    shared_ptr(const shared_ptr<U>& other) : m_object(other.m_object), m_block(other.m_block)
    {
        AddUse();
    }
    // Moving leaves the source without a block: an empty handle that holds
    // nothing until it is assigned or reset.
    shared_ptr(shared_ptr&& other) noexcept : m_object(other.m_object), m_block(other.m_block)
    {
        other.m_object = nullptr;
        other.m_block = nullptr;
    }
    ~shared_ptr() { ReleaseUse(); }

    shared_ptr& operator=(const shared_ptr& other)
    {
        // The source's count first: assigning a handle to itself stays safe.
        T* object = other.m_object;
        SharedCountBlock* block = other.m_block;
        if (block != nullptr) block->uses.fetch_add(1, std::memory_order_relaxed);
        ReleaseUse();
        m_object = object;
        m_block = block;
        return *this;
    }
    shared_ptr& operator=(shared_ptr&& other) noexcept
    {
        if (this != &other) {
            ReleaseUse();
            m_object = other.m_object;
            m_block = other.m_block;
            other.m_object = nullptr;
            other.m_block = nullptr;
        }
        return *this;
    }

    // A fresh block for `object`; the old pair is released.
    void reset(T* object = nullptr)
    {
        SharedCountBlock* block = new SharedCountBlock;
        ReleaseUse();
        m_object = object;
        m_block = block;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // The use count of the shared block; 0 for a moved-from handle.
    uint32_t use_count() const { return m_block ? m_block->uses.load(std::memory_order_acquire) : 0; }

private:
    template <typename U>
    friend class shared_ptr;
    template <typename To, typename From>
    friend shared_ptr<To> StaticPointerCast(const shared_ptr<From>& from);

    shared_ptr(T* object, SharedCountBlock* block) : m_object(object), m_block(block) { AddUse(); }

    void AddUse()
    {
        if (m_block != nullptr) m_block->uses.fetch_add(1, std::memory_order_relaxed);
    }
    void ReleaseUse()
    {
        if (m_block == nullptr) return;
        if (m_block->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete m_object;
            if (m_block->reserved == 0) delete m_block;
        }
        m_object = nullptr;
        m_block = nullptr;
    }

    T* m_object;
    SharedCountBlock* m_block;
};

// A handle of the derived class `To` sharing `from`'s count; the object must
// be a `To` (or null).
template <typename To, typename From>
shared_ptr<To> StaticPointerCast(const shared_ptr<From>& from)
{
    return shared_ptr<To>(static_cast<To*>(from.m_object), from.m_block);
}

} // namespace Corvex

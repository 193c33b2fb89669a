#pragma once
// OwningPtr<T>: the online client's owning holder, through which objects
// whose ownership passes between the game and the library travel (memory
// accessors, jobs, a job's request).
//
// An owns flag and a pointer. Built from a non-null pointer it owns it;
// moving transfers both fields and empties the source; Release hands the
// pointer back without deleting it. Destroying or replacing a holder that
// owns its object deletes it through its virtual destructor. Not copyable.
#include <type_traits>
#include <utility>

template <typename T>
class OwningPtr {
public:
    OwningPtr() = default;
    explicit OwningPtr(T* pointer) : m_owns(pointer != nullptr), m_pointer(pointer) {}
    // A holder of a derived type hands its object on to a holder of a base.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    OwningPtr(OwningPtr<U>&& other) : m_owns(other.Owns()), m_pointer(other.Release())
    {}
    OwningPtr(OwningPtr&& other) noexcept : m_owns(other.m_owns), m_pointer(other.m_pointer)
    {
        other.m_owns = false;
        other.m_pointer = nullptr;
    }
    OwningPtr& operator=(OwningPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_owns = other.m_owns;
            m_pointer = other.m_pointer;
            other.m_owns = false;
            other.m_pointer = nullptr;
        }
        return *this;
    }
    OwningPtr(const OwningPtr&) = delete;
    OwningPtr& operator=(const OwningPtr&) = delete;
    ~OwningPtr() { Reset(); }

    // The pointer, which the caller now answers for; the holder is empty.
    T* Release()
    {
        T* pointer = m_pointer;
        m_owns = false;
        m_pointer = nullptr;
        return pointer;
    }
    // Deletes the object when owned; the holder is empty afterwards.
    void Reset()
    {
        if (m_owns) {
            delete m_pointer;
        }
        m_owns = false;
        m_pointer = nullptr;
    }
    T* Get() const { return m_pointer; }
    bool Owns() const { return m_owns; }
    T* operator->() const { return m_pointer; }
    T& operator*() const { return *m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    bool m_owns = false;
    T* m_pointer = nullptr;
};

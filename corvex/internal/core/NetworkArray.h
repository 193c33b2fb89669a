#pragma once
// NetworkArray<T>: the growable array behind every list in the online
// records. Its block comes from the network heap, tagged with T's type name
// and the element count asked for, so every element the client holds is
// counted. Capacities are 16 times a power of two (16, 32, 64...).
//
// Elements are made and destroyed with T's own operations; when the block
// grows, or elements shift around a gap or an erased range, they are moved
// (trivially copyable elements are copied as bytes, in one go). When the
// heap refuses a block the operation that needed it changes nothing and
// reports false.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "corvex/internal/core/NetworkMemoryPool.h"

template <typename T>
class NetworkArray {
public:
    static constexpr uint32_t kMinCapacity = 16;

    NetworkArray() = default;
    NetworkArray(const NetworkArray& other) { Assign(other.begin(), other.end()); }
    NetworkArray(NetworkArray&& other) noexcept { Swap(other); }
    ~NetworkArray()
    {
        Erase(begin(), end());
        NetworkFree(m_storage);
        m_data = nullptr;
        m_storage = nullptr;
        m_capacity = 0;
    }
    // Resizes to the other's count (new elements from a default T), then
    // assigns element by element.
    NetworkArray& operator=(const NetworkArray& other)
    {
        if (this == &other) return *this;
        if constexpr (kBytewise) {
            if (Reserve(other.m_count)) {
                if (other.m_count > 0) std::memcpy(m_data, other.m_data, size_t(other.m_count) * sizeof(T));
                m_count = other.m_count;
            }
        } else if (Resize(other.m_count, T())) {
            for (uint32_t i = 0; i < m_count; ++i) m_data[i] = other.m_data[i];
        }
        return *this;
    }
    NetworkArray& operator=(NetworkArray&& other) noexcept
    {
        if (this != &other) {
            NetworkArray gone(std::move(*this));
            Swap(other);
        }
        return *this;
    }

    // Room for `capacity` elements; with a gap of `gapSize` slots opened at
    // `gapPosition` (the elements from there move up). The count is not
    // changed: the caller fills the gap and sets the count.
    bool Reserve(uint32_t capacity, uint32_t gapPosition = 0, uint32_t gapSize = 0)
    {
        if (gapPosition > m_count) gapPosition = m_count;
        if (m_capacity < capacity) {
            uint64_t grown = kMinCapacity;
            while (grown < capacity) grown *= 2;
            const uint64_t bytes = grown * sizeof(T);
            T* block =
                bytes <= UINT32_MAX
                    ? static_cast<T*>(NetworkMalloc(static_cast<uint32_t>(bytes), typeid(T).name(), int32_t(capacity)))
                    : nullptr;
            if (block == nullptr) {
                return false;
            }
            if constexpr (kBytewise) {
                if (gapPosition > 0) std::memcpy(block, m_data, size_t(gapPosition) * sizeof(T));
                if (m_count > gapPosition) {
                    std::memcpy(block + gapPosition + gapSize, m_data + gapPosition,
                                size_t(m_count - gapPosition) * sizeof(T));
                }
            } else {
                for (uint32_t i = 0; i < m_count; ++i) {
                    new (block + (i < gapPosition ? i : i + gapSize)) T(std::move_if_noexcept(m_data[i]));
                    m_data[i].~T();
                }
            }
            NetworkFree(m_storage);
            m_data = block;
            m_storage = block;
            m_capacity = static_cast<uint32_t>(grown);
        } else if (gapSize > 0) {
            if constexpr (kBytewise) {
                if (m_count > gapPosition) {
                    std::memmove(m_data + gapPosition + gapSize, m_data + gapPosition,
                                 size_t(m_count - gapPosition) * sizeof(T));
                }
            } else {
                for (uint32_t i = m_count; i-- > gapPosition;) {
                    new (m_data + i + gapSize) T(std::move_if_noexcept(m_data[i]));
                    m_data[i].~T();
                }
            }
        }
        return true;
    }

    bool PushBack(const T& element)
    {
        if (m_count < m_capacity) {
            new (m_data + m_count) T(element);
        } else {
            const T copy(element); // the element may live in this array
            if (!Reserve(m_count + 1)) return false;
            new (m_data + m_count) T(copy);
        }
        ++m_count;
        return true;
    }

    // A default element made in place at the end; null, and nothing added,
    // when the heap refused the room.
    T* EmplaceBack()
    {
        if (m_count == m_capacity && !Reserve(m_count + 1)) return nullptr;
        T* element = new (m_data + m_count) T();
        ++m_count;
        return element;
    }

    // Appends `count` elements copied from `values`, which must not lie in
    // this array; false, and nothing appended, when the heap refused.
    bool Append(const T* values, uint32_t count)
    {
        if (count == 0) return true;
        if (count > UINT32_MAX - m_count) return false;
        if (m_count + count > m_capacity && !Reserve(m_count + count)) return false;
        if constexpr (kBytewise) {
            std::memcpy(m_data + m_count, values, size_t(count) * sizeof(T));
        } else {
            std::uninitialized_copy_n(values, count, m_data + m_count);
        }
        m_count += count;
        return true;
    }

    // Inserts before `position` (0 to Count); false when the heap refused.
    bool Insert(uint32_t position, const T& element)
    {
        if (position > m_count) position = m_count;
        const T copy(element);
        if (!Reserve(m_count + 1, position, 1)) return false;
        new (m_data + position) T(copy);
        ++m_count;
        return true;
    }

    // Removes [first, last); returns first's position.
    T* Erase(T* first, T* last)
    {
        if (first == nullptr || last <= first) return first;
        const uint32_t index = static_cast<uint32_t>(first - m_data);
        const uint32_t n = static_cast<uint32_t>(last - first);
        if constexpr (kBytewise) {
            if (index + n < m_count) {
                std::memmove(m_data + index, m_data + index + n, size_t(m_count - index - n) * sizeof(T));
            }
        } else {
            for (uint32_t i = index; i + n < m_count; ++i) {
                m_data[i].~T();
                new (m_data + i) T(std::move_if_noexcept(m_data[i + n]));
            }
            for (uint32_t i = m_count - n; i < m_count; ++i) m_data[i].~T();
        }
        m_count -= n;
        return m_data + index;
    }

    bool Resize(uint32_t count, const T& fill)
    {
        if (count < m_count) {
            Erase(m_data + count, m_data + m_count);
            return true;
        }
        if (count > m_count) {
            const T copy(fill);
            if (!Reserve(count)) return false;
            std::uninitialized_fill_n(m_data + m_count, count - m_count, copy);
            m_count = count;
        }
        return true;
    }

    template <typename Iterator>
    bool Assign(Iterator first, Iterator last)
    {
        Clear();
        const auto count = static_cast<uint32_t>(std::distance(first, last));
        if (!Reserve(count)) return false;
        if constexpr (kBytewise && std::is_pointer_v<Iterator> &&
                      std::is_same_v<std::remove_cv_t<std::remove_pointer_t<Iterator>>, T>) {
            if (count > 0) std::memcpy(m_data, first, size_t(count) * sizeof(T));
            m_count = count;
        } else {
            for (; first != last; ++first) new (m_data + m_count++) T(*first);
        }
        return true;
    }

    void Clear() { Erase(begin(), end()); }

    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }
    T& operator[](uint32_t index) { return m_data[index]; }
    const T& operator[](uint32_t index) const { return m_data[index]; }
    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }

private:
    // Elements that are copied and shifted as bytes.
    static constexpr bool kBytewise = std::is_trivially_copyable_v<T>;

    void Swap(NetworkArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_count, other.m_count);
        std::swap(m_storage, other.m_storage);
    }

    T* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    void* m_storage = nullptr;
};

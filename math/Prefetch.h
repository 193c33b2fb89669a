#pragma once
// Hints that start loading memory into the cache ahead of its use, for
// walks over thousands of objects scattered over the heap: a walk asks for
// the object a few places ahead while it works on the current one, so the
// loads overlap instead of stalling one after another. A hint never faults
// (a null or stale address is harmless) and changes no result.
#include <cstddef>

namespace Math {

inline constexpr size_t kCacheLine = 64;

inline void PrefetchLine(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Every cache line that [address, address + bytes) touches.
inline void PrefetchBytes(const void* address, size_t bytes)
{
    if (!address || bytes == 0) return;
    const char* at = static_cast<const char*>(address);
    const char* const last = at + bytes - 1;
    for (; at <= last; at += kCacheLine) PrefetchLine(at);
    // The last line when the range ends past the stride's last step.
    PrefetchLine(last);
}

} // namespace Math

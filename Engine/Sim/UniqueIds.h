#pragma once
// Drops repeated ids from a list, keeping each id's first place and the
// order of what stays: a command's receivers may name an entity several
// times (directly, through its squad and through its player), and it acts
// once, in the order of first mention (which draws of the world's random
// generator follow).
//
// Short lists compare each id with those kept; longer ones (a command to
// a whole army) sort (id, place) pairs, so the cost grows as n log n, not
// with the square of the army.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// `scratch` is working room, kept by the caller from call to call.
inline void KeepFirstOfEachId(std::vector<uint32_t>& ids, std::vector<uint64_t>& scratch)
{
    constexpr size_t kShortList = 32;
    const size_t count = ids.size();
    if (count <= kShortList) {
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = ids[i];
            if (std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(kept), id) ==
                ids.begin() + static_cast<std::ptrdiff_t>(kept))
                ids[kept++] = id;
        }
        ids.resize(kept);
        return;
    }
    // Sorted by id, then place: each id's first pair holds its first place.
    scratch.resize(count);
    for (size_t i = 0; i < count; ++i) scratch[i] = (uint64_t{ids[i]} << 32) | i;
    std::sort(scratch.begin(), scratch.end());
    // Reused as the places that stay, in ascending order once sorted.
    size_t firsts = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t pair = scratch[i];
        if (i == 0 || (pair >> 32) != ids[static_cast<size_t>(scratch[firsts - 1])])
            scratch[firsts++] = pair & 0xFFFFFFFFu;
    }
    std::sort(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(firsts));
    for (size_t k = 0; k < firsts; ++k) ids[k] = ids[static_cast<size_t>(scratch[k])];
    ids.resize(firsts);
}

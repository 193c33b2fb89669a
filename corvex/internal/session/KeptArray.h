#pragma once
// Corvex::KeptArray<T>: a working list that borrows its block from a member
// kept between calls, so a routine that builds a list on every pass (the
// peers of a tick, the messages a peer received) allocates nothing once the
// member has grown. The borrowed list starts empty; at the end of the scope
// it is emptied and its block goes back to the member, unless a nested call
// of the same routine already put one back there (that block is kept, ours
// is freed). A nested call finds the member without a block and works on a
// fresh one, so reentrancy stays correct, only slower.
#include <utility>

#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {

template <typename T>
class KeptArray {
public:
    explicit KeptArray(NetworkArray<T>& home) : m_home(home), m_list(std::move(home)) { m_list.Clear(); }
    KeptArray(const KeptArray&) = delete;
    KeptArray& operator=(const KeptArray&) = delete;
    ~KeptArray()
    {
        m_list.Clear();
        if (m_home.Capacity() == 0) m_home = std::move(m_list);
    }

    NetworkArray<T>& Get() { return m_list; }

private:
    NetworkArray<T>& m_home;
    NetworkArray<T> m_list;
};

} // namespace Corvex

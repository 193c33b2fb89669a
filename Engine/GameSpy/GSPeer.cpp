#include "Engine/GameSpy/GSPeer.h"

#include "Engine/Debug/Debug.h"

namespace {

// The library's bookkeeping: which peer is live and whether its systems
// are up.
struct LibraryState {
    static LibraryState& Get()
    {
        static LibraryState state;
        return state;
    }
    GSPeer* peer = nullptr;
    bool systemsUp = false;
};

} // namespace

void GSAutoMatchOptions::Reset()
{
    *this = GSAutoMatchOptions{};
}

void GSAutoMatchOptions::Copy(const GSAutoMatchOptions& other)
{
    if (this != &other) *this = other;
}

void GSAutoMatchOptions::RankedOptions()
{
    ranked = true;
    players = 2;
}

GSPeer::GSPeer()
{
    LibraryState& st = LibraryState::Get();
    // One peer per process: a second one would split the lobby's state.
    if (st.peer) dbFatalf("GSPeer -- a peer exists already");
    st.peer = this;
}

GSPeer::~GSPeer()
{
    LibraryState& st = LibraryState::Get();
    if (st.peer == this) st.peer = nullptr;
}

GSPeer* GSPeer::Instance()
{
    return LibraryState::Get().peer;
}

bool GSPeer::InitialiseSystems()
{
    LibraryState::Get().systemsUp = true;
    return true;
}

bool GSPeer::SystemsInitialised()
{
    return LibraryState::Get().systemsUp;
}

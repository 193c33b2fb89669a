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
    GSPeer::Services* services = nullptr;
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

void GSPeer::RegisterServices(Services* services)
{
    LibraryState::Get().services = services;
}

GSPeer::Services* GSPeer::GetServices()
{
    return LibraryState::Get().services;
}

bool GSPeer::TeamLoadTeam(const std::u16string& team)
{
    Services* services = GetServices();
    return services != nullptr && services->TeamLoadTeam(team);
}

void GSPeer::TeamDeleteTeam(const std::u16string& team)
{
    if (Services* services = GetServices()) services->TeamDeleteTeam(team);
}

void GSPeer::TeamInviteOrCancel(const std::u16string& player, const std::u16string& team, bool invite)
{
    if (Services* services = GetServices()) services->TeamInviteOrCancel(player, team, invite);
}

void GSPeer::TeamStartAM(bool start, bool secondFlag)
{
    if (Services* services = GetServices()) services->TeamStartAM(start, secondFlag);
}

bool GSPeer::SessionGetDesc(uint64_t sessionId, GSLobbySessionDesc& out)
{
    Services* services = GetServices();
    return services != nullptr && services->SessionGetDesc(sessionId, out);
}

void GSPeer::SessionUpdate(uint64_t sessionId)
{
    if (Services* services = GetServices()) services->SessionUpdate(sessionId);
}

void GSPeer::RefreshRoomNames()
{
    if (Services* services = GetServices()) services->RefreshRoomNames();
}

void GSPeer::ChatMessage(int32_t chatType, const std::u16string& recipient, const std::u16string& text)
{
    if (Services* services = GetServices()) services->ChatMessage(chatType, recipient, text);
}

void GSPeer::TeamReplyInvite(bool accept)
{
    if (Services* services = GetServices()) services->TeamReplyInvite(accept);
}

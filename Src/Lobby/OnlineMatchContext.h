#pragma once
// The lobby's side of the online match glue: the online client's match and
// account interfaces for the lobby's online game-setup handlers, and the
// game's answer to "is an online game session active". Main thread only.
//
// The shell's start-up step "Corvex Network" registers a
// NetworkSessionStateImp with the game description
// (NetworkSessionState::Register) once the online client exists and
// withdraws it before the client goes, so the game object asks the online
// client without linking it.
#include <cstdint>
#include <vector>

#include "Src/GameSetup/GameInfoOnline.h"

namespace Corvex {
class AccountInterface;
class MatchInterface;
struct MatchAdvertisementInfo;
} // namespace Corvex

// The online client's match and account interfaces. They are asked of the
// client's manager on every use rather than kept from the first one: the
// manager can be destroyed and made again during the program's life, and a
// kept interface would then dangle. Null while no manager exists.
class OnlineMatchContext {
public:
    static OnlineMatchContext& Get();

    Corvex::MatchInterface* GetMatchInterface();
    Corvex::AccountInterface* GetAccountInterface();
    // The current match's host peer id (all bits set without one) and
    // whether a match is current: what both the game's and the lobby's
    // views of the match answer.
    uint64_t GetHostPeerId();
    bool IsInMatch();

    // The advertisements that the online client has cached for the
    // signed-in local profile's matches go into `out` (replacing what it
    // held). Without the online client or a signed-in local profile `out` is
    // left as it was.
    void RequestLocalProfileAdvertisements(std::vector<Corvex::MatchAdvertisementInfo>& out);

private:
    void Refresh();

    Corvex::MatchInterface* m_match = nullptr;
    Corvex::AccountInterface* m_account = nullptr;
};

// The current match's session as the online client's match interface
// reports it; without a manager there is no session (false, no peer, and
// nothing is sent). Game data goes on the game-data channel (11).
class NetworkSessionStateImp final : public NetworkSessionState {
public:
    bool IsSessionActive() override;
    uint64_t GetLocalPeerId() override;
    uint64_t GetHostPeerId() override;
    bool IsInMatch() override;
    bool IsHostingOrJoining() override;
    void SendGameData(uint64_t peer, const uint8_t* bytes, size_t size) override;
    bool IsHost() override;
    void LeaveMatch(int32_t code, const char* reason) override;
    void RemovePeer(uint64_t peer, int32_t code, const char* reason) override;
    bool GetProfileName(uint64_t profileId, std::u16string& name) override;
    bool IsLocalAccount(uint64_t profileId) override;
};

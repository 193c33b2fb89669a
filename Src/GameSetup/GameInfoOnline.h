#pragma once
// Glue between the game description, the game object and the online
// client: the client's match and account interfaces, whether an online game
// session is active, and the rewriting of the description's player seats
// from an online match's slot list. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class GameInfo;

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

    // The advertisements that the online client has cached for the
    // signed-in local profile's matches go into `out` (replacing what it
    // held). Without the online client or a signed-in local profile `out` is
    // left as it was.
    void RequestLocalProfileAdvertisements(std::vector<Corvex::MatchAdvertisementInfo>& out);

private:
    void Refresh();

    int32_t m_reserved = 0;
    Corvex::MatchInterface* m_match = nullptr;
    Corvex::AccountInterface* m_account = nullptr;
};

// Whether the current online match's game session is active; false without
// the online client or a current match.
bool IsNetworkSessionActive();

struct OnlineMatchSlot {
    static constexpr uint64_t kNoProfile = ~uint64_t{0};

    uint64_t profileId = kNoProfile;   // all bits set: nobody holds the slot
    std::u16string name;               // the profile's name
    uint32_t peerIds[2] = {0, 0};      // low and high half of the peer id
    int32_t team = -1;                 // -1: none chosen
    int32_t raceIndex = 0;             // position in the game-rules library's race list
    bool ready = false;
};

// Rewrites the player seats of `info` from the slots, side by side, until
// either list ends: an empty slot makes a Missing seat, a held one a Human
// (the local profile) or Remote seat. A match slot never makes a computer.
// A race index the game-rules library does not have leaves the race empty.
void FillGameInfoFromMatchSlots(GameInfo& info, const std::vector<OnlineMatchSlot>& slots, uint64_t localProfileId);

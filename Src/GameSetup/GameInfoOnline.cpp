/*
 * Holds the one registered network session state and copies an online match's slots into the seats
 * of a game description. Register and Unregister only set or clear a pointer and do not own the
 * object, which must therefore unregister before it goes away. The slot copy does not use that
 * pointer; it takes race names from the rules library.
 */
#include "Src/GameSetup/GameInfoOnline.h"

#include "Engine/Debug/Debug.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <algorithm>

namespace {

NetworkSessionState*& RegisteredSessionState()
{
    static NetworkSessionState* state = nullptr;
    return state;
}

} // namespace

void NetworkSessionState::Register(NetworkSessionState* state)
{
    RegisteredSessionState() = state;
}

// Clears the pointer only if it is still this object's: when A and then B register, a late call
// for A leaves B in place.
void NetworkSessionState::Unregister(NetworkSessionState* state)
{
    if (RegisteredSessionState() == state) RegisteredSessionState() = nullptr;
}

NetworkSessionState* GetNetworkSessionState()
{
    return RegisteredSessionState();
}

bool IsNetworkSessionActive()
{
    NetworkSessionState* state = RegisteredSessionState();
    return state && state->IsSessionActive();
}

void FillGameInfoFromMatchSlots(GameInfo& info, const std::vector<OnlineMatchSlot>& slots, uint64_t localProfileId)
{
    if (info.GetPlayerCount() == 0 || slots.empty()) return;
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    // Slot i fills seat i and the seat count never changes: with 4 seats and 2 slots, seats 2 and
    // 3 stay as they were.
    const uint32_t count = std::min<uint32_t>(info.GetPlayerCount(), static_cast<uint32_t>(slots.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const OnlineMatchSlot& slot = slots[i];
        GameInfoPlayer& player = info.GetPlayer(i);
        if (slot.profileId == OnlineMatchSlot::kNoProfile) {
            player.type = PlayerType::Missing;
            player.team = 0;
            player.randomRace = false;
            player.ready = true;
            player.teamColour.reset();
            continue;
        }
        player.userId = slot.profileId;
        player.name = slot.name;
        // The first id is the low half: 5 and 1 give 0x100000005.
        player.peerKey = static_cast<uint64_t>(slot.peerIds[0]) | (static_cast<uint64_t>(slot.peerIds[1]) << 32);
        player.team = slot.team == -1 ? 0u : static_cast<uint32_t>(slot.team);
        // Without a race interface the count is 0, so the range test fails and the null pointer is
        // never followed.
        const int32_t raceCount = races ? races->GetRaceCount() : 0;
        if (slot.raceIndex >= 0 && slot.raceIndex < raceCount) {
            const char* race = races->GetRaceName(slot.raceIndex);
            player.race = race ? race : "";
        } else {
            dbTracef("GAMEINFO -- match slot %u has race index %d of %d races", i, slot.raceIndex, raceCount);
            player.race.clear();
        }
        player.randomRace = false;
        player.ready = slot.ready;
        player.teamColour.reset();
        player.type = slot.profileId == localProfileId ? PlayerType::Human : PlayerType::Remote;
    }
}

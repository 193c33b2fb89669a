#include "Src/GameSetup/GameInfoOnline.h"

#include "Engine/Debug/Debug.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

#include <algorithm>

OnlineMatchContext& OnlineMatchContext::Get()
{
    static OnlineMatchContext context;
    return context;
}

void OnlineMatchContext::Refresh()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    m_match = manager ? &manager->GetMatchInterface() : nullptr;
    m_account = manager ? &manager->GetAccountInterface() : nullptr;
}

Corvex::MatchInterface* OnlineMatchContext::GetMatchInterface()
{
    Refresh();
    return m_match;
}

Corvex::AccountInterface* OnlineMatchContext::GetAccountInterface()
{
    Refresh();
    return m_account;
}

void OnlineMatchContext::RequestLocalProfileAdvertisements(std::vector<Corvex::MatchAdvertisementInfo>& out)
{
    Corvex::AccountInterface* account = GetAccountInterface();
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (!account || !manager) return;
    Corvex::LocalProfileInfo profile;
    if (!account->GetLocalProfile(profile)) return;
    Corvex::ProfileIdentifier id;
    id.profileId = profile.profileId;
    id.secondValue = profile.secondValue;
    id.reserved = 0;
    std::vector<Corvex::ProfileIdentifier> found; // freed on return
    uint32_t count = 0;
    manager->GetAdvertisementInterface().LookUpAdvertisements(0, 0, {id}, out, found, count);
}

bool IsNetworkSessionActive()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match && match->IsSessionActive();
}

void FillGameInfoFromMatchSlots(GameInfo& info, const std::vector<OnlineMatchSlot>& slots, uint64_t localProfileId)
{
    if (info.GetPlayerCount() == 0 || slots.empty()) return;
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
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
        player.peerKey = static_cast<uint64_t>(slot.peerIds[0]) | (static_cast<uint64_t>(slot.peerIds[1]) << 32);
        player.team = slot.team == -1 ? 0u : static_cast<uint32_t>(slot.team);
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

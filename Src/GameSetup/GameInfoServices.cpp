/*
 * Forwards what the game description needs from outside to the systems that own it: the mod
 * manager, the player profile manager, the unit-customisation manager and the team colour chunk
 * functions. Callers go through Get, which answers the registered object or else one shared
 * default object. Managers are looked up anew on each call and tested for null, so a request made
 * while one does not exist yields null, an empty name or an unchanged list. The application's own
 * description is held in a separate static pointer, which Set does not touch.
 */
#include "Src/GameSetup/GameInfoServices.h"

#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/UnitCustomizationManager.h"

namespace {

GameInfoServices* g_registered = nullptr;

} // namespace

GameInfoServices& GameInfoServices::Get()
{
    // Built on the first call, so Get works even during another file's static initialisation.
    static GameInfoServices defaults;
    return g_registered ? *g_registered : defaults;
}

void GameInfoServices::Set(GameInfoServices* services)
{
    g_registered = services;
}

RaceInterface* GameInfoServices::GetRaceInterface()
{
    ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetRaceInterface() : nullptr;
}

namespace {
GameInfo*& ApplicationGameInfo()
{
    static GameInfo* info = nullptr;
    return info;
}
} // namespace

void GameInfoServices::SetApplicationGameInfo(GameInfo* info)
{
    ApplicationGameInfo() = info;
}

void GameInfoServices::ClearApplicationGameInfo(GameInfo* info)
{
    // The comparison keeps a description that is going away from withdrawing a newer one
    // registered after it.
    if (ApplicationGameInfo() == info) ApplicationGameInfo() = nullptr;
}

GameInfo* GameInfoServices::GetApplicationGameInfo()
{
    return ApplicationGameInfo();
}

std::u16string GameInfoServices::GetCurrentProfileName()
{
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    const char16_t* name = profiles ? profiles->GetCurrentProfileName() : nullptr;
    return name ? name : u"";
}

LuaConfig* GameInfoServices::GetCurrentProfileConfig()
{
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    PlayerProfile* profile = profiles ? profiles->GetCurrentProfile() : nullptr;
    return profile ? &profile->GetConfig() : nullptr;
}

std::u16string GameInfoServices::GetForceName(const TeamColour::UserChoice& choice)
{
    return choice.GetUnitCustomization().GetForceName();
}

std::shared_ptr<TeamColour::UserChoice> GameInfoServices::GetTeamColourForForce(std::u16string_view forceName)
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (!manager) return nullptr;
    // A string view need not end in a null character, but the manager takes a C string, hence the
    // copy.
    const std::u16string name(forceName);
    return manager->GetTeamColourForForce(name.c_str());
}

void GameInfoServices::CollectSchemesForRace(const std::string& race, bool presetsOnly,
                                             std::vector<std::u16string>& forceNames)
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (!manager) return;
    std::vector<UnitCustomizationManager::Scheme> schemes;
    // The flag is inverted: presetsOnly true passes false for the third argument. Names are
    // appended, so whatever the caller already had in forceNames stays in front.
    manager->CollectSchemesForRace(schemes, race.c_str(), !presetsOnly, true);
    for (const UnitCustomizationManager::Scheme& scheme : schemes) forceNames.push_back(scheme.forceName);
}

void GameInfoServices::WriteUserChoiceChunk(Chunky& chunky, const TeamColour::UserChoice& choice)
{
    TeamColour::WriteUserChoiceChunk(chunky, choice);
}

void GameInfoServices::WriteBadgeChunk(Chunky& chunky, const TeamColour::Badge& badge)
{
    TeamColour::WriteBadgeChunk(chunky, badge);
}

void GameInfoServices::WriteBannerChunk(Chunky& chunky, const TeamColour::Banner& banner)
{
    TeamColour::WriteBannerChunk(chunky, banner);
}

std::shared_ptr<TeamColour::UserChoice> GameInfoServices::ReadUserChoiceChunk(Chunky& chunky)
{
    return TeamColour::ReadUserChoiceChunk(chunky);
}

std::shared_ptr<TeamColour::Badge> GameInfoServices::ReadBadgeChunk(Chunky& chunky)
{
    return TeamColour::ReadBadgeChunk(chunky);
}

std::shared_ptr<TeamColour::Banner> GameInfoServices::ReadBannerChunk(Chunky& chunky)
{
    return TeamColour::ReadBannerChunk(chunky);
}

/*
 * Carries out the step from set-up to battle that the strategies share, and passes their requests
 * to the lobby. The launch checks everything that can refuse it before it changes anything; after
 * that come the profile, the random race states, the slots' images and last the start request.
 * Missing images do not stop a launch.
 */
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetup.h"

#include "Engine/Debug/Debug.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/Lobby/Lobby.h"

#include <memory>

void PostGameSetupLobbyEvent(const LobbyInputEvent& event)
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr) lobby->HandleInputEvent(event);
}

bool GameSetup::LaunchGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    // Without an application `info` is null too, so past this check `app` can be used freely.
    if (info == nullptr || !CanStart(*info)) {
        dbTracef("Could not start game, validation failed");
        return false;
    }
    DeactivateAllScreensAndFlush();
    if (IsHost()) {
        const ModInterface* mods = ModInterface::Instance();
        if (const ModInfo* mod = mods != nullptr ? mods->GetCurrentModInfo() : nullptr) {
            info->SaveGamePreferences(mod->Name);
        }
    }
    const int32_t local = info->GetLocalPlayerIndex();
    // A negative index means that no slot belongs to this machine's player, and no preferences are
    // saved.
    if (local >= 0) info->SavePlayerPreferences(static_cast<uint32_t>(local));
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        // Every slot's state moves on, whatever the slot's type; a slot without a state is passed
        // over.
        if (SlotRandomState* state = app->GetAppSlotRandomState(static_cast<int32_t>(i))) {
            info->AdvanceRandomRaceState(*state, i);
        }
    }
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        GameInfoPlayer& player = info->GetPlayer(i);
        if (player.type != PlayerType::Human && player.type != PlayerType::AI) continue;
        if (!player.teamColour) continue;
        const TeamColour::LocalInfo& choice = player.teamColour->GetLocalInfo();
        if (const char* badge = choice.GetBadgeName()) {
            dbTracef("Skirmish - loading badge '%s' for player (%d)", badge, static_cast<int>(i));
            // A failed load leaves the badge the player already had; the banner below works the
            // same way.
            if (std::unique_ptr<TeamColour::Badge> image = TeamColour::LoadBadge(badge)) {
                player.badge = std::move(image);
            }
        }
        if (const char* banner = choice.GetBannerName()) {
            dbTracef("Skirmish - loading banner '%s' for player (%d)", banner, static_cast<int>(i));
            if (std::unique_ptr<TeamColour::Banner> image = TeamColour::LoadBanner(banner)) {
                player.banner = std::move(image);
            }
        }
    }
    app->RequestGameStart();
    return true;
}

// The local user's player and how the user looks at it: playing it,
// defeated (the own player is dead and the user watches it) or observing.
// The game description's slot types follow who drives which player: the
// AI takes a living player the user gives up (its slot becomes a computer
// slot) and lets go of a computer player the user takes over (its slot
// becomes the local human slot).
#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInterface.h"

namespace {

constexpr uint32_t kObserverStatus = 1751;

// The slot of the player's simulation id, or null.
GameInfoPlayer* SlotOfPlayer(GameInfo* info, const Player& player)
{
    if (info == nullptr) return nullptr;
    const int32_t index = info->FindPlayerBySimId(static_cast<uint64_t>(static_cast<uint32_t>(player.GetID())));
    return index < 0 ? nullptr : &info->GetPlayer(static_cast<uint32_t>(index));
}

bool IsSlotOfType(const GameInfoPlayer* slot, PlayerType type)
{
    return slot != nullptr && slot->type == type;
}

} // namespace

int32_t GameObj::GetLocalPlayerMode() const
{
    return m_data->localPlayerMode;
}

void GameObj::SetAIPlayerFactory(std::function<std::unique_ptr<AIPlayer>(int32_t playerId)> factory)
{
    m_data->aiFactory = std::move(factory);
}

void GameObj::ShowObserverStatus(bool show)
{
    Data& d = *m_data;
    if (!d.gameUI) return;
    if (show) {
        d.gameUI->ShowStatusMessage(kObserverStatus);
    } else {
        d.gameUI->RemoveStatusMessage(kObserverStatus);
    }
    d.gameUI->SetObserverMode(show);
}

bool GameObj::ChangeLocalPlayer(Player* player, int32_t aiLevel, bool observe, int32_t value)
{
    Data& d = *m_data;
    if (player == nullptr) {
        dbTracef("GAME -- Unable to change local player -- player does not exist!");
        return false;
    }
    const bool gameOver = d.world != nullptr && d.world->IsGameOver();
    if (gameOver && !observe) {
        dbTracef("GAME -- Unable to change local player to non-observer after game over!");
        return false;
    }

    if (d.localPlayer == nullptr) {
        d.localPlayer = player;
        d.localPlayerMode = observe ? LocalPlayer_Observing : LocalPlayer_Playing;
    } else {
        if (d.gameUI) d.gameUI->ClearSelection();
        Player* old = d.localPlayer;
        GameInfoPlayer* oldSlot = SlotOfPlayer(d.gameInfo, *old);
        GameInfoPlayer* newSlot = SlotOfPlayer(d.gameInfo, *player);
        CommandInterface* commands = d.controller.get();
        GameScreen* screen = static_cast<GameScreen*>(GetGameScreen());
        auto releaseFromAI = [&d, player] {
            if (d.aiManager) d.aiManager->RemoveAIPlayer(player->GetID());
        };
        auto giveToAI = [&d, aiLevel, commands, screen](const Player& given) {
            if (d.aiManager) d.aiManager->CreateAIPlayer(given, aiLevel, commands, screen);
        };
        auto setType = [](GameInfoPlayer* slot, PlayerType type) {
            if (slot != nullptr) slot->type = type;
        };
        // The user takes the player: to play it, or to watch it when dead.
        auto take = [this, &d, player] {
            d.localPlayer = player;
            if (player->IsPlayerDead()) {
                d.localPlayerMode = LocalPlayer_Defeated;
                ShowObserverStatus(true);
            } else {
                d.localPlayerMode = LocalPlayer_Playing;
            }
        };

        switch (d.localPlayerMode) {
        case LocalPlayer_Observing:
            if (observe) {
                d.localPlayer = player;
                break;
            }
            if (d.recorder != nullptr && d.recorder->IsPlayingBack()) {
                dbTracef("GAME -- Unable to change local player - can't switch to active player in playback games");
                return false;
            }
            if (!IsSlotOfType(newSlot, PlayerType::AI)) {
                dbTracef("GAME -- Unable to change local player - new player is not an AI!");
                return false;
            }
            releaseFromAI();
            setType(newSlot, PlayerType::Human);
            take();
            break;
        case LocalPlayer_Defeated:
            // The dead player's slot counts as a computer's from now on; no
            // AI is made for it.
            ShowObserverStatus(false);
            setType(oldSlot, PlayerType::AI);
            if (observe) {
                d.localPlayer = player;
                d.localPlayerMode = LocalPlayer_Observing;
                break;
            }
            releaseFromAI();
            setType(newSlot, PlayerType::Human);
            take();
            break;
        case LocalPlayer_Playing:
            if (observe) {
                // After game over nothing is left to command.
                if (!gameOver) giveToAI(*old);
                setType(oldSlot, PlayerType::AI);
                d.localPlayer = player;
                d.localPlayerMode = LocalPlayer_Observing;
            } else if (IsSlotOfType(newSlot, PlayerType::AI)) {
                releaseFromAI();
                giveToAI(*old);
                setType(newSlot, PlayerType::Human);
                setType(oldSlot, PlayerType::AI);
                take();
            } else if (!IsSlotOfType(newSlot, PlayerType::Human)) {
                dbTracef("GAME -- Unable to change local player - new player is not an AI!");
                return false;
            } else if (player == old && player->IsPlayerDead()) {
                // The user's own defeat.
                d.localPlayerMode = LocalPlayer_Defeated;
                ShowObserverStatus(true);
            } else {
                dbTracef("GAME -- Unable to change local player - can't switch to local human");
                return false;
            }
            break;
        default: return false;
        }
    }

    if (GameUIInterface* ui = CurrentGameUI()) {
        ui->SetLocalPlayer(d.localPlayer, d.localPlayerMode != LocalPlayer_Playing, value);
    }
    return true;
}

void GameObj::ChooseLocalPlayer()
{
    Data& d = *m_data;
    const bool playingBack = d.recorder != nullptr && d.recorder->IsPlayingBack();
    const int32_t slot = d.gameInfo ? d.gameInfo->GetLocalPlayerIndex() : -1;
    const bool humanSlot =
        slot >= 0 && d.gameInfo->GetPlayerConst(static_cast<uint32_t>(slot)).type == PlayerType::Human;
    if (playingBack || !humanSlot) {
        // A replay, a game of computers or an observer's seat: watch the
        // world's first player.
        ChangeLocalPlayer(d.world ? d.world->GetPlayerAt(0) : nullptr, slot < 0 ? 1 : 0, true, 1);
        return;
    }
    const uint64_t simId = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(slot)).simPlayerId;
    Player* player = d.world ? d.world->GetPlayerFromID(static_cast<int32_t>(simId)) : nullptr;
    ChangeLocalPlayer(player, 0, false, 1);
}

/*
 * Keeps the online match's description in step with the game info while the local machine hosts,
 * leaves the match on a quit, and reports departed peers to the lobby. Setup changes, game data
 * and host migration lead to RefreshDescription, which checks whether this machine may write;
 * WriteDescription then copies the game info. Both event entry points do nothing while automatch
 * is active.
 */
#include "Src/Lobby/GameSpyLobbyHandlers.h"

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {

constexpr uint8_t kSetupQuitReason = 10;
// The reason LOE_GamePlayerDestroyed gives for a player gone from the
// internet lobby's game.
constexpr int32_t kSetupDepartureReason = 3;

// Null without application services or without a game info, so callers have to test the result.
GameInfo* SetupHandlerGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

} // namespace

void GameSpyGameSetupHandler::WriteDescription()
{
    if (const GameInfo* info = SetupHandlerGameInfo()) m_description.UpdateFromGameInfo(*info);
}

void GameSpyGameSetupHandler::RefreshDescription()
{
    // Host status is asked on each call, so after a host migration the new host starts writing and
    // the old one stops.
    if (!GetLobby().IsExclusive() && OnlineMatchContext::Get().Match().IsHost()) WriteDescription();
}

void GameSpyGameSetupHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    if (GSPeerSim::IsAutoMatchActive()) return;
    switch (event.GetCode()) {
    case LIE_QuitGame:
        if (OnlineMatchContext::Get().IsInMatch()) {
            OnlineMatchContext::Get().Match().Disconnect(kSetupQuitReason, "GameSpyGameSetupHandler::QuitGame");
        }
        break;
    case LIE_ChangePlayerSlotState:
    case LIE_GameSettingsUpdate: RefreshDescription(); break;
    default: break;
    }
}

void GameSpyGameSetupHandler::OnNetEvent(const Net::Event& event)
{
    if (GSPeerSim::IsAutoMatchActive()) return;
    Corvex::MatchInterface& match = OnlineMatchContext::Get().Match();
    switch (event.GetType()) {
    case Net::kConnectionEvent:
        // Result 0 is the successful connection. The description is written directly here, without
        // the IsExclusive test of RefreshDescription.
        if (static_cast<const Net::ConnectionEvent&>(event).result == 0 && match.IsHost()) {
            match.SetMatchState(0);
            WriteDescription();
        }
        break;
    case Net::kGameDataEvent:
    case Net::kHostMigrationEvent: RefreshDescription(); break;
    case Net::kDestroyPeerEvent: {
        const GameInfo* info = SetupHandlerGameInfo();
        if (info == nullptr) return;
        const uint64_t local = match.GetLocalPeerId();
        const int32_t slot = info->FindPlayerByPeerId(local);
        // The local peer has no slot in the game info. This return, like the one for other player
        // types below, also skips the refresh at the end.
        if (slot < 0) return;
        const PlayerType type = info->GetPlayerConst(static_cast<uint32_t>(slot)).type;
        if (type != PlayerType::Human && type != PlayerType::Remote) return; // observers hear nothing
        const auto& gone = static_cast<const Net::DestroyPeerEvent&>(event);
        const bool inMatch = OnlineMatchContext::Get().IsInMatch();
        // Only the low 32 bits are compared: a local id of 0x100000005 matches a departed peer 5.
        // Outside a match, the departed peer is not taken for the local one.
        const bool isLocal = inMatch && static_cast<uint32_t>(gone.peerId) == static_cast<uint32_t>(local);
        PostOutputEvent(LobbyOutputEvent_GamePlayerDestroyed(slot, match.IsHost(), isLocal, kSetupDepartureReason));
        RefreshDescription();
        break;
    }
    default:
        // Kind 2 and anything else are no session events of this lobby.
        dbTracef("Lobby - GameSpyGameSetupHandler ignores session event of unknown kind %d", event.GetType());
        break;
    }
}

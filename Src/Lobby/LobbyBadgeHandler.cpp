/*
 * Exchanges the players' badge and banner pictures between the machines of a match before the game
 * starts. A host or join request arms the handler; the host's start request, or its signal on the
 * other machines, makes SendOwnPictures list the remote slots still awaited and send the pictures
 * of the slots run here. Arriving pictures and dropped peers shorten that list, and
 * CheckForCompletion posts the finish event once it is empty. The state goes from idle to armed to
 * transferring and back, so a machine sends once per round.
 */
#include "corvex/internal/core/NetworkInterfaces.h"
#include "Src/Lobby/LobbyBadgeHandler.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/OnlineMatchContext.h"

namespace {

constexpr size_t kBadgeBytesPerPixel = 4; // the pictures' 32-bit format

GameInfo* AppGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

// Slots played from another machine, computer players run there included: one remote peer may owe
// pictures for several slots.
bool IsRemoteSlotType(PlayerType type)
{
    return type == PlayerType::Remote || type == PlayerType::RemoteAI;
}

bool IsOwnSlotType(PlayerType type)
{
    return type == PlayerType::Human || type == PlayerType::AI;
}

// A received picture of exactly the expected size whose pixels fill its
// storage; null or without an image means "none" and passes too.
bool IsUsablePicture(const TeamColour::Badge* picture, uint32_t width, uint32_t height)
{
    if (picture == nullptr || picture->GetImage() == nullptr) return true;
    // The width is widened to size_t before multiplying, so the product is not worked out in 32
    // bits on a 64-bit build. A 64 by 64 picture must hold exactly 16384 bytes.
    return picture->GetWidth() == width && picture->GetHeight() == height && picture->GetPixelData() != nullptr &&
           picture->GetPixelDataSize() == size_t{width} * height * kBadgeBytesPerPixel;
}

template <class Picture>
std::shared_ptr<Picture> UsableOrNone(std::shared_ptr<Picture> picture, uint32_t width, uint32_t height)
{
    // A picture object without an image becomes null, so a slot ends up with either a complete
    // picture or none.
    if (picture == nullptr || picture->GetImage() == nullptr) return nullptr;
    if (!IsUsablePicture(picture.get(), width, height)) {
        dbTracef("Lobby - Picture of %ux%u from the net refused", picture->GetWidth(), picture->GetHeight());
        return nullptr;
    }
    return picture;
}

void RemoveSlot(std::vector<int32_t>& pending, int32_t slot)
{
    // A slot that is not listed leaves the list as it was, so a repeated picture counts once.
    pending.erase(std::remove(pending.begin(), pending.end(), slot), pending.end());
}

} // namespace

LobbyBadgeHandler::LobbyBadgeHandler(Lobby& lobby) : LobbyHandler(lobby) {}

LobbyBadgeHandler::~LobbyBadgeHandler() = default;

void LobbyBadgeHandler::Reset()
{
    m_pending.clear();
    m_state = kIdle;
}

void LobbyBadgeHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_JoinGame:
    case LIE_HostGame:
        if (m_state != kIdle) Reset();
        m_state = kArmed;
        break;
    case LIE_QuitGame:
    case LIE_StopGame: Reset(); break;
    case LIE_StartGame:
        // A second start request finds the state no longer armed and sends nothing.
        if (m_state == kArmed && OnlineMatchContext::Get().Match().IsHost()) {
            SendLobbyData(0, WriteLobbyMsgBadgeTransfer());
            SendOwnPictures();
        }
        break;
    // The tick finishes a round whose last awaited slot went with a dropped peer, since
    // OnPeerDropped only shortens the list.
    case LIE_Think: CheckForCompletion(); break;
    default: break;
    }
}

void LobbyBadgeHandler::OnNetEvent(const Net::Event& event)
{
    GameInfo* info = AppGameInfo();
    switch (event.GetType()) {
    case Net::kConnectionEvent:
        // A host or join that failed leaves no game to send pictures for.
        if (static_cast<const Net::ConnectionEvent&>(event).result != 0) Reset();
        break;
    case Net::kDestroyPeerEvent: {
        const auto& gone = static_cast<const Net::DestroyPeerEvent&>(event);
        if (info != nullptr) OnPeerDropped(*info, static_cast<uint32_t>(gone.peerId), gone.isLocal != 0);
        break;
    }
    case Net::kGameDataEvent: {
        const auto& data = static_cast<const Net::GameDataEvent&>(event);
        const uint32_t tag = GetLobbyMsgTag(data.bytes);
        if (tag == kLobbyMsgPlayerBadge) {
            if (info != nullptr) OnBadgeReceived(*info, data.senderPeerId, data.bytes);
        } else if (tag == kLobbyMsgBadgeTransfer) {
            // The round's start from the host; the host itself ignores it.
            // A start signal from another peer would send this machine's
            // pictures early and spend its ready report before the game
            // starts, so only the host's counts.
            Corvex::MatchInterface& match = OnlineMatchContext::Get().Match();
            if (m_state != kArmed || match.IsHost()) break;
            if (data.senderPeerId != match.GetHostPeerId()) {
                dbTracef("Lobby - Badge transfer start from %llx refused: only the host starts it",
                         static_cast<unsigned long long>(data.senderPeerId));
                break;
            }
            SendOwnPictures();
        }
        break;
    }
    default: break;
    }
}

void LobbyBadgeHandler::SendOwnPictures()
{
    if (m_state != kArmed) return;
    // Leaving kArmed first makes this a single pass per round: a later start signal or picture
    // does not send again.
    m_state = kTransferring;
    m_pending.clear();
    GameInfo* info = AppGameInfo();
    if (info != nullptr) {
        const uint32_t count = info->GetPlayerCount();
        for (uint32_t i = 0; i < count; ++i) {
            // With slots Human, Remote, AI, RemoteAI the list becomes 1 and 3, and the next loop
            // sends for 0 and 2.
            if (IsRemoteSlotType(info->GetPlayer(i).type)) m_pending.push_back(static_cast<int32_t>(i));
        }
        for (uint32_t i = 0; i < count; ++i) {
            GameInfoPlayer& player = info->GetPlayer(i);
            if (!IsOwnSlotType(player.type)) continue;
            if (player.teamColour) {
                const TeamColour::LocalInfo& names = player.teamColour->GetLocalInfo();
                if (const char* badge = names.GetBadgeName()) {
                    dbTracef("Lobby - loading badge '%s' for player (%u)", badge, i);
                    player.badge = TeamColour::LoadBadge(badge);
                }
                if (const char* banner = names.GetBannerName()) {
                    dbTracef("Lobby - loading banner '%s' for player (%u)", banner, i);
                    player.banner = TeamColour::LoadBanner(banner);
                }
            }
            dbTracef("Lobby - Sending badge for player (%u)", i);
            const std::vector<uint8_t> bytes = BuildLobbyMsgPlayerBadge(*info, i);
            if (!bytes.empty()) SendLobbyData(0, bytes);
        }
    }
    // With no remote slots, or no game description, the list is empty and the round finishes right
    // here.
    CheckForCompletion();
}

void LobbyBadgeHandler::OnBadgeReceived(GameInfo& info, uint64_t sender, const std::vector<uint8_t>& bytes)
{
    LobbyMsgPlayerBadge message;
    if (!ReadLobbyMsgPlayerBadge(bytes, message)) return;
    if (info.FindPlayerByPeerId(sender) < 0) return; // unknown sender
    if (message.slot < 0 || static_cast<uint32_t>(message.slot) >= info.GetPlayerCount()) return;
    // Only the machine that runs a slot speaks for its pictures.
    const GameInfoPlayer& named = info.GetPlayer(static_cast<uint32_t>(message.slot));
    // Peer 2 cannot set the pictures of a slot run by peer 3, nor of one run on this machine.
    if (!IsRemoteSlotType(named.type) || named.peerKey != sender) return;
    if (m_state == kIdle) return;
    // Must come before RemoveSlot, or this slot would be listed again after it was taken off. The
    // slot has just been found remote, so it is on the new list and the round cannot finish inside
    // this call.
    if (m_state == kArmed) SendOwnPictures(); // the round began before its start signal reached us

    // Struck off before the pictures are examined: a refused picture still counts as the slot's
    // answer and does not hold up the round.
    RemoveSlot(m_pending, message.slot);
    dbTracef("Lobby - Badge received from net player %llx for %d, %d left", static_cast<unsigned long long>(sender),
             message.slot, static_cast<int32_t>(m_pending.size()));

    // SendOwnPictures may have changed the description (loaded pictures),
    // never its slot count: the slot is still there.
    GameInfoPlayer& player = info.GetPlayer(static_cast<uint32_t>(message.slot));
    LobbyBadgeRecord& record = message.badge;
    if (record.hasTeamColour) {
        auto choice = std::make_shared<TeamColour::UserChoice>();
        choice->GetUnitCustomization() = record.teamColour;
        player.teamColour = std::move(choice);
    }
    // Assigned even when null, so a slot that sent no picture loses an earlier one.
    player.badge = UsableOrNone(std::move(record.badge), TeamColour::kBadgeWidth, TeamColour::kBadgeHeight);
    player.banner = UsableOrNone(std::move(record.banner), TeamColour::kBannerWidth, TeamColour::kBannerHeight);
    // Comes last because the finish event may go out from here, and its receivers then find this
    // slot's pictures in place.
    CheckForCompletion();
}

void LobbyBadgeHandler::OnPeerDropped(GameInfo& info, uint64_t peerId, bool local)
{
    if (m_state != kTransferring) return;
    // When this machine itself leaves, the round is dropped without a finish event.
    if (local) {
        Reset();
        return;
    }
    const uint32_t count = info.GetPlayerCount();
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](int32_t slot) {
                                       // With 1, 3 and 4 pending, peer 7 gone from slot 3 and slot
                                       // 4 no longer remote, only 1 stays.
                                       if (slot < 0 || static_cast<uint32_t>(slot) >= count) return true;
                                       const GameInfoPlayer& player = info.GetPlayer(static_cast<uint32_t>(slot));
                                       return !IsRemoteSlotType(player.type) || player.peerKey == peerId;
                                   }),
                    m_pending.end());
    dbTracef("Lobby - Net player %llx dropped, %d left", static_cast<unsigned long long>(peerId),
             static_cast<int32_t>(m_pending.size()));
}

void LobbyBadgeHandler::CheckForCompletion()
{
    if (m_state != kTransferring || !m_pending.empty()) return;
    // Comes before the post, which re-enters the lobby's handlers while this call is still
    // running: a nested tick then finds the state idle and cannot post the event again.
    Reset();
    PostInputEvent(LobbyInternalInputEvent_BadgeTransferFinished());
}

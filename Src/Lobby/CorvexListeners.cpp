#include "Src/Lobby/CorvexListeners.h"

#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/NetEvent.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/SsoLogin.h"

namespace {

// Process-wide: the configuration report goes out after the first login only.
bool g_reportedComputerConfig = false;

Lobby* CurrentLobby()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetLobby() : nullptr;
}

void ForwardToLobby(const Corvex::Event& event)
{
    if (Lobby* lobby = CurrentLobby()) {
        lobby->OnOnlineEvent(event);
    }
}

} // namespace

void CorvexAccountListener::OnEvent(const Corvex::Event& event)
{
    const auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&event);
    if (login == nullptr || login->GetCode() != Corvex::kAccountLoginEventCode || login->info.resultCode != -1 ||
        login->info.result != 0) {
        return; // only a successful login
    }
    ApplicationServices* app = ApplicationServices::Instance();
    if (!g_reportedComputerConfig) {
        g_reportedComputerConfig = true;
        if (app != nullptr) {
            app->ReportComputerConfig();
        }
    }
    SetSsoLogin(login->info.authToken, login->info.accountType, login->info.account.ssoStatus);
    if (app != nullptr) {
        app->SetMatchIdPrefix(login->info.sessionId.c_str());
    }
}

bool CorvexAccountListener::HasReportedComputerConfig()
{
    return g_reportedComputerConfig;
}

void CorvexAccountListener::ResetReportedComputerConfig()
{
    g_reportedComputerConfig = false;
}

void CorvexAdvertisementListener::OnEvent(const Corvex::Event& event)
{
    dbTracef("*******************************AdvertisementEvent:%d\n", event.GetCode());
    switch (event.GetCode()) {
    case 0:
    case 1:
    case 5: ForwardToLobby(event); break;
    default: break;
    }
}

void CorvexAutomatchListener::OnEvent(const Corvex::Event& event)
{
    switch (event.GetCode()) {
    case 0: dbTracef("*******************************AET_Poll\n"); break;
    case 2: dbTracef("*******************************AET_DestroyParty\n"); break;
    case 3: dbTracef("*******************************AET_PartyMemberAdded\n"); break;
    case 4: dbTracef("*******************************AET_PartyMemberRemoved\n"); break;
    case 5: dbTracef("*******************************AET_GetMaps\n"); break;
    case 6: dbTracef("*******************************AET_HostedNotification\n"); break;
    case 9: dbTracef("*******************************AET_UpdateStatus\n"); break;
    case 1:
    case 7:
    case 8: ForwardToLobby(event); break;
    default: break;
    }
}

void CorvexChatListener::OnEvent(const Corvex::Event& event)
{
    // Chat reaches the lobby as the GameSpy lobby's chat events, which come
    // with the GameSpy lobby; other lobbies have no chat over the service.
    (void)event;
}

void CorvexInvitationListener::OnEvent(const Corvex::Event& event)
{
    ForwardToLobby(event);
}

void CorvexMatchListener::OnEvent(const Corvex::Event& event)
{
    dbTracef("*******************************MatchEvent:%d\n", event.GetCode());
    switch (event.GetCode()) {
    case 0:
    case 1: ForwardToLobby(event); break;
    case 4:
        dbTracef("*******************************MatchEvent:MET_MatchInfoUpdated\n");
        ForwardToLobby(event);
        break;
    case 6:
        dbTracef("*******************************MatchEvent:MET_MatchInfoAck\n");
        ForwardToLobby(event);
        break;
    default: break;
    }
}

void CorvexNewsListener::OnEvent(const Corvex::Event& event)
{
    // News items (code 2) would feed the lobby's news line; no form shows
    // one, so the event is ignored.
    (void)event;
}

// ---- the match's session events to the application's router

class CorvexNetEventRouter::Messages final : public Corvex::MessageListener {
public:
    explicit Messages(CorvexNetEventRouter& owner)
        : Corvex::MessageListener({kLobbyDataChannel, kGameDataChannel}), m_owner(owner)
    {}
    void OnEvent(const Corvex::Event& event) override { m_owner.OnMessages(event); }

private:
    CorvexNetEventRouter& m_owner;
};

class CorvexNetEventRouter::Members final : public Corvex::PartyListener {
public:
    explicit Members(CorvexNetEventRouter& owner) : m_owner(owner) {}
    void OnEvent(const Corvex::Event& event) override { m_owner.OnMatchEvent(event); }

private:
    CorvexNetEventRouter& m_owner;
};

CorvexNetEventRouter::CorvexNetEventRouter(Route route, Route lobbyRoute)
    : m_route(std::move(route)), m_lobbyRoute(std::move(lobbyRoute))
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return;
    manager->GetMessageInterface().CreateChannel(kGameDataChannel, true, true);
    m_messages = std::make_unique<Messages>(*this);
    m_members = std::make_unique<Members>(*this);
}

CorvexNetEventRouter::~CorvexNetEventRouter() = default;

void CorvexNetEventRouter::OnMessages(const Corvex::Event& event)
{
    const auto* received = dynamic_cast<const Corvex::MessageEvent*>(&event);
    if (received == nullptr) return;
    if (received->channel != kLobbyDataChannel && received->channel != kGameDataChannel) return;
    const Route& route = received->channel == kLobbyDataChannel ? m_lobbyRoute : m_route;
    if (!route) return;
    std::vector<Corvex::PlayerInfo> members;
    if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
        manager->GetMatchInterface().GetMatchPlayers(members);
    }
    for (const Corvex::MessageInfo& message : received->messages) {
        auto data = std::make_unique<Net::GameDataEvent>();
        data->senderPeerId = static_cast<uint64_t>(message.sender);
        for (const Corvex::PlayerInfo& member : members) {
            if (member.stationId == message.sender)
                data->senderPeerId2 = static_cast<uint64_t>(member.profile.profileId);
        }
        data->bytes.assign(message.data.begin(), message.data.end());
        route(std::move(data));
    }
}

void CorvexNetEventRouter::OnMatchEvent(const Corvex::Event& event)
{
    if (!m_route) return;
    if (const auto* removed = dynamic_cast<const Corvex::PartyRemovePlayerEvent*>(&event)) {
        auto gone = std::make_unique<Net::DestroyPeerEvent>();
        gone->departureKind = removed->departure;
        gone->kickReason = removed->kickReason;
        gone->peerId = static_cast<int32_t>(removed->peerId);
        gone->name = removed->alias;
        gone->wasHost = removed->wasHost ? 1 : 0;
        gone->isLocal = removed->isLocal ? 1 : 0;
        m_route(std::move(gone));
    } else if (const auto* migrated = dynamic_cast<const Corvex::PartyHostMigrationEvent*>(&event)) {
        auto host = std::make_unique<Net::HostMigrationEvent>();
        host->newHostPeerId = migrated->newHostPeerId;
        m_route(std::move(host));
    }
}

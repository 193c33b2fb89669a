#include "Src/Lobby/GSPeerSim.h"

#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {
// Automatch polling runs from the automatch handler's start until a stop.
bool g_autoMatchActive = false;
bool g_teamMode = false;
uint64_t g_partyId = GSPeerSim::kNoParty;
int32_t g_onlineLobbyState = 3;

// The chat kind of a party session's chat.
constexpr int32_t kPeerSimPartyChatKind = 2;

constexpr const char* kPeerSimMatchTypes[GSPeerSim::kMatchTypeCount] = {"CUSTOM", "1v1", "2v2", "3v3", "4v4"};
} // namespace

void GSPeerSim::AutoMatchStop()
{
    g_autoMatchActive = false;
    g_teamMode = false;
}

bool GSPeerSim::IsAutoMatchActive()
{
    return g_autoMatchActive;
}

void GSPeerSim::SetAutoMatchActive(bool active)
{
    g_autoMatchActive = active;
}

bool GSPeerSim::IsTeamMode()
{
    return g_teamMode;
}

void GSPeerSim::SetTeamMode(bool on)
{
    g_teamMode = on;
}

uint64_t GSPeerSim::GetPartyId()
{
    return g_partyId;
}

void GSPeerSim::SetPartyId(uint64_t partyId)
{
    g_partyId = partyId;
}

int32_t GSPeerSim::GetOnlineLobbyState()
{
    return g_onlineLobbyState;
}

void GSPeerSim::SetOnlineLobbyState(int32_t state)
{
    g_onlineLobbyState = state;
}

uint64_t GSPeerSim::GetLocalProfileId()
{
    uint64_t id = ~uint64_t{0};
    if (!OnlineMatchContext::Get().GetLocalProfileId(id)) return ~uint64_t{0};
    return id;
}

void GSPeerSim::GetLocalName(std::u16string& out)
{
    out.clear();
    // The name the others see in chat: the account profile's second name.
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    Corvex::LocalProfileInfo local;
    if (account != nullptr && account->GetLocalProfile(local)) {
        out = GameSpyProfileSecondName(local.profile);
        return;
    }
    uint64_t id = 0;
    if (OnlineMatchContext::Get().GetLocalProfileId(id)) OnlineMatchContext::Get().GetProfileName(id, out);
}

void GSPeerSim::SendTeamChat(const std::u16string& text)
{
    if (g_partyId == kNoParty) return;
    Corvex::ChatInterface* chat = OnlineMatchContext::Get().GetChatInterface();
    if (chat == nullptr) return;
    chat->SendSessionChat(kPeerSimPartyChatKind, Corvex::WideString(text.c_str()), static_cast<int64_t>(g_partyId));
}

const char* GSPeerSim::MatchTypeName(int32_t playersPerSide)
{
    if (playersPerSide < 0) playersPerSide = 0;
    if (playersPerSide >= kMatchTypeCount) playersPerSide = kMatchTypeCount - 1;
    return kPeerSimMatchTypes[playersPerSide];
}

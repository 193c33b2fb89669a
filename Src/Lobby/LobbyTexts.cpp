/*
 * Turns the lobby's numeric results into text ids, cleans text, and prepares player slots before a
 * game. The code tables return -1 where a code has no text. The local player's slot is found by
 * matching the local profile id against the application's game description, then filled in and
 * announced to the lobby. Computer players are dealt out among the human peers. Game description,
 * match and lobby are looked up on each use, and the message box function is the only state kept
 * here.
 */
#include "Src/Lobby/LobbyTexts.h"

#include <algorithm>
#include <set>

#include "Engine/UI/ScreenManager.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/OnlineMatchContext.h"

namespace {

// Null until SetLobbyMessageBox is called; until then the return to the main menu shows no
// message.
LobbyMessageBoxFunction g_lobbyMessageBox = nullptr;

// Texts of consecutive codes from `first`, -1 outside [low, high].
int32_t ConsecutiveText(int32_t code, int32_t low, int32_t high, int32_t first)
{
    return code >= low && code <= high ? first + (code - low) : -1;
}

GameInfo* LobbyGameInfo()
{
    return GameInfoServices::Get().GetApplicationGameInfo();
}

} // namespace

// The first three reasons have scattered texts, the rest a run. Reason 5 gives 22026 + (5 - 3) =
// 22028, reason 11 gives 22034, and reason 12 gives -1.
int32_t LobbyDisconnectReasonText(int32_t reason)
{
    switch (reason) {
    case 0: return 22025;
    case 1: return 22015;
    case 2: return 22024;
    default: break;
    }
    // Reasons 3 to 11 have consecutive texts.
    return ConsecutiveText(reason, 3, 11, 22026);
}

// Reason 0 gives 22041, reason 3 gives 22044 and reason 7 gives -1.
int32_t LobbyKickReasonText(int32_t reason)
{
    return ConsecutiveText(reason, 0, 6, 22041);
}

// The detail counts for kind 3 alone: detail 0 gives 22003, detail 2 gives 22190 + (2 - 1) =
// 22191, detail 5 gives -1.
int32_t JoinHostResultText(int32_t kind, int32_t detail)
{
    switch (kind) {
    case 1: return 22001;
    case 2: return 22002;
    case 3: return detail == 0 ? 22003 : ConsecutiveText(detail, 1, 4, 22190);
    case 4: return 22004;
    case 5: return 22005;
    default: return -1;
    }
}

// Results 1 and 2 lie outside the run; result 3 starts it at 22017, result 8 ends it at 22022, and
// 0 has no text.
int32_t LogInResultText(int32_t result)
{
    switch (result) {
    case 1: return 22023;
    case 2: return 22016;
    default: return ConsecutiveText(result, 3, 8, 22017);
    }
}

int32_t ServerListErrorText(int32_t error)
{
    return ConsecutiveText(error, 0, 3, 22251);
}

// The sub-kind matters for type 2 only. Results stay within 0 to 6, and LobbyDisconnectReasonText
// has a text for each of these. Type 2 with sub-kind 5 gives 5; an unknown type gives 2.
int32_t PeerLossReason(int32_t type, int32_t subKind)
{
    switch (type) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 3;
    case 2:
        switch (subKind) {
        case 1: return 3;
        case 3: return 1;
        case 4:
        case 5:
        case 6: return subKind;
        default: return 2;
        }
    default: return 2;
    }
}

void SetLobbyMessageBox(LobbyMessageBoxFunction show)
{
    g_lobbyMessageBox = show;
}

void ReturnToMainMenuWithMessage(int32_t textId)
{
    // An open box is hidden before the screens change, and the new one is shown last, once the
    // main menu is active.
    if (ApplicationServices* app = ApplicationServices::Instance()) app->HideMessageBox();
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateAllScreens();
    screens.ActivateScreen("MainMenu");
    if (g_lobbyMessageBox != nullptr) g_lobbyMessageBox(kDisconnectedTitleText, textId);
}

// The limit counts UTF-16 units, and dropped units do not use it up. A surrogate pair is kept
// whole or left out: with a limit of 3, two letters and a pair give just the two letters. The cut
// ends the text, so no later, shorter character slips in behind it.
std::u16string CleanLobbyText(std::u16string_view text, size_t maxLength)
{
    std::u16string out;
    out.reserve(std::min(text.size(), maxLength));
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) continue;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low) continue; // a low half alone: its high half went before it
        if (high) {
            // Only the high half is dropped here; the unit after it is examined on its own in the
            // next round.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) continue;
            if (out.size() + 2 > maxLength) break;
            out.push_back(unit);
            // Stepping past the low half keeps the next round from dropping it as a lone one.
            out.push_back(text[++i]);
            continue;
        }
        if (out.size() + 1 > maxLength) break;
        out.push_back(unit);
    }
    return out;
}

// Compares user ids only, whatever the slot's type; the first match wins.
int32_t FindLocalPlayerSlot(const GameInfo& info, uint64_t profileId)
{
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        if (info.GetPlayerConst(i).userId == profileId) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t FindLocalPlayerSlot()
{
    // A LAN or direct game needs no log-in: without a signed-in profile the
    // match identity is the id the host gave this machine's slot.
    const GameInfo* info = LobbyGameInfo();
    uint64_t profile = 0;
    // Here -1 can also mean no game description or no local identity.
    if (info == nullptr || !OnlineMatchContext::Get().GetLocalProfileId(profile)) return -1;
    return FindLocalPlayerSlot(*info, profile);
}

// The out text stays as the caller passed it if the online account has no profile or the lobby
// type has no case below, so preset it.
void GetLocalPlayerName(std::u16string& out)
{
    ApplicationServices* app = ApplicationServices::Instance();
    Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr;
    if (lobby == nullptr || GSPeerSim::GetOnlineLobbyState() != GSPeerSim::kInOnlineLobby) {
        out = GameInfoServices::Get().GetCurrentProfileName();
        return;
    }
    switch (lobby->GetType()) {
    case Lobby::kLAN:
    case Lobby::kDirectConnection: out = GameInfoServices::Get().GetCurrentProfileName(); break;
    case Lobby::kGameSpy: {
        Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
        Corvex::LocalProfileInfo profile;
        if (account != nullptr && account->GetLocalProfile(profile)) out = profile.profile.alias.c_str();
        break;
    }
    default: break;
    }
}

void SetupLocalJoiningPlayer()
{
    GameInfo* info = LobbyGameInfo();
    const int32_t slot = FindLocalPlayerSlot();
    if (info == nullptr || slot < 0) return;
    const auto index = static_cast<uint32_t>(slot);
    // Preferences are loaded for a human slot only, and before the name, so the name from
    // GetLocalPlayerName is the one that stands.
    if (info->GetPlayer(index).type == PlayerType::Human) info->LoadPlayerPreferences(index, true, true);
    GameInfoPlayer& player = info->GetPlayer(index);
    GetLocalPlayerName(player.name);
    // Observers count as ready at once; other types start as not ready.
    player.ready = player.type == PlayerType::Observer || player.type == PlayerType::MissingObserver;
    ApplicationServices* app = ApplicationServices::Instance();
    if (Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr) {
        // Sent last, so the slot is complete when the lobby's handlers read it.
        lobby->HandleInputEvent(LobbyInputEvent_PlayerUpdate(slot));
    }
}

// Deals computer players out in turn. The set sorts the peer keys and removes duplicates, so slot
// order among the humans does not matter. With humans 5 and 9 and three computer slots, the keys
// become 5, 9, 5; on peer 5 the second slot turns into RemoteAI.
void AssignComputerPlayersToPeers(GameInfo& info, uint64_t localPeerId)
{
    std::set<uint64_t> humans;
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        const GameInfoPlayer& player = info.GetPlayerConst(i);
        if (player.type == PlayerType::Human || player.type == PlayerType::Remote) humans.insert(player.peerKey);
    }
    // With no human peer there is nothing to deal to, and reading the first element of an empty
    // set would be undefined.
    if (humans.empty()) return;
    auto next = humans.begin();
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        GameInfoPlayer& player = info.GetPlayer(i);
        if (player.type != PlayerType::AI) continue;
        // Peer ids are session numbers: only the lower half travels.
        player.peerKey = *next & 0xFFFFFFFFu;
        if (player.peerKey != localPeerId) player.type = PlayerType::RemoteAI;
        if (++next == humans.end()) next = humans.begin();
    }
}

void AssignComputerPlayersToPeers()
{
    GameInfo* info = LobbyGameInfo();
    if (info == nullptr) return;
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    // Without a match the id passed has all 64 bits set. No key cut to 32 bits can equal it, so
    // each slot dealt becomes RemoteAI.
    AssignComputerPlayersToPeers(*info, match != nullptr ? match->GetLocalPeerId() : ~uint64_t{0});
}

// Asks the match directly, so an object registered with LobbyNetworkServices has no effect on this
// answer.
bool IsMatchHost()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsHost();
}

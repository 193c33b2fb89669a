/*
 * Runs the internet lobby on top of the base lobby and ties it to the online service's matches and
 * invitations. GameSpy events fan out to a second list of handlers, and the results of logging in
 * or losing the connection then become output events. Input is examined here first, may be held by
 * the service match, and otherwise goes on to the base lobby. The library's session lookups and
 * team invitations are answered from the shared OnlineMatchContext and GSPeerSim. Chat limits come
 * from a Lua file that is loaded afresh at each request.
 */
#include "Src/Lobby/LobbyGameSpy.h"

#include <cmath>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/File/FilePath.h"
#include "Engine/GameSpy/GSLobbySessionDesc.h"
#include "Engine/GameSpy/GSPatcher.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/Lobby/GameSpyAutoMatchHandler.h"
#include "Src/Lobby/GameSpyChatHandlers.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/GameSpyID.h"
#include "Src/Lobby/GameSpyLobbyHandlers.h"
#include "Src/Lobby/GameSpyLogOn.h"
#include "Src/Lobby/GameSpyPatchFetch.h"
#include "Src/Lobby/GameSpyServiceMatch.h"
#include "Src/Lobby/GamespyMessageHandler.h"
#include "Src/Lobby/LobbyBadgeHandler.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Src/Lobby/GSPeerSim.h"
#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"

namespace {

constexpr uint8_t kGameSpyLeaveReason = 10;
// Login failure codes the forms have texts for.
constexpr int32_t kFirstLoginFailure = 1;
constexpr int32_t kLastLoginFailure = 8;

} // namespace

// The message handler exists before the first handler is added, so one that asks for it while
// being built finds it. Handlers hear GameSpy events in the order they are added here, which makes
// the sequence part of the behaviour.
LobbyGameSpy::LobbyGameSpy() : m_identity(std::make_unique<GameSpyID>())
{
    GSPeer::InitialiseSystems();
    m_messageHandler = std::make_unique<GamespyMessageHandler>(this);
    AddGameSpyHandler(std::make_unique<GameSpyInLobbyHandler>(*this));
    GameSpyChatHandler::ClearIgnoreList();
    AddGameSpyHandler(std::make_unique<GameSpyChatHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyGameChatHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyLobbyChatHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyTeamChatHandler>(*this));
    // After the chat handlers: a joined room's chat is emptied before the
    // join is reported, so the greeting the lobby form adds then stays.
    AddGameSpyHandler(std::make_unique<GameSpyRoomHandler>(*this));
    AddHandler(std::make_unique<LobbyNERDBasedGameSetupHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyGameSetupHandler>(*this));
    AddHandler(std::make_unique<LobbyBadgeHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyPersistHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyAutoMatchHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyLogOnHandler>(*this));
    AddGameSpyHandler(std::make_unique<GameSpyPatchFetchHandler>(*this));
    m_services = std::make_unique<GSPeerServicesImp>();
    // The library gets a plain pointer while this object keeps ownership, so the destructor has to
    // withdraw it before m_services is freed.
    GSPeer::RegisterServices(m_services.get());
    // The callback names Lobby::HandleInputEvent outright, so a forwarded event goes straight to
    // the base. Through this class's override it would be offered to Take a second time.
    m_serviceMatch = std::make_unique<GameSpyServiceMatch>(
        *this, [this](const LobbyInputEvent& forwarded) { Lobby::HandleInputEvent(forwarded); });
}

// The links from outside are cut before the objects they point to go away. The handlers themselves
// belong to the base's list and outlive this body, since the base destructor runs after it.
LobbyGameSpy::~LobbyGameSpy()
{
    // A library answer that still arrives changes nothing from here on.
    m_messageHandler->ClearLobby();
    // Its callback captures this lobby, so it goes while the lobby is still whole.
    m_serviceMatch.reset();
    // A lobby made to replace this one may have a check of its own.
    if (GSPatcher::IsCheckPendingFor(m_messageHandler.get())) GSPatcher::CancelPatchCheck();
    // Freed only after the pending check has been compared with its address and, if it was this
    // lobby's, cancelled.
    m_messageHandler.reset();
    m_gameSpyHandlers.clear();
    // Another lobby may have registered its own services in the meantime; those stay in place.
    if (GSPeer::GetServices() == m_services.get()) GSPeer::RegisterServices(nullptr);
    // Leaving the lobby leaves its match, but not a game being started or
    // played.
    if (!IsExclusive() && OnlineMatchContext::Get().IsInMatch()) {
        OnlineMatchContext::Get().Match().Disconnect(kGameSpyLeaveReason, "m_InGame");
    }
}

// Puts one handler in both lists: the base owns it, and the list here keeps a plain pointer for
// GameSpy events. A null handler is ignored.
void LobbyGameSpy::AddGameSpyHandler(std::unique_ptr<GameSpyHandler> handler)
{
    if (!handler) return;
    // The pointer is taken before the move below, which leaves the unique_ptr empty.
    m_gameSpyHandlers.push_back(handler.get());
    AddHandler(std::move(handler));
}

// Handlers hear the event before the lobby posts its own output event, so their state is already
// up to date when the result goes out.
void LobbyGameSpy::OnGameSpyEvent(const GameSpyEvent& event)
{
    // Bounds taken at the start: a handler added meanwhile waits for the
    // next event.
    const size_t count = m_gameSpyHandlers.size();
    // The size is tested again on each pass because a handler may also shorten the list while it
    // runs. Indexing, unlike an iterator, survives the vector being reallocated.
    for (size_t i = 0; i < count && i < m_gameSpyHandlers.size(); ++i) m_gameSpyHandlers[i]->OnGameSpyEvent(event);
    if (event.type == GSE_ConnectResult) {
        if (event.flags[1] != 0) {
            // Code 0 stands for success, so a failure must never be posted with it. A failure
            // value of 3 is posted as 3, while 0 or 9 lies outside the known range and posts
            // nothing.
            PostOutputEvent(LobbyOutputEvent_LogInResult(0));
        } else if (event.values[0] >= kFirstLoginFailure && event.values[0] <= kLastLoginFailure) {
            PostOutputEvent(LobbyOutputEvent_LogInResult(event.values[0]));
        }
    } else if (event.type == GSE_Disconnected) {
        // Reasons up to 11 pass unchanged and larger ones fall back to 0: 11 stays 11, 12 becomes
        // 0.
        PostOutputEvent(LobbyOutputEvent_Disconnected(event.flags[0] <= 11 ? event.flags[0] : 0));
    }
}

// The first three cases act on the event without consuming it. Only Take can stop it from reaching
// the base lobby, so handlers still see the name, patch and think events unless Take claims them.
void LobbyGameSpy::HandleInputEvent(const LobbyInputEvent& event)
{
    if (event.GetCode() == LIE_ValidateNickName) {
        if (static_cast<const LobbyInputEvent_ValidateNickName&>(event).nickName != nullptr) {
            PostOutputEvent(LobbyOutputEvent_NickNameValidation(u"", 1));
        }
    } else if (event.GetCode() == LIE_CheckForPatch) {
        if (!GSPatcher::CheckForPatch(m_identity->GetProductId(), m_identity->GetVersionText(),
                                      m_identity->GetDistributionId(), false, m_messageHandler.get())) {
            PostOutputEvent(LobbyOutputEvent_PatchQueryResult(false, u"", u""));
        }
    } else if (event.GetCode() == LIE_Think) {
        // Waiting hosts and joins advance only here, so they depend on think events being
        // delivered.
        m_serviceMatch->Think();
    }
    // A host or join of an internet game waits for the online service.
    if (m_serviceMatch->Take(event)) return;
    Lobby::HandleInputEvent(event);
}

// Searches the advertisements in their given order and fills out from the first match. When
// nothing matches, out is left untouched.
bool GSPeerServicesImp::SessionGetDesc(uint64_t sessionId, GSLobbySessionDesc& out)
{
    std::vector<Corvex::MatchAdvertisementInfo> found;
    OnlineMatchContext::Get().RequestLocalProfileAdvertisements(found);
    for (const Corvex::MatchAdvertisementInfo& advertisement : found) {
        const auto id = static_cast<uint64_t>(advertisement.matchId);
        // The short form is tried only when the wanted id fits in 32 bits. A match id of
        // 0x100000005 is therefore found by 5 as well as by its full value, but not by
        // 0x200000005.
        if (id == sessionId || (sessionId <= 0xFFFFFFFFu && (id & 0xFFFFFFFFu) == sessionId)) {
            out = LobbyGameSpyGameDescription::SessionFromAdvertisement(advertisement);
            return true;
        }
    }
    return false;
}

namespace {

// The answers the invitation service knows: accepted, declined.
constexpr int32_t kTeamInviteAccept = 1;
constexpr int32_t kTeamInviteDecline = 0;

// Folds A to Z only; accented and other letters compare exactly.
char16_t TeamInviteLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Equal lengths are checked first, which keeps the index into the alias within bounds.
bool TeamInviteSameName(const Corvex::WideString& alias, const std::u16string& name)
{
    if (alias.Length() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (TeamInviteLower(alias.c_str()[i]) != TeamInviteLower(name[i])) return false;
    }
    return true;
}

// The profile id of the friend of that name; -1 for anyone else.
int64_t TeamInviteFriendId(const std::u16string& name)
{
    Corvex::RelationshipInterface* relationships = OnlineMatchContext::Get().GetRelationshipInterface();
    if (relationships == nullptr || name.empty()) return -1;
    NetworkArray<Corvex::RelationshipInfo> friends;
    relationships->GetRelationshipsByType(Corvex::WorldwideRelationshipService::RT_Friend, friends);
    for (const Corvex::RelationshipInfo& record : friends) {
        if (record.profile.profileId > 0 && TeamInviteSameName(record.profile.alias, name)) {
            return record.profile.profileId;
        }
    }
    return -1;
}

} // namespace

// Both directions need the invitation service, a current party and a friend of that name;
// otherwise the call ends with a trace line. Inviting names the party, whereas cancelling names
// only the invitee.
void GSPeerServicesImp::TeamInviteOrCancel(const std::u16string& player, const std::u16string& team, bool invite)
{
    (void)team; // the party session carries the team
    Corvex::InvitationInterface* invitations = OnlineMatchContext::Get().GetInvitationInterface();
    const uint64_t party = GSPeerSim::GetPartyId();
    if (invitations == nullptr || party == GSPeerSim::kNoParty) {
        dbTracef("TeamInviteOrCancel: no party to invite into");
        return;
    }
    const int64_t invitee = TeamInviteFriendId(player);
    if (invitee < 0) {
        dbTracef("TeamInviteOrCancel: '%s' is no friend", db::EscapeForLog(player).c_str());
        return;
    }
    if (invite) {
        invitations->ExtendInvitation(Corvex::kInvitationTypePartySession, static_cast<int64_t>(party), invitee,
                                      Corvex::WideString(), 0);
    } else {
        invitations->CancelInvitation(Corvex::kInvitationTypePartySession, invitee);
    }
}

// Answers the stored invitation and does nothing if there is none or the service is absent. In the
// latter case the invitation stays stored for a later reply.
void GSPeerServicesImp::TeamReplyInvite(bool accept)
{
    const GSPeerSim::TeamInvitation pending = GSPeerSim::GetTeamInvitation();
    Corvex::InvitationInterface* invitations = OnlineMatchContext::Get().GetInvitationInterface();
    if (invitations == nullptr || pending.partyId == GSPeerSim::kNoParty) return;
    // Cleared before the reply goes out, so a second call finds no party and sends nothing. The
    // inviter's id is still at hand in the local copy.
    GSPeerSim::SetTeamInvitation(GSPeerSim::TeamInvitation());
    invitations->ReplyToInvitation(Corvex::kInvitationTypePartySession, static_cast<int64_t>(pending.inviterId),
                                   accept ? kTeamInviteAccept : kTeamInviteDecline);
}

GameSpyLobbyDefaults::GameSpyLobbyDefaults() : m_config(std::make_unique<LuaConfig>("AutomatchDefaults")) {}

GameSpyLobbyDefaults::~GameSpyLobbyDefaults() = default;

// The same object is returned each time, but its configuration is replaced. A LuaConfig reference
// kept from an earlier call is dangling after the next one.
GameSpyLobbyDefaults& GameSpyLobbyDefaults::Get()
{
    static GameSpyLobbyDefaults defaults;
    defaults.Reload();
    return defaults;
}

void GameSpyLobbyDefaults::Reload()
{
    // A new configuration and the default limits come first, so nothing from the previous read
    // survives when the file is missing, fails to load or lacks a value.
    m_config = std::make_unique<LuaConfig>("AutomatchDefaults");
    maxChat = kDefaultMaxChat;
    timeInterval = kDefaultTimeInterval;
    timeWait = kDefaultTimeWait;
    m_loadedPath.clear();
    const char* path = nullptr;
    if (FilePath::GetFileType(kShippedPath) == FilePath::Type_File) {
        path = kShippedPath;
    } else if (FilePath::GetFileType(kPatchPath) == FilePath::Type_File) {
        path = kPatchPath;
    }
    // A file that exists but does not load also leaves the loaded path empty.
    if (path == nullptr || !LuaConfigSave::LoadLua(*m_config, path)) return;
    m_loadedPath = path;
    if (!m_config->PushTable("chat_options")) return;
    const double chat = m_config->GetNumber("maxChat");
    // The fraction is dropped after the check: 12.9 gives 12, while 0.5 is refused instead of
    // turning into 0. NaN fails both comparisons and keeps the default.
    if (chat >= 1 && chat <= kMaxChatBound) maxChat = static_cast<int32_t>(chat);
    const double interval = m_config->GetNumber("timeInterval");
    if (std::isfinite(interval) && interval > 0 && interval <= kMaxSeconds) timeInterval = static_cast<float>(interval);
    const double wait = m_config->GetNumber("timeWait");
    // Unlike the interval, a wait of zero is in range, so the type is tested too before the value
    // is accepted.
    if (std::isfinite(wait) && wait >= 0 && wait <= kMaxSeconds && m_config->GetType("timeWait") != 0)
        timeWait = static_cast<float>(wait);
    // Balances the PushTable above; no return lies between the two.
    m_config->PopTable();
}

/*
 * Turns lobby input events, GameSpy events and network game data into chat lines, kept in one
 * history per view and posted as output when a line is added. A view's handler passes over chat
 * sent on another view's channel. Own sends go through OwnSendBlocked first; received room and
 * team lines pass IsIgnored and then IsSpamming, game lines IsIgnored. The ignore list and the own
 * mute are file-wide, while limits, send times and sender records belong to one handler. The
 * derived HandleInputEvent overrides do not call the base one, so ignore-list events are answered
 * by a plain GameSpyChatHandler.
 */
#include "Src/Lobby/GameSpyChatHandlers.h"

#include <algorithm>
#include <utility>

#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {

// Shared by every chat handler: one ignore list, and the local player's
// mute, which covers all chat views.
std::vector<std::u16string> g_chatIgnoreList;
// Set by whichever handler sees the limit reached; a later OwnSendBlocked call clears it once the
// mute has run out, not a timer.
bool g_chatOwnMuted = false;
float g_chatOwnMutedAt = 0;

// Kinds of a chat line and of a received room message.
constexpr int32_t kChatLineInfo = 2;
// These two are kinds of a received message. The value 2 has two meanings: kChatParty on a
// GSE_Chat event, kChatLineInfo on a history line, so a party kind must not be copied into a line.
constexpr int32_t kChatWhisper = 1;
constexpr int32_t kChatParty = 2;
// GSPeer::ChatMessage to one recipient.
constexpr int32_t kChatOneRecipient = 1;

// Event texts may be null, which a string constructor does not accept; null becomes an empty
// string here. The result is a copy, so a history line stays valid after the event's text is gone.
std::u16string ChatText(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

std::u16string ChatWide(const Corvex::WideString& text)
{
    return std::u16string(text.c_str(), text.Length());
}

bool ChatEqualNoCase(const std::u16string& a, const std::u16string& b)
{
    return Localizer::CompareEqual(a, b);
}

} // namespace

// ---------------------------------------------------------------- base

GameSpyChatHandler::GameSpyChatHandler(Lobby& lobby)
    : GameSpyHandler(lobby), m_maxChat(GameSpyLobbyDefaults::kDefaultMaxChat),
      m_window(GameSpyLobbyDefaults::kDefaultTimeInterval), m_muteTime(GameSpyLobbyDefaults::kDefaultTimeWait)
{
    // Replaces the built-in limits of the initializers with the loaded ones. The sender map is
    // still empty here, so its loop does nothing.
    ApplySpamConfig();
}

bool GameSpyChatHandler::IsIgnored(const std::u16string& name)
{
    return std::find(g_chatIgnoreList.begin(), g_chatIgnoreList.end(), name) != g_chatIgnoreList.end();
}

const std::vector<std::u16string>& GameSpyChatHandler::GetIgnoreList()
{
    return g_chatIgnoreList;
}

void GameSpyChatHandler::ClearIgnoreList()
{
    g_chatIgnoreList.clear();
}

// Send times, sender records and sender mutes live in the handlers and are not touched.
void GameSpyChatHandler::ResetShared()
{
    g_chatIgnoreList.clear();
    g_chatOwnMuted = false;
    g_chatOwnMutedAt = 0;
}

void GameSpyChatHandler::ApplySpamConfig()
{
    const GameSpyLobbyDefaults& defaults = GameSpyLobbyDefaults::Get();
    m_maxChat = defaults.maxChat;
    m_window = defaults.timeInterval;
    m_muteTime = defaults.timeWait;
    // Each record carries its own window, and IsSpamming prunes with that one. Without this loop,
    // known senders would keep the old window after a change.
    for (auto& entry : m_senders) entry.second.window = m_window;
}

// Times are appended as they occur, so the oldest is in front and the loop stops at the first one
// recent enough. An age equal to the window still counts: with a window of 10 and now at 25, the
// time 15 stays and 14 goes.
void GameSpyChatHandler::PruneTimes(std::deque<float>& times, float window, float now)
{
    while (!times.empty() && now - times.front() > window) times.pop_front();
}

// Keeps the map from holding on to senders who have gone quiet: a record whose times have all left
// the window is erased. Mutes are kept in m_muted, so one can outlast its sender's record.
void GameSpyChatHandler::PurgeSenders(float now)
{
    for (auto it = m_senders.begin(); it != m_senders.end();) {
        PruneTimes(it->second.times, it->second.window, now);
        it = it->second.times.empty() ? m_senders.erase(it) : std::next(it);
    }
}

// The message is counted first and judged afterwards, so the one that reaches the limit is dropped
// too. With m_maxChat 3 and a window of 10, messages at 0, 4 and 8 leave 1, 2 and 3 times: two
// pass, the third starts the mute. At 0, 4 and 11 the first time has left the window, and all
// three pass.
bool GameSpyChatHandler::IsSpamming(const std::u16string& sender)
{
    const float now = Plat::Time::GetSeconds();
    // False does not mean that the line may be shown: an ignored sender also gets false, so
    // callers have to ask IsIgnored themselves. Messages without a sender name are not counted.
    if (sender.empty() || IsIgnored(sender)) {
        PurgeSenders(now);
        return false;
    }
    if (auto muted = m_muted.find(sender); muted != m_muted.end()) {
        // Messages during the mute are dropped without being recorded, so they do not prolong it.
        // With a mute of 5 begun at 8, a message at 13 is still dropped and a later one is counted
        // again.
        if (now <= muted->second + m_muteTime) return true;
        m_muted.erase(muted);
    }
    // An existing record is left as it is, with its earlier times; a new one starts with this
    // handler's current window.
    SenderRecord& record = m_senders.try_emplace(sender, SenderRecord{m_window, {}}).first->second;
    record.times.push_back(now);
    PruneTimes(record.times, record.window, now);
    if (static_cast<int32_t>(record.times.size()) < m_maxChat) {
        PurgeSenders(now);
        return false;
    }
    // The times stay: once the mute is over, the sender is held to the
    // limit over the whole window again, however short the mute.
    m_muted[sender] = now;
    return true;
}

// Not a plain query: a call counts as one send attempt and may start the mute or show the
// information line. Call it once per send, and only for a send this handler is responsible for.
bool GameSpyChatHandler::OwnSendBlocked()
{
    const float now = Plat::Time::GetSeconds();
    // The mute is shared but the counting is not: sends in the room and in the game do not add up,
    // yet reaching the limit in one view blocks the others too. Refused sends leave the start time
    // alone, so trying again does not lengthen the mute.
    if (g_chatOwnMuted) {
        if (now - g_chatOwnMutedAt > m_muteTime) {
            g_chatOwnMuted = false;
            return false;
        }
        ShowOwnMuted();
        return true;
    }
    m_ownTimes.push_back(now);
    PruneTimes(m_ownTimes, m_window, now);
    if (static_cast<int32_t>(m_ownTimes.size()) < m_maxChat) return false;
    g_chatOwnMuted = true;
    g_chatOwnMutedAt = now;
    ShowOwnMuted();
    return true;
}

void GameSpyChatHandler::ShowOwnMuted()
{
    char16_t number[16] = {};
    // The cast drops the fraction: a mute of 7.5 seconds is shown as 7. The full mute time is
    // shown, not what is left of it.
    Localizer::ConvertNumber2Localized("%d", static_cast<int32_t>(m_muteTime), number);
    const std::u16string text = Localizer::FormatText(kOwnMutedText, number).text;
    // Posted as input rather than output, so that the room and game handlers add the line to their
    // own histories. A refused team send is reported in these two views as well.
    PostInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, u"", text.c_str()));
    PostInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatGame, u"", text.c_str()));
}

void GameSpyChatHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_Ignore: {
        const auto& ignore = static_cast<const LobbyInputEvent_Ignore&>(event);
        const std::u16string name = ChatText(ignore.name);
        if (ignore.ignore) {
            // A name is stored once at most, so erasing the first match below is enough to stop
            // ignoring it.
            if (!IsIgnored(name)) g_chatIgnoreList.push_back(name);
        } else if (auto it = std::find(g_chatIgnoreList.begin(), g_chatIgnoreList.end(), name);
                   it != g_chatIgnoreList.end()) {
            g_chatIgnoreList.erase(it);
        }
        break;
    }
    // The event carries the address of the shared list itself, not of a copy.
    case LIE_RequestIgnoreList: PostOutputEvent(LobbyOutputEvent_IgnoreList(&g_chatIgnoreList)); break;
    case LIE_ClearIgnoreList: ClearIgnoreList(); break;
    case LIE_UpdateSpamConfig: ApplySpamConfig(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- rooms

void GameSpyLobbyChatHandler::PostChat()
{
    PostOutputEvent(LobbyOutputEvent_Chat(kLobbyChatRoom, &m_history.GetLines()));
}

void GameSpyLobbyChatHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_SendChat: {
        const auto& chat = static_cast<const LobbyInputEvent_SendChat&>(event);
        if (chat.channel == kLobbyChatFriends) {
            // Called for its effects alone: nothing is sent for the friends channel here, but the
            // message counts toward the room handler's limit and can start the shared mute.
            OwnSendBlocked();
            break;
        }
        // The channel test has to come first: the short circuit keeps messages for other views
        // from being counted here.
        if (chat.channel != kLobbyChatRoom || OwnSendBlocked()) break;
        Corvex::ChatInterface* service = OnlineMatchContext::Get().GetChatInterface();
        const std::u16string text = ChatText(chat.message);
        if (chat.recipient != nullptr && *chat.recipient != u'\0') {
            if (service != nullptr) {
                service->SendWhisperByName(Corvex::WideString(chat.recipient), Corvex::WideString(text.c_str()));
            }
            // An own private line is listed under the recipient's name, with the last field 1
            // marking it as private. It is added even when there is no chat service.
            m_history.Add(LobbyChatLine{ChatText(chat.recipient), text, 0, 1});
            PostChat();
            break;
        }
        if (service == nullptr) break;
        NetworkArray<Corvex::ChatChannel> channels;
        service->GetChatChannels(channels);
        for (const Corvex::ChatChannel& channel : channels) {
            // The text goes to the first joined channel and the loop then ends. With no joined
            // channel, nothing is sent and no line is added.
            if (channel.joined == 0) continue;
            service->SendText(channel.channelId, Corvex::WideString(text.c_str()));
            // The service hands a room's line to the room's other members
            // only: the sender's own view shows it from here.
            std::u16string own;
            GSPeerSim::GetLocalName(own);
            m_history.Add(LobbyChatLine{own, text, 0, 0});
            PostChat();
            break;
        }
        break;
    }
    case LIE_SendGroupChat: {
        const auto& chat = static_cast<const LobbyInputEvent_SendGroupChat&>(event);
        if (chat.channel != kLobbyChatRoom || OwnSendBlocked()) break;
        const std::u16string text = ChatText(chat.message);
        // One message per listed name, but a single history line for the whole group, with an
        // empty sender. OwnSendBlocked has counted it as one send, however long the list is.
        for (const std::u16string& name : m_whispers) GSPeer::ChatMessage(kChatOneRecipient, name, text);
        m_history.Add(LobbyChatLine{u"", text, 0, 1});
        PostChat();
        break;
    }
    case LIE_RequestChat:
        if (static_cast<const LobbyInputEvent_RequestChat&>(event).channel == kLobbyChatRoom) PostChat();
        break;
    case LIE_ChatInfoMessage: {
        const auto& info = static_cast<const LobbyInputEvent_ChatInfoMessage&>(event);
        if (info.channel != kLobbyChatRoom) break;
        m_history.Add(LobbyChatLine{ChatText(info.sender), ChatText(info.message), kChatLineInfo, 0});
        PostChat();
        break;
    }
    case LIE_WhisperList: {
        const auto& list = static_cast<const LobbyInputEvent_WhisperList&>(event);
        const std::u16string name = ChatText(list.name);
        if (list.add) {
            // Names differing only in letter case count as the same entry, so group chat does not
            // go to one player twice.
            const bool known = std::any_of(m_whispers.begin(), m_whispers.end(),
                                           [&](const std::u16string& entry) { return ChatEqualNoCase(entry, name); });
            if (!known) m_whispers.push_back(name);
        } else if (auto it = std::find(m_whispers.begin(), m_whispers.end(), name); it != m_whispers.end()) {
            m_whispers.erase(it);
        }
        break;
    }
    case LIE_RequestWhisperList: PostOutputEvent(LobbyOutputEvent_GroupWhisperList(&m_whispers)); break;
    case LIE_ClearWhisperList: m_whispers.clear(); break;
    case LIE_StopGame:
        m_history.Clear();
        PostChat();
        break;
    // Each view counts with its own copy of the limits.
    case LIE_UpdateSpamConfig: ApplySpamConfig(); break;
    default: break;
    }
}

void GameSpyLobbyChatHandler::OnGameSpyEvent(const GameSpyEvent& event)
{
    if (event.type == GSE_RoomJoined) {
        m_history.Clear();
        PostChat();
        return;
    }
    if (event.type != GSE_Chat) return;
    const int32_t kind = event.values[0];
    // Lets kinds 0 and 1 through. Party lines belong to the team handler, which receives the same
    // event.
    if (kind == kChatParty || kind < 0 || kind > kChatParty) return;
    const std::u16string sender = ChatText(event.texts[0]);
    // The ignore test cannot be left to IsSpamming, which answers false for an ignored name and
    // would let the line through.
    if (IsIgnored(sender) || IsSpamming(sender)) return;
    m_history.Add(LobbyChatLine{sender, ChatText(event.texts[1]), kind, kind == kChatWhisper ? 1 : 0});
    PostChat();
}

// ---------------------------------------------------------------- game

void GameSpyGameChatHandler::PostChat()
{
    PostOutputEvent(LobbyOutputEvent_Chat(kLobbyChatGame, &m_history.GetLines()));
}

void GameSpyGameChatHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    // Game history covers one game: entering, leaving or stopping a game empties it, and the view
    // is told at once.
    case LIE_JoinGame:
    case LIE_HostGame:
    case LIE_QuitGame:
    case LIE_QuitGamePeer:
    case LIE_StopGame:
        m_history.Clear();
        PostChat();
        break;
    case LIE_SendChat: {
        const auto& chat = static_cast<const LobbyInputEvent_SendChat&>(event);
        if (chat.channel == kLobbyChatGame) SendLine(chat.recipient, chat.message);
        break;
    }
    case LIE_RequestChat:
        if (static_cast<const LobbyInputEvent_RequestChat&>(event).channel == kLobbyChatGame) PostChat();
        break;
    case LIE_ChatInfoMessage: {
        const auto& info = static_cast<const LobbyInputEvent_ChatInfoMessage&>(event);
        if (info.channel != kLobbyChatGame) break;
        m_history.Add(LobbyChatLine{ChatText(info.sender), ChatText(info.message), kChatLineInfo, 0});
        PostChat();
        break;
    }
    case LIE_UpdateSpamConfig: ApplySpamConfig(); break;
    default: break;
    }
}

// Sends one line to the game's peers and then shows it locally. A null or empty recipient makes it
// public.
void GameSpyGameChatHandler::SendLine(const char16_t* recipient, const char16_t* text)
{
    if (OwnSendBlocked()) return;
    LobbyChatRecord record;
    record.recipient = ChatText(recipient);
    record.isPrivate = !record.recipient.empty();
    record.message = ChatText(text);
    const std::vector<uint8_t> bytes = WriteLobbyMsgChat(record);
    if (!bytes.empty()) {
        if (!record.isPrivate) {
            SendLobbyData(0, bytes);
        } else {
            // Peer 0 is every other peer: a private line goes to the
            // recipient's peer alone, and nowhere when no player of the
            // game has that name. The name is matched in any letter case,
            // as the recipient's machine matches it.
            ApplicationServices* app = ApplicationServices::Instance();
            GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
            for (uint32_t i = 0; info != nullptr && i < info->GetPlayerCount(); ++i) {
                const GameInfoPlayer& player = info->GetPlayer(i);
                // A peerKey of 0 must be skipped, since sending to 0 would give the private line
                // to every peer. Other player types are passed over.
                if (player.type != PlayerType::Remote || player.peerKey == 0 ||
                    !ChatEqualNoCase(player.name, record.recipient)) {
                    continue;
                }
                SendLobbyData(player.peerKey, bytes);
                break;
            }
        }
    }
    std::vector<Corvex::PlayerInfo> members;
    OnlineMatchContext::Get().Match().GetMatchPlayers(members);
    // With a single member in the match, the own line is not shown. Otherwise it takes the same
    // path as a received one, looked up by the local profile id.
    if (members.size() == 1) return;
    uint64_t localId = 0;
    if (OnlineMatchContext::Get().GetLocalProfileId(localId))
        AddLineFromMember(localId, record.message, record.isPrivate);
}

void GameSpyGameChatHandler::OnNetEvent(const Net::Event& event)
{
    if (event.GetType() != Net::kGameDataEvent) return;
    const auto& data = static_cast<const Net::GameDataEvent&>(event);
    if (GetLobbyMsgTag(data.bytes) != kLobbyMsgChat) return;
    LobbyChatRecord record;
    if (!ReadLobbyMsgChat(data.bytes, record)) return;
    if (record.isPrivate) {
        // A private line for somebody else is not shown here, even when a
        // peer sent it to everybody.
        std::u16string localName;
        GSPeerSim::GetLocalName(localName);
        if (!ChatEqualNoCase(record.recipient, localName)) return;
    }
    AddLineFromMember(data.senderPeerId2, record.message, record.isPrivate);
}

// The shown name comes from the match's member list, not from the message, so a sender cannot
// choose it. Outside a match, nothing is added.
void GameSpyGameChatHandler::AddLineFromMember(uint64_t memberId, const std::u16string& text, bool isPrivate)
{
    if (!OnlineMatchContext::Get().IsInMatch()) return;
    std::vector<Corvex::PlayerInfo> members;
    OnlineMatchContext::Get().Match().GetMatchPlayers(members);
    for (const Corvex::PlayerInfo& member : members) {
        if (static_cast<uint64_t>(member.profile.profileId) != memberId) continue;
        std::u16string name = ChatWide(member.profile.alias);
        if (IsIgnored(name)) return;
        m_history.Add(LobbyChatLine{std::move(name), text, 0, isPrivate ? 1 : 0});
        PostChat();
        return;
    }
}

// ---------------------------------------------------------------- team

void GameSpyTeamChatHandler::PostChat()
{
    PostOutputEvent(LobbyOutputEvent_Chat(kLobbyChatTeam, &m_history.GetLines()));
}

void GameSpyTeamChatHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_SendChat: {
        const auto& chat = static_cast<const LobbyInputEvent_SendChat&>(event);
        if (chat.channel != kLobbyChatTeam || OwnSendBlocked()) break;
        const std::u16string text = ChatText(chat.message);
        GSPeerSim::SendTeamChat(text);
        std::u16string name;
        GSPeerSim::GetLocalName(name);
        m_history.Add(LobbyChatLine{std::move(name), text, 0, 0});
        PostChat();
        break;
    }
    case LIE_RequestChat:
        if (static_cast<const LobbyInputEvent_RequestChat&>(event).channel == kLobbyChatTeam) PostChat();
        break;
    case LIE_ChatInfoMessage: {
        const auto& info = static_cast<const LobbyInputEvent_ChatInfoMessage&>(event);
        if (info.channel != kLobbyChatTeam) break;
        m_history.Add(LobbyChatLine{ChatText(info.sender), ChatText(info.message), kChatLineInfo, 0});
        PostChat();
        break;
    }
    // Cleared without a PostChat; the next added line or LIE_RequestChat posts the new state.
    case LIE_TA_LoadTeam:
    case LIE_TA_CreateTeam:
    case LIE_TA_ReplyInvite: m_history.Clear(); break;
    case LIE_UpdateSpamConfig: ApplySpamConfig(); break;
    default: break;
    }
}

void GameSpyTeamChatHandler::OnGameSpyEvent(const GameSpyEvent& event)
{
    if (event.type == GSE_RoomJoined) {
        m_history.Clear();
        return;
    }
    if (event.type != GSE_Chat || event.values[0] != kChatParty) return;
    const std::u16string sender = ChatText(event.texts[0]);
    if (IsIgnored(sender) || IsSpamming(sender)) return;
    // Stored as kind 0, not as the event's kind 2, which would turn the line into an information
    // line.
    m_history.Add(LobbyChatLine{sender, ChatText(event.texts[1]), 0, 0});
    PostChat();
}

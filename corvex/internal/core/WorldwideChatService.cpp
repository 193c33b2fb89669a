// The chat service's channels: the list and its merge, joining, leaving,
// members and history, channel text, session chat, the channel
// notifications and leaving everything at a profile's deselection.
#include "corvex/internal/core/WorldwideChatService.h"

#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideGetSingleCacheEventAsyncT.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

namespace {

// Returns the global manager as its internal type. The static_cast checks nothing at run time, so
// it relies on the instance really being a NetworkManagerInternal. A null instance stays null,
// which is why callers test the result before using it.
NetworkManagerInternal* ChatServiceManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// Posts "/game/chat/sendText": "message", "subject" (empty), "chatroomID".
class WorldwideSendTextAsync final : public WorldwideSimpleEventJob<ChatSendTextEvent> {
public:
    // The guard level is fixed to kGuardProfile here, while the channel list job further down runs
    // under kGuardLogin.
    WorldwideSendTextAsync(const ChatSendTextEvent::Info& info, const HttpURLBuilder& request)
        : WorldwideSimpleEventJob("WorldwideSendTextAsync", WorldwideCallContext::kGuardProfile, info, request)
    {}
};

} // namespace

WorldwideChatService::WorldwideChatService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver)
{
    // Both caches are given their service before they go on the driver, so no driver pass can
    // reach a cache that lacks its back pointer.
    m_channelCache.SetChatService(this);
    m_offlineMessageCache.SetChatService(this);
    m_cacheDriver.AddJob(&m_channelCache, false);
    m_cacheDriver.AddJob(&m_offlineMessageCache, false);
}

WorldwideChatService::~WorldwideChatService()
{
    // The driver was handed the addresses of members of this object, so both must come off before
    // the members are destroyed. They are removed in the reverse order of their adding.
    m_cacheDriver.RemoveJob(&m_offlineMessageCache);
    m_cacheDriver.RemoveJob(&m_channelCache);
}

void WorldwideChatService::Dispatch(const Event& event) const
{
    // Events go out through whatever dispatcher the channel cache has. Without one the event is
    // dropped silently, so state changes must not depend on its delivery.
    if (EventDispatcher* dispatcher = m_channelCache.GetEventDispatcher()) dispatcher->Dispatch(event);
}

// Linear search; null for an unknown ID. The pointer refers into the m_channels vector, so a list
// merge that erases or appends can invalidate it. Look it up again rather than keeping it.
ChatChannelInternal* WorldwideChatService::FindChannel(int32_t chatroomID)
{
    for (ChatChannelInternal& channel : m_channels) {
        if (channel.GetChannelID() == chatroomID) return &channel;
    }
    return nullptr;
}

const ChatChannelInternal* WorldwideChatService::FindChannel(int32_t chatroomID) const
{
    for (const ChatChannelInternal& channel : m_channels) {
        if (channel.GetChannelID() == chatroomID) return &channel;
    }
    return nullptr;
}

WideString WorldwideChatService::PrepareOutgoing(const WideString& text) const
{
    const char16_t* units = text.c_str();
    // The kept range is [first, last). For two spaces, "hi" and one space, first stops at 2 and
    // last at 4, giving a length of 2. Text made only of spaces ends with first equal to last,
    // hence an empty result. Tabs and other white space are kept.
    uint32_t first = 0;
    uint32_t last = text.Length();
    while (first < last && units[first] == u' ') ++first;
    while (last > first && units[last - 1] == u' ') --last;
    const WideString trimmed(units + first, last - first);
    // An empty result is returned as it is; the send methods take it as the sign to send nothing.
    if (trimmed.IsEmpty() || !m_filterEnabled) return trimmed;
    return FilterText(trimmed);
}

WideString WorldwideChatService::PrepareIncoming(const WideString& text) const
{
    // Sanitizing comes last and runs whether or not the filter is on, so the filter's output is
    // cleaned too.
    return SanitizeIncomingText(m_filterEnabled ? FilterText(text) : text);
}

// ---- the channel list --------------------------------------------------------

bool WorldwideChatService::GetChannels(NetworkArray<ChatChannel>& out)
{
    // Key 0 is the list's only entry. The call is made for its effect on the cache; the channels
    // themselves are read from m_channels. The loop appends without clearing the array, unlike
    // GetChatChannels.
    m_channelCache.GetEntry(0);
    for (const ChatChannelInternal& channel : m_channels) out.PushBack(channel.ToChannel());
    return true;
}

bool WorldwideChatService::GetChatChannels(NetworkArray<ChatChannel>& out) const
{
    out.Clear();
    for (const ChatChannelInternal& channel : m_channels) out.PushBack(channel.ToChannel());
    return !m_channels.empty();
}

void WorldwideChatService::RequestChannelList()
{
    // Counted only: the list is fetched when the game first asks for it
    // (GetChannels), so that a selection makes no calls of its own.
    ++m_channelListRequests;
}

OwningPtr<AsyncJob> WorldwideChatService::CreateGetChatChannelsJob(OwningPtr<CacheKeyMap> keys)
{
    // With no keys there is nothing to fetch, and the caller gets a null job. Otherwise the keys
    // move into the job and the caller's pointer is left empty.
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    HttpURLBuilder request;
    request.SetPath("/game/chat/getChatChannels");
    return OwningPtr<AsyncJob>(
        new WorldwideGetSingleCacheEventAsyncT<ChatChannelCache, WorldwideCallContext::kGuardLogin>(
            request, m_channelCache, std::move(keys)));
}

void WorldwideChatService::OnChannelsFetched(const ChatGetChatChannelsEvent::Info& list)
{
    // A reply that reports a failure carries no list worth merging: taken
    // as it stands it would drop every channel, joined ones included,
    // without a leave. The known channels stay.
    if (list.result != 0) {
        NetworkLog("WorldwideChatService::OnChannelsFetched - the list reply reports %d; the known channels stay",
                   list.result);
        return;
    }
    const NetworkArray<ChatChannel>& fetched = list.channels;
    // Takes the first match, so if the reply lists an ID twice, a known channel is updated from
    // the earlier entry.
    auto findFetched = [&](int32_t id) -> const ChatChannel* {
        for (const ChatChannel& channel : fetched) {
            if (channel.channelId == id) return &channel;
        }
        return nullptr;
    };
    // First pass: drop or update the known channels. With 3, 5, 7 known and 5, 9, 3 fetched, 7 is
    // erased, 3 and 5 are updated in place, and the second pass appends 9, giving 3, 5, 9. The
    // order of the reply does not reorder known channels.
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        const ChatChannel* update = findFetched(it->GetChannelID());
        if (update == nullptr) {
            // erase returns the iterator to the following element, so this path must not advance
            // it again. No left event is dispatched for the dropped channel.
            it = m_channels.erase(it);
            continue;
        }
        it->UpdateFromList(*update);
        ++it;
    }
    for (const ChatChannel& channel : fetched) {
        // The search also covers channels appended earlier in this loop, so an ID that is repeated
        // in the reply is added only once.
        if (FindChannel(channel.channelId) != nullptr) continue;
        m_channels.emplace_back(channel.channelId, channel.name, channel.narrowText,
                                static_cast<int32_t>(channel.unsignedValue), channel.value32, channel.secondValue32);
    }
}

bool WorldwideChatService::GetChannelName(int32_t chatroomID, WideString& out) const
{
    const ChatChannelInternal* channel = FindChannel(chatroomID);
    // For an unknown channel the output string is left untouched.
    if (channel == nullptr) return false;
    out = channel->GetName();
    return true;
}

// ---- joining and leaving -------------------------------------------------------

int32_t WorldwideChatService::JoinChannel(int32_t chatroomID, int32_t noRetry)
{
    ChatChannelInternal* channel = FindChannel(chatroomID);
    // A known channel runs its own join logic. The code below only answers for an ID missing from
    // the list, by posting an event through the call driver instead of asking the server.
    if (channel != nullptr) return channel->JoinChannel(noRetry);
    NetworkManagerInternal* manager = ChatServiceManager();
    if (manager == nullptr) return -1;
    ChatJoinChannelEvent::Info info;
    info.result = 1;
    info.chatroomID = chatroomID;
    info.joinedChatroomID = -1;
    info.flag = false;
    return PostResultEvent<ChatJoinChannelEvent>(manager->GetCallDriver(), "Corvex::WorldwideChatService::JoinChannel",
                                                 info);
}

void WorldwideChatService::OnChannelJoined(int32_t chatroomID, const NetworkArray<ProfileInfo>& members)
{
    // The channel is looked up again because a list merge may have dropped it while the join ran;
    // the members are then discarded.
    if (ChatChannelInternal* channel = FindChannel(chatroomID)) channel->MarkJoined(members);
}

int32_t WorldwideChatService::LeaveChannel(int32_t chatroomID)
{
    ChatChannelInternal* channel = FindChannel(chatroomID);
    if (channel != nullptr) return channel->LeaveChannel();
    NetworkManagerInternal* manager = ChatServiceManager();
    if (manager == nullptr) return -1;
    ChatLeaveChannelEvent::Info info;
    // An unknown channel is reported with 0 here, where JoinChannel reports 1, so leaving a
    // channel that is already gone does not surface as an error code.
    info.result = 0;
    info.chatroomID = chatroomID;
    return PostResultEvent<ChatLeaveChannelEvent>(manager->GetCallDriver(),
                                                  "Corvex::WorldwideChatService::LeaveChannel", info);
}

void WorldwideChatService::OnChannelLeft(int32_t chatroomID)
{
    // Only the members are cleared. The channel itself stays in the list until a fetched list no
    // longer has it.
    if (ChatChannelInternal* channel = FindChannel(chatroomID)) channel->ClearMembers();
}

// Requests a leave for each joined channel and tells listeners at once, without waiting for the
// leave jobs to end. The event is dispatched whatever LeaveChannel returns.
void WorldwideChatService::LeaveAllChannels(const ProfileInfo& deselected)
{
    ++m_leaveAllRequests;
    NetworkArray<ChatChannel> channels;
    // The loop walks a copy of the list, so a listener that causes m_channels to change during a
    // dispatch cannot invalidate the iteration. With no channels the copy is empty and only the
    // counter moves.
    GetChatChannels(channels);
    for (const ChatChannel& channel : channels) {
        if (channel.joined == 0) continue;
        LeaveChannel(channel.channelId);
        ChatChannelMemberNews news;
        news.profile = deselected;
        news.chatroomID = channel.channelId;
        Dispatch(ChatUserLeftChannelNotifyEvent(news));
    }
}

// ---- members and history --------------------------------------------------------

bool WorldwideChatService::GetChannelMembers(int32_t chatroomID, NetworkArray<ProfileInfo>& out) const
{
    // Cleared before the lookup, so an unknown ID yields false with an empty array rather than the
    // caller's old contents.
    out.Clear();
    const ChatChannelInternal* channel = FindChannel(chatroomID);
    return channel != nullptr && channel->GetMembers(out);
}

bool WorldwideChatService::GetChannelMessages(int32_t chatroomID, NetworkArray<ChatMessage>& out) const
{
    const ChatChannelInternal* channel = FindChannel(chatroomID);
    return channel != nullptr && channel->GetMessages(out);
}

void WorldwideChatService::GetJoinedMembers(int32_t chatroomID, NetworkArray<ProfileInfo>& out) const
{
    out.Clear();
    const ChatChannelInternal* channel = FindChannel(chatroomID);
    // An unknown channel, one that is not joined and one without members all give the same empty
    // array; the caller gets no flag to tell them apart.
    if (channel == nullptr || !channel->IsJoined()) return;
    for (const ChatChannelInternal::ChatChannelMember& member : channel->GetMemberList()) out.PushBack(member);
}

// ---- text ------------------------------------------------------------------------

void WorldwideChatService::SendText(int32_t chatroomID, const WideString& text)
{
    const WideString line = PrepareOutgoing(text);
    // Text that is empty after trimming ends here: no request is made and no event is posted.
    if (line.IsEmpty()) return;
    NetworkManagerInternal* manager = ChatServiceManager();
    if (manager == nullptr) return;
    HttpURLBuilder request;
    request.SetPath("/game/chat/sendText");
    request.SetParamWString("message", line);
    request.SetParamWString("subject", WideString());
    request.SetParamInt("chatroomID", chatroomID);
    ChatSendTextEvent::Info info;
    info.chatroomID = chatroomID;
    // The event keeps the text as the caller passed it, while the request's "message" carries the
    // trimmed and possibly filtered line.
    info.text = text;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideSendTextAsync(info, request)));
}

void WorldwideChatService::SendSessionChatTo(int64_t targetProfileID, int32_t chatKind, const WideString& text,
                                             int64_t partySessionID)
{
    const WideString line = PrepareOutgoing(text);
    if (line.IsEmpty()) return;
    NetworkManagerInternal* manager = ChatServiceManager();
    if (manager == nullptr) return;
    // -1: the match interface's current session; otherwise the party's
    // session of that ID.
    if (partySessionID == -1) {
        // Built from pointer and length, so the line is copied whole without relying on a
        // terminator.
        manager->GetMatchInterface().SendSessionChatToPlayer(targetProfileID, chatKind,
                                                             std::u16string(line.c_str(), line.Length()));
    } else {
        manager->GetPartyService().SendSessionChat(partySessionID, targetProfileID, chatKind, line);
    }
}

void WorldwideChatService::SendSessionChat(int32_t chatKind, const WideString& text, int64_t partySessionID)
{
    const WideString line = PrepareOutgoing(text);
    if (line.IsEmpty()) return;
    NetworkManagerInternal* manager = ChatServiceManager();
    if (manager == nullptr) return;
    if (partySessionID == -1) {
        manager->GetMatchInterface().SendSessionChatToAll(chatKind, std::u16string(line.c_str(), line.Length()));
    } else {
        // The -1 stands where SendSessionChatTo passes its target profile ID: this message names
        // no single recipient.
        manager->GetPartyService().SendSessionChat(partySessionID, -1, chatKind, line);
    }
}

// ---- channel notifications -------------------------------------------------------

void WorldwideChatService::OnUserJoinedChannel(const ProfileInfo& profile, int32_t chatroomID)
{
    NetworkManagerInternal* manager = ChatServiceManager();
    // The caches are refreshed first, even for an unknown channel, so that the lookup below can
    // find the profile that has just arrived.
    if (manager != nullptr) UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), profile);
    ChatChannelInternal* channel = FindChannel(chatroomID);
    if (channel == nullptr) return;
    channel->AddMember(profile);
    ChatChannelMemberNews news;
    news.chatroomID = chatroomID;
    news.profile.profileId = profile.profileId;
    // Only the ID is set before the lookup, which fills in the rest from the cache. If it fails,
    // the profile is reset and the event still goes out, so listeners must cope with a blank
    // profile.
    if (manager == nullptr || !manager->GetAccountService().LookupCachedProfile(news.profile)) {
        RecordForms::ResetProfile(news.profile);
    }
    Dispatch(ChatUserJoinedChannelNotifyEvent(news));
}

void WorldwideChatService::OnUserLeftChannel(const ProfileInfo& profile, int32_t chatroomID)
{
    ChatChannelInternal* channel = FindChannel(chatroomID);
    // Listeners hear of a departure only when a member was really removed. An unknown channel or a
    // user who is not in it is logged, and no event is dispatched.
    if (channel == nullptr || !channel->RemoveMember(profile)) {
        // Split into two 32-bit halves for the log: ID 4294967301 prints as 00000001:00000005. The
        // unsigned cast keeps the shift well defined for negative IDs.
        const uint64_t id = static_cast<uint64_t>(profile.profileId);
        // The alias comes from another player, so it is sanitized before it reaches the log.
        const WideString name = SanitizeIncomingText(profile.alias, 64);
        NetworkLog("Asked to remove user %08x:%08x :%ws that doesn't exist", static_cast<uint32_t>(id >> 32),
                   static_cast<uint32_t>(id), name.c_str());
        return;
    }
    ChatChannelMemberNews news;
    news.profile = profile;
    news.chatroomID = chatroomID;
    Dispatch(ChatUserLeftChannelNotifyEvent(news));
}

namespace {

// True when the sender's profile ID is on the local profile's ignore list. Without a manager, a
// local profile or its lists the answer is false, so messages are let through rather than held
// back.
bool ChatSenderIgnored(int64_t profileId)
{
    constexpr uint32_t kIgnoredList = 1; // RT_Ignored
    NetworkManagerInternal* manager = ChatServiceManager();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local) || local.profile.profileId == -1)
        return false;
    const auto* lists = manager->GetRelationshipService().FindRelationshipLists(local.profile.profileId);
    if (lists == nullptr) return false;
    for (const RelationshipInfo& record : (*lists)[kIgnoredList]) {
        if (record.profile.profileId == profileId) return true;
    }
    return false;
}

} // namespace

void WorldwideChatService::OnChannelChatMessage(const ChatMessage& line)
{
    ChatMessage copy = line;
    NetworkManagerInternal* manager = ChatServiceManager();
    // Runs before the ignore check, so an ignored sender's profile still refreshes the caches
    // although the message goes no further.
    if (manager != nullptr) UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), copy.sender);
    if (ChatSenderIgnored(copy.sender.profileId)) return;
    copy.text = PrepareIncoming(copy.text);
    // The subject is sanitized but never passes the word filter, unlike the text.
    copy.subject = SanitizeIncomingText(copy.subject);
    // The history gets the same cleaned copy as the listeners, and gets it before the dispatch.
    // For an unknown channel only the history step is skipped; the event still goes out.
    if (ChatChannelInternal* channel = FindChannel(copy.chatroomID)) channel->AddMessage(copy);
    Dispatch(ChatReceiveChatEvent(copy));
}

void WorldwideChatService::OnPersonalChatMessage(const ChatMessage& line)
{
    ChatMessage copy = line;
    // Marks the message as belonging to no channel, overriding whatever the incoming line held.
    // Whispers take the same steps as channel lines but enter no channel history.
    copy.chatroomID = -1;
    NetworkManagerInternal* manager = ChatServiceManager();
    if (manager != nullptr) UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), copy.sender);
    if (ChatSenderIgnored(copy.sender.profileId)) return;
    copy.text = PrepareIncoming(copy.text);
    copy.subject = SanitizeIncomingText(copy.subject);
    Dispatch(ChatReceiveWhisperNotifyEvent(copy));
}

bool WorldwideChatService::LoadFilterWordsFile(const char* path)
{
    // The words are read into a local array first, so a failed load leaves the active filter list
    // alone. Loading does not switch the filter on.
    NetworkArray<WideString> words;
    if (!LoadChatFilterWords(path, words)) return false;
    return SetFilterWords(words);
}

} // namespace Corvex

#include "corvex/internal/core/ChatChannelInternal.h"

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideChatService.h"

namespace Corvex {

namespace {

NetworkManagerInternal* ChatManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

HttpURLBuilder ChatRequest(const char* path, int32_t channelId)
{
    HttpURLBuilder builder;
    builder.SetPath(path);
    builder.SetParamInt("chatroomID", channelId);
    return builder;
}

} // namespace

// --- the jobs -----------------------------------------------------------------

WorldwideJoinChannelAsync::WorldwideJoinChannelAsync(int32_t channelId, int32_t value, int32_t flag)
    : WorldwideSimpleEventJob("WorldwideJoinChannelAsync", WorldwideCallContext::kGuardProfile,
                              ChatJoinChannelEvent::Info(), ChatRequest("/game/chat/joinChannel", channelId)),
      m_channelId(channelId), m_value(value)
{
    GetCallContext().GetRequest().SetParamInt("doRetry", flag == 0 ? 1 : 0);
    m_event.info.joinedChatroomID = channelId;
}

WorldwideLeaveChannelAsync::WorldwideLeaveChannelAsync(int32_t channelId)
    : WorldwideSimpleEventJob("WorldwideLeaveChannelAsync", WorldwideCallContext::kGuardProfile,
                              ChatLeaveChannelEvent::Info(), ChatRequest("/game/chat/leaveChannel", channelId)),
      m_channelId(channelId)
{}

bool WorldwideJoinChannelAsync::OnCallComplete(bool success)
{
    (void)success;
    ChatJoinChannelEvent::Info& info = m_event.info;
    info.chatroomID = m_channelId;
    if (info.result != 0) {
        info.result = 1;
        info.joinedChatroomID = -1;
        return true;
    }
    NetworkManagerInternal* manager = ChatManager();
    if (manager == nullptr) return true;
    WorldwideAccountService& account = manager->GetAccountService();
    for (const ProfileInfo& member : info.members) {
        if (member.profileId == -1 || member.alias.IsEmpty()) continue;
        account.GetProfileInfoByIDCache().Update(member);
        account.GetProfileInfoByNameCache().Update(member);
    }
    for (const ProfileInfo& member : info.members) account.GetUserStatusCache().SetOffline(member.profileId, false);
    manager->GetChatService().OnChannelJoined(info.joinedChatroomID, info.members);
    return true;
}

bool WorldwideLeaveChannelAsync::OnCallComplete(bool success)
{
    (void)success;
    if (NetworkManagerInternal* manager = ChatManager()) manager->GetChatService().OnChannelLeft(m_channelId);
    return true;
}

OwningPtr<AsyncJob> WorldwideChatService::CreateJoinChannelJob(int32_t channelId, int32_t value, int32_t flag)
{
    return OwningPtr<AsyncJob>(new WorldwideJoinChannelAsync(channelId, value, flag));
}

OwningPtr<AsyncJob> WorldwideChatService::CreateLeaveChannelJob(int32_t channelId)
{
    return OwningPtr<AsyncJob>(new WorldwideLeaveChannelAsync(channelId));
}

// --- the channel ----------------------------------------------------------------

ChatChannelInternal::ChatChannelInternal(int32_t channelId, const WideString& name, const NarrowString& text,
                                         int32_t memberCount, int32_t valueA, int32_t valueB)
    : m_memberCount(memberCount), m_valueA(valueA), m_valueB(valueB), m_name(name), m_text(text), m_channelId(channelId)
{}

int32_t ChatChannelInternal::JoinChannel(int32_t flag)
{
    if (m_joined) {
        NetworkManagerInternal* manager = ChatManager();
        if (manager == nullptr) return -1;
        ChatJoinChannelEvent::Info info;
        info.result = 3;
        info.joinedChatroomID = m_channelId;
        return PostResultEvent<ChatJoinChannelEvent>(manager->GetCallDriver(),
                                                     "Corvex::ChatChannelInternal::JoinChannel", info);
    }
    return RequestJoin(flag);
}

int32_t ChatChannelInternal::RequestJoin(int32_t flag)
{
    NetworkManagerInternal* manager = ChatManager();
    if (manager == nullptr) return -1;
    AsyncJobDriver& driver = manager->GetCallDriver();
    NetworkArray<AsyncJob*> jobs;
    driver.GetJobs(jobs, "WorldwideJoinChannelAsync", false);
    for (AsyncJob* job : jobs) {
        auto* join = dynamic_cast<WorldwideJoinChannelAsync*>(job);
        if (join == nullptr || join->GetChannelID() != m_channelId) continue;
        NetworkLog("%s: Join to channel %u already in progress", join->GetName().c_str(),
                   static_cast<uint32_t>(m_channelId));
        ChatJoinChannelEvent refused;
        refused.info.result = 4;
        refused.info.joinedChatroomID = m_channelId;
        refused.info.value = -1;
        refused.info.flag = true;
        manager->GetEventDispatcher().Dispatch(refused);
        return -1;
    }
    return driver.AddOwnedJob(manager->GetChatService().CreateJoinChannelJob(m_channelId, 0, flag));
}

bool ChatChannelInternal::IsJoining() const
{
    NetworkManagerInternal* manager = ChatManager();
    if (manager == nullptr) return false;
    NetworkArray<AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "WorldwideJoinChannelAsync", false);
    for (AsyncJob* job : jobs) {
        auto* join = dynamic_cast<WorldwideJoinChannelAsync*>(job);
        if (join != nullptr && join->GetChannelID() == m_channelId) return true;
    }
    return false;
}

int32_t ChatChannelInternal::LeaveChannel()
{
    NetworkManagerInternal* manager = ChatManager();
    if (manager == nullptr) return -1;
    return manager->GetCallDriver().AddOwnedJob(manager->GetChatService().CreateLeaveChannelJob(m_channelId));
}

void ChatChannelInternal::UpdateFromList(const ChatChannel& fetched)
{
    m_name = fetched.name;
    m_memberCount = static_cast<int32_t>(fetched.unsignedValue);
    m_valueB = fetched.secondValue32;
    m_valueA = fetched.value32;
    m_text = fetched.narrowText;
}

ChatChannel ChatChannelInternal::ToChannel() const
{
    ChatChannel channel;
    channel.channelId = m_channelId;
    channel.name = m_name;
    channel.joined = m_joined ? 1 : 0;
    channel.secondFlag = IsJoining() ? 1 : 0;
    channel.unsignedValue = static_cast<uint32_t>(m_memberCount);
    channel.value32 = m_valueA;
    channel.secondValue32 = m_valueB;
    channel.narrowText = m_text;
    return channel;
}

void ChatChannelInternal::MarkJoined(const NetworkArray<ProfileInfo>& members)
{
    m_joined = true;
    SetMembers(members);
    m_memberCount = static_cast<int32_t>(m_members.Count());
}

void ChatChannelInternal::SetMembers(const NetworkArray<ProfileInfo>& members)
{
    m_members.Clear();
    for (const ProfileInfo& profile : members) m_members.PushBack(ChatChannelMember(profile));
}

void ChatChannelInternal::AddMember(const ProfileInfo& profile)
{
    for (const ChatChannelMember& member : m_members) {
        if (member.profileId == profile.profileId) return;
    }
    m_members.PushBack(ChatChannelMember(profile));
    m_memberCount = static_cast<int32_t>(m_members.Count());
}

bool ChatChannelInternal::RemoveMember(const ProfileInfo& profile)
{
    for (ChatChannelMember& member : m_members) {
        if (member.profileId != profile.profileId) continue;
        m_members.Erase(&member, &member + 1);
        m_memberCount = static_cast<int32_t>(m_members.Count());
        return true;
    }
    return false;
}

void ChatChannelInternal::ClearMembers()
{
    m_joined = false;
    if (!m_members.IsEmpty()) m_memberCount = static_cast<int32_t>(m_members.Count()) - 1;
    m_members.Clear();
}

void ChatChannelInternal::AddMessage(const ChatMessage& message)
{
    // Lines come from other players: the history shows and logs them as
    // bounded text without controls or broken pairs.
    ChatMessage line = message;
    line.text = SanitizeIncomingText(message.text);
    line.subject = SanitizeIncomingText(message.subject);
    m_messages.PushBack(line);
    if (m_messages.Count() > kMaxMessages) m_messages.Erase(m_messages.begin(), m_messages.begin() + 1);
}

bool ChatChannelInternal::GetMembers(NetworkArray<ProfileInfo>& out) const
{
    out.Clear();
    if (!m_joined) return false;
    NetworkManagerInternal* manager = ChatManager();
    for (const ChatChannelMember& member : m_members) {
        ProfileInfo profile; // reset: ID -1, empty strings
        if (manager != nullptr) {
            LookupProfileByNameInCache(profile, manager->GetAccountService().GetProfileInfoByNameCache(), member.alias);
        }
        out.PushBack(profile);
    }
    return true;
}

bool ChatChannelInternal::GetMessages(NetworkArray<ChatMessage>& out) const
{
    if (!m_joined) return false;
    out = m_messages;
    return true;
}

} // namespace Corvex

#pragma once
// One channel of the chat service's channel list: its properties, its
// members while the player is in it, and its message history (oldest
// first, at most 200 messages; the history outlives leaving and joining).
//
// Joining is refused twice: a channel already joined answers with result 3
// (posted, seen at the next DispatchEvents), and a channel whose join job
// is still listed answers with result 4, dispatched at once, and -1.
//
// The join and leave jobs come from the chat service and run on the
// manager's main driver. Main thread only.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

// Posts "/game/chat/joinChannel": "chatroomID", then "doRetry" (1 when the
// caller's flag is 0).
class WorldwideJoinChannelAsync final : public WorldwideSimpleEventJob<ChatJoinChannelEvent> {
public:
    WorldwideJoinChannelAsync(int32_t channelId, int32_t value, int32_t flag);
    int32_t GetChannelID() const { return m_channelId; }
    int32_t GetValue() const { return m_value; }

protected:
    // Every failure reaches the listeners as result 1; a join the server
    // took fills the profile caches and joins the channel it names.
    bool OnCallComplete(bool success) override;

private:
    int32_t m_channelId;
    int32_t m_value;
};

// Posts "/game/chat/leaveChannel": "chatroomID".
class WorldwideLeaveChannelAsync final : public WorldwideSimpleEventJob<ChatLeaveChannelEvent> {
public:
    explicit WorldwideLeaveChannelAsync(int32_t channelId);
    int32_t GetChannelID() const { return m_channelId; }

protected:
    // The channel is left whatever the server answered.
    bool OnCallComplete(bool success) override;

private:
    int32_t m_channelId;
};

class ChatChannelInternal {
public:
    static constexpr uint32_t kMaxMessages = 200;

    struct ChatChannelMember : ProfileInfo {
        ChatChannelMember() = default;
        explicit ChatChannelMember(const ProfileInfo& profile) : ProfileInfo(profile) {}
    };

    ChatChannelInternal(int32_t channelId, const WideString& name, const NarrowString& text, int32_t memberCount,
                        int32_t valueA, int32_t valueB);

    // Result 3 posted when joined already; otherwise RequestJoin.
    int32_t JoinChannel(int32_t flag);
    // The join job's ID; -1 when a join of this channel is running (result
    // 4 dispatched at once) or no job could be made.
    int32_t RequestJoin(int32_t flag);
    bool IsJoining() const;
    // The leave job's ID (-1 without a manager); the joined flag is not
    // checked.
    int32_t LeaveChannel();

    void MarkJoined(const NetworkArray<ProfileInfo>& members);
    void SetMembers(const NetworkArray<ProfileInfo>& members);
    // Nothing changes when a member with the profile's ID is listed.
    void AddMember(const ProfileInfo& profile);
    // False, nothing changed, when no member has the profile's ID.
    bool RemoveMember(const ProfileInfo& profile);
    // Not joined; the member count drops by one when members were listed.
    void ClearMembers();
    // The oldest message goes once there are more than 200. Text and
    // subject are kept as SanitizeIncomingText leaves them.
    void AddMessage(const ChatMessage& message);

    // False, `out` empty, while not joined. Otherwise each member as the
    // by-name profile cache holds its alias (a missing entry is queued for
    // fetching), a reset profile while the cache has no valid entry.
    bool GetMembers(NetworkArray<ProfileInfo>& out) const;
    // False, `out` untouched, while not joined; else a copy of the history.
    bool GetMessages(NetworkArray<ChatMessage>& out) const;

    // A fetched list's record of this channel: its name, count, values and
    // text (members, history and the joined flag stay).
    void UpdateFromList(const ChatChannel& fetched);
    // The game's view of the record.
    ChatChannel ToChannel() const;

    int32_t GetChannelID() const { return m_channelId; }
    bool IsJoined() const { return m_joined; }
    const WideString& GetName() const { return m_name; }
    void SetName(const WideString& name) { m_name = name; }
    void SetText(const NarrowString& text) { m_text = text; }
    const NarrowString& GetText() const { return m_text; }
    int32_t GetMemberCount() const { return m_memberCount; }
    const NetworkArray<ChatChannelMember>& GetMemberList() const { return m_members; }
    const NetworkArray<ChatMessage>& GetMessageList() const { return m_messages; }

private:
    NetworkArray<ChatChannelMember> m_members;
    NetworkArray<ChatMessage> m_messages;
    int32_t m_memberCount;
    int32_t m_valueA;
    int32_t m_valueB;
    WideString m_name;
    NarrowString m_text;
    int32_t m_channelId;
    bool m_joined = false;
};

} // namespace Corvex

#pragma once
// The chat family's result records (category 1) with the readers of their
// replies (ReplyRecords.h), and the offline-mailbox reply.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/TradeRecords.h"

namespace Corvex {

inline constexpr EnumerationRange kChatSendTextEventResultRange{"ChatSendTextEvent::Result", -1, 2, 2};
inline constexpr EnumerationRange kChatSendWhisperEventResultRange{"ChatSendWhisperEvent::Result", -1, 4, 4};
inline constexpr EnumerationRange kChatSendSystemWhispersEventResultRange{"ChatSendSystemWhispersEvent::Result", -1, 2,
                                                                          2};
inline constexpr EnumerationRange kChatGetChatChannelsEventResultRange{"ChatGetChatChannelsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kChatJoinChannelEventResultRange{"ChatJoinChannelEvent::Result", -1, 5, 5};
inline constexpr EnumerationRange kChatLeaveChannelEventResultRange{"ChatLeaveChannelEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kChatSendOfflineMessageEventResultRange{"ChatSendOfflineMessageEvent::Result", -1, 4,
                                                                          4};
inline constexpr EnumerationRange kChatDeleteOfflineMessageEventResultRange{"ChatDeleteOfflineMessageEvent::Result", -1,
                                                                            2, 1};

class ChatSendTextEvent final : public ChatEvent {
public:
    ChatSendTextEvent() : ChatEvent(EventCodes::ChatSendTextEvent) {}
    struct Info : ResultOnlyInfo<kChatSendTextEventResultRange> {
    } info;
};

class ChatSendWhisperEvent final : public ChatEvent {
public:
    ChatSendWhisperEvent() : ChatEvent(EventCodes::ChatSendWhisperEvent) {}
    struct Info : ResultOnlyInfo<kChatSendWhisperEventResultRange> {
    } info;
};

class ChatSendSystemWhispersEvent final : public ChatEvent {
public:
    ChatSendSystemWhispersEvent() : ChatEvent(EventCodes::ChatSendSystemWhispersEvent) {}
    struct Info : ResultOnlyInfo<kChatSendSystemWhispersEventResultRange> {
    } info;
};

// The channel list (category 1, code 7): [result, channels, listValue].
class ChatGetChatChannelsEvent final : public ChatEvent {
public:
    ChatGetChatChannelsEvent() : ChatEvent(EventCodes::ChatGetChatChannelsEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NetworkArray<ChatChannel> channels;
        int32_t listValue = 0;
    } info;
};

// A joined channel (category 1, code 8): [result, joinedChatroomID, flag,
// members (full profiles)].
class ChatJoinChannelEvent final : public ChatEvent {
public:
    ChatJoinChannelEvent() : ChatEvent(EventCodes::ChatJoinChannelEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        int32_t joinedChatroomID = -1;
        // Not in the reply ([result, channel ID, flag, members]); -1 in a
        // refusal for a join already under way.
        int32_t value = -1;
        bool flag = false;
        NetworkArray<ProfileInfo> members;
    } info;
};

class ChatLeaveChannelEvent final : public ChatEvent {
public:
    ChatLeaveChannelEvent() : ChatEvent(EventCodes::ChatLeaveChannelEvent) {}
    struct Info : ResultOnlyInfo<kChatLeaveChannelEventResultRange> {
    } info;
};

// A sent offline message (category 1, code 13): [result, profile (the
// recipient, full form), time].
class ChatSendOfflineMessageEvent final : public ChatEvent {
public:
    ChatSendOfflineMessageEvent() : ChatEvent(EventCodes::ChatSendOfflineMessageEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        ProfileInfo profile;
        uint64_t time = 0;
    } info;
};

class ChatDeleteOfflineMessageEvent final : public ChatEvent {
public:
    ChatDeleteOfflineMessageEvent() : ChatEvent(EventCodes::ChatDeleteOfflineMessageEvent) {}
    struct Info : ResultOnlyInfo<kChatDeleteOfflineMessageEventResultRange> {
    } info;
};

// One owner's offline messages in the mailbox reply: [owner, messages].
struct OfflineMailbox {
    OfflineMailbox() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream, bool full);

    int64_t ownerID = -1;
    NetworkArray<OfflineMessage> messages;
};

// The mailbox reply of the offline-message fetch: [result (plain 32-bit),
// profiles, mailboxes, trades, itemsA, itemsB]; each value may be null.
struct GetOfflineMessagesReply {
    GetOfflineMessagesReply() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<ProfileInfo> profiles;
    NetworkArray<OfflineMailbox> mailboxes;
    NetworkArray<ItemTrade> trades;
    NetworkArray<ItemsByProfileIDPair> itemsA;
    NetworkArray<ItemsByProfileIDPair> itemsB;
};

} // namespace Corvex

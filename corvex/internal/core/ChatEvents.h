#pragma once
// The chat family's events (category 1): the result records of its calls
// with the readers of their replies (ReplyRecords.h), the news events that
// carry a record of their own, and the offline-mailbox reply. Code 6 is
// not used.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/TradeRecords.h"

namespace Corvex {

// These ranges are used in two ways: as template arguments of ResultOnlyInfo, or passed to
// ReplyForms::ReadResult by a hand-written reader. Being inline, each is one object in the whole
// program, so a ResultOnlyInfo built on it is the same type in every source file.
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

// A line sent to a channel (category 1, code 0): the channel and the text
// as the caller gave them; the reply is [result].
class ChatSendTextEvent final : public ChatEvent {
public:
    ChatSendTextEvent() : ChatEvent(EventCodes::ChatSendTextEvent) {}
    struct Info : ResultOnlyInfo<kChatSendTextEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            chatroomID = -1;
            text.Clear();
        }

        int32_t chatroomID = -1;
        WideString text;
    } info;
};

// A whisper sent (category 1, code 3): the recipient as the lookups found
// it and the text that went; the reply is [result]. Its Reset keeps the
// call's two values, which the whisper's lookups fill before the call.
class ChatSendWhisperEvent final : public ChatEvent {
public:
    ChatSendWhisperEvent() : ChatEvent(EventCodes::ChatSendWhisperEvent) {}
    struct Info : ResultOnlyInfo<kChatSendWhisperEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            const int32_t keptResultCode = resultCode;
            const int32_t keptJobId = jobId;
            ResultOnlyInfo::Reset();
            resultCode = keptResultCode;
            jobId = keptJobId;
            recipientID = -1;
            recipientName.Clear();
            message.Clear();
        }

        int64_t recipientID = -1;
        WideString recipientName;
        WideString message;
    } info;
};

// System whispers sent (category 1, code 5): the recipients, the subject
// and the text; the reply is [result].
class ChatSendSystemWhispersEvent final : public ChatEvent {
public:
    ChatSendSystemWhispersEvent() : ChatEvent(EventCodes::ChatSendSystemWhispersEvent) {}
    struct Info : ResultOnlyInfo<kChatSendSystemWhispersEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            recipients.Clear();
            subject.Clear();
            message.Clear();
        }

        NetworkArray<int64_t> recipients;
        WideString subject;
        WideString message;
    } info;
};

// The channel list (category 1, code 7): [result, channels, listValue].
class ChatGetChatChannelsEvent final : public ChatEvent {
public:
    ChatGetChatChannelsEvent() : ChatEvent(EventCodes::ChatGetChatChannelsEvent) {}
    struct Info : ResultInfo {
        // The qualified call makes plain that this class's Reset runs. Virtual dispatch inside a
        // constructor would not reach a further derived class anyway.
        Info() { Info::Reset(); }
        void Reset() override;
        // Does not call Reset first, so a record used for a second reply has to be reset by the
        // caller if old values must not survive a failed read.
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NetworkArray<ChatChannel> channels;
        // Comes after the channels in the reply, so it keeps its old value when reading the list
        // fails.
        int32_t listValue = 0;
    } info;
};

// A joined channel (category 1, code 8): [result, joinedChatroomID, flag,
// members (full profiles)].
class ChatJoinChannelEvent final : public ChatEvent {
public:
    ChatJoinChannelEvent() : ChatEvent(EventCodes::ChatJoinChannelEvent) {}
    struct Info;
    explicit ChatJoinChannelEvent(const Info& from);
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        int32_t chatroomID = -1; // the channel asked for
        int32_t joinedChatroomID = -1;
        // Not in the reply ([result, channel ID, flag, members]); -1 in a
        // refusal for a join already under way.
        int32_t value = -1;
        bool flag = false;
        NetworkArray<ProfileInfo> members;
    } info;
};

// A channel left (category 1, code 10): the channel asked for; the reply
// is [result].
class ChatLeaveChannelEvent final : public ChatEvent {
public:
    ChatLeaveChannelEvent() : ChatEvent(EventCodes::ChatLeaveChannelEvent) {}
    struct Info : ResultOnlyInfo<kChatLeaveChannelEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            chatroomID = -1;
        }

        int32_t chatroomID = -1;
    } info;
    explicit ChatLeaveChannelEvent(const Info& from) : ChatEvent(EventCodes::ChatLeaveChannelEvent) { info = from; }
};

// The mailbox's messages (category 1, code 12), built by the service from
// its cache with result 0: no reply of its own.
class ChatGetOfflineMessagesEvent final : public ChatEvent {
public:
    ChatGetOfflineMessagesEvent() : ChatEvent(EventCodes::ChatGetOfflineMessagesEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            messages.Clear();
        }

        int32_t result = -1;
        NetworkArray<OfflineMessage> messages;
    } info;
    explicit ChatGetOfflineMessagesEvent(const Info& from) : ChatEvent(EventCodes::ChatGetOfflineMessagesEvent)
    {
        info = from;
    }
};

// A sent offline message (category 1, code 13): [result, profile (the
// recipient, full form), time].
class ChatSendOfflineMessageEvent final : public ChatEvent {
public:
    ChatSendOfflineMessageEvent() : ChatEvent(EventCodes::ChatSendOfflineMessageEvent) {}
    struct Info;
    explicit ChatSendOfflineMessageEvent(const Info& from);
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        OfflineMessage message; // the message as it was sent
        ProfileInfo profile;
        uint64_t time = 0;
    } info;
};

class ChatDeleteOfflineMessageEvent final : public ChatEvent {
public:
    ChatDeleteOfflineMessageEvent() : ChatEvent(EventCodes::ChatDeleteOfflineMessageEvent) {}
    struct Info : ResultOnlyInfo<kChatDeleteOfflineMessageEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            message.Clear();
        }

        OfflineMessage message; // stays cleared: the reply is [result]
    } info;
};

// The news of the chat family that no call produced: each carries its
// record, copied from the one it is built from.

// A line in a joined channel (category 1, code 1).
class ChatReceiveChatEvent final : public ChatEvent {
public:
    explicit ChatReceiveChatEvent(const ChatMessage& line) : ChatEvent(EventCodes::ChatReceiveChatEvent), message(line)
    {}
    ChatMessage message;
};

// A chat line of a match session (category 1, code 2), from a match message.
class ChatSessionChatMessageNotifyEvent final : public ChatEvent {
public:
    ChatSessionChatMessageNotifyEvent() : ChatEvent(EventCodes::ChatSessionChatMessageNotifyEvent) {}
    int64_t senderProfileID = -1;
    uint8_t chatKind = 255; // 255: not set
    int64_t sessionID = -1;
    WideString text;
};

// A whisper to the local profile (category 1, code 4); its chatroomID is -1.
class ChatReceiveWhisperNotifyEvent final : public ChatEvent {
public:
    explicit ChatReceiveWhisperNotifyEvent(const ChatMessage& whisper)
        : ChatEvent(EventCodes::ChatReceiveWhisperNotifyEvent), message(whisper)
    {}
    ChatMessage message;
};

// A member joined (code 9) or left (code 11) a channel the local profile is
// in: the member and the channel.
struct ChatChannelMemberNews {
    ChatChannelMemberNews() { RecordForms::ResetProfile(profile); }
    ProfileInfo profile;
    int32_t chatroomID = -1;
};
class ChatUserJoinedChannelNotifyEvent final : public ChatEvent {
public:
    ChatUserJoinedChannelNotifyEvent() : ChatEvent(EventCodes::ChatUserJoinedChannelNotifyEvent) {}
    explicit ChatUserJoinedChannelNotifyEvent(const ChatChannelMemberNews& news)
        : ChatEvent(EventCodes::ChatUserJoinedChannelNotifyEvent), record(news)
    {}
    ChatChannelMemberNews record;
};
class ChatUserLeftChannelNotifyEvent final : public ChatEvent {
public:
    ChatUserLeftChannelNotifyEvent() : ChatEvent(EventCodes::ChatUserLeftChannelNotifyEvent) {}
    explicit ChatUserLeftChannelNotifyEvent(const ChatChannelMemberNews& news)
        : ChatEvent(EventCodes::ChatUserLeftChannelNotifyEvent), record(news)
    {}
    ChatChannelMemberNews record;
};

// An offline message that arrived while the local profile is signed in
// (category 1, code 14).
class ChatReceiveOfflineMessageNotifyEvent final : public ChatEvent {
public:
    explicit ChatReceiveOfflineMessageNotifyEvent(const OfflineMessage& received)
        : ChatEvent(EventCodes::ChatReceiveOfflineMessageNotifyEvent), message(received)
    {}
    OfflineMessage message;
};

// One owner's offline messages in the mailbox reply: [owner, messages].
struct OfflineMailbox {
    OfflineMailbox() = default;
    void Clear();
    // `full` false steps over the record and leaves both fields untouched, which still returns
    // true when the record itself is well formed.
    bool ReadJson(JsonStream::ReadStream& stream, bool full);

    // Says whose messages these are. It is read before the list, and -1 means that no owner has
    // been read.
    int64_t ownerID = -1;
    NetworkArray<OfflineMessage> messages;
};

// The mailbox reply of the offline-message fetch: [result (plain 32-bit),
// profiles, mailboxes, trades, itemsA, itemsB]; each value may be null.
struct GetOfflineMessagesReply {
    GetOfflineMessagesReply() = default;
    void Clear();
    // Stops at the first value that fails, so the lists before it may be filled while those after
    // it are unchanged. Look at the lists only when this returns true.
    bool ReadJson(JsonStream::ReadStream& stream);

    // Has no range constant, so callers must be ready for values that no enumeration covers.
    int32_t result = -1;
    NetworkArray<ProfileInfo> profiles;
    NetworkArray<OfflineMailbox> mailboxes;
    NetworkArray<ItemTrade> trades;
    NetworkArray<ItemsByProfileIDPair> itemsA;
    // Has the same type as itemsA, so only the position in the reply tells the two apart: swapping
    // their reads would compile and silently exchange the contents.
    NetworkArray<ItemsByProfileIDPair> itemsB;
};

} // namespace Corvex

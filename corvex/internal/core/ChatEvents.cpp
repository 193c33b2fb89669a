#include "corvex/internal/core/ChatEvents.h"

namespace Corvex {

void ChatGetChatChannelsEvent::Info::Reset()
{
    // The base part holds the call's own outcome, which is separate from the `result` value
    // carried in the reply.
    ResultInfo::Reset();
    result = -1;
    channels.Clear();
    listValue = 0;
}

bool ChatGetChatChannelsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // Values are matched by position, not by name, so reordering these reads would put values
        // into the wrong fields.
        return ReplyForms::ReadResult(stream, kChatGetChatChannelsEventResultRange, result) &&
               ReplyForms::ReadList(stream, channels) && ReplyForms::ReadInt32(stream, listValue);
    });
}

ChatJoinChannelEvent::ChatJoinChannelEvent(const Info& from) : ChatEvent(EventCodes::ChatJoinChannelEvent)
{
    info = from;
}

void ChatJoinChannelEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    chatroomID = -1;
    joinedChatroomID = -1;
    value = -1;
    flag = false;
    members.Clear();
}

bool ChatJoinChannelEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kChatJoinChannelEventResultRange, result) &&
               ReplyForms::ReadInt32(stream, joinedChatroomID) && ReplyForms::ReadBool(stream, flag) &&
               ReplyForms::ReadList(stream, members);
    });
}

ChatSendOfflineMessageEvent::ChatSendOfflineMessageEvent(const Info& from)
    : ChatEvent(EventCodes::ChatSendOfflineMessageEvent)
{
    info = from;
}

void ChatSendOfflineMessageEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    message.Clear();
    RecordForms::ResetProfile(profile);
    time = 0;
}

bool ChatSendOfflineMessageEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kChatSendOfflineMessageEventResultRange, result) &&
               ReplyForms::ReadRecord(stream, profile) && ReplyForms::ReadUInt64(stream, time);
    });
}

void OfflineMailbox::Clear()
{
    ownerID = -1;
    messages.Clear();
}

bool OfflineMailbox::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    // Without `full` the record is still passed over, but neither field is read.
    return stream.ReadRecord(
        [&] { return !full || (ReplyForms::ReadInt64(stream, ownerID) && ReplyForms::ReadList(stream, messages)); });
}

void GetOfflineMessagesReply::Clear()
{
    result = -1;
    profiles.Clear();
    mailboxes.Clear();
    trades.Clear();
    itemsA.Clear();
    itemsB.Clear();
}

bool GetOfflineMessagesReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // Read as a plain integer with no enumeration range, unlike the results of the events
        // above.
        return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadList(stream, profiles) &&
               ReplyForms::ReadList(stream, mailboxes) && ReplyForms::ReadList(stream, trades) &&
               ReplyForms::ReadList(stream, itemsA) && ReplyForms::ReadList(stream, itemsB);
    });
}

} // namespace Corvex

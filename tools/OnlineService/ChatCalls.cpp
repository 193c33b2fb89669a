/*
 * Answers the chat calls: listing, joining, leaving and talking in channels, whispering, and
 * keeping messages in a mailbox. Handle first has the caller's own profile admitted, then branches
 * on the call name after the prefix and writes a reply whose fields stand in a fixed order.
 * Channel membership lives in memory in m_channels, while mailbox messages go through the store.
 * News for other players is serialised and queued by profile through m_handler, apart from the
 * caller's reply. The owner reports ended sessions through OnSessionEnded, which uses the same
 * Leave as an explicit leave call.
 */
#include "tools/OnlineService/ChatCalls.h"

#include <chrono>
#include <climits>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/TradeRecords.h"
#include "tools/OnlineService/CallHandlerInternal.h"

namespace OnlineService {

namespace chatcalls {

// Result codes written as the first field of a reply. A store failure is reported as -1 instead,
// so it stays distinct from these.
constexpr int32_t kDone = 0;
constexpr int32_t kNotFound = 1;
constexpr int32_t kRefused = 2;
// Equal to kNotFound in value but from a different set of numbers: it is compared with a stored
// relationship type and is not sent as a result.
constexpr int32_t kIgnored = 1; // the client's relationship type

// The channels every service offers.
struct ChannelSeed {
    int32_t id;
    const char16_t* name;
};
constexpr ChannelSeed kChannels[] = {{1, u"General"}, {2, u"Help"}, {3, u"Trade"}};

std::string Text(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return Text(stream);
}

Corvex::WideString Wide(const std::string& utf8)
{
    const Corvex::NarrowString narrow(utf8.data(), static_cast<uint32_t>(utf8.size()));
    Corvex::WideString wide;
    narrow.ToWide(wide);
    return wide;
}

// Works for any message type that has WriteJson(stream). Callers with several recipients build the
// body once and queue the same text to each.
template <class Message>
std::string Body(const Message& message)
{
    Corvex::JsonStream::WriteStream stream;
    message.WriteJson(stream);
    return Text(stream);
}

} // namespace chatcalls

namespace cc = chatcalls;

// The rfind with position 0 is a starts-with test, and the rest must equal a listed name exactly.
// A new call needs an entry here as well as a branch in Handle.
bool ChatCalls::IsChatCall(std::string_view path)
{
    static const std::string_view kCalls[] = {"getChatChannels",    "joinChannel",         "leaveChannel",
                                              "sendText",           "sendWhisper",         "sendOfflineMessage",
                                              "getOfflineMessages", "deleteOfflineMessage"};
    if (path.rfind(kChatPrefix, 0) != 0) return false;
    const std::string_view name = path.substr(std::string_view(kChatPrefix).size());
    for (std::string_view call : kCalls) {
        if (name == call) return true;
    }
    return false;
}

// An unknown channel and an empty one both give 0. Channels are seeded by the first admitted or
// refused Handle call, so before that the answer is 0 for any ID.
size_t ChatCalls::MemberCount(int32_t chatroomID) const
{
    const auto found = m_channels.find(chatroomID);
    return found != m_channels.end() ? found->second.members.size() : 0;
}

// Does nothing when the channel is unknown or the profile is not in it, so calling it twice sends
// the news once. The channel itself stays when its last member goes.
void ChatCalls::Leave(int32_t chatroomID, int64_t profileId, TimePoint now)
{
    const auto channel = m_channels.find(chatroomID);
    if (channel == m_channels.end()) return;
    const auto member = channel->second.members.find(profileId);
    if (member == channel->second.members.end()) return;
    Corvex::Notifications::ChannelLeaveMessage news;
    news.chatroomID = chatroomID;
    // The profile must be taken before the erase, which invalidates the iterator. Erasing before
    // the loop also keeps the leaver from receiving the news.
    news.profile = member->second.profile;
    channel->second.members.erase(member);
    const std::string body = cc::Body(news);
    for (const auto& [otherId, other] : channel->second.members) {
        (void)other;
        m_handler.QueueToProfile(otherId, news.kName, body, now);
    }
}

// Membership is matched by session serial, not by profile. If a profile joins from session 5 and
// again from session 6, the member holds 6, so the end of session 5 leaves it in the channel.
void ChatCalls::OnSessionEnded(uint64_t serial, TimePoint now)
{
    for (auto& [id, channel] : m_channels) {
        // Leave erases from the map being walked, so the profiles are collected first and removed
        // in a second loop.
        std::vector<int64_t> leaving;
        for (const auto& [profileId, member] : channel.members) {
            if (member.serial == serial) leaving.push_back(profileId);
        }
        for (int64_t profileId : leaving) Leave(id, profileId, now);
    }
}

// The path must have passed IsChatCall: the prefix is cut off by length without a check, and the
// last branch takes whatever name the earlier ones did not match, treating it as a delete.
void ChatCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                       const Responder& respond)
{
    if (m_channels.empty()) {
        for (const cc::ChannelSeed& seed : cc::kChannels) m_channels[seed.id].name = seed.name;
    }
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    OnlineStore& store = m_handler.m_store;
    const int64_t self = caller.selectedProfile;
    // The caller's own profile is the only one a call may act for.
    ProfileRow me;
    // Fills in me, so myRecord can only be built after it. On refusal nothing more is sent from
    // here; respond was handed over for that purpose.
    if (!m_handler.AdmitOwnProfileCall(who, self, form, respond, me)) return;
    std::string reason;
    const Corvex::ProfileInfo myRecord = ProfileRecordOf(me);
    auto reply = [&](std::string body) {
        WebReply answer;
        answer.body = std::move(body);
        respond(std::move(answer));
    };
    // The reason goes to the log only; the client sees just the -1.
    auto failed = [&](const std::string& what) {
        m_handler.Log(who + ": " + what);
        reply(cc::ResultReply(-1));
    };
    // Presence is looked up by account, not by profile.
    auto online = [&](const ProfileRow& row) { return m_handler.m_sessionOfAccount.count(row.accountId) != 0; };
    // One bucket per sender, whichever session it sends from.
    auto takeLine = [&] { return m_senders[self].Take(now, kChatLinesPerSecond, kChatLineBurst); };
    // Returns the ID to echo in the reply and sets out to the channel, or to null if there is
    // none. The range check comes before the cast because 4294967297 would otherwise be narrowed
    // to 1 and hit the first channel. An unreadable or out-of-range ID returns -1 with null; a
    // readable but unknown 9 returns 9 with null.
    auto channelOf = [&](Channel*& out) {
        int64_t id = -1;
        out = nullptr;
        if (!ReadWholeNumber(form.Find("chatroomID"), id) || id < INT32_MIN || id > INT32_MAX) return int32_t{-1};
        const auto found = m_channels.find(static_cast<int32_t>(id));
        if (found != m_channels.end()) out = &found->second;
        return static_cast<int32_t>(id);
    };
    // The recipient by ID, else by name.
    auto recipientOf = [&](ProfileRow& out) {
        int64_t id = -1;
        // An ID of -1 counts as not given and falls through to the name. Any other readable ID
        // decides alone: if no profile has it, the name is not tried.
        if (ReadWholeNumber(form.Find("recipientID"), id) && id != -1) return store.FindProfileById(id, out, reason);
        const std::string* name = form.Find("recipientName");
        return name != nullptr && IsValidClientName(*name) && store.FindProfile(*name, out, reason);
    };
    // The direction matters: this asks for the relationship the other player holds towards the
    // caller, not the reverse.
    auto ignoresMe = [&](int64_t other) {
        int32_t type = 0;
        return store.FindRelationship(other, self, type, reason) && type == cc::kIgnored;
    };

    const std::string name = path.substr(std::string_view(kChatPrefix).size());
    if (name == "getChatChannels") {
        Corvex::JsonStream::WriteStream stream;
        stream.WriteRecord(true, [&] {
            bool written = stream.WriteInt32(cc::kDone);
            NetworkArray<Corvex::ChatChannel> list;
            for (const auto& [id, channel] : m_channels) {
                Corvex::ChatChannel record;
                record.channelId = id;
                record.name = Corvex::WideString(channel.name.c_str(), static_cast<uint32_t>(channel.name.size()));
                // The most it takes, and its members: the lobby counts the
                // room's players and tells an open room from a full one.
                record.value32 = static_cast<int32_t>(kMaxChannelMembers);
                record.unsignedValue = static_cast<uint32_t>(channel.members.size());
                list.PushBack(record);
            }
            written = written && stream.WriteRecordArray(list, [&](const Corvex::ChatChannel& channel) {
                return channel.WriteJson(true, stream);
            });
            return written && stream.WriteInt32(0);
        });
        return reply(cc::Text(stream));
    }
    if (name == "joinChannel" || name == "leaveChannel" || name == "sendText") {
        Channel* channel = nullptr;
        const int32_t id = channelOf(channel);
        if (channel == nullptr) {
            if (name == "joinChannel") {
                // A failed join keeps the four fields of a successful one (result, channel ID,
                // flag, member list), with the list empty. The other two calls answer with the
                // result alone.
                Corvex::JsonStream::WriteStream stream;
                stream.WriteRecord(true, [&] {
                    return stream.WriteInt32(cc::kNotFound) && stream.WriteInt32(id) && stream.WriteBool(false) &&
                           stream.WriteProfileInfoArray(true, NetworkArray<Corvex::ProfileInfo>());
                });
                return reply(cc::Text(stream));
            }
            return reply(cc::ResultReply(cc::kNotFound));
        }
        if (name == "leaveChannel") {
            // Leaving a channel the caller is not in still answers kDone, since Leave simply
            // returns.
            Leave(id, self, now);
            return reply(cc::ResultReply(cc::kDone));
        }
        if (name == "sendText") {
            const std::string* message = form.Find("message");
            if (channel->members.count(self) == 0) return reply(cc::ResultReply(cc::kNotFound));
            // takeLine comes last so that the short-circuit spares the sender's allowance when the
            // text is missing, empty or too long. The limit counts bytes of the UTF-8 text, not
            // characters.
            if (message == nullptr || message->empty() || message->size() > kMaxChatLineBytes || !takeLine()) {
                return reply(cc::ResultReply(cc::kRefused));
            }
            Corvex::Notifications::ChannelChatMessage line;
            line.chatroomID = id;
            line.senderID = self;
            line.message = cc::Wide(*message);
            const std::string body = cc::Body(line);
            for (const auto& [otherId, other] : channel->members) {
                (void)other;
                if (otherId != self) m_handler.QueueToProfile(otherId, line.kName, body, now);
            }
            return reply(cc::ResultReply(cc::kDone));
        }
        // joinChannel
        const bool already = channel->members.count(self) != 0;
        // A profile already in the channel passes even when it is full, because joining again adds
        // no member.
        if (!already && channel->members.size() >= kMaxChannelMembers) {
            Corvex::JsonStream::WriteStream stream;
            stream.WriteRecord(true, [&] {
                return stream.WriteInt32(cc::kRefused) && stream.WriteInt32(id) && stream.WriteBool(false) &&
                       stream.WriteProfileInfoArray(true, NetworkArray<Corvex::ProfileInfo>());
            });
            return reply(cc::Text(stream));
        }
        // Joining again overwrites the entry, so the membership now belongs to the newest session
        // and carries the current profile record. The others get join news only for a new member.
        channel->members[self] = Member{caller.serial, myRecord};
        if (!already) {
            Corvex::Notifications::ChannelJoinMessage news;
            news.chatroomID = id;
            news.profile = myRecord;
            const std::string body = cc::Body(news);
            for (const auto& [otherId, other] : channel->members) {
                (void)other;
                if (otherId != self) m_handler.QueueToProfile(otherId, news.kName, body, now);
            }
        }
        // Built after the insertion, so the caller appears in its own list.
        NetworkArray<Corvex::ProfileInfo> members;
        for (const auto& [otherId, other] : channel->members) {
            (void)otherId;
            members.PushBack(other.profile);
        }
        Corvex::JsonStream::WriteStream stream;
        stream.WriteRecord(true, [&] {
            return stream.WriteInt32(cc::kDone) && stream.WriteInt32(id) && stream.WriteBool(false) &&
                   stream.WriteProfileInfoArray(true, members);
        });
        return reply(cc::Text(stream));
    }
    if (name == "sendWhisper") {
        const std::string* message = form.Find("message");
        if (message == nullptr || message->empty() || message->size() > kMaxChatLineBytes || !takeLine()) {
            return reply(cc::ResultReply(cc::kRefused));
        }
        ProfileRow other;
        // The line has already been taken from the bucket here, so a whisper to someone absent or
        // unknown still counts against the sender.
        if (!recipientOf(other) || !online(other)) return reply(cc::ResultReply(cc::kNotFound));
        if (ignoresMe(other.id)) return reply(cc::ResultReply(cc::kRefused));
        Corvex::Notifications::PersonalChatMessage whisper;
        whisper.sender = myRecord;
        whisper.message = cc::Wide(*message);
        m_handler.QueueToProfile(other.id, whisper.kName, cc::Body(whisper), now);
        return reply(cc::ResultReply(cc::kDone));
    }
    if (name == "sendOfflineMessage") {
        auto sentReply = [&](int32_t result, const Corvex::ProfileInfo& profile, int64_t time) {
            Corvex::JsonStream::WriteStream stream;
            stream.WriteRecord(true, [&] {
                return stream.WriteInt32(result) && profile.WriteJson(true, stream) && stream.WriteInt64(time);
            });
            return reply(cc::Text(stream));
        };
        const std::string* subject = form.Find("subject");
        const std::string* body = form.Find("body");
        const std::string* items = form.Find("itemIDs");
        // A missing field, an empty one and the exact text "[]" all mean no items. Anything else
        // makes the call refused.
        const bool carriesItems = items != nullptr && *items != "[]" && !items->empty();
        // Subject and body must be present but may be empty, unlike a chat line.
        if (subject == nullptr || body == nullptr || subject->size() > kMaxOfflineSubjectBytes ||
            body->size() > kMaxOfflineBodyBytes || carriesItems || !takeLine()) {
            return sentReply(cc::kRefused, Corvex::ProfileInfo(), 0);
        }
        ProfileRow other;
        if (!recipientOf(other) || other.id == self) return sentReply(cc::kNotFound, Corvex::ProfileInfo(), 0);
        const Corvex::ProfileInfo otherRecord = ProfileRecordOf(other);
        int64_t held = 0;
        if (!store.CountOfflineMessages(other.id, held, reason)) return failed(reason);
        // The recipient is known by now, so this refusal carries the recipient's record, whereas
        // the earlier ones send a default one.
        if (held >= kMaxMailboxMessages || ignoresMe(other.id)) return sentReply(cc::kRefused, otherRecord, 0);
        OfflineMessageRow row;
        row.recipientId = other.id;
        row.senderId = self;
        row.subject = *subject;
        row.body = *body;
        // Wall-clock seconds, since the value is stored and shown later; the now parameter serves
        // the rate limit and the queue.
        row.time = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                       .count();
        // Storing comes before the news, which reads row.id, a field not set in this function. A
        // message that could not be stored is therefore not announced.
        if (!store.AddOfflineMessage(row, reason)) return failed(reason);
        if (online(other)) {
            Corvex::Notifications::OfflineMessageMessage news;
            news.offlineMessageID = row.id;
            news.recipientID = other.id;
            news.sender = myRecord;
            news.subject = cc::Wide(row.subject);
            news.body = cc::Wide(row.body);
            news.time = row.time;
            m_handler.QueueToProfile(other.id, news.kName, cc::Body(news), now);
        }
        return sentReply(cc::kDone, otherRecord, row.time);
    }
    if (name == "getOfflineMessages") {
        std::vector<OfflineMessageRow> rows;
        if (!store.ListOfflineMessages(self, rows, reason)) return failed(reason);
        NetworkArray<Corvex::ProfileInfo> senders;
        NetworkArray<Corvex::OfflineMessage> messages;
        // Caches one record per sender, so rows from senders 7, 7 and 9 cause two lookups and two
        // entries in senders, but three messages. A sender that cannot be found is cached too, and
        // its messages are still listed with the default record.
        std::map<int64_t, Corvex::ProfileInfo> known;
        for (const OfflineMessageRow& row : rows) {
            auto found = known.find(row.senderId);
            if (found == known.end()) {
                ProfileRow sender;
                Corvex::ProfileInfo record;
                if (store.FindProfileById(row.senderId, sender, reason)) record = ProfileRecordOf(sender);
                found = known.emplace(row.senderId, record).first;
                // Leaves records without a profile ID out of the sender list.
                if (record.profileId != -1) senders.PushBack(record);
            }
            Corvex::OfflineMessage message;
            message.offlineMessageID = row.id;
            message.recipientID = self;
            message.sender = found->second;
            message.subject = cc::Wide(row.subject);
            message.body = cc::Wide(row.body);
            message.time = row.time;
            messages.PushBack(message);
        }
        Corvex::JsonStream::WriteStream stream;
        // The order is the result, the senders, an array holding one record (the caller's ID and
        // its messages), then three empty arrays. The callback for those has no element to write,
        // so it just returns true.
        stream.WriteRecord(true, [&] {
            bool written = stream.WriteInt32(cc::kDone) && stream.WriteProfileInfoArray(true, senders);
            // One mailbox: the caller's.
            bool nested = true;
            written = written && stream.BeginArray(nested);
            written = written && stream.WriteRecord(true, [&] {
                return stream.WriteInt64(self) &&
                       stream.WriteRecordArray(messages, [&](const Corvex::OfflineMessage& message) {
                           return message.WriteJson(true, stream);
                       });
            });
            written = written && stream.EndArray(nested);
            for (int i = 0; i < 3; ++i) {
                written = written && stream.WriteRecordArray(NetworkArray<int32_t>(), [](int32_t) { return true; });
            }
            return written;
        });
        return reply(cc::Text(stream));
    }
    // deleteOfflineMessage: only a message in the caller's own mailbox.
    int64_t messageId = -1;
    if (!ReadWholeNumber(form.Find("messageID"), messageId)) return reply(cc::ResultReply(cc::kNotFound));
    if (!store.DeleteOfflineMessage(self, messageId, reason)) {
        // reason is still empty when this branch is reached, so text in it comes from the delete
        // and means a store failure. Without text, no such message was in the caller's mailbox.
        if (!reason.empty()) return failed(reason);
        return reply(cc::ResultReply(cc::kNotFound));
    }
    reply(cc::ResultReply(cc::kDone));
}

} // namespace OnlineService

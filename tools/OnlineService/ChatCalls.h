#pragma once
// OnlineService::ChatCalls: the chat calls under "/game/chat/". The
// handler checks the session and its rates first; every call acts for the
// caller's selected profile alone (403 without one, or for a "profileID"
// that names another profile).
//
//   getChatChannels                         -> [0, [[id, name, most members, "", members]...], 0]
//   joinChannel   chatroomID                -> [result, chatroomID, 0, members]
//   leaveChannel  chatroomID                -> [result]
//   sendText      chatroomID, message       -> [result]
//   sendWhisper   recipientID | recipientName, message -> [result]
//   sendOfflineMessage recipientID | recipientName, subject, body,
//                 itemIDs, itemCharges      -> [result, recipient, time]
//   getOfflineMessages                      -> [0, senders, [[self, messages]], [], [], []]
//   deleteOfflineMessage messageID          -> [result]
//
// Channels and their members live in memory, each membership owned by the
// session that joined: a session's end (or its profile's deselection)
// leaves its channels, and the other members hear "ChannelLeaveMessage".
// Members hear "ChannelJoinMessage" and "ChannelChatMessage"; a whisper's
// recipient hears "PersonalChatMessage"; an online recipient of an offline
// message hears "OfflineMessageMessage" (an away one finds it in its
// mailbox, kept in the store, at its next login).
//
// Results: 0 done; 1 no such channel, recipient or message, or the caller
// is not in the channel (a whisper's recipient must be online); 2 refused:
// too long, too fast (each sender has its own rate), items attached (the
// service carries none), a full mailbox or channel, or a recipient who
// ignores the caller.
//
// Thread: the handler's.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "corvex/internal/core/OnlineRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

inline constexpr const char* kChatPrefix = "/game/chat/";

// Bounds of what a sender may put in a call, in UTF-8 bytes.
inline constexpr size_t kMaxChatLineBytes = 1024;
inline constexpr size_t kMaxOfflineSubjectBytes = 256;
inline constexpr size_t kMaxOfflineBodyBytes = 4096;
inline constexpr int64_t kMaxMailboxMessages = 100;
inline constexpr size_t kMaxChannelMembers = 200;
// Each sender's lines (text, whispers, offline messages) per second and burst.
inline constexpr double kChatLinesPerSecond = 2;
inline constexpr double kChatLineBurst = 8;

class ChatCalls {
public:
    explicit ChatCalls(CallHandler& handler) : m_handler(handler) {}

    static bool IsChatCall(std::string_view path);
    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                const Responder& respond);
    // The session's memberships end; the other members hear of each.
    void OnSessionEnded(uint64_t serial, TimePoint now);

    // For tests: the members of a channel (0 for an unknown one).
    size_t MemberCount(int32_t chatroomID) const;

private:
    struct Member {
        uint64_t serial = 0;
        Corvex::ProfileInfo profile;
    };
    struct Channel {
        std::u16string name;
        std::map<int64_t, Member> members; // by profile ID
    };
    void Leave(int32_t chatroomID, int64_t profileId, TimePoint now);

    CallHandler& m_handler;
    std::map<int32_t, Channel> m_channels;
    std::map<int64_t, TokenBucket> m_senders; // by profile ID
};

} // namespace OnlineService

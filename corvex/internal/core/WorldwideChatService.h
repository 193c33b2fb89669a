#pragma once
// The chat service: the server's chat channels (list, join, leave,
// members, history, text), session chat through the match interface,
// whispers, system whispers and the offline mailbox, each outcome reported
// as a chat event (category 1).
//
// Channels: the list lives in the channel cache (one entry, key 0); each
// fetched list is merged into `m_channels`, where known channels keep
// their place and members, new ones are appended and vanished ones are
// dropped. A list whose result reports a failure leaves the known channels
// as they are (an empty failed reply would otherwise drop every joined
// channel without a leave).
//
// The mailbox: one offline-message cache entry per owner profile. A delete
// the server refused keeps the message and its event carries the refusal.
// Message IDs and the IDs of attached items travel whole (64 bits).
//
// Text from other players (channel lines, whispers, offline messages) is
// bounded and cleaned by SanitizeIncomingText before any listener or log
// sees it. Main thread only.
#include <cstdint>
#include <vector>

#include "corvex/internal/core/ChatChannelInternal.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AsyncJob;
class AsyncJobDriver;

class WorldwideChatService final : public ChatInterface, public NetworkMemoryPool {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideChatService(AsyncJobDriver& cacheDriver);
    ~WorldwideChatService() override;
    WorldwideChatService(const WorldwideChatService&) = delete;
    WorldwideChatService& operator=(const WorldwideChatService&) = delete;
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

    // ---- channels
    // Asks the cache for the list (fetched when due) and appends every known
    // channel; always true.
    bool GetChannels(NetworkArray<ChatChannel>& out) override;
    // The known channels as they stand, without a fetch; false while none.
    bool GetChatChannels(NetworkArray<ChatChannel>& out) const override;
    bool GetChannelName(int32_t chatroomID, WideString& out) const override;
    // Result 1 posted for an unknown channel, 3 for a joined one, 4
    // dispatched at once (and -1) while a join of it runs.
    int32_t JoinChannel(int32_t chatroomID, int32_t noRetry) override;
    bool GetChannelMessages(int32_t chatroomID, NetworkArray<ChatMessage>& out) const override;
    // Result 0 posted for an unknown channel; otherwise the leave job's ID.
    int32_t LeaveChannel(int32_t chatroomID) override;
    bool GetChannelMembers(int32_t chatroomID, NetworkArray<ProfileInfo>& out) const override;
    // Trimmed of spaces and filtered while the filter is on; nothing goes
    // when that leaves nothing.
    void SendText(int32_t chatroomID, const WideString& text) override;
    // Session chat of the current match (`partySessionID` -1) through the
    // match interface; nothing is sent for another session here.
    void SendSessionChatTo(int64_t targetProfileID, int32_t chatKind, const WideString& text,
                           int64_t partySessionID) override;
    void SendSessionChat(int32_t chatKind, const WideString& text, int64_t partySessionID) override;

    // ---- whispers
    void SendWhisperByName(const WideString& recipientName, const WideString& text) override;
    void SendWhisperByID(int64_t recipientID, const WideString& text) override;
    void SendSystemWhispers(const NetworkArray<int64_t>& recipientIDs, const WideString& subject,
                            const WideString& text) override;
    void SendWhisperInternal(int64_t recipientID, const WideString& recipientName, const WideString& text);

    // ---- the offline mailbox of the signed-in profile
    bool GetOfflineMessages(NetworkArray<OfflineMessage>& out) override;
    bool GetOfflineMessage(int64_t offlineMessageID, OfflineMessage& out) override;
    int32_t SendOfflineMessageByName(const WideString& recipientName, const WideString& subject, const WideString& body,
                                     const NetworkArray<ItemAttachment>* attachments = nullptr) override;
    int32_t SendOfflineMessageByID(int64_t recipientID, const WideString& subject, const WideString& body,
                                   const NetworkArray<ItemAttachment>* attachments = nullptr) override;
    int32_t SendOfflineMessageInternal(int64_t recipientID, const WideString& recipientName, const WideString& subject,
                                       const WideString& body, const NetworkArray<ItemAttachment>* attachments);
    // -1 without a signed-in profile or while a delete of the message runs.
    int32_t DeleteOfflineMessage(int64_t offlineMessageID) override;

    // ---- the jobs the caches and channel records ask for
    OwningPtr<AsyncJob> CreateGetChatChannelsJob(OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreateGetOfflineMessagesJob(OwningPtr<CacheKeyMap> keys);
    // The channels' web jobs (ChatChannelInternal.h): a
    // WorldwideJoinChannelAsync for the channel (`flag` 0 asks the server
    // to retry) and a WorldwideLeaveChannelAsync.
    OwningPtr<AsyncJob> CreateJoinChannelJob(int32_t channelId, int32_t value, int32_t flag);
    OwningPtr<AsyncJob> CreateLeaveChannelJob(int32_t channelId);

    // ---- handlers of the caches, the jobs and the notifications
    void OnChannelsFetched(const ChatGetChatChannelsEvent::Info& list);
    void OnChannelJoined(int32_t chatroomID, const NetworkArray<ProfileInfo>& members);
    void OnChannelLeft(int32_t chatroomID);
    void OnUserJoinedChannel(const ProfileInfo& profile, int32_t chatroomID);
    void OnUserLeftChannel(const ProfileInfo& profile, int32_t chatroomID);
    void OnChannelChatMessage(const ChatMessage& line);
    void OnPersonalChatMessage(const ChatMessage& line);
    void OnOfflineMessageReceived(const OfflineMessage& message);
    void PostOfflineMessages(NetworkArray<OfflineMessage>& messages);
    // A delete job's end: the message leaves the owner's mailbox only when
    // the server took the delete (result 0).
    void OnOfflineMessageDeleted(int64_t ownerID, int64_t offlineMessageID, int32_t result);
    // The members of a joined channel (none otherwise), for the
    // notification channel's sender lookup.
    void GetJoinedMembers(int32_t chatroomID, NetworkArray<ProfileInfo>& out) const;

    // What the account service asks of chat when a profile is selected
    // (the channel list, the profile's offline messages) and deselected
    // (leave every joined channel, each member-left event carrying the
    // deselected profile). The counts are kept for the account's tests.
    void RequestChannelList();
    void RequestOfflineMessages(int64_t profileId);
    void LeaveAllChannels(const ProfileInfo& deselected = ProfileInfo());
    int32_t GetChannelListRequests() const { return m_channelListRequests; }
    const std::vector<int64_t>& GetOfflineMessageRequests() const { return m_offlineMessageRequests; }
    int32_t GetLeaveAllRequests() const { return m_leaveAllRequests; }

    // The word filter: off and without words at construction. FilterText
    // masks every listed word standing alone (ChatText.h's MaskChatWords),
    // whether or not the filter is on; the service's own send and receive
    // paths filter only while it is on. Duplicates and empty words are
    // kept as given (an empty word never matches).
    void SetFilterEnabled(bool enabled) override;
    bool IsFilterEnabled() const override;
    void FilterText(const WideString& input, WideString& out) const override;
    bool SetFilterWords(const NetworkArray<WideString>& words) override;
    WideString FilterText(const WideString& input) const;
    const NetworkArray<WideString>& GetFilterWords() const { return m_filterWords; }
    // Loads the word list from the data file at `path` (bounded, see
    // LoadChatFilterWords); false, with the words unchanged, when it cannot
    // be read.
    bool LoadFilterWordsFile(const char* path);

    ChatChannelCache& GetChannelCache() { return m_channelCache; }
    OfflineMessageCache& GetOfflineMessageCache() { return m_offlineMessageCache; }
    ChatChannelInternal* FindChannel(int32_t chatroomID);
    const ChatChannelInternal* FindChannel(int32_t chatroomID) const;

private:
    // Outgoing text: trimmed of U+0020 and filtered while the filter is on.
    WideString PrepareOutgoing(const WideString& text) const;
    // Incoming text: filtered while the filter is on, then sanitized.
    WideString PrepareIncoming(const WideString& text) const;
    void RefreshMessage(OfflineMessage& message) const;
    void Dispatch(const Event& event) const;

    AsyncJobDriver& m_cacheDriver;
    ChatChannelCache m_channelCache;
    OfflineMessageCache m_offlineMessageCache;
    std::vector<ChatChannelInternal> m_channels;
    bool m_filterEnabled = false;
    NetworkArray<WideString> m_filterWords;
    int32_t m_channelListRequests = 0;
    std::vector<int64_t> m_offlineMessageRequests;
    int32_t m_leaveAllRequests = 0;
};

} // namespace Corvex

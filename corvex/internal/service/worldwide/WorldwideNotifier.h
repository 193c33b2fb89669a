#pragma once
// The notification channel: the long poll's batches read into messages and
// each handed, by its kind, to the service that owns it; and the reader of
// a readSession reply.
//
// A readSession reply is "<sequence>,<batch>": a decimal sequence number, a
// comma, then the batch of the session's notifications: the literal null
// (none), or a JSON array whose first value is the array of envelopes,
// oldest first ("1,[[[1,\"ExtensionMessage\",-1,[7,\"hi\"]]]]"). The
// sequence counts the notifications of the session; the client treats the
// last (sequence - last processed sequence) envelopes as new. The bare
// sequence and comma is a poll that ended with nothing new.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// Splits a readSession body at its first comma: the decimal number before
// it (32 bits, sign-extended; the whole body when there is no comma) and
// the text after it (empty when there is no comma). A number that does not
// read gives 0.
void SplitLongPollReply(const NarrowString& body, int32_t& sequence, NarrowString& messages);

// The top-level elements of a JSON array as byte ranges of `text`; false
// when the text is not one array (trailing white space allowed) or nests
// deeper than kMaxDepth.
struct JsonElementSpan {
    uint32_t start = 0;
    uint32_t length = 0;
};
bool SplitJsonArray(const NarrowString& text, std::vector<JsonElementSpan>& elements);
// The envelopes of a batch: `envelopes` the text of its envelope array and
// `elements` their spans in it; true with none for the null batch; false
// when the batch is neither null nor an array whose first value is an array.
bool SplitNotificationBatch(const NarrowString& batch, NarrowString& envelopes, std::vector<JsonElementSpan>& elements);

// Hands one envelope, [sequence, name, profile ID, body], to the network
// manager's services (NetworkManagerInternal::RouteNotification). False
// when it does not split or no service takes it.
bool RouteNotificationEnvelope(const NarrowString& envelope);

// Where the channel hands each notification, once it has built what the
// owning service takes. Every operation has a default that drops the
// notification and reports it through Unhandled: the services that are
// not built yet take nothing, and a test's spy sees every call there.
class NotificationHandlers {
public:
    virtual ~NotificationHandlers() = default;

    // A handler with no service behind it: `handler` is its name,
    // `detail` what it was given (IDs and values, never texts a player
    // wrote or a password). The program's default logs each handler once.
    virtual void Unhandled(const char* handler, const std::string& detail);

    // ---- profile caches
    virtual void UpdateProfileCaches(const ProfileInfo& profile);
    virtual void RemoveProfileFromCaches(int64_t profileID, const WideString& name);
    virtual WideString LookupProfileName(int64_t profileID);
    virtual bool IsLocalProfile(int64_t profileID);

    // ---- chat
    virtual void OnPersonalChatMessage(const ChatMessage& message);
    // The members of a channel the chat service has joined (none when it
    // has not).
    virtual void GetChannelMembers(int32_t chatroomID, NetworkArray<ProfileInfo>& members);
    virtual void OnChannelChatMessage(const ChatMessage& message);
    virtual void OnUserLeftChannel(const ProfileInfo& profile, int32_t chatroomID);
    virtual void OnUserJoinedChannel(const ProfileInfo& profile, int32_t chatroomID);

    // ---- relationships and presence
    virtual void OnPresenceMessage(int64_t profileID, int64_t otherID, const PresenceInfo& presence);
    virtual void OnPresenceReceived(int64_t profileID, int64_t otherID, const PresenceInfo& presence, int64_t value,
                                    const WideString& text, int32_t relationshipType);
    virtual void OnFriendRejectReceived(int64_t profileID, const ProfileInfo& profile);
    virtual void OnFriendClearReceived(int64_t profileID, const ProfileInfo& profile);
    virtual void OnIgnoreReceived(int64_t profileID, const ProfileInfo& profile);
    virtual void OnFriendAcceptReceived(int64_t profileID, const ProfileInfo& profile, const PresenceInfo& presence);
    virtual void OnFriendRequestReceived(int64_t profileID, const ProfileInfo& profile);

    // ---- matches and automatch
    virtual void OnMatchHosted(int64_t profileID, const WWAdvertisement& advertisement);
    virtual void OnStartPollingNotification(int64_t partySessionID, int64_t automatchID);
    virtual void OnStopPollingNotification(int64_t partySessionID, int64_t automatchID);
    virtual void OnHostAutomatch(const Notifications::AutomatchGameMessage& game);
    virtual void OnJoinAutomatch(const Notifications::AutomatchGameMessage& game);

    // ---- invitations
    virtual void OnExtendInvitationNotification(int32_t invitationType, int64_t inviterID, int64_t gatheringID,
                                                const WideString& gatheringPassword);
    virtual void OnCancelInvitationNotification(int32_t invitationType, int64_t profileID);
    virtual void OnReplyToInvitationNotification(int32_t invitationType, int64_t profileID, int32_t reply);

    // ---- clans (offer kinds: 0 new or changed, 1 removed, 2 answered)
    virtual void OnOfferUpdate(const ClanOfferInfo& offer, int32_t kind);
    virtual void OnClanText(const ProfileInfo& sender, int64_t clanID, const WideString& text);
    virtual void OnMemberUpdate(int32_t updateType, int64_t clanID, const ClanMemberInfo& member,
                                const PresenceInfo& presence);
    virtual void OnClanRemove(const ClanInfo& clan, const ProfileInfo& profile, int64_t profileID);

    // ---- the account
    // kind 0: used elsewhere; 1: ended with a text; 2: ended with a text
    // and a code.
    virtual void OnSessionStatus(int32_t kind, const WideString& text, int32_t code);
    virtual void AddAvatarCategory(int32_t categoryID, int64_t profileID);
    virtual void RemoveAvatarCategory(int32_t categoryID, int64_t profileID);
    virtual void OnOutdatedVersion(const WideString& text, int64_t value);

    // ---- items
    virtual void OnOfflineMessageAttachments(const OfflineMessage& message, const ItemTrade& trade,
                                             const NetworkArray<ItemInstance>& items);
    virtual void OnProfileDeleted(int64_t profileID);
    virtual void OnItemLocation(int64_t profileID, const ItemLocation& location);
    virtual void OnItemInstance(const ItemInstance& item);
    virtual void OnTradeItems(const ItemTrade& trade, const NetworkArray<ItemInstance>& items,
                              const NetworkArray<int32_t>& definitionIDs);
    virtual void OnAccountBalance(int64_t profileID, const AccountBalance& balance);
    // Fills the instance's definition from the definition cache.
    virtual void GetItemDefinition(ItemInstance& item);

    // ---- events the channel builds
    virtual void PostEvent(const Event& event);
    // The statistics update of a game's result; it dispatches the event.
    virtual void OnStatsUpdate(const LeaderboardWinLossEvent& event);

    // A kind outside the catalogue (the service's own, such as its
    // statistics updates): the network manager's other routes. False when
    // nothing takes it.
    virtual bool RouteOther(const NarrowString& envelope);
};

// The handlers of the program: the network manager's services.
NotificationHandlers& GetServiceNotificationHandlers();

// A batch's text fit for a log line: at most `limit` bytes, and every
// string in it shown by its length alone unless it is a kind's name, so
// that no whisper, password or other text a player wrote is logged.
NarrowString LoggableBatchText(const NarrowString& text, uint32_t limit);

class WorldwideNotifier {
public:
    static constexpr uint32_t kMaxDepth = 64;
    static constexpr uint32_t kLoggedMessageChars = 200;

    WorldwideNotifier() = default;
    // The handlers the notifications go to (null: the program's).
    void SetHandlers(NotificationHandlers* handlers) { m_handlers = handlers; }

    // Reads `messages` as a batch and handles its last `newCount`
    // envelopes in order. One envelope that does not read, or whose kind
    // nothing takes, is logged and skipped; the rest go on. False, with
    // nothing handled, only when the batch itself does not parse: it is
    // then logged ("ProcessLongPoll - failed to parse notification
    // messages [%s]", LoggableBatchText) and its caller keeps its
    // sequence number so that the batch comes again.
    bool ProcessLongPoll(const NarrowString& messages, int32_t newCount);
    // Hands one read notification to its handler by its name.
    void ProcessNotification(int64_t profileID, const WorldwideNotificationHolder& holder);

    // Notifications handled or skipped, and of those skipped.
    uint32_t GetProcessedCount() const { return m_processed; }
    uint32_t GetSkippedCount() const { return m_skipped; }
    // The text of the last envelope handled or skipped (never logged).
    const NarrowString& GetLastMessage() const { return m_lastMessage; }

private:
    NotificationHandlers& Handlers() { return m_handlers != nullptr ? *m_handlers : GetServiceNotificationHandlers(); }
    void HandleEnvelope(const char* text, uint32_t length);

    NotificationHandlers* m_handlers = nullptr;
    uint32_t m_processed = 0;
    uint32_t m_skipped = 0;
    NarrowString m_lastMessage;
};

} // namespace Corvex

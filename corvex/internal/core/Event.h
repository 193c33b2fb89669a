#pragma once
// Results of the online client reach the game as events: a category (which
// service) and a code (what happened), followed by the event's result record
// (a Corvex::ResultInfo). Listeners (Listener.h) receive them on the main
// thread, from NetworkManager::DispatchEvents or from a service operation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

// Event categories: the index of the dispatcher list that receives an event.
enum EventCategory : int32_t {
    EC_Account = 0,
    EC_Chat = 1,
    EC_News = 2,
    EC_Relationship = 3,
    EC_Advertisement = 4,
    EC_Party = 5,
    EC_Message = 6,
    EC_Achievement = 7,
    EC_Leaderboard = 8,
    EC_Automatch = 9,
    EC_AccountManagement = 10,
    EC_Invitation = 11,
    EC_Extension = 16,
    EC_Item = 18,
    EC_Clan = 19,
    EC_Telemetry = 20,
    EC_Count = 21,
    EC_All = 22, // a binding made for every category
};

// Heap instances come from the counted network heap.
class Event : public NetworkMemoryPool {
public:
    Event(int32_t category, int32_t code) : m_category(category), m_code(code) {}
    virtual ~Event() = default;
    int32_t GetCategory() const { return m_category; }
    int32_t GetCode() const { return m_code; }

private:
    int32_t m_category;
    int32_t m_code;
};

// The base of every result record: two values that stay -1 until set.
class ResultInfo {
public:
    virtual ~ResultInfo() = default;
    virtual void Reset()
    {
        resultCode = -1;
        jobId = -1;
    }
    // Copies the two values only (the call layer hands its outcome over).
    virtual void CopyFrom(const ResultInfo& other)
    {
        resultCode = other.resultCode;
        jobId = other.jobId;
    }

    // -1: no error recorded by the call layer. Negative values of the call
    // layer: -2 cancelled, -3 timed out, -4 unavailable, -5 not authorised,
    // -8 unreadable reply.
    int32_t resultCode = -1;
    int32_t jobId = -1;
};

// Result codes the call layer writes into ResultInfo::resultCode.
inline constexpr int32_t kResultCancelled = -2;
inline constexpr int32_t kResultTimedOut = -3;
inline constexpr int32_t kResultUnavailable = -4;
inline constexpr int32_t kResultNotAuthorised = -5;
// Refused on the client, instead of or after a call (no profile, a request
// that failed its checks).
inline constexpr int32_t kResultRefused = -6;
inline constexpr int32_t kResultBadReply = -8;

// Family classes: each fixes its category and keeps the code a second time
// as the typed code that listeners switch on.
#define CORVEX_EVENT_FAMILY(Family, Category)                                     \
    class Family : public Event {                                                 \
    public:                                                                       \
        explicit Family(int32_t code) : Event(Category, code), typedCode(code) {} \
        int32_t typedCode;                                                        \
    };
CORVEX_EVENT_FAMILY(AccountEvent, EC_Account)
CORVEX_EVENT_FAMILY(ChatEvent, EC_Chat)
CORVEX_EVENT_FAMILY(NewsEvent, EC_News)
CORVEX_EVENT_FAMILY(RelationshipEvent, EC_Relationship)
CORVEX_EVENT_FAMILY(AdvertisementEvent, EC_Advertisement)
CORVEX_EVENT_FAMILY(AchievementEvent, EC_Achievement)
CORVEX_EVENT_FAMILY(LeaderboardEvent, EC_Leaderboard)
CORVEX_EVENT_FAMILY(AutomatchEvent, EC_Automatch)
CORVEX_EVENT_FAMILY(AccountManagementEvent, EC_AccountManagement)
CORVEX_EVENT_FAMILY(ExtensionEvent, EC_Extension)
CORVEX_EVENT_FAMILY(ItemEvent, EC_Item)
CORVEX_EVENT_FAMILY(ClanEvent, EC_Clan)
#undef CORVEX_EVENT_FAMILY

// Relationship notifications: the server's word that a friend came online
// or went offline (sent), and the answers of other players to this one's
// requests (received). The subclass gives the code.
class RelationshipNotificationSentEvent : public RelationshipEvent {
public:
    explicit RelationshipNotificationSentEvent(int32_t code) : RelationshipEvent(code) {}
};
class RelationshipNotificationReceivedEvent : public RelationshipEvent {
public:
    explicit RelationshipNotificationReceivedEvent(int32_t code) : RelationshipEvent(code) {}
};

// One received message: the sending peer's id (widened), the session it
// arrived on (both -1 until filled) and the game data as the sender gave it.
struct MessageInfo {
    int64_t sender = -1;
    int64_t sessionId = -1;
    NetworkArray<uint8_t> data;
};

// Peer messages on a channel (category 6, code 0): the family and the
// event in one. The message listener's filter reads the channel byte.
class MessageEvent : public Event {
public:
    explicit MessageEvent(uint8_t channelByte = 0) : Event(EC_Message, 0), typedCode(0), channel(channelByte) {}
    int32_t typedCode;
    NetworkArray<MessageInfo> messages;
    uint8_t channel;
};

// Telemetry has a single event and no typed code.
class TelemetryEvent : public Event {
public:
    TelemetryEvent() : Event(EC_Telemetry, 0) {}
};

// Party events name the match they concern (the match listener's filter).
class PartyEvent : public Event {
public:
    explicit PartyEvent(int32_t code) : Event(EC_Party, code), typedCode(code) {}
    virtual int64_t GetMatchId() const = 0;
    int32_t typedCode;
};

// Invitation events carry a filter value (0 unless the event reports an
// invitation); the invitation listener's filter compares it.
class InvitationEvent : public Event {
public:
    explicit InvitationEvent(int32_t code) : Event(EC_Invitation, code), typedCode(code) {}
    virtual int32_t GetFilterValue() const { return filterValue; }
    int32_t typedCode;
    int32_t filterValue = 0;
};

// The catalogue of every category and code in use: X(category, code, event
// class name). Codes missing from a category are used by no event;
// categories 12 to 15 and 17 carry no event at all.
#define CORVEX_EVENT_CODES(X)                                 \
    X(0, 1, AccountUsedRemotelyEvent)                         \
    X(0, 2, AccountLoginEvent)                                \
    X(0, 3, AccountSelectProfileEvent)                        \
    X(0, 4, AccountDeselectProfileEvent)                      \
    X(0, 5, AccountLogoutEvent)                               \
    X(0, 6, AccountGetProfileIDInfoEvent)                     \
    X(0, 7, AccountSetAccountMetadataEvent)                   \
    X(0, 8, AccountSetProfileMetadataEvent)                   \
    X(1, 0, ChatSendTextEvent)                                \
    X(1, 1, ChatReceiveChatEvent)                             \
    X(1, 2, ChatSessionChatMessageNotifyEvent)                \
    X(1, 3, ChatSendWhisperEvent)                             \
    X(1, 4, ChatReceiveWhisperNotifyEvent)                    \
    X(1, 5, ChatSendSystemWhispersEvent)                      \
    X(1, 7, ChatGetChatChannelsEvent)                         \
    X(1, 8, ChatJoinChannelEvent)                             \
    X(1, 9, ChatUserJoinedChannelNotifyEvent)                 \
    X(1, 10, ChatLeaveChannelEvent)                           \
    X(1, 11, ChatUserLeftChannelNotifyEvent)                  \
    X(1, 12, ChatGetOfflineMessagesEvent)                     \
    X(1, 13, ChatSendOfflineMessageEvent)                     \
    X(1, 14, ChatReceiveOfflineMessageNotifyEvent)            \
    X(1, 15, ChatDeleteOfflineMessageEvent)                   \
    X(2, 0, NewsGetOnlineStatsEvent)                          \
    X(2, 1, NewsGetTipsEvent)                                 \
    X(2, 2, NewsGetNewsEvent)                                 \
    X(2, 3, OutdatedVersionNotifyEvent)                       \
    X(3, 0, GetRelationshipEvent)                             \
    X(3, 1, AddFriendEvent)                                   \
    X(3, 2, AcceptFriendEvent)                                \
    X(3, 3, DeclineFriendEvent)                               \
    X(3, 4, IgnoreEvent)                                      \
    X(3, 5, ClearRelationshipEvent)                           \
    X(3, 6, SetPresenceEvent)                                 \
    X(3, 7, FriendOnlineEvent)                                \
    X(3, 8, FriendOfflineEvent)                               \
    X(3, 9, AddFriendReceivedEvent)                           \
    X(3, 10, AcceptFriendReceivedEvent)                       \
    X(3, 11, DeclineFriendReceivedEvent)                      \
    X(3, 12, IgnoreReceivedEvent)                             \
    X(3, 13, ClearRelationshipReceivedEvent)                  \
    X(3, 14, ClearRelationshipTypeReceivedEvent)              \
    X(3, 15, SetPresenceReceivedEvent)                        \
    X(3, 16, FriendOnlineReceivedEvent)                       \
    X(3, 17, FriendOfflineReceivedEvent)                      \
    X(4, 0, AdvertisementJoinEvent)                           \
    X(4, 1, AdvertisementHostEvent)                           \
    X(4, 2, AdvertisementGetAdvertisementsEvent)              \
    X(4, 3, AdvertisementGetPingEvent)                        \
    X(4, 4, AdvertisementHostNotificationEvent)               \
    X(4, 5, AdvertisementMatchStartNotifyEvent)               \
    X(4, 6, AdvertisementStartObservingEvent)                 \
    X(4, 7, GetObservableAdvertisementsEvent)                 \
    X(4, 8, AdvertisementUpdateEvent)                         \
    X(4, 9, AdvertisementUpdateStateEvent)                    \
    X(4, 10, AdvertisementUpdatePlatformLobbyIDEvent)         \
    X(4, 11, AdvertisementStopObservingEvent)                 \
    X(5, 0, PartyAddPlayerEvent)                              \
    X(5, 1, PartyRemovePlayerEvent)                           \
    X(5, 2, PartySwapSlotRequestEvent)                        \
    X(5, 3, PartySwapSlotReplyEvent)                          \
    X(5, 4, PartyMatchInfoUpdatedEvent)                       \
    X(5, 5, PartyHostMigrationEvent)                          \
    X(5, 6, PartyMatchInfoAckEvent)                           \
    X(5, 8, MatchReportResultsEvent)                          \
    X(5, 9, PartyUpdateHostEvent)                             \
    X(5, 10, PartyPeerAddEvent)                               \
    X(5, 11, PartyPeerUpdateEvent)                            \
    X(5, 12, MatchCreateOrReportSinglePlayerEvent)            \
    X(6, 0, MessageEvent)                                     \
    X(7, 0, AchievementGrantedEvent)                          \
    X(7, 1, AchievementGetGrantedAchievementsEvent)           \
    X(7, 2, AchievementGetAvailableAchievementsEvent)         \
    X(7, 3, AchievementSyncPlatformStatsAndAchievementsEvent) \
    X(8, 0, LeaderboardGetLeaderboardEvent)                   \
    X(8, 1, LeaderboardGetLeaderboardForUsersEvent)           \
    X(8, 2, LeaderboardGetUserStatsEvent)                     \
    X(8, 3, LeaderboardWinLossEvent)                          \
    X(8, 4, LeaderboardGetPartyStatsEvent)                    \
    X(8, 5, LeaderboardGetPartyStatsByProfileIDEvent)         \
    X(8, 6, StatsPostReportEvent)                             \
    X(9, 0, AutomatchPollEvent)                               \
    X(9, 1, AutomatchPollCompleteEvent)                       \
    X(9, 2, AutomatchDestroyPartyEvent)                       \
    X(9, 5, AutomatchGetMapsEvent)                            \
    X(9, 6, AutomatchHostedNotificationEvent)                 \
    X(9, 7, AutomatchStartPollingEvent)                       \
    X(9, 8, AutomatchStopPollingEvent)                        \
    X(9, 9, AutomatchUpdateStatusEvent)                       \
    X(10, 1, AccountManagementCreateAccountEvent)             \
    X(10, 2, AccountManagementLinkAccountEvent)               \
    X(10, 4, AccountManagementGetTermsAndConditionsEvent)     \
    X(10, 5, AccountManagementCreateProfileEvent)             \
    X(10, 6, AccountManagementDeleteProfileEvent)             \
    X(10, 7, AccountManagementChangePasswordEvent)            \
    X(10, 8, AccountManagementGetAccountDetailsEvent)         \
    X(10, 9, AccountManagementSetAccountDetailsEvent)         \
    X(10, 10, AccountManagementRenameProfileEvent)            \
    X(10, 11, AccountManagementIsProfileAvailableEvent)       \
    X(10, 12, AccountManagementSyncAppIDsEvent)               \
    X(10, 13, AccountManagementResendEmailValidationEvent)    \
    X(10, 14, AccountManagementRequestPasswordResetEvent)     \
    X(11, 0, ExtendInvitationEvent)                           \
    X(11, 1, CancelInvitationEvent)                           \
    X(11, 2, ReplyToInvitationEvent)                          \
    X(11, 3, ExtendInvitationReceivedEvent)                   \
    X(11, 4, CancelInvitationReceivedEvent)                   \
    X(11, 5, ReplyToInvitationReceivedEvent)                  \
    X(11, 6, PlatformInvitationAcceptedEvent)                 \
    X(11, 7, PlatformInvitationRecievedEvent)                 \
    X(16, 0, CallExtensionCompleteEvent)                      \
    X(16, 1, ExtensionMessageEvent)                           \
    X(16, 2, ExtensionHeartbeatEvent)                         \
    X(18, 0, GetInventoryItemsByProfileIDEvent)               \
    X(18, 1, UpdateItemEvent)                                 \
    X(18, 2, GetItemDefinitionByCategoryEvent)                \
    X(18, 3, GetItemCategoriesEvent)                          \
    X(18, 4, MoveItemEvent)                                   \
    X(18, 5, MoveChargesEvent)                                \
    X(18, 6, AttachItemEvent)                                 \
    X(18, 7, DetachItemEvent)                                 \
    X(18, 9, SellItemEvent)                                   \
    X(18, 10, UpdateAccountBalanceEvent)                      \
    X(18, 11, RechargeItemEvent)                              \
    X(19, 2, ClanCreateEvent)                                 \
    X(19, 3, ClanDisbandEvent)                                \
    X(19, 4, ClanLeaveEvent)                                  \
    X(19, 5, ClanKickMemberEvent)                             \
    X(19, 6, ClanOfferMembershipEvent)                        \
    X(19, 7, ClanSendTextEvent)                               \
    X(19, 8, ClanAcceptOfferEvent)                            \
    X(19, 9, ClanDeclineOfferEvent)                           \
    X(19, 10, ClanSetLevelEvent)                              \
    X(19, 11, ClanTransferLeadershipEvent)                    \
    X(19, 12, ClanOfferMembershipUpdateReceivedEvent)         \
    X(19, 13, ClanDisbandReceivedEvent)                       \
    X(19, 14, ClanMemberUpdateReceivedEvent)                  \
    X(19, 15, ClanTextReceivedEvent)                          \
    X(20, 0, TelemetrySetDataEvent)

// The codes by event class name, e.g. EventCodes::AccountLoginEvent.
namespace EventCodes {
#define CORVEX_EVENT_CODE_CONSTANT(category, code, Name) inline constexpr int32_t Name = code;
CORVEX_EVENT_CODES(CORVEX_EVENT_CODE_CONSTANT)
#undef CORVEX_EVENT_CODE_CONSTANT
} // namespace EventCodes

struct EventCodeEntry {
    int32_t category;
    int32_t code;
    const char* name; // the event class
};

// The whole catalogue, by category and then code.
const EventCodeEntry* GetEventCodeTable(size_t& count);
// The event class of a category and code; null when no event uses them.
const char* FindEventName(int32_t category, int32_t code);
// The family class of a category ("AccountEvent"...); null for the
// categories that carry no event and outside 0 to 20.
const char* GetEventFamilyName(int32_t category);

// Account event codes used by the game (the events: AccountEvents.h).
inline constexpr int32_t kAccountLoginEventCode = 2;
inline constexpr int32_t kAccountLogoutEventCode = 5;

// Posted once per DispatchEvents (category 16, code 2).
class ExtensionHeartbeatEvent final : public ExtensionEvent {
public:
    ExtensionHeartbeatEvent() : ExtensionEvent(2) {}
};

} // namespace Corvex

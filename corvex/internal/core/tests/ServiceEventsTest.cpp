/*
 * Checks how the JSON replies of the online services are read into event Info types and plain
 * reply records. Texts are written by hand or built from records with RecordJson, then mostly read
 * through ReadReplyText, which also checks that the stream's nesting is closed. One template
 * applies the shared result rules to many types; separate tests pin the ranges and event codes and
 * follow the remaining fields in their reply order. A null keeps what a field held, a missing
 * field fails the read, and an out of range result becomes a fallback and is logged, which
 * EnumLines counts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/AchievementEvents.h"
#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/RelationshipEvents.h"

namespace {

using Corvex::EnumerationRange;
using Corvex::ProfileInfo;
using ReplyReader = Corvex::JsonStream::ReadStream;
using ReplyWriter = Corvex::JsonStream::WriteStream;

// Reads a reply into `info` with its own reader; the nesting must be
// closed again whatever the outcome.
template <typename Info>
bool ReadReplyText(const std::string& text, Info& info)
{
    ReplyReader stream(text.data(), uint32_t(text.size()), true);
    const bool ok = info.ReadJson(stream);
    // This runs for failed reads too, so a reader that returns early from inside an array is
    // caught in each test that uses the helper.
    EXPECT_EQ(stream.GetScopeDepth(), 0u);
    return ok;
}

// Building reply parts with the record's own writer spares the tests from spelling out long field
// lists. It also means that these tests check reader and writer against each other, not against a
// fixed text.
template <typename Record>
std::string RecordJson(const Record& record)
{
    ReplyWriter stream;
    EXPECT_TRUE(record.WriteJson(true, stream));
    return std::string(stream.GetData(), stream.GetSize());
}

// Only the ID and the alias vary, and they are what the tests use to tell profiles apart. The
// remaining values are fixed, and `status` is read back in one test to show that later fields
// arrive too.
ProfileInfo SampleProfile(int64_t id, const char16_t* alias)
{
    ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = 9;
    profile.value32 = 3;
    profile.status = 1;
    return profile;
}

// Returns a count rather than a yes or no, so a test can require that one bad value is reported
// once. The name is matched as a substring, and only lines logged during the capture's lifetime
// are seen.
size_t EnumLines(const db::CaptureSink& capture, const char* name)
{
    const std::string wanted = std::string("Enum changed on the server ") + name;
    size_t lines = 0;
    for (const std::string& line : LinesStarting(capture, ""))
        if (line.find(wanted) != std::string::npos) ++lines;
    return lines;
}

// The result rules every reply shares, checked on one Info type: `tail`
// fills the fields after the result with nulls.
template <typename Info>
void CheckResultRules(const EnumerationRange& range, const std::string& tail)
{
    // Many types go through the same checks, so the range's name is needed in a failure message to
    // tell which one broke.
    SCOPED_TRACE(range.logName);
    struct Case {
        std::string text;
        bool ok;
        int32_t result;
        size_t lines;
    };
    const std::string high = std::to_string(range.highest);
    // The first value past the range. For a highest value of 6 the cases accept 6 as it is, while
    // 7 becomes the fallback with one logged line.
    const std::string above = std::to_string(range.highest + 1);
    // An unknown number within 32 bits is not a failure: the read succeeds with the fallback, so a
    // newer server does not break the call. 2147483648 does not fit in an int32_t, so that read
    // fails, the result stays -1 and nothing is logged.
    const Case cases[] = {
        {"[0" + tail + "]", true, 0, 0},
        {"[" + high + tail + "]", true, range.highest, 0},
        {"[-1" + tail + "]", true, -1, 0},
        {"[" + above + tail + "]", true, range.fallback, 1},
        {"[-2" + tail + "]", true, range.fallback, 1},
        {"[\"" + high + "\"" + tail + "]", true, range.highest, 0}, // a quoted number
        {"[2147483648" + tail + "]", false, -1, 0},                 // beyond 32 bits
        {"[null" + tail + "]", true, -1, 0},                        // kept, not checked
        {"null\n", true, -1, 0},                                    // the whole reply
        {"null", false, -1, 0},                                     // the stream sees no null as the text's last bytes
        {"[]", false, -1, 0},
        {"", false, -1, 0},
        {"[\"x\"]", false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each case, so that -1 after a failed read is the default and not left
        // over from the case before.
        Info info;
        db::CaptureSink capture;
        EXPECT_EQ(ReadReplyText(c.text, info), c.ok);
        EXPECT_EQ(info.result, c.result);
        EXPECT_EQ(EnumLines(capture, range.logName), c.lines);
        // These two describe the call rather than the reply, so reading must leave them at their
        // defaults whatever the text holds.
        EXPECT_EQ(info.resultCode, -1);
        EXPECT_EQ(info.jobId, -1);
    }
}

TEST(ServiceEvents, EveryResultKeepsItsRangeAndFallback)
{
    using namespace Corvex;
    // The second argument has one ",null" for each field the type reads after its result. With too
    // few, the cases expected to succeed would fail on a missing field, so a type that gains a
    // field needs a longer tail here.
    CheckResultRules<AccountSelectProfileEvent::Info>(kAccountSelectProfileEventResultRange, "");
    CheckResultRules<AccountSetAccountMetadataEvent::Info>(kAccountSetAccountMetadataEventResultRange, "");
    CheckResultRules<AccountSetProfileMetadataEvent::Info>(kAccountSetProfileMetadataEventResultRange, ",null");
    CheckResultRules<TelemetrySetDataEvent::Info>(kTelemetrySetDataEventResultRange, "");
    CheckResultRules<AccountManagementCreateAccountEvent::Info>(kAccountManagementCreateAccountEventResultRange,
                                                                ",null");
    CheckResultRules<AccountManagementLinkAccountEvent::Info>(kAccountManagementLinkAccountEventResultRange, ",null");
    CheckResultRules<AccountManagementResendEmailValidationEvent::Info>(
        kAccountManagementResendEmailValidationEventResultRange, "");
    CheckResultRules<AccountManagementSyncAppIDsEvent::Info>(kAccountManagementSyncAppIDsEventResultRange, "");
    CheckResultRules<AccountManagementGetTermsAndConditionsEvent::Info>(
        kAccountManagementGetTermsAndConditionsEventResultRange, ",null");
    CheckResultRules<AccountManagementIsProfileAvailableEvent::Info>(
        kAccountManagementIsProfileAvailableEventResultRange, "");
    CheckResultRules<AccountManagementCreateProfileEvent::Info>(kAccountManagementCreateProfileEventResultRange,
                                                                ",null");
    CheckResultRules<AccountManagementDeleteProfileEvent::Info>(kAccountManagementDeleteProfileEventResultRange, "");
    CheckResultRules<AccountManagementRenameProfileEvent::Info>(kAccountManagementRenameProfileEventResultRange,
                                                                ",null");
    CheckResultRules<AccountManagementChangePasswordEvent::Info>(kAccountManagementChangePasswordEventResultRange, "");
    CheckResultRules<AccountManagementGetAccountDetailsEvent::Info>(kAccountManagementGetAccountDetailsEventResultRange,
                                                                    ",null");
    CheckResultRules<AccountManagementSetAccountDetailsEvent::Info>(kAccountManagementSetAccountDetailsEventResultRange,
                                                                    "");
    CheckResultRules<AccountManagementRequestPasswordResetEvent::Info>(
        kAccountManagementRequestPasswordResetEventResultRange, "");
    CheckResultRules<ChatSendTextEvent::Info>(kChatSendTextEventResultRange, "");
    CheckResultRules<ChatSendWhisperEvent::Info>(kChatSendWhisperEventResultRange, "");
    CheckResultRules<ChatSendSystemWhispersEvent::Info>(kChatSendSystemWhispersEventResultRange, "");
    CheckResultRules<ChatGetChatChannelsEvent::Info>(kChatGetChatChannelsEventResultRange, ",null,null");
    // Three nulls for the channel ID, the flag and the members. With them the first case reads
    // "[0,null,null,null]".
    CheckResultRules<ChatJoinChannelEvent::Info>(kChatJoinChannelEventResultRange, ",null,null,null");
    CheckResultRules<ChatLeaveChannelEvent::Info>(kChatLeaveChannelEventResultRange, "");
    CheckResultRules<ChatSendOfflineMessageEvent::Info>(kChatSendOfflineMessageEventResultRange, ",null,null");
    CheckResultRules<ChatDeleteOfflineMessageEvent::Info>(kChatDeleteOfflineMessageEventResultRange, "");
    CheckResultRules<ClanCreateEvent::Info>(kClanCreateEventResultRange, ",null,null");
    CheckResultRules<ClanDisbandEvent::Info>(kClanDisbandEventResultRange, "");
    CheckResultRules<ClanOfferMembershipEvent::Info>(kClanOfferMembershipEventResultRange, "");
    CheckResultRules<ClanAcceptOfferEvent::Info>(kClanAcceptOfferEventResultRange, ",null,null");
    CheckResultRules<ClanDeclineOfferEvent::Info>(kClanDeclineOfferEventResultRange, "");
    CheckResultRules<ClanLeaveEvent::Info>(kClanLeaveEventResultRange, "");
    CheckResultRules<ClanKickMemberEvent::Info>(kClanKickMemberEventResultRange, "");
    CheckResultRules<ClanSetLevelEvent::Info>(kClanSetLevelEventResultRange, "");
    CheckResultRules<ClanSendTextEvent::Info>(kClanSendTextEventResultRange, "");
    CheckResultRules<AddFriendEvent::Info>(kAddFriendEventResultRange, ",null");
    CheckResultRules<AcceptFriendEvent::Info>(kAcceptFriendEventResultRange, ",null");
    // Five nulls, one for each of the relationship arrays that follow the result.
    CheckResultRules<GetRelationshipEvent::Info>(kGetRelationshipEventResultRange, ",null,null,null,null,null");
    CheckResultRules<DeclineFriendEvent::Info>(kDeclineFriendEventResultRange, "");
    CheckResultRules<IgnoreEvent::Info>(kIgnoreEventResultRange, ",null");
    CheckResultRules<ClearRelationshipEvent::Info>(kClearRelationshipEventResultRange, "");
    CheckResultRules<SetPresenceEvent::Info>(kSetPresenceEventResultRange, "");
    CheckResultRules<AutomatchGetMapsEvent::Info>(kAutomatchGetMapsEventResultRange, ",null");
    CheckResultRules<AutomatchStopPollingEvent::Info>(kAutomatchStopPollingEventResultRange, "");
    CheckResultRules<AutomatchUpdateStatusEvent::Info>(kAutomatchUpdateStatusEventResultRange, "");
    CheckResultRules<NewsGetTipsEvent::Info>(kNewsGetTipsEventResultRange, ",null");
    CheckResultRules<NewsGetNewsEvent::Info>(kNewsGetNewsEventResultRange, ",null,null");
    CheckResultRules<NewsGetOnlineStatsEvent::Info>(kNewsGetOnlineStatsEventResultRange, ",null");
    CheckResultRules<AchievementGrantedEvent::Info>(kAchievementGrantedEventResultRange, ",null");
    CheckResultRules<RechargeItemEvent::Info>(kRechargeItemEventResultRange, ",null");
    CheckResultRules<GetItemCategoriesEvent::Info>(kGetItemCategoriesEventResultRange, ",null");
    CheckResultRules<SaveOfflineItemsEventInternal::Info>(kSaveOfflineItemsEventInternalResultRange, ",null");
    CheckResultRules<AdvertisementUpdateEvent::Info>(kAdvertisementUpdateEventResultRange, "");
    CheckResultRules<AdvertisementUpdateStateEvent::Info>(kAdvertisementUpdateStateEventResultRange, "");
    CheckResultRules<AdvertisementUpdatePlatformLobbyIDEvent::Info>(kAdvertisementUpdatePlatformLobbyIDEventResultRange,
                                                                    "");
    CheckResultRules<AdvertisementStopObservingEvent::Info>(kAdvertisementStopObservingEventResultRange, "");
    // A plain reply record rather than an event's Info. It can share the template because it has
    // the same `result`, `resultCode` and `jobId` members.
    CheckResultRules<JoinAdvertisementReply>(kWWAdvertisementResultRange, ",null,null,null,null");
    CheckResultRules<AchievementSyncPlatformStatsAndAchievementsEvent::Info>(
        kAchievementSyncPlatformStatsAndAchievementsEventResultRange, "");
}

// The template above takes its expected values from the range itself, so a wrong limit would pass
// there. Here the numbers are written out independently.
TEST(ServiceEvents, RangesAndFallbacksAsTheServicesAgree)
{
    using namespace Corvex;
    struct Case {
        const EnumerationRange& range;
        int32_t highest;
        int32_t fallback;
    };
    // The fallback cannot be derived from the highest value: it is 1 for many ranges, the highest
    // value itself for others such as {10, 10}, and 2 for profile metadata, whose highest is 3.
    const Case cases[] = {
        {kAccountSelectProfileEventResultRange, 6, 1},
        {kAccountLogoutEventResultRange, 1, 1},
        {kTelemetrySetDataEventResultRange, 3, 1},
        {kAccountSetAccountMetadataEventResultRange, 2, 1},
        {kAccountSetProfileMetadataEventResultRange, 3, 2},
        {kAccountManagementCreateAccountEventResultRange, 6, 1},
        {kAccountManagementLinkAccountEventResultRange, 4, 1},
        {kAccountManagementDeleteProfileEventResultRange, 5, 1},
        {kAccountManagementRenameProfileEventResultRange, 8, 1},
        {kChatSendWhisperEventResultRange, 4, 4},
        {kChatJoinChannelEventResultRange, 5, 5},
        {kChatDeleteOfflineMessageEventResultRange, 2, 1},
        {kClanCreateEventResultRange, 10, 10},
        {kClanOfferMembershipEventResultRange, 8, 8},
        {kClanSetLevelEventResultRange, 5, 5},
        {kIgnoreEventResultRange, 2, 1},
        {kAchievementGrantedEventResultRange, 3, 1},
        {kMoveChargesEventResultRange, 13, 1},
        {kRechargeItemEventResultRange, 7, 1},
        {kWWAdvertisementResultRange, 16, 16},
        {kAdvertisementStartObservingEventResultRange, 15, 15},
        {kAdvertisementUpdateStateEventResultRange, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.logName);
        // With -1 as the lowest value, the default of an unread result lies inside the range and
        // is not reported as unknown when a server sends it.
        EXPECT_EQ(c.range.lowest, -1);
        EXPECT_EQ(c.range.highest, c.highest);
        EXPECT_EQ(c.range.fallback, c.fallback);
    }
}

TEST(ServiceEvents, EventsTakeTheirCatalogueCodes)
{
    using namespace Corvex;
    struct Case {
        // A reference, so the events must be declared before the table and stay alive while the
        // loop runs.
        const Event& event;
        int32_t category;
        const char* name;
    };
    const AccountSelectProfileEvent select;
    const AccountGetProfileIDInfoEvent lookup;
    const TelemetrySetDataEvent telemetry;
    const AccountManagementRenameProfileEvent rename;
    const ChatJoinChannelEvent join;
    const ClanAcceptOfferEvent accept;
    const SetPresenceEvent presence;
    const AutomatchGetMapsEvent maps;
    const NewsGetNewsEvent news;
    const AchievementGrantedEvent granted;
    const Case cases[] = {
        {select, EC_Account, "AccountSelectProfileEvent"},
        {lookup, EC_Account, "AccountGetProfileIDInfoEvent"},
        {telemetry, EC_Telemetry, "TelemetrySetDataEvent"},
        {rename, EC_AccountManagement, "AccountManagementRenameProfileEvent"},
        {join, EC_Chat, "ChatJoinChannelEvent"},
        {accept, EC_Clan, "ClanAcceptOfferEvent"},
        {presence, EC_Relationship, "SetPresenceEvent"},
        {maps, EC_Automatch, "AutomatchGetMapsEvent"},
        {news, EC_News, "NewsGetNewsEvent"},
        {granted, EC_Achievement, "AchievementGrantedEvent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.GetCategory(), c.category);
        // The name is looked up from the category and code the event reports, so an event built
        // with another event's code is caught even when the category is right.
        EXPECT_STREQ(FindEventName(c.event.GetCategory(), c.event.GetCode()), c.name);
    }
    EXPECT_EQ(lookup.info.result, -1);
    EXPECT_EQ(lookup.info.profile.profileId, -1);
}

TEST(ServiceEvents, AccountRepliesReadTheirRecords)
{
    using namespace Corvex;
    const ProfileInfo profile = SampleProfile(42, u"Vera");
    const std::string profileJson = RecordJson(profile);

    AccountSetProfileMetadataEvent::Info metadata;
    ASSERT_TRUE(ReadReplyText("[3," + profileJson + "]", metadata));
    EXPECT_EQ(metadata.result, 3);
    EXPECT_EQ(metadata.profile.profileId, 42);
    EXPECT_TRUE(metadata.profile.alias == u"Vera");
    // Reading does not set this field, so it is given a value by hand; otherwise the check after
    // Reset would pass without Reset having done anything.
    metadata.resultCode = 7;
    metadata.Reset();
    EXPECT_EQ(metadata.resultCode, -1);
    EXPECT_EQ(metadata.profile.profileId, -1);
    EXPECT_TRUE(metadata.profile.alias.IsEmpty());

    AccountManagementCreateProfileEvent::Info created;
    ASSERT_TRUE(ReadReplyText("[0," + profileJson + "]", created));
    EXPECT_EQ(created.profile.profileId, 42);
    EXPECT_EQ(created.profile.status, 1);

    AccountManagementGetTermsAndConditionsEvent::Info terms;
    // The doubled backslash puts the six characters of a JSON escape into the text, so this checks
    // that the reader decodes it into one character.
    ASSERT_TRUE(ReadReplyText("[0,\"Be kind \\u00e9\"]", terms));
    EXPECT_TRUE(terms.terms == u"Be kind \u00e9");

    AccountManagementGetAccountDetailsEvent::Info details;
    ASSERT_TRUE(ReadReplyText("[1,\"a@b.c\"]", details));
    EXPECT_EQ(details.result, 1);
    EXPECT_TRUE(details.details.email == u"a@b.c");

    AccountManagementCreateAccountEvent::Info account;
    // The account is a nested array read by position. The value 2 occurs only in sixth place, so
    // the check on `ssoStatus` would notice a shift of one field.
    ASSERT_TRUE(ReadReplyText("[0,[77,\"acct\",5,1,6,2,\"n\"]]", account));
    EXPECT_EQ(account.account.accountID, 77);
    EXPECT_TRUE(account.account.accountName == u"acct");
    EXPECT_EQ(account.account.ssoStatus, 2);

    // The deleted profile's name is the client's; a reply carries the
    // result alone.
    AccountManagementDeleteProfileEvent::Info deleted;
    deleted.profileName = u"old";
    ASSERT_TRUE(ReadReplyText("[0]", deleted));
    EXPECT_TRUE(deleted.profileName == u"old");
    deleted.Reset();
    EXPECT_TRUE(deleted.profileName.IsEmpty());

    AccountLogoutEvent::Info logout;
    const std::string logoutText = "[7]";
    ReplyReader logoutStream(logoutText.data(), uint32_t(logoutText.size()), true);
    db::CaptureSink capture;
    // The logout reply is read by a free function instead of a member, so ReadReplyText cannot be
    // used. 7 lies above the highest value of 1, so the result falls back to 1 and one line is
    // logged.
    ASSERT_TRUE(ReadJson(logoutStream, logout));
    EXPECT_EQ(logout.result, 1);
    EXPECT_EQ(EnumLines(capture, "AccountLogoutEvent::Result"), 1u);

    struct LookupCase {
        std::string text;
        bool ok;
        int32_t result;
        uint32_t profiles;
    };
    // What was read before a failure is kept: "[0]" fails but still yields result 0, and a broken
    // second profile leaves the first one in the array. A null list counts as empty, while a
    // number in its place fails.
    const LookupCase lookups[] = {
        {"[0,[" + profileJson + "," + RecordJson(SampleProfile(43, u"Ada")) + "]]", true, 0, 2},
        {"[12,[]]", true, 12, 0}, // a plain number, not an enumeration
        {"[0,null]", true, 0, 0},
        {"[0]", false, 0, 0},
        {"[0,7]", false, 0, 0},
        {"[0,[" + profileJson + ",[1]]]", false, 0, 1},
    };
    for (const LookupCase& c : lookups) {
        SCOPED_TRACE(c.text);
        ReplyReader stream(c.text.data(), uint32_t(c.text.size()), true);
        int32_t result = -1;
        NetworkArray<ProfileInfo> profiles;
        EXPECT_EQ(ReadProfileLookupReply(stream, result, profiles), c.ok);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(profiles.Count(), c.profiles);
        // The nesting is checked here because this reader fills separate variables and does not go
        // through the helper.
        EXPECT_EQ(stream.GetScopeDepth(), 0u);
    }
}

TEST(ServiceEvents, ChatRepliesReadTheirFieldsInOrder)
{
    using namespace Corvex;
    const std::string ada = RecordJson(SampleProfile(43, u"Ada"));
    const std::string bo = RecordJson(SampleProfile(44, u"Bo"));

    ChatJoinChannelEvent::Info join;
    // The flag is sent as the number 1 and read as true. Two different members are used so that
    // the check on the second shows that their order is kept.
    ASSERT_TRUE(ReadReplyText("[0,17,1,[" + ada + "," + bo + "]]", join));
    EXPECT_EQ(join.joinedChatroomID, 17);
    EXPECT_TRUE(join.flag);
    ASSERT_EQ(join.members.Count(), 2u);
    EXPECT_EQ(join.members[1].profileId, 44);

    // Null fields keep what is there; a missing field fails, keeping the
    // fields read before it.
    ChatJoinChannelEvent::Info partial;
    partial.joinedChatroomID = 5;
    EXPECT_TRUE(ReadReplyText("[2,null,null,null]", partial));
    EXPECT_EQ(partial.result, 2);
    EXPECT_EQ(partial.joinedChatroomID, 5);
    // The same object is read again, so the 3 and the 9 replace the 2 and the 5 before the read
    // fails at the missing third field. A caller that gets false may therefore hold a partly
    // updated record.
    EXPECT_FALSE(ReadReplyText("[3,9]", partial));
    EXPECT_EQ(partial.result, 3);
    EXPECT_EQ(partial.joinedChatroomID, 9);

    ChatSendOfflineMessageEvent::Info sent;
    // The time is larger than 2^53, so passing it through a double would lose the final 1. The
    // exact comparison below shows that it is read as a 64-bit integer.
    ASSERT_TRUE(ReadReplyText("[0," + ada + ",9000000000000000001]", sent));
    EXPECT_EQ(sent.profile.profileId, 43);
    EXPECT_EQ(sent.time, 9000000000000000001u);

    ChatGetChatChannelsEvent::Info channels;
    ChatChannel channel;
    channel.channelId = 3;
    channel.name = u"lobby";
    ASSERT_TRUE(ReadReplyText("[0,[" + RecordJson(channel) + "],4]", channels));
    ASSERT_EQ(channels.channels.Count(), 1u);
    EXPECT_EQ(channels.channels[0].channelId, 3);
    EXPECT_TRUE(channels.channels[0].name == u"lobby");
    EXPECT_EQ(channels.listValue, 4);

    OfflineMessage message;
    message.offlineMessageID = 61;
    message.recipientID = 43;
    ItemTrade trade;
    trade.tradeID = 8;
    // A mailbox is a pair of the owner's ID and an array of messages, so one mailbox holding one
    // message takes three levels of brackets around the message's own JSON.
    const std::string mailbox = "[[43,[" + RecordJson(message) + "]]]";
    GetOfflineMessagesReply reply;
    // After the result come profiles, mailboxes, trades and the two item lists. An item entry has
    // the same pair shape as a mailbox, here profile 43 with an empty list, and the final null
    // leaves `itemsB` empty.
    ASSERT_TRUE(ReadReplyText("[0,[" + ada + "]," + mailbox + ",[" + RecordJson(trade) + "],[[43,[]]],null]", reply));
    EXPECT_EQ(reply.result, 0);
    ASSERT_EQ(reply.profiles.Count(), 1u);
    ASSERT_EQ(reply.mailboxes.Count(), 1u);
    EXPECT_EQ(reply.mailboxes[0].ownerID, 43);
    ASSERT_EQ(reply.mailboxes[0].messages.Count(), 1u);
    EXPECT_EQ(reply.mailboxes[0].messages[0].offlineMessageID, 61);
    ASSERT_EQ(reply.trades.Count(), 1u);
    EXPECT_EQ(reply.trades[0].tradeID, 8);
    ASSERT_EQ(reply.itemsA.Count(), 1u);
    EXPECT_EQ(reply.itemsA[0].profileId, 43);
    EXPECT_TRUE(reply.itemsB.IsEmpty());
    EXPECT_FALSE(ReadReplyText("[0,[],[[43]],[],[],[]]", reply)); // a mailbox without its messages
}

TEST(ServiceEvents, ClanNewsAutomatchAndAchievementReplies)
{
    using namespace Corvex;
    ClanInfoFull clan;
    clan.clanID = 12;
    clan.name = u"Gulls";
    ClanCreateEvent::Info created;
    // The profile comes before the clan in the reply. Their IDs differ, 42 and 12, so reading them
    // in the wrong order would not pass.
    ASSERT_TRUE(ReadReplyText("[0," + RecordJson(SampleProfile(42, u"Vera")) + "," + RecordJson(clan) + "]", created));
    EXPECT_EQ(created.profile.profileId, 42);
    EXPECT_EQ(created.clan.clanID, 12);
    EXPECT_TRUE(created.clan.name == u"Gulls");
    created.Reset();
    EXPECT_EQ(created.clan.clanID, -1);
    EXPECT_EQ(created.profile.profileId, -1);

    NewsGetTipsEvent::Info tips;
    ASSERT_TRUE(ReadReplyText("[0,[\"one\",\"two\"]]", tips));
    ASSERT_EQ(tips.tips.Count(), 2u);
    EXPECT_TRUE(tips.tips[1] == u"two");

    News item;
    item.firstText = u"headline";
    CommunityEvent event;
    event.text = u"weekend";
    NewsGetNewsEvent::Info news;
    // News items come first and community events second. Each list gets a different text, so
    // swapped lists would be noticed.
    ASSERT_TRUE(ReadReplyText("[0,[" + RecordJson(item) + "],[" + RecordJson(event) + "]]", news));
    ASSERT_EQ(news.news.Count(), 1u);
    EXPECT_TRUE(news.news[0].firstText == u"headline");
    ASSERT_EQ(news.events.Count(), 1u);
    EXPECT_TRUE(news.events[0].text == u"weekend");

    StatPeriodic stat;
    stat.category = 2;
    stat.name = "players";
    NewsGetOnlineStatsEvent::Info online;
    ASSERT_TRUE(ReadReplyText("[0,[" + RecordJson(stat) + "]]", online));
    ASSERT_EQ(online.stats.Count(), 1u);
    EXPECT_EQ(online.stats[0].category, 2);

    AutomatchMap map;
    map.mapId = 5;
    map.name = u"Ridge";
    AutomatchGetMapsEvent::Info maps;
    // The same map is sent twice on purpose: the reader keeps duplicates, and the count must be 2.
    ASSERT_TRUE(ReadReplyText("[0,[" + RecordJson(map) + "," + RecordJson(map) + "]]", maps));
    EXPECT_EQ(maps.result, 0);
    ASSERT_EQ(maps.maps.Count(), 2u);
    EXPECT_TRUE(maps.maps[1].name == u"Ridge");
    // The reply does not carry the job ID, so it is set by hand to give Reset something to clear.
    maps.jobId = 3;
    maps.Reset();
    EXPECT_EQ(maps.jobId, -1);
    EXPECT_EQ(maps.result, -1);
    EXPECT_TRUE(maps.maps.IsEmpty());

    AchievementGrantedEvent::Info granted;
    // The grant time follows the result as a bare number and needs more than 32 bits, so narrowing
    // it anywhere would change the value.
    ASSERT_TRUE(ReadReplyText("[0,1700000000123]", granted));
    EXPECT_EQ(granted.grant.grantTime, 1700000000123);

    Achievement achievement;
    achievement.achievementID = 4;
    GetAchievementsReply achievements;
    ASSERT_TRUE(ReadReplyText("[0,[" + RecordJson(achievement) + "],[]]", achievements));
    ASSERT_EQ(achievements.achievements.Count(), 1u);
    EXPECT_EQ(achievements.achievements[0].achievementID, 4);
}

TEST(ServiceEvents, ItemCallOutputs)
{
    using namespace Corvex;
    ItemInstance item;
    item.firstValue64 = 70;
    item.durabilityType = 1;
    const std::string itemJson = RecordJson(item);

    RechargeItemEvent::Info recharge;
    // The result is 2 rather than 0 to show that the items are read whatever the result says.
    ASSERT_TRUE(ReadReplyText("[2,[" + itemJson + "]]", recharge));
    EXPECT_EQ(recharge.result, 2);
    ASSERT_EQ(recharge.items.Count(), 1u);
    EXPECT_EQ(recharge.items[0].firstValue64, 70);

    SaveOfflineItemsEventInternal::Info saved;
    ASSERT_TRUE(ReadReplyText("[0,\"sig\"]", saved));
    EXPECT_EQ(std::string(saved.signature.Data(), saved.signature.Length()), "sig");

    struct MoveCase {
        std::string text;
        bool ok;
        uint32_t results;
    };
    // The results of single requests are plain numbers here: 2147483647 is the largest accepted,
    // and one more, or -1, fails the whole read without adding an entry. Nothing falls back,
    // unlike the results of moved charges below.
    const MoveCase moves[] = {
        {"[0,[0,2147483647],[" + itemJson + "]]", true, 2},
        {"[0,[2147483648],[]]", false, 0}, // a per-request result beyond 31 bits
        {"[0,[-1],[]]", false, 0},
        {"[0,null,null]", true, 0},
    };
    for (const MoveCase& c : moves) {
        SCOPED_TRACE(c.text);
        WWCallOutput_MoveItems output;
        EXPECT_EQ(ReadReplyText(c.text, output), c.ok);
        EXPECT_EQ(output.requestResults.Count(), c.results);
    }

    WWCallOutput_MoveCharges charges;
    db::CaptureSink capture;
    // The first array is checked against the MoveChargesEvent range, whose highest value is 13. So
    // 3 is kept, 14 becomes 1 with one logged line, and -1 is kept because it is the lowest
    // allowed value.
    ASSERT_TRUE(ReadReplyText("[0,[3,14,-1],[5],[6,7],[" + itemJson + "]]", charges));
    ASSERT_EQ(charges.requestResults.Count(), 3u);
    EXPECT_EQ(charges.requestResults[0], 3);
    EXPECT_EQ(charges.requestResults[1], 1); // unknown: the fallback
    EXPECT_EQ(charges.requestResults[2], -1);
    EXPECT_EQ(EnumLines(capture, "MoveChargesEvent::Result"), 1u);
    EXPECT_EQ(charges.secondValues.Count(), 2u);
    EXPECT_EQ(charges.items.Count(), 1u);

    WWCallOutput_SellItems sales;
    // Each sale is an array of three, with the value second and the item ID third. The long ID
    // would lose its last digit if it passed through a double.
    ASSERT_TRUE(ReadReplyText("[0,[[1,250,9000000000000000001],[0,0,4]]]", sales));
    ASSERT_EQ(sales.sales.Count(), 2u);
    EXPECT_EQ(sales.sales[0].value, 250);
    EXPECT_EQ(sales.sales[0].itemID, 9000000000000000001u);
    // A short entry inside the list fails the whole reply, just as a missing top-level field does.
    EXPECT_FALSE(ReadReplyText("[0,[[1,250]]]", sales));

    GetItemCategoriesEvent::Info categories;
    // The second category sends null for its number, so `value32` keeps its default of -1 while
    // the text after it is still read.
    ASSERT_TRUE(ReadReplyText("[0,[[4,\"Arms\",2,\"a\"],[5,\"Gear\",null,\"g\"]]]", categories));
    ASSERT_EQ(categories.categories.Count(), 2u);
    EXPECT_EQ(categories.categories[0].value32, 2);
    EXPECT_EQ(categories.categories[1].value32, -1);
    EXPECT_TRUE(categories.categories[1].firstText == u"Gear");
    EXPECT_FALSE(ReadReplyText("[0,[[4,\"Arms\"]]]", categories)); // the value is missing

    ItemDefinition definition;
    definition.definitionId = 31;
    WWCallOutput_GetItemDefinitions definitions;
    ASSERT_TRUE(ReadReplyText("[0,[" + RecordJson(definition) + "]]", definitions));
    ASSERT_EQ(definitions.definitions.Count(), 1u);
    EXPECT_EQ(definitions.definitions[0].definitionId, 31);
}

TEST(ServiceEvents, RelationshipReplies)
{
    using namespace Corvex;
    const std::string ada = RecordJson(SampleProfile(43, u"Ada"));

    GetRelationshipEvent::Info relationships;
    // One entry is put into `lists` beforehand, so the test can tell that reading a reply leaves
    // this array alone and that Reset clears it.
    relationships.lists[3].PushBack(RelationshipInfo());
    // The first array fills `friends` and the third fills `requestsReceived`, with one and two
    // entries so that they cannot be confused. A null in fourth place is accepted like an empty
    // array.
    ASSERT_TRUE(ReadReplyText("[0,[" + ada + "],[],[" + ada + "," + ada + "],null,[]]", relationships));
    EXPECT_EQ(relationships.friends.Count(), 1u);
    EXPECT_TRUE(relationships.ignored.IsEmpty());
    EXPECT_EQ(relationships.requestsReceived.Count(), 2u);
    EXPECT_EQ(relationships.lists[3].Count(), 1u); // the cache's, not the reply's
    relationships.Reset();
    EXPECT_TRUE(relationships.lists[3].IsEmpty());
    EXPECT_TRUE(relationships.friends.IsEmpty());
    EXPECT_FALSE(ReadReplyText("[0,[],[],[],[]]", relationships)); // an array is missing

    AddFriendEvent::Info added;
    added.ownerProfileID = 42;
    ASSERT_TRUE(ReadReplyText("[0," + ada + "]", added));
    EXPECT_EQ(added.profile.profileId, 43);
    EXPECT_EQ(added.ownerProfileID, 42); // set by the request, not the reply
    added.Reset();
    EXPECT_EQ(added.ownerProfileID, -1);

    DeclineFriendEvent::Info declined;
    declined.profile.profileId = 43;
    // The reply has only a result, so the profile set beforehand must still be there after
    // reading; the listener can then tell whom the answer concerns.
    ASSERT_TRUE(ReadReplyText("[0]", declined));
    EXPECT_EQ(declined.profile.profileId, 43);

    // The presence may come as a nested array or as two values directly after the result. Both
    // must give the same record, and the nested form must also be closed again.
    for (const char* text : {"[0,[1,\"online\"]]", "[0,1,\"online\"]"}) {
        SCOPED_TRACE(text);
        AcceptFriendEvent::Info accepted;
        ASSERT_TRUE(ReadReplyText(text, accepted));
        EXPECT_EQ(accepted.presence.presenceType, 1);
        EXPECT_TRUE(accepted.presence.presenceText == u"online");
    }

    SetPresenceEvent::Info presence;
    EXPECT_EQ(presence.type, RelationshipInfo::kTypeNone);
    EXPECT_EQ(presence.pendingType, RelationshipInfo::kTypeNone);
    presence.ownerProfileID = 42;
    presence.presence.presenceType = 2;
    // Only the result comes from the reply. The owner and the presence were filled in before
    // reading and must pass through unchanged.
    ASSERT_TRUE(ReadReplyText("[1]", presence));
    EXPECT_EQ(presence.result, 1);
    EXPECT_EQ(presence.presence.presenceType, 2);
    // Copied while the fields are filled, to check that a copy carries the request's values along
    // with the reply's.
    const SetPresenceEvent::Info copy = presence;
    EXPECT_EQ(copy.ownerProfileID, 42);
    presence.Reset();
    EXPECT_EQ(presence.ownerProfileID, -1);
    EXPECT_EQ(presence.presence.presenceType, -1);
    EXPECT_EQ(presence.resultCode, -1);
}

// Every cut of a well-formed reply, and hostile text, reads without harm
// and leaves the nesting closed.
TEST(ServiceEvents, TruncatedAndHostileRepliesFailCleanly)
{
    using namespace Corvex;
    const std::string ada = RecordJson(SampleProfile(43, u"Ada"));
    const std::string join = "[0,17,1,[" + ada + "," + ada + "]]";
    // The loop runs from the empty text up to the reply without its last bracket, so the cut falls
    // at each position, including inside numbers, strings and nested profiles.
    for (size_t cut = 0; cut < join.size(); ++cut) {
        SCOPED_TRACE(cut);
        ChatJoinChannelEvent::Info info;
        // The return value is left unused: what matters here is that the read ends, that the
        // helper finds the nesting closed and that no more members appear than the text holds.
        ReadReplyText(join.substr(0, cut), info);
        EXPECT_LE(info.members.Count(), 2u);
    }
    // Ten thousand levels of nesting, far more than a real reply has. A reader that called itself
    // once per level without a limit could exhaust the stack.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const std::string hostile[] = {deep,          "[0,17,1," + deep + "]", "[0,17,1,[" + std::string(5000, ',') + "]]",
                                   "{0,17,1,{}}", "[0,17,1,[}]",           "[0,17,true,[]]"};
    for (const std::string& text : hostile) {
        // The nested texts run to 20000 characters and more, so only the beginning is put into the
        // failure message.
        SCOPED_TRACE(text.substr(0, 40));
        ChatJoinChannelEvent::Info info;
        // Either outcome of the read is allowed. What must not happen is a successful read that
        // also yields members, since none of these texts contains a valid profile.
        EXPECT_FALSE(ReadReplyText(text, info) && info.members.Count() > 0);
        GetOfflineMessagesReply reply;
        // The same texts go through a second reader with more nested lists. Only the nesting check
        // inside the helper applies to it.
        ReadReplyText(text, reply);
    }
}

} // namespace

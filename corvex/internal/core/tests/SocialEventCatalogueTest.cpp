// The chat, relationship, clan and party events: each class stands under
// the category and code its listeners switch on, and the values that
// callers test before anything is filled in (the "not set" markers, the
// kinds that mean "nothing changed", the request fields that Reset must
// clear or, for a whisper, keep).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/WorldwideClanService.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"

namespace SocialEventCatalogueCases {

using namespace Corvex;

// Builds one event of each class and compares category, code and registered name with a table.
// Codes repeat between categories: 9 is a chat, a relationship and a party event. A code therefore
// means something only together with its category, and the name lookup takes both.
TEST(SocialEventCatalogue, EveryClassHasItsCategoryAndCode)
{
    struct Case {
        // A reference to the base class, so the calls go through the interface that listeners see
        // and nothing is sliced. The events must be declared before the table and outlive it.
        const Event& event;
        int32_t category;
        int32_t code;
        const char* name;
    };
    // Serves both the chat and the whisper event, whose constructors take the message.
    const ChatMessage line;
    const ChatReceiveChatEvent chat(line);
    const ChatSessionChatMessageNotifyEvent sessionChat;
    const ChatReceiveWhisperNotifyEvent whisper(line);
    const ChatGetOfflineMessagesEvent mailbox;
    const ChatUserJoinedChannelNotifyEvent joined;
    const ChatUserLeftChannelNotifyEvent left;
    const ChatReceiveOfflineMessageNotifyEvent offline{OfflineMessage()};
    const FriendOnlineEvent online;
    const FriendOfflineEvent offlineFriend;
    const AddFriendReceivedEvent added;
    const ClearRelationshipReceivedEvent cleared;
    const ClearRelationshipTypeReceivedEvent clearedType({});
    const SetPresenceReceivedEvent presence;
    const FriendOfflineReceivedEvent wentOffline;
    const ClanTransferLeadershipEvent transfer;
    const ClanOfferMembershipUpdateReceivedEvent offer;
    const ClanDisbandReceivedEvent disbanded;
    const ClanMemberUpdateReceivedEvent member;
    const ClanTextReceivedEvent clanText;
    const PartySwapSlotRequestEvent swapAsked;
    const PartySwapSlotReplyEvent swapAnswered;
    const PartyMatchInfoUpdatedEvent updated;
    const MatchReportResultsEvent report;
    const MatchCreateOrReportSinglePlayerEvent singlePlayer;
    const PartyUpdateHostEvent host;
    const PartyPeerUpdateEvent peer;
    const PlatformInvitationRecievedEvent invitation;
    // The four events built from a number take a session id. Its value does not matter here; the
    // member-record test below checks where it goes.
    const PartyAddPlayerEvent addPlayer(1);
    const PartyRemovePlayerEvent removePlayer(1);
    const PartyHostMigrationEvent migration(1);
    const PartyMatchInfoAckEvent ack(1);
    const PartyPeerAddEvent peerAdd;
    // The order of the rows is free, since each row carries its own expected values. A new event
    // class needs an object above and a row here.
    const Case cases[] = {
        {chat, EC_Chat, 1, "ChatReceiveChatEvent"},
        {sessionChat, EC_Chat, 2, "ChatSessionChatMessageNotifyEvent"},
        {whisper, EC_Chat, 4, "ChatReceiveWhisperNotifyEvent"},
        {joined, EC_Chat, 9, "ChatUserJoinedChannelNotifyEvent"},
        {left, EC_Chat, 11, "ChatUserLeftChannelNotifyEvent"},
        {mailbox, EC_Chat, 12, "ChatGetOfflineMessagesEvent"},
        {offline, EC_Chat, 14, "ChatReceiveOfflineMessageNotifyEvent"},
        {online, EC_Relationship, 7, "FriendOnlineEvent"},
        {offlineFriend, EC_Relationship, 8, "FriendOfflineEvent"},
        {added, EC_Relationship, 9, "AddFriendReceivedEvent"},
        {cleared, EC_Relationship, 13, "ClearRelationshipReceivedEvent"},
        {clearedType, EC_Relationship, 14, "ClearRelationshipTypeReceivedEvent"},
        {presence, EC_Relationship, 15, "SetPresenceReceivedEvent"},
        {wentOffline, EC_Relationship, 17, "FriendOfflineReceivedEvent"},
        {transfer, EC_Clan, 11, "ClanTransferLeadershipEvent"},
        {offer, EC_Clan, 12, "ClanOfferMembershipUpdateReceivedEvent"},
        {disbanded, EC_Clan, 13, "ClanDisbandReceivedEvent"},
        {member, EC_Clan, 14, "ClanMemberUpdateReceivedEvent"},
        {clanText, EC_Clan, 15, "ClanTextReceivedEvent"},
        {swapAsked, EC_Party, 2, "PartySwapSlotRequestEvent"},
        {swapAnswered, EC_Party, 3, "PartySwapSlotReplyEvent"},
        {updated, EC_Party, 4, "PartyMatchInfoUpdatedEvent"},
        {report, EC_Party, 8, "MatchReportResultsEvent"},
        {singlePlayer, EC_Party, 12, "MatchCreateOrReportSinglePlayerEvent"},
        {host, EC_Party, 9, "PartyUpdateHostEvent"},
        {peer, EC_Party, 11, "PartyPeerUpdateEvent"},
        {addPlayer, EC_Party, 0, "PartyAddPlayerEvent"},
        {removePlayer, EC_Party, 1, "PartyRemovePlayerEvent"},
        {migration, EC_Party, 5, "PartyHostMigrationEvent"},
        {ack, EC_Party, 6, "PartyMatchInfoAckEvent"},
        {peerAdd, EC_Party, 10, "PartyPeerAddEvent"},
        {invitation, EC_Invitation, 7, "PlatformInvitationRecievedEvent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.GetCategory(), c.category);
        EXPECT_EQ(c.event.GetCode(), c.code);
        // Compares characters, not pointers, and a null name fails the check instead of crashing.
        // It ties the name table to the class's own category and code.
        EXPECT_STREQ(FindEventName(c.category, c.code), c.name);
    }
    // The listener filters read the family's typed code and the
    // invitation's type.
    EXPECT_EQ(member.typedCode, 14);
    // The invitation's filter value is its type and not its code, which the table above gives as
    // 7.
    EXPECT_EQ(invitation.GetFilterValue(), PlatformInvitationRecievedEvent::kInvitationType);
}

// Looks at events nobody has filled in. Ids are mostly unset as -1, but several fields use another
// marker, so a listener that tests for 0 or -1 throughout would misread them.
TEST(SocialEventCatalogue, UnsetValuesAreTheMarkersCallersTest)
{
    const ChatSessionChatMessageNotifyEvent sessionChat;
    // The chat kind's marker is 255, unlike the -1 of the two ids below it.
    EXPECT_EQ(sessionChat.chatKind, 255);
    EXPECT_EQ(sessionChat.senderProfileID, -1);
    EXPECT_EQ(sessionChat.sessionID, -1);
    const ChatUserJoinedChannelNotifyEvent joined;
    EXPECT_EQ(joined.record.profile.profileId, -1);
    EXPECT_EQ(joined.record.chatroomID, -1);

    // "Nothing changed" and "another value" are kinds of their own, not 0.
    const ClanOfferMembershipUpdateReceivedEvent offer;
    EXPECT_EQ(offer.info.kind, ClanOfferMembershipUpdateReceivedEvent::Info::kUnchanged);
    EXPECT_EQ(offer.info.offer.recipientID, -1);
    const ClanMemberUpdateReceivedEvent member;
    EXPECT_EQ(member.info.kind, ClanMemberUpdateReceivedEvent::Info::kUnknownKind);
    // The previous member starts unset field by field: profile and rank at -1, but status at 0, so
    // the status alone cannot tell whether there was a previous member.
    EXPECT_EQ(member.info.previousMember.profile.profileId, -1);
    EXPECT_EQ(member.info.previousMember.rank, -1);
    EXPECT_EQ(member.info.previousMember.status, 0);

    // The record is given in the order profile, type. The -1 must come through unchanged beside a
    // real type.
    const ClearRelationshipTypeReceivedEvent clearedType({-1, 2});
    EXPECT_EQ(clearedType.record.profileID, -1);
    EXPECT_EQ(clearedType.record.type, 2);

    const PlatformInvitationRecievedEvent invitation;
    // Here 0 is the starting result although the job id starts at -1, so the result alone does not
    // prove that a call was made.
    EXPECT_EQ(invitation.info.result, 0);
    EXPECT_EQ(invitation.info.jobId, -1);
    const PartyMatchInfoUpdatedEvent updated;
    EXPECT_EQ(updated.GetMatchId(), -1);

    // A swap answer starts refused, slot settings and profiles unset; a
    // player's result starts as 4, not as a win (0).
    PartySwapSlotReplyEvent::Info swap;
    // The answer and the team are moved away from their starting values first, so that Reset has
    // something to undo. The profile and the race below were not touched and show that Reset
    // leaves them unset.
    swap.answer = PartySwapSlotReplyEvent::kAccepted;
    swap.request.sourceSettings.team = 2;
    swap.Reset();
    EXPECT_EQ(swap.answer, 0);
    EXPECT_EQ(swap.request.sourceSettings.team, -1);
    EXPECT_EQ(swap.request.sourceProfile.profileId, -1);
    EXPECT_EQ(swap.answerSettings.race, -1);
    const PlayerResult player;
    EXPECT_EQ(player.result, 4);
    EXPECT_EQ(player.simPlayerID, -1);
    const MatchCreateOrReportSinglePlayerEvent singlePlayer;
    EXPECT_EQ(singlePlayer.GetMatchId(), -1);
    // The key starts at 0, while the match id and the profile id around it start at -1.
    EXPECT_EQ(singlePlayer.info.createMatchKey, 0);
    EXPECT_EQ(singlePlayer.info.stats.profile.profileId, -1);
}

// The member events' records: those the party service raises itself say
// success and name their session; a host migration starts as "station not
// found" with an empty station; an acknowledgement's change number starts
// at 0 (every other value at -1); the peer-add call's outcome starts as a
// failure. Reset brings each back there.
TEST(SocialEventCatalogue, MemberEventRecordsStartAsTheirListenersExpect)
{
    // Each session id is different, so an event that reported another's id would be caught.
    const PartyAddPlayerEvent added(41);
    const PartyRemovePlayerEvent removed(42);
    const PartyMatchInfoAckEvent acked(43);
    const PartyHostMigrationEvent migrated(44);
    const PartyPeerAddEvent peerAdded;
    struct Case {
        const char* name;
        // The session is asked for through the shared base class, while the result is copied out
        // of each event's own record when the table is built.
        const PartyEvent& event;
        int32_t result;
        int32_t expectedResult;
        int64_t expectedSession;
    };
    // Having a session does not mean success: the migration names session 44 and still starts at
    // -1. The peer-add event is built without an id and starts with neither.
    const Case cases[] = {
        {"PartyAddPlayerEvent", added, added.info.result, 0, 41},
        {"PartyRemovePlayerEvent", removed, removed.info.result, 0, 42},
        {"PartyMatchInfoAckEvent", acked, acked.info.result, 0, 43},
        {"PartyHostMigrationEvent", migrated, migrated.info.result, -1, 44},
        {"PartyPeerAddEvent", peerAdded, peerAdded.info.result, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expectedResult);
        EXPECT_EQ(c.event.GetMatchId(), c.expectedSession);
    }
    EXPECT_EQ(added.info.jobId, -1);
    EXPECT_EQ(added.info.resultCode, -1);
    EXPECT_EQ(added.info.player.profile.profileId, -1);
    EXPECT_EQ(removed.info.player.value64, -1);
    EXPECT_EQ(migrated.info.newHostStation.stationId, -1);
    // An empty station has id -1 and also no players, so a listener can walk the player list
    // before the station is known.
    EXPECT_EQ(migrated.info.newHostStation.players.Count(), 0u);
    EXPECT_EQ(migrated.info.previousHostStationID, -1);
    EXPECT_EQ(migrated.info.newHostStationID, -1);
    EXPECT_EQ(acked.info.changeNumber, 0);
    EXPECT_EQ(acked.info.stationID, -1);

    // Every field gets a value other than its reset one. Reset also takes the session back to -1,
    // so a record that is reset after its id was set no longer names a session.
    PartyMatchInfoAckEvent::Info ack;
    ack.stationID = 3;
    ack.changeNumber = 9;
    ack.sessionID = 7;
    ack.result = 0;
    ack.jobId = 5;
    ack.Reset();
    EXPECT_EQ(ack.changeNumber, 0);
    EXPECT_EQ(ack.stationID, -1);
    EXPECT_EQ(ack.sessionID, -1);
    EXPECT_EQ(ack.result, -1);
    EXPECT_EQ(ack.jobId, -1);

    PartyHostMigrationEvent::Info migration;
    migration.result = 0;
    migration.newHostStationID = 2;
    migration.newHostStation.stationId = 2;
    // A default player is enough: the check below is that the count goes from 1 back to 0.
    migration.newHostStation.players.PushBack(PlayerInfo());
    migration.Reset();
    EXPECT_EQ(migration.result, -1);
    EXPECT_EQ(migration.newHostStation.stationId, -1);
    EXPECT_EQ(migration.newHostStation.players.Count(), 0u);

    // An event built from a record keeps it whole and names its session.
    PartyPeerAddEvent::Info peer;
    // This record calls its id matchID where the others say sessionID; GetMatchId reads the right
    // one in either case.
    peer.matchID = 12;
    peer.result = 0;
    peer.joinCustomData.station.stationId = 7;
    const PartyPeerAddEvent fromCall(peer);
    EXPECT_EQ(fromCall.GetMatchId(), 12);
    // The station sits two levels down in the record, so this shows that nested data is copied
    // along with the plain fields.
    EXPECT_EQ(fromCall.info.joinCustomData.station.stationId, 7);
    PartyRemovePlayerEvent::Info gone;
    // The id now comes from the record and not from a constructor argument, and must be reported
    // the same way.
    gone.sessionID = 13;
    gone.player.byteValue = 1; // the local station's player
    const PartyRemovePlayerEvent local(gone);
    EXPECT_EQ(local.GetMatchId(), 13);
    EXPECT_EQ(local.info.player.byteValue, 1);
}

// Reset empties what the request echoed, in every record; the whisper's
// keeps the call's two values, which its lookups fill before the call.
TEST(SocialEventCatalogue, ResetClearsTheEchoedRequest)
{
    // The usual behaviour: request, result and job id all return to their unset values. Compare
    // the whisper below, where the job id survives.
    ChatSendTextEvent::Info text;
    text.chatroomID = 3;
    text.text = u"hi";
    text.result = 0;
    text.jobId = 9;
    text.Reset();
    EXPECT_EQ(text.chatroomID, -1);
    EXPECT_EQ(text.text.Length(), 0u);
    EXPECT_EQ(text.result, -1);
    EXPECT_EQ(text.jobId, -1);

    ChatSendWhisperEvent::Info whisper;
    // The two values Reset must leave alone. Clearing them would lose what was stored before the
    // call was prepared.
    whisper.jobId = 9;
    whisper.resultCode = -6;
    whisper.recipientID = 5;
    whisper.message = u"psst";
    whisper.result = 0;
    whisper.Reset();
    EXPECT_EQ(whisper.jobId, 9);
    EXPECT_EQ(whisper.resultCode, -6);
    // The request's own fields and the result are still cleared, so Reset is partial and does not
    // skip the record.
    EXPECT_EQ(whisper.recipientID, -1);
    EXPECT_EQ(whisper.message.Length(), 0u);
    EXPECT_EQ(whisper.result, -1);

    ClanKickMemberEvent::Info kick;
    // The clan is a nested record, and Reset must reach into it.
    kick.clan.clanID = 4;
    kick.kickedProfileID = 8;
    kick.jobId = 2;
    kick.Reset();
    EXPECT_EQ(kick.clan.clanID, -1);
    EXPECT_EQ(kick.kickedProfileID, -1);
    EXPECT_EQ(kick.jobId, -1);

    ClanMemberUpdateReceivedEvent::Info member;
    member.kind = 1;
    member.member.rank = 3;
    member.Reset();
    // The kind returns to its own "unknown" value, the same one a new event starts with.
    EXPECT_EQ(member.kind, ClanMemberUpdateReceivedEvent::Info::kUnknownKind);
    EXPECT_EQ(member.member.rank, -1);

    // An immediate failure's event is built from the prepared record.
    ChatLeaveChannelEvent::Info leave;
    // The event must carry both the channel that was asked for and the refusal code, so a listener
    // can tell which request failed.
    leave.chatroomID = 7;
    leave.resultCode = kResultRefused;
    const ChatLeaveChannelEvent refused(leave);
    EXPECT_EQ(refused.info.chatroomID, 7);
    EXPECT_EQ(refused.info.resultCode, kResultRefused);
}

// An offer of a login result is filed: the news says so with kind 0 and
// result 0, which a listener tests before it shows the offer.
class ClanOfferNewsTest : public CallSenderTest::ScriptedCallSenderTest {};

TEST_F(ClanOfferNewsTest, AFiledOfferIsReportedAsFiledWithResultZero)
{
    // No call here registers the listener, so constructing it is what lets it hear events. It
    // therefore has to exist before ReceiveOffer is called.
    struct Offers final : EventListener {
        void OnEvent(const Event& e) override
        {
            // The listener hears events of other classes too; for those the cast gives null and
            // they are passed over.
            if (auto* news = dynamic_cast<const ClanOfferMembershipUpdateReceivedEvent*>(&e))
                heard.push_back(news->info);
        }
        // Holds copies of the records, so the checks below do not depend on how long the event
        // lives.
        std::vector<ClanOfferMembershipUpdateReceivedEvent::Info> heard;
    } offers;
    ClanOfferInfo offer;
    offer.recipientID = 31;
    offer.clan.clanID = 5;
    manager->GetClanService().ReceiveOffer(offer);
    // Exactly one: an offer reported twice would fail here, and the lines below index the first
    // entry.
    ASSERT_EQ(offers.heard.size(), 1u);
    EXPECT_EQ(offers.heard[0].result, 0);
    // Differs from the kind a new event starts with, kUnchanged, so the service must have set it.
    EXPECT_EQ(offers.heard[0].kind, ClanOfferMembershipUpdateReceivedEvent::Info::kFiled);
    EXPECT_EQ(offers.heard[0].offer.clan.clanID, 5);
}

} // namespace SocialEventCatalogueCases

/*
 * Feeds hand-written long-poll batches to a WorldwideNotifier and checks what the item, automatch
 * and clan services hold afterwards. Each message in a batch has a number, a type name, another
 * number and a payload. The checks read the services through the fixture's manager and not the
 * notifier, so decoding and routing are tested together. The larger payloads come from the
 * records' own WriteJson, so writer and reader have to agree on the format.
 */
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/WorldwideClanService.h"
#include "corvex/internal/core/WorldwideItemService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

class NotifierRoutingTest : public AccountTest::AccountServiceTest {};

TEST_F(NotifierRoutingTest, AnItemInstanceMessageReachesTheItemServiceWithItsWholeID)
{
    Corvex::ItemInstance item;
    // This is 2^53 + 1. A detour through a double would round it to 9007199254740992, and the
    // comparison at the end would fail.
    item.firstValue64 = 9'007'199'254'740'993; // past what a double holds exactly
    item.secondValue64 = 4;
    item.definition.definitionId = 11;
    item.thirdValue64 = -1;
    item.value32 = 1;
    Corvex::JsonStream::WriteStream stream;
    item.WriteJson(true, stream);
    const std::string body(stream.GetData(), stream.GetSize());
    // The extension message goes first to show that a message of another type neither stops the
    // batch nor adds an event to the item service.
    const std::string batch = "[[[1,\"ExtensionMessage\",-1,[7,\"hi\"]],[2,\"ItemInstanceMessage\",7," + body + "]]]";

    Corvex::WorldwideNotifier notifier;
    ASSERT_TRUE(notifier.ProcessLongPoll(Corvex::NarrowString(batch.c_str()), 2));
    const auto& waiting = manager->GetItemService().GetWaitingEvents();
    // An ASSERT, because waiting[0] below must not be reached with an empty list.
    ASSERT_EQ(waiting.size(), 1u);
    const auto* update = dynamic_cast<const Corvex::UpdateItemEvent*>(waiting[0].get());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->info.newItem.firstValue64, 9'007'199'254'740'993);
    EXPECT_EQ(update->info.newItem.secondValue64, 4);

    // Envelopes that do not split are left alone.
    EXPECT_FALSE(Corvex::RouteNotificationEnvelope("[3,\"ItemInstanceMessage\"]"));
    // Here a number stands where the type name belongs; the envelope before it ends after the
    // name.
    EXPECT_FALSE(Corvex::RouteNotificationEnvelope("[3,4,7,[]]"));
}

// A party member hears that its leader started and stopped an automatch:
// the poll ID comes first in the start message and stays whole.
TEST_F(NotifierRoutingTest, TheAutomatchMessagesReachTheAutomatchService)
{
    Corvex::WorldwideAutomatchService& automatch = manager->GetAutomatchService();
    Corvex::WorldwideNotifier notifier;
    ASSERT_TRUE(notifier.ProcessLongPoll(
        Corvex::NarrowString("[[[1,\"AutomatchStartPollingMessage\",-1,[7000000001,300]]]]"), 1));
    EXPECT_TRUE(automatch.IsPolling());
    // The ID needs more than 32 bits: cut to 32 it would read 2705032705.
    EXPECT_EQ(automatch.GetAutomatchPollID(), 7000000001);
    EXPECT_EQ(automatch.GetPartySessionID(), 300);
    // The stop message has its two numbers in the other order, session first. The second argument
    // follows the message's number: this batch holds one message, yet passes 2.
    ASSERT_TRUE(notifier.ProcessLongPoll(
        Corvex::NarrowString("[[[2,\"AutomatchStopPollingMessage\",-1,[300,7000000001]]]]"), 2));
    EXPECT_TRUE(automatch.IsStopPending());
    // The stop clears the poll ID to -1 while the stop itself is still pending.
    EXPECT_EQ(automatch.GetAutomatchPollID(), -1);
}

// The clan kinds reach the clan service: a member update of an unknown type
// is an update (kind 4), a removal of a member still invited withdraws that
// member's offer first, and an invitation is filed under its recipient.
TEST_F(NotifierRoutingTest, ClanNewsReachesTheClanServiceAsTheirKindsSay)
{
    Corvex::ProfileInfo self;
    self.profileId = 7;
    self.alias = u"Hale";
    self.version = 1;
    Corvex::LocalProfileInfo local;
    local.profile = self;
    manager->GetAccountService().OnLoginResult(0);
    manager->GetAccountService().OnSelectProfile(0, local);
    // The same clan ID, 77, goes into the profile, the local clan and both member updates; only
    // the invitation names another clan, 8.
    manager->GetAccountService().SetProfileClanID(self, 77);
    auto member = [](int64_t id, const char16_t* alias, int32_t status) {
        Corvex::ClanMemberInfo m;
        m.profile.profileId = id;
        m.profile.alias = alias;
        m.profile.version = 1;
        m.status = status;
        return m;
    };
    Corvex::ClanInfoFull clan;
    clan.clanID = 77;
    clan.members.PushBack(member(7, u"Hale", 1));
    clan.members.PushBack(member(20, u"Bob", 1));
    manager->GetClanService().SetLocalClan(clan);

    // Constructed after the login and the clan setup, so nothing those steps raise can land in
    // kinds. Both event types share one list, which lets the test check their order relative to
    // each other.
    struct Heard final : Corvex::EventListener {
        void OnEvent(const Corvex::Event& e) override
        {
            if (auto* update = dynamic_cast<const Corvex::ClanMemberUpdateReceivedEvent*>(&e))
                kinds.push_back("member " + std::to_string(update->info.kind));
            if (auto* offer = dynamic_cast<const Corvex::ClanOfferMembershipUpdateReceivedEvent*>(&e))
                kinds.push_back("offer " + std::to_string(offer->info.kind));
        }
        std::vector<std::string> kinds;
    } heard;
    auto body = [](const auto& message) {
        Corvex::JsonStream::WriteStream stream;
        message.WriteJson(stream);
        return std::string(stream.GetData(), stream.GetSize());
    };
    Corvex::Notifications::ClanMemberUpdateMessage unknown;
    // 7 stands for a type the clan service does not know; the event is expected to carry kind 4
    // instead.
    unknown.updateType = 7;
    unknown.clanID = 77;
    unknown.member = member(30, u"Dee", 1);
    Corvex::Notifications::ClanMemberUpdateMessage removed;
    removed.updateType = 1;
    removed.clanID = 77;
    // Bob has status 1 in the local clan but 0 in this message.
    removed.member = member(20, u"Bob", 0);
    Corvex::Notifications::ClanInviteUpdateMessage invite;
    invite.status = 0;
    invite.profile = member(20, u"Bob", 0).profile;
    invite.offerID = -5;
    invite.clan.clanID = 8;
    const std::string batch = "[[[1,\"ClanMemberUpdateMessage\",7," + body(unknown) +
                              "],[2,\"ClanMemberUpdateMessage\",7," + body(removed) +
                              "],[3,\"ClanInviteUpdateMessage\",7," + body(invite) + "]]]";
    Corvex::WorldwideNotifier notifier;
    ASSERT_TRUE(notifier.ProcessLongPoll(Corvex::NarrowString(batch.c_str()), 3));
    // Message 1 gives "member 4", message 2 gives "offer 1" and then "member 1", and message 3
    // gives "offer 0".
    EXPECT_EQ(heard.kinds, (std::vector<std::string>{"member 4", "offer 1", "member 1", "offer 0"}));
    std::vector<int64_t> members;
    for (const Corvex::ClanMemberInfo& m : manager->GetClanService().GetLocalClan().members) {
        members.push_back(m.profile.profileId);
    }
    // Profile 30 was not in the clan before, so the update of unknown type also added it; the
    // removal took out 20. The vector comparison checks the order too.
    EXPECT_EQ(members, (std::vector<int64_t>{7, 30}));
    const NetworkArray<Corvex::ClanOfferInfo> offers = manager->GetClanService().GetPendingOffers();
    ASSERT_EQ(offers.Count(), 1u);
    // The recipient is the message's offerID, -5, and not the profile ID 20 that came with it.
    EXPECT_EQ(offers[0].recipientID, -5);
    EXPECT_EQ(offers[0].clan.clanID, 8);
}

} // namespace

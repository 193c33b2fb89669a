#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

#include <gtest/gtest.h>

#include <string>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/WorldwideItemService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

class NotifierRoutingTest : public AccountTest::AccountServiceTest {};

TEST_F(NotifierRoutingTest, AnItemInstanceMessageReachesTheItemServiceWithItsWholeID)
{
    Corvex::ItemInstance item;
    item.firstValue64 = 9'007'199'254'740'993; // past what a double holds exactly
    item.secondValue64 = 4;
    item.definition.definitionId = 11;
    item.thirdValue64 = -1;
    item.value32 = 1;
    Corvex::JsonStream::WriteStream stream;
    item.WriteJson(true, stream);
    const std::string body(stream.GetData(), stream.GetSize());
    const std::string batch = "[[[1,\"ExtensionMessage\",-1,[7,\"hi\"]],[2,\"ItemInstanceMessage\",7," + body + "]]]";

    Corvex::WorldwideNotifier notifier;
    ASSERT_TRUE(notifier.ProcessLongPoll(Corvex::NarrowString(batch.c_str()), 2));
    const auto& waiting = manager->GetItemService().GetWaitingEvents();
    ASSERT_EQ(waiting.size(), 1u);
    const auto* update = dynamic_cast<const Corvex::UpdateItemEvent*>(waiting[0].get());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->info.newItem.firstValue64, 9'007'199'254'740'993);
    EXPECT_EQ(update->info.newItem.secondValue64, 4);

    // Envelopes that do not split are left alone.
    EXPECT_FALSE(Corvex::RouteNotificationEnvelope("[3,\"ItemInstanceMessage\"]"));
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
    EXPECT_EQ(automatch.GetAutomatchPollID(), 7000000001);
    EXPECT_EQ(automatch.GetPartySessionID(), 300);
    ASSERT_TRUE(notifier.ProcessLongPoll(
        Corvex::NarrowString("[[[2,\"AutomatchStopPollingMessage\",-1,[300,7000000001]]]]"), 2));
    EXPECT_TRUE(automatch.IsStopPending());
    EXPECT_EQ(automatch.GetAutomatchPollID(), -1);
}

} // namespace

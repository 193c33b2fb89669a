/*
 * Feeds hand-built JSON batches to the notifier and checks which handler each notification
 * reaches, and with what values. A spy stands in for the program's handlers: it turns calls into
 * short strings, which the tests compare with expected lists. Small helpers wrap a message body in
 * an envelope and envelopes in a batch, and the fixture connects spy and notifier. The spy keeps
 * its records between batches, so a test that processes several has to clear them. The last tests
 * capture the log to check what is written there and what must stay out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/NotificationEvents.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

namespace {

using Corvex::NarrowString;

// Records every handler call ("<handler> <IDs and values>") and keeps the
// events the channel builds.
class SpyHandlers final : public Corvex::NotificationHandlers {
public:
    // The defaults the spy leaves alone end in Unhandled, so this single override records them
    // all. It keeps every call, where the real one reports each handler just once.
    void Unhandled(const char* handler, const std::string& detail) override
    {
        calls.push_back(std::string(handler) + (detail.empty() ? "" : " " + detail));
    }
    void GetChannelMembers(int32_t chatroomID, NetworkArray<Corvex::ProfileInfo>& out) override
    {
        out.Clear();
        // Only channel 7 has members, and only those a test has put in the list; other channels
        // come back empty.
        if (chatroomID == 7) out = members;
    }
    bool IsLocalProfile(int64_t profileID) override { return profileID == localProfile; }
    Corvex::WideString LookupProfileName(int64_t profileID) override
    {
        // 42 is the one ID with a name, so an alias of "ann" in a result proves that it came
        // through this lookup.
        return profileID == 42 ? Corvex::WideString(u"ann") : Corvex::WideString();
    }
    void PostEvent(const Corvex::Event& event) override
    {
        // Events arrive by their base type and are told apart with dynamic_cast. Other event types
        // leave no trace in calls, so a test cannot see them here.
        if (const auto* e = dynamic_cast<const Corvex::ExtensionMessageEvent*>(&event)) {
            calls.push_back("Extension " + std::to_string(e->code) + " " + e->data.c_str());
        } else if (const auto* s = dynamic_cast<const Corvex::AdvertisementMatchStartNotifyEvent*>(&event)) {
            calls.push_back("MatchStart " + std::to_string(s->info.result) + " " + std::to_string(s->info.value));
        }
    }
    // Stores a copy, since the reference may not outlive the call.
    void OnStatsUpdate(const Corvex::LeaderboardWinLossEvent& event) override { winLoss.push_back(event); }
    bool RouteOther(const NarrowString& envelope) override
    {
        calls.push_back(std::string("RouteOther ") + envelope.c_str());
        return routeTakes;
    }

    std::vector<std::string> calls;
    std::vector<Corvex::LeaderboardWinLossEvent> winLoss;
    NetworkArray<Corvex::ProfileInfo> members;
    // No profile in these tests has the ID -1, so none counts as local until a test sets this.
    int64_t localProfile = -1;
    bool routeTakes = false;
};

// A profile as JSON; its second element is the ID 42 that the expected strings show. It is pasted
// into message bodies unquoted, as an array.
const std::string kProfile = "[1,42,\"ann\",\"\",\"\",\"\",-1,0]";

// Envelope(1, "X", "[]") gives [1,"X",42,[]]. Name and body go in without escaping, so the body
// must already be valid JSON. The third element is the receiver, which is why 42 often comes first
// in the expected calls.
std::string Envelope(int tag, const std::string& name, const std::string& body, int64_t profileID = 42)
{
    return "[" + std::to_string(tag) + ",\"" + name + "\"," + std::to_string(profileID) + "," + body + "]";
}

// Two envelopes a and b become [[a,b]], and none become [[]]. The comma goes before each envelope
// but the first, so none trails.
std::string BatchOf(const std::vector<std::string>& envelopes)
{
    std::string text = "[[";
    for (size_t i = 0; i < envelopes.size(); ++i) text += (i == 0 ? "" : ",") + envelopes[i];
    return text + "]]";
}

class NotifierDispatchTest : public ::testing::Test {
protected:
    NotifierDispatchTest() { notifier.SetHandlers(&spy); }
    bool Process(const std::string& batch, int32_t newCount)
    {
        return notifier.ProcessLongPoll(NarrowString(batch.c_str()), newCount);
    }
    // What one notification of this kind and body reaches.
    std::vector<std::string> One(const std::string& name, const std::string& body, int64_t profileID = 42)
    {
        // Earlier calls are cleared first, so the result holds only what this one notification
        // caused. An empty result therefore means it was dropped.
        spy.calls.clear();
        EXPECT_TRUE(Process(BatchOf({Envelope(1, name, body, profileID)}), 1));
        return spy.calls;
    }

    // Declared before the notifier, so it is built first and destroyed last; the notifier is given
    // a pointer to it and must not outlive it.
    SpyHandlers spy;
    Corvex::WorldwideNotifier notifier;
};

TEST_F(NotifierDispatchTest, AnUnknownOrBadMessageIsSkippedAndTheRestGoOn)
{
    const std::string batch = BatchOf({
        Envelope(1, "ExtensionMessage", "[1,\"a\"]"),
        Envelope(2, "NoSuchMessage", "[]"),
        Envelope(3, "ExtensionMessage", "[\"not a number\",\"c\"]"),
        Envelope(4, "PresenceMessage", "[" + kProfile + ",5,\"\"]"),
        Envelope(5, "ExtensionMessage", "[5,\"e\"]"),
    });
    // True although two of the five envelopes are bad: the result speaks for the batch as a whole,
    // not for each message.
    EXPECT_TRUE(Process(batch, 5));
    const std::vector<std::string> expected = {
        "Extension 1 a",
        "RouteOther " + Envelope(2, "NoSuchMessage", "[]"),
        "OnPresenceMessage 42 42 5",
        "Extension 5 e",
    };
    EXPECT_EQ(spy.calls, expected);
    // Processed counts all five, the bad ones too. Skipped counts the second, which nobody took,
    // and the third, whose code is not a number.
    EXPECT_EQ(notifier.GetProcessedCount(), 5u);
    EXPECT_EQ(notifier.GetSkippedCount(), 2u);
}

TEST_F(NotifierDispatchTest, OnlyTheNewestEnvelopesAreHandled)
{
    // Newest means last in the batch: with five sent and two new, 4 and 5 are handled. A count
    // above the number sent, such as 7 of 3, handles them all and must not reach before the first.
    struct Case {
        const char* what;
        int count;
        int32_t newCount;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two of five", 5, 2, {"Extension 4 x", "Extension 5 x"}},
        {"more new than sent", 3, 7, {"Extension 1 x", "Extension 2 x", "Extension 3 x"}},
        {"none new", 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> envelopes;
        for (int i = 1; i <= c.count; ++i) {
            envelopes.push_back(Envelope(i, "ExtensionMessage", "[" + std::to_string(i) + ",\"x\"]"));
        }
        spy.calls.clear();
        EXPECT_TRUE(Process(BatchOf(envelopes), c.newCount));
        EXPECT_EQ(spy.calls, c.expected);
    }
    spy.calls.clear();
    // A JSON null is accepted as an empty batch, even when the count claims three new messages.
    EXPECT_TRUE(Process("null", 3));
    EXPECT_TRUE(spy.calls.empty());
}

// Teams and races are whole numbers: 258 is not 2.
TEST_F(NotifierDispatchTest, AGameResultComparesWholeTeamsAndKeepsWholeRacesAndIDs)
{
    // 258 is 256 + 2, so its low byte equals 2. A comparison cut down to one byte would turn both
    // mixed rows into wins. Outcome 0 goes with "Win" and 1 with "Loss".
    struct Case {
        const char* what;
        int team;
        int winningTeam;
        int32_t outcome;
        const char* text;
    };
    const Case cases[] = {
        {"same team", 2, 2, 0, "Win"},
        {"teams equal only in their low bytes", 258, 2, 1, "Loss"},
        {"the winning team past 255", 2, 258, 1, "Loss"},
        {"both past 255", 258, 258, 0, "Win"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spy.winLoss.clear();
        // Two players: 42, and one whose ID is 42 in its low 32 bits only.
        const std::string body = "[[[42,257,300," + std::to_string(c.team) + "," + std::to_string(c.winningTeam) +
                                 ",2,[9]],[4294967338,1,1,7," + std::to_string(c.winningTeam) +
                                 ",1,[]]],[[42,[[4,\"in game\"]]]],[[2,-1,-1,-1,-1,-1,-1,-1,-1,0,\"ranked\"]],"
                                 "[],77,\"t\"]";
        // The first player's row starts 42, 257, 300. 257 comes back as its low byte 1, while 300
        // must survive whole. The second ID, 4294967338, is 2 to the 32nd plus 42, so an ID cut to
        // 32 bits would be taken for the first player.
        One("GameResultNotificationMessage", body);
        // ASSERT and not EXPECT, because the next line indexes the list and must not run when it
        // is empty.
        ASSERT_EQ(spy.winLoss.size(), 1u);
        const Corvex::LeaderboardWinLossEvent& event = spy.winLoss[0];
        EXPECT_EQ(event.info.value64, 77);
        EXPECT_EQ(event.info.value32, 1); // the first code's low byte
        ASSERT_EQ(event.info.players.Count(), 2u);
        const auto& first = event.info.players[0];
        EXPECT_EQ(first.outcome, c.outcome);
        EXPECT_EQ(first.outcomeText, c.text);
        EXPECT_EQ(first.value32, 300);
        EXPECT_EQ(first.alias, u"ann");
        EXPECT_EQ(first.pair.id, 4);
        EXPECT_EQ(first.stats.firstValue, 2);
        EXPECT_EQ(first.values.Count(), 1u);
        const auto& second = event.info.players[1];
        EXPECT_EQ(second.profileID, 4294967338);
        EXPECT_EQ(second.pair.id, -1); // the presence of 42 is not its
        EXPECT_EQ(second.stats.firstValue, -1);
    }
}

TEST_F(NotifierDispatchTest, EachKindReachesItsHandlerWithWhatItTakes)
{
    // Large IDs are chosen so that a cut to 32 bits shows: 1099511627776 would become 0,
    // 4294967301 would become 5 and 4294967338 would become 42. An empty expected list means that
    // the notification must reach no handler.
    struct Case {
        const char* what;
        const char* name;
        std::string body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"whisper", "PersonalChatMessage", "[" + kProfile + ",\"s\",\"psst\"]", {"OnPersonalChatMessage 42"}},
        {"session used elsewhere", "SessionStatusMessage", "[1,0,5,\"t\"]", {"OnSessionStatus 0 0"}},
        {"session status 0 for this profile", "SessionStatusMessage", "[0,42,5,\"t\"]", {"OnSessionStatus 0 0"}},
        {"session status 0 for another", "SessionStatusMessage", "[0,4294967338,5,\"t\"]", {}},
        {"session ended with a code", "SessionStatusMessage", "[2,0,5,\"t\"]", {"OnSessionStatus 2 5"}},
        {"session ended without one", "SessionStatusMessage", "[2,0,-1,\"t\"]", {"OnSessionStatus 1 0"}},
        {"session status unknown", "SessionStatusMessage", "[3,0,5,\"t\"]", {}},
        {"friend connects",
         "ProfileStatusMessage",
         "[\"connect\",0,\"\",-1," + kProfile + "]",
         {"UpdateProfileCaches 42", "OnPresenceReceived 42 42 1 -1 3"}},
        {"friend disconnects",
         "ProfileStatusMessage",
         "[\"disconnect\",1,\"\",8," + kProfile + "]",
         {"OnPresenceReceived 42 42 0 8 9"}},
        {"another status", "ProfileStatusMessage", "[\"Connect\",0,\"\",-1," + kProfile + "]", {}},
        {"channel text from a non-member", "ChannelChatMessage", "[7,43,\"\",\"hi\"]", {}},
        {"channel text from a member", "ChannelChatMessage", "[7,42,\"\",\"hi\"]", {"OnChannelChatMessage 7 42"}},
        {"invitation",
         "ExtendInvitationMessage",
         "[" + kProfile + ",1099511627776,2,\"pw\"]",
         {"UpdateProfileCaches 42", "OnExtendInvitationNotification 2 42 1099511627776"}},
        {"automatch polling",
         "AutomatchStartPollingMessage",
         "[4294967301,9]",
         {"OnStartPollingNotification 9 4294967301"}},
        {"automatch joins",
         "AutomatchGameMessage",
         "[43,1099511627776,\"\",0,0,0,8,0,0,0,[]]",
         {"OnJoinAutomatch 43 1099511627776 8"}},
        {"automatch hosts",
         "AutomatchGameMessage",
         "[42,1099511627776,\"\",0,0,0,8,0,0,0,[]]",
         {"OnHostAutomatch 42 1099511627776 8"}},
        {"clan offer answered",
         "ClanInviteUpdateMessage",
         "[1," + kProfile + ",1099511627776,null]",
         {"OnOfferUpdate 1099511627776 42 -1 2"}},
        {"clan member joined",
         "ClanMemberUpdateMessage",
         "[1,9,[" + kProfile + ",0,1,\"\"],null]",
         {"OnOfferUpdate 42 -1 9 1", "OnMemberUpdate 1 9 42 -1"}},
        {"avatar category taken",
         "Avatar$AvatarCategoryMessage",
         "[1,1099511627776,7]",
         {"RemoveAvatarCategory 7 1099511627776"}},
        {"avatar deleted",
         "AvatarDeletedMessage",
         "[" + kProfile + "]",
         {"RemoveProfileFromCaches 42", "OnProfileDeleted 42"}},
        {"balance", "AccountBalanceMessage", "[1,2,3,4,1.5,2.5]", {"OnAccountBalance 42 2"}},
        {"match start", "MatchStartMessage", "[[],[[null,3]],77,[]]", {"MatchStart 0 77"}},
        {"trade", "ItemTradeMessage", "[\"[[5,1,2,0,0,0],[]]\"]", {"OnTradeItems 5 0"}},
        {"outdated", "OutdatedVersionMessage", "[\"old\",1099511627776]", {"OnOutdatedVersion 1099511627776"}},
    };
    // Profile 42 is both a member of channel 7 and the local profile. That is why channel text
    // from 42 passes and the same text from 43 does not.
    Corvex::ProfileInfo member;
    member.profileId = 42;
    spy.members.PushBack(member);
    spy.localProfile = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(One(c.name, c.body), c.expected);
    }
}

TEST_F(NotifierDispatchTest, ATradeTextThatIsNotJsonIsLoggedAndStillHandedOn)
{
    // The sink has to exist before the message is processed, or the error line would not be
    // captured.
    db::CaptureSink sink;
    // Without readable trade data the handler still gets a call, with the trade ID at -1 and no
    // items.
    EXPECT_EQ(One("ItemTradeMessage", "[\"not json\"]"), std::vector<std::string>{"OnTradeItems -1 0"});
    bool logged = false;
    for (const std::string& line : sink.Texts())
        logged |= line.find("Error: Unable to process string: not json") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Nothing a player wrote, and no password, reaches the log; a batch that
// does not parse is logged only up to a bound.
TEST_F(NotifierDispatchTest, TheLogHoldsNoWhisperOrPasswordAndABoundedBatch)
{
    db::CaptureSink sink;
    const std::string whisper = Envelope(1, "PersonalChatMessage", "[" + kProfile + ",\"\",\"meet at the ford\"]");
    const std::string invitation = Envelope(2, "ExtendInvitationMessage", "[" + kProfile + ",5,2,\"hunter2\"]");
    EXPECT_TRUE(Process(BatchOf({whisper, invitation}), 2));
    // The 5000 spaces make the batch far longer than the logged bound, so a log line that held all
    // of it would fail the length check.
    std::string cutOff = BatchOf({whisper, invitation, std::string(5000, ' ')});
    // Drops the two closing brackets, so the batch no longer parses and Process must return false.
    cutOff.resize(cutOff.size() - 2);
    EXPECT_FALSE(Process(cutOff, 3));

    bool reported = false;
    for (const std::string& line : sink.Texts()) {
        // Checked on every captured line, from the good batch and from the broken one, whose text
        // holds both secrets near its start.
        EXPECT_EQ(line.find("meet at the ford"), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        if (line.find("ProcessLongPoll - failed to parse notification messages [") != std::string::npos) {
            reported = true;
            // The message name must still be there, so the line stays useful for finding the fault
            // even with the texts left out.
            EXPECT_NE(line.find("\"PersonalChatMessage\""), std::string::npos) << line;
            // The 200 leaves room for the wording around the quoted batch.
            EXPECT_LT(line.size(), Corvex::WorldwideNotifier::kLoggedMessageChars + 200) << line;
        }
    }
    // Without this the checks inside the branch could pass by never running.
    EXPECT_TRUE(reported);
}

} // namespace

/*
 * Drives the notification kinds, and the envelope batches that carry them, through their JSON and
 * binary readers and writers. Small helpers build JSON bodies from records, turn a body and a kind
 * name into a message, and copy out the written bytes. The first test runs a table of kinds
 * through one loop: body to message, message to JSON and back, then to binary and back, with the
 * same field checks after each read. The others cover nulls, refused shapes and whole batches.
 * Kinds are found by name, so the name in a case must agree with the type its checks cast to.
 */
#include "corvex/internal/core/NotificationMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Corvex::Notifications;
using Corvex::NarrowString;
using Corvex::WorldwideNotification;
using Corvex::WorldwideNotificationHolder;

// The low 32 bits are all zero, so a field narrowed to 32 bits would come back as 0, and kBig + 1
// would come back as 1. Either differs from what the checks expect.
constexpr int64_t kBig = 1099511627776; // 2^40: past 32 bits

// For records whose WriteJson takes a flag before the stream. The EXPECT does not stop the helper,
// so after a failed write the caller still gets whatever text the stream holds, and the test is
// marked as failed.
template <typename T>
std::string JsonOf(const T& record)
{
    Corvex::JsonStream::WriteStream stream;
    EXPECT_TRUE(record.WriteJson(true, stream));
    // Pointer and size are passed together, so the text need not end in a zero byte.
    return std::string(stream.GetData(), stream.GetSize());
}

// The counterpart of JsonOf for whole messages, whose WriteJson takes the stream alone.
std::string MessageJson(const WorldwideNotification& message)
{
    Corvex::JsonStream::WriteStream stream;
    EXPECT_TRUE(message.WriteJson(stream));
    return std::string(stream.GetData(), stream.GetSize());
}

// The result tests false when the body or the name is refused. The stream is gone on return, and
// so is a temporary body once the calling statement ends, so the message must own its text for the
// checks that run later.
Corvex::shared_ptr<WorldwideNotification> FromJson(const std::string& name, const std::string& body)
{
    Corvex::JsonStream::ReadStream stream(body.data(), static_cast<uint32_t>(body.size()), true);
    return Corvex::CreateNotification(stream, NarrowString(name.c_str()));
}

// Copies the written bytes, leaving out the last drop of them so that a test can cut a message
// short.
NetworkArray<char> Bytes(const Corvex::BinaryStream::WriteStream& stream, uint32_t drop = 0)
{
    NetworkArray<char> bytes;
    // The comparison comes first because the subtraction is unsigned: 3 bytes with a drop of 5
    // would wrap to a huge length. In that case the array stays empty.
    if (stream.GetSize() > drop) bytes.Append(stream.GetData(), stream.GetSize() - drop);
    return bytes;
}

// The second value is read as profileId and the third as alias, which is why the checks look for
// 42 and u"ann". Changing either means changing the checks of the cases that embed this text.
const std::string kProfile = "[1,42,\"ann\",\"n\",\"w\",\"w2\",5,6]";

// Built by the record's own writer instead of typed by hand, so the text keeps to the writer's
// field order. Fields not set here go out with their defaults.
std::string Clan()
{
    Corvex::ClanInfo clan;
    clan.clanID = 9;
    return JsonOf(clan);
}

// The profile ID is set to the 42 that kProfile also uses, so the member check looks for the same
// number as the others.
std::string Member()
{
    Corvex::ClanMemberInfo member;
    member.profile.profileId = 42;
    member.status = 0;
    return JsonOf(member);
}

// The ID sits one record down, in trade, so finding 5 in an OfflineMessageMessage shows that two
// levels of nesting were read in step.
std::string Trade()
{
    Corvex::ItemTradeDetails details;
    details.trade.tradeID = 5;
    details.trade.firstProfileID = 42;
    return JsonOf(details);
}

// Writes through its own stream since this WriteJson has no flag, which JsonOf would pass. Both
// IDs are set because the check reads both, one of them past 32 bits.
std::string Advertisement()
{
    Corvex::WWAdvertisement advertisement;
    advertisement.advertisementId = kBig;
    advertisement.hostProfileId = 42;
    Corvex::JsonStream::WriteStream stream;
    EXPECT_TRUE(advertisement.WriteJson(stream));
    return std::string(stream.GetData(), stream.GetSize());
}

std::string Location()
{
    Corvex::ItemLocation location;
    location.locationID = 3;
    return JsonOf(location);
}

// A 64-bit value with its lowest bit set, so that losing either the high or the low half would
// show.
std::string Item()
{
    Corvex::ItemInstance item;
    item.firstValue64 = kBig + 1;
    item.durabilityType = 1;
    return JsonOf(item);
}

// An unchecked cast: nothing at run time confirms that the message is a Kind. A wrong Kind is
// undefined behaviour and not a failed expectation, so use it only on a message created under the
// matching name.
template <typename Kind>
const Kind& As(const WorldwideNotification& message)
{
    return static_cast<const Kind&>(message);
}

// One row of the table below. The body is a std::string because many rows join fixture texts at
// run time.
struct KindCase {
    const char* name;
    std::string body;
    // Takes the base type and casts for itself, so one table can hold checks for different kinds.
    // It runs on the message from the body, on the one from the rewritten JSON and, where there is
    // one, on the one from binary.
    std::function<void(const WorldwideNotification&)> check;
    // Rows that leave this out get true; MatchHostedMessage is the one row that passes false.
    bool binary = true; // whether the kind has a binary form
};

// Every kind from a fixture body, then its writers read back: JSON and
// binary give the same fields again, and a cut body never reads.
TEST(NotificationMessagesTest, EveryKindReadsItsFixtureAndFailsCutOff)
{
    // The texts follow each kind's order of fields, and the numbers in a row mostly differ, so
    // that a skipped or swapped field lands on a value its check does not expect.
    const KindCase cases[] = {
        {"PersonalChatMessage", "[" + kProfile + ",\"subj\",\"hi\"]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<PersonalChatMessage>(m).sender.profileId, 42);
             EXPECT_EQ(As<PersonalChatMessage>(m).subject, u"subj");
             EXPECT_EQ(As<PersonalChatMessage>(m).message, u"hi");
         }},
        {"ChannelChatMessage", "[7,1099511627776,\"s\",\"m\"]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<ChannelChatMessage>(m).chatroomID, 7);
             EXPECT_EQ(As<ChannelChatMessage>(m).senderID, kBig);
             EXPECT_EQ(As<ChannelChatMessage>(m).message, u"m");
         }},
        {"ChannelJoinMessage", "[7," + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ChannelJoinMessage>(m).profile.profileId, 42); }},
        {"ChannelLeaveMessage", "[8," + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ChannelLeaveMessage>(m).chatroomID, 8); }},
        {"OfflineMessageMessage", "[1099511627777,43," + kProfile + ",\"d\",\"s\",\"b\",99," + Trade() + "]",
         [](const WorldwideNotification& m) {
             const auto& o = As<OfflineMessageMessage>(m);
             EXPECT_EQ(o.offlineMessageID, kBig + 1);
             EXPECT_EQ(o.recipientID, 43);
             EXPECT_EQ(o.body, u"b");
             EXPECT_EQ(o.time, 99);
             EXPECT_EQ(o.itemTrade.trade.tradeID, 5);
         }},
        {"ProfileStatusMessage", "[\"connect\",1,\"t\",-1," + kProfile + "]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<ProfileStatusMessage>(m).status, u"connect");
             EXPECT_EQ(As<ProfileStatusMessage>(m).flag, 1);
             EXPECT_EQ(As<ProfileStatusMessage>(m).profile.profileId, 42);
         }},
        {"PresenceMessage", "[" + kProfile + ",5,\"Playing\"]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<PresenceMessage>(m).presenceID, 5);
             EXPECT_EQ(As<PresenceMessage>(m).presenceText, u"Playing");
         }},
        {"FriendAcceptMessage", "[" + kProfile + ",2,\"x\"]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<FriendAcceptMessage>(m).presenceID, 2); }},
        {"FriendRequestMessage", "[" + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<FriendRequestMessage>(m).profile.alias, u"ann"); }},
        {"FriendClearMessage", "[" + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<FriendClearMessage>(m).profile.profileId, 42); }},
        {"IgnoreMessage", "[" + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<IgnoreMessage>(m).profile.profileId, 42); }},
        {"FriendRejectMessage", "[" + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<FriendRejectMessage>(m).profile.profileId, 42); }},
        {"MatchHostedMessage", "[" + Advertisement() + "]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<MatchHostedMessage>(m).advertisement.advertisementId, kBig);
             EXPECT_EQ(As<MatchHostedMessage>(m).advertisement.hostProfileId, 42);
         },
         false},
        {"MatchStartMessage", "[[[3,[1,2]]],[[null,3]],77,[[1099511627776,[]]]]",
         [](const WorldwideNotification& m) {
             // The body splits into four parts: one connection [3,[1,2]] with ID 3 and two values,
             // one race entry [null,3], the value 77, and one item [1099511627776,[]] with an
             // empty list.
             const auto& s = As<MatchStartMessage>(m);
             // A failed ASSERT returns from this lambda only. It protects the indexing below it,
             // while the loop goes on with the rest of the case.
             ASSERT_EQ(s.connections.Count(), 1u);
             EXPECT_EQ(s.connections[0].id, 3);
             EXPECT_EQ(s.connections[0].values.Count(), 2u);
             ASSERT_EQ(s.races.Count(), 1u);
             // The null in [null,3] leaves the ID at its default, and the 3 after it must still
             // land in race.
             EXPECT_EQ(s.races[0].profileID, -1);
             EXPECT_EQ(s.races[0].race, 3);
             EXPECT_EQ(s.value, 77);
             ASSERT_EQ(s.items.Count(), 1u);
             EXPECT_EQ(s.items[0].profileId, kBig);
         }},
        {"GameResultNotificationMessage",
         "[[[1099511627776,1,258,258,2,1,[9]]],[[1099511627776,[[4,\"x\"]]]],[],[],5,\"t\"]",
         [](const WorldwideNotification& m) {
             const auto& g = As<GameResultNotificationMessage>(m);
             ASSERT_EQ(g.results.Count(), 1u);
             EXPECT_EQ(g.results[0].profileID, kBig);
             // 258 does not fit in 8 bits and would come back as 2 if race or team were narrowed
             // to a byte.
             EXPECT_EQ(g.results[0].race, 258);
             EXPECT_EQ(g.results[0].team, 258);
             EXPECT_EQ(g.results[0].values.Count(), 1u);
             ASSERT_EQ(g.presences.Count(), 1u);
             EXPECT_EQ(g.presences[0].id, kBig);
             EXPECT_EQ(g.text, "t");
         }},
        {"ExtendInvitationMessage", "[" + kProfile + ",1099511627776,2,\"pw\"]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<ExtendInvitationMessage>(m).gatheringID, kBig);
             EXPECT_EQ(As<ExtendInvitationMessage>(m).gatheringPassword, u"pw");
         }},
        {"CancelInvitationMessage", "[" + kProfile + ",8,2]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<CancelInvitationMessage>(m).invitationType, 2); }},
        {"ReplyInvitationMessage", "[" + kProfile + ",8,2,1]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ReplyInvitationMessage>(m).invitationReply, 1); }},
        // The start carries the automatch ID first, the stop the session.
        {"AutomatchStartPollingMessage", "[4294967301,9]",
         [](const WorldwideNotification& m) {
             // 4294967301 is 2^32 + 5, so an ID cut to 32 bits would read as 5.
             EXPECT_EQ(As<AutomatchStartPollingMessage>(m).automatchID, 4294967301);
             EXPECT_EQ(As<AutomatchStartPollingMessage>(m).partySessionID, 9);
         }},
        {"AutomatchStopPollingMessage", "[5,9]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<AutomatchStopPollingMessage>(m).partySessionID, 5);
             EXPECT_EQ(As<AutomatchStopPollingMessage>(m).automatchID, 9);
         }},
        {"AutomatchGameMessage", "[42,1099511627776,\"mt\",1,2,3,1099511627777,78,4,5,[42,43]]",
         [](const WorldwideNotification& m) {
             // The values checked are spread over the body: the second, sixth, seventh and tenth,
             // then the closing list. A field read twice or left out before them would shift at
             // least one.
             const auto& a = As<AutomatchGameMessage>(m);
             EXPECT_EQ(a.matchID, kBig);
             EXPECT_EQ(a.flagC, 3);
             EXPECT_EQ(a.searchID, kBig + 1);
             EXPECT_EQ(a.paramB, 5);
             EXPECT_EQ(a.profileIDs.Count(), 2u);
         }},
        {"ClanInviteUpdateMessage", "[0," + kProfile + ",1099511627776," + Clan() + "]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<ClanInviteUpdateMessage>(m).offerID, kBig);
             EXPECT_EQ(As<ClanInviteUpdateMessage>(m).clan.clanID, 9);
         }},
        {"ClanChatMessage", "[9," + kProfile + ",\"m\"]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ClanChatMessage>(m).clanID, 9); }},
        {"ClanMemberUpdateMessage", "[1,9," + Member() + ",null]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<ClanMemberUpdateMessage>(m).member.profile.profileId, 42);
             // The presence is null in the body, so the nested record keeps its default type.
             EXPECT_EQ(As<ClanMemberUpdateMessage>(m).presence.presenceType, -1);
         }},
        {"ClanRemoveMessage", "[" + kProfile + "," + Clan() + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ClanRemoveMessage>(m).clan.clanID, 9); }},
        {"SessionStatusMessage", "[0,1099511627776,-1,\"t\"]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<SessionStatusMessage>(m).profileID, kBig); }},
        {"Avatar$AvatarCategoryMessage", "[0,42,7]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<AvatarCategoryMessage>(m).profileID, 42);
             EXPECT_EQ(As<AvatarCategoryMessage>(m).avatarCategoryID, 7);
         }},
        {"AvatarUpdateMessage", "[" + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<AvatarUpdateMessage>(m).profile.profileId, 42); }},
        {"AvatarDeletedMessage", "[" + kProfile + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<AvatarDeletedMessage>(m).profile.profileId, 42); }},
        {"ItemLocationMessage", "[" + Location() + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ItemLocationMessage>(m).location.locationID, 3); }},
        {"ItemInstanceMessage", "[" + Item() + "]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ItemInstanceMessage>(m).item.firstValue64, kBig + 1); }},
        {"ItemTradeMessage", "[\"[[5,1,2,0,0,0],[]]\"]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<ItemTradeMessage>(m).tradeText, "[[5,1,2,0,0,0],[]]"); }},
        {"AccountBalanceMessage", "[1,2,3,4,1.5,2.5]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<AccountBalanceMessage>(m).balanceValue2, 2);
             EXPECT_FLOAT_EQ(As<AccountBalanceMessage>(m).balanceFloat2, 2.5f);
         }},
        {"ExtensionMessage", "[7,\"hi\"]",
         [](const WorldwideNotification& m) {
             EXPECT_EQ(As<ExtensionMessage>(m).code, 7);
             EXPECT_EQ(As<ExtensionMessage>(m).data, "hi");
         }},
        {"OutdatedVersionMessage", "[\"old\",1099511627776]",
         [](const WorldwideNotification& m) { EXPECT_EQ(As<OutdatedVersionMessage>(m).value, kBig); }},
    };
    // Makes a newly registered kind fail here until it gets a row. Only the counts are compared,
    // so the names in the table have to be kept distinct by hand.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), Corvex::GetNotificationKindCount());
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = FromJson(c.name, c.body);
        // Has to be fatal, as the next line dereferences the pointer. It ends the whole test, so
        // later rows do not run.
        ASSERT_TRUE(message);
        c.check(*message);

        // Written and read back, the same fields.
        const std::string written = MessageJson(*message);
        const auto again = FromJson(c.name, written);
        ASSERT_TRUE(again);
        c.check(*again);
        // Comparing the two written texts also covers fields that the row's check does not look
        // at. The first text is not compared with the row's body, which may spell a default as
        // null.
        EXPECT_EQ(MessageJson(*again), written);

        // A body cut short, or missing its closing bracket, does not read.
        EXPECT_FALSE(FromJson(c.name, c.body.substr(0, c.body.size() / 2)));
        EXPECT_FALSE(FromJson(c.name, c.body.substr(0, c.body.size() - 1)));

        Corvex::BinaryStream::WriteStream binary;
        // A kind without a binary form must say so by returning false. There is nothing to read
        // back then, so the row ends here.
        if (!c.binary) {
            EXPECT_FALSE(message->WriteBinary(binary));
            continue;
        }
        ASSERT_TRUE(message->WriteBinary(binary));
        const NetworkArray<char> bytes = Bytes(binary);
        Corvex::BinaryStream::ReadStream in(bytes);
        const auto fromBinary = Corvex::CreateNotification(in, NarrowString(c.name));
        ASSERT_TRUE(fromBinary);
        c.check(*fromBinary);
        // One missing byte is the smallest possible cut. It leaves the message's last value
        // incomplete, so a reader that ignored a short final read would be caught.
        const NetworkArray<char> cut = Bytes(binary, 1);
        Corvex::BinaryStream::ReadStream cutIn(cut);
        EXPECT_FALSE(Corvex::CreateNotification(cutIn, NarrowString(c.name)));
    }
}

TEST(NotificationMessagesTest, BodiesKeepDefaultsForNullsAndRefuseWrongShapes)
{
    // null, as a body or a field, keeps the defaults.
    auto presence = FromJson("PresenceMessage", "[null,5,\"Playing\"]");
    ASSERT_TRUE(presence);
    EXPECT_EQ(As<PresenceMessage>(*presence).profile.profileId, -1);
    EXPECT_EQ(As<PresenceMessage>(*presence).presenceID, 5);
    // Here the whole body is null. The blank after it counts in the length given to the stream,
    // and the read must still succeed.
    auto empty = FromJson("ChannelChatMessage", "null ");
    ASSERT_TRUE(empty);
    EXPECT_EQ(As<ChannelChatMessage>(*empty).senderID, -1);
    auto noPlayers = FromJson("GameResultNotificationMessage", "[[],[],[],[],0,\"\"]");
    ASSERT_TRUE(noPlayers);
    // Empty lists are valid content, unlike missing ones: the body still supplies all six values.
    EXPECT_TRUE(As<GameResultNotificationMessage>(*noPlayers).results.IsEmpty());

    struct Case {
        const char* what;
        const char* name;
        const char* body;
    };
    // Several bodies are one step away from an accepted one: "[null,5]" lacks only the text of the
    // presence read above. The range cases matter because silent narrowing would look valid:
    // 4294967296 cut to 32 bits is 0, and so is 256 cut to 8 bits. In the last case a single text
    // where a number belongs, deep in a nested list, refuses the whole message.
    const Case refused[] = {
        {"too few values", "PresenceMessage", "[null,5]"},
        {"a 32-bit field past 32 bits", "PresenceMessage", "[null,4294967296,\"x\"]"},
        {"a value beyond the last field", "ExtensionMessage", "[7,\"hi\",8]"},
        {"an 8-bit field past 255", "AutomatchGameMessage", "[1,2,\"t\",256,0,0,1,1,1,1,[]]"},
        {"a name in the wrong case", "extensionMessage", "[7,\"hi\"]"},
        {"a name no kind has", "ChatMessage", "[7,\"hi\"]"},
        {"a bad element of an array", "MatchStartMessage", "[[],[[1,\"x\"]],0,[]]"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(FromJson(c.name, c.body));
    }
}

// Hands back the batch even when the read fails, so that a test can see what it holds then. The
// outcome is in read, which is overwritten on each call.
Corvex::NotificationBatch Batch(const std::string& text, bool& read)
{
    Corvex::NotificationBatch batch;
    Corvex::JsonStream::ReadStream stream(text.data(), static_cast<uint32_t>(text.size()), true);
    read = Corvex::ReadNotificationBatch(stream, batch);
    return batch;
}

TEST(NotificationMessagesTest, BatchesReadWholeOrNotAtAllAndWriteBack)
{
    struct Case {
        const char* what;
        std::string text;
        bool read;
        uint32_t count;
    };
    // The count is checked after failed reads too. With an unknown second kind the first envelope
    // stays in the batch and the third is not reached, giving false with a count of 1, so a caller
    // must go by the result and not by the count. A null envelope still takes up an entry. Text
    // that simply ends after a complete envelope is accepted, while a wrong closing character in
    // the same place is refused.
    const Case cases[] = {
        {"the null document", "null", true, 0},
        {"a null list", "[null]", true, 0},
        {"an empty list", "[[]]", true, 0},
        {"one envelope", "[[[7,\"FriendRequestMessage\",123,[" + kProfile + "]]]]", true, 1},
        {"a null envelope", "[[null]]", true, 1},
        {"a name in lower case", "[[[7,\"friendRequestMessage\",123,[" + kProfile + "]]]]", false, 0},
        {"an unknown second kind",
         "[[[1,\"ExtensionMessage\",-1,[1,\"a\"]],[2,\"NoSuchMessage\",-1,[]],"
         "[3,\"ExtensionMessage\",-1,[3,\"c\"]]]]",
         false, 1},
        {"a list closed by a brace", "[[[1,\"ExtensionMessage\",-1,[1,\"a\"]]}]", false, 1},
        {"a list cut off at the end", "[[[1,\"ExtensionMessage\",-1,[1,\"a\"]]", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool read = false;
        const Corvex::NotificationBatch batch = Batch(c.text, read);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(batch.Count(), c.count);
    }

    bool read = false;
    const Corvex::NotificationBatch one =
        Batch("[[[7,\"FriendRequestMessage\",1099511627776,[" + kProfile + "]]]]", read);
    // Fatal, like the count check after it, because the lines below index into the batch.
    ASSERT_TRUE(read);
    ASSERT_EQ(one.Count(), 1u);
    EXPECT_EQ(one[0].tag, 7);
    EXPECT_EQ(one[0].profileID, kBig);
    ASSERT_TRUE(one[0].message);
    EXPECT_EQ(As<FriendRequestMessage>(*one[0].message).profile.profileId, 42);

    // Written back as a document, and through the binary list, the same.
    Corvex::JsonStream::WriteStream json;
    ASSERT_TRUE(Corvex::WriteNotificationBatch(json, one));
    const std::string text(json.GetData(), json.GetSize());
    const Corvex::NotificationBatch again = Batch(text, read);
    ASSERT_TRUE(read);
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again[0].profileID, kBig);

    Corvex::BinaryStream::WriteStream binary;
    ASSERT_TRUE(Corvex::WriteNotificationListBinary(binary, one, true));
    const NetworkArray<char> bytes = Bytes(binary);
    Corvex::BinaryStream::ReadStream in(bytes);
    Corvex::NotificationBatch fromBinary;
    ASSERT_TRUE(Corvex::ReadNotificationListBinary(in, fromBinary));
    ASSERT_EQ(fromBinary.Count(), 1u);
    // The name has to survive the binary form, since it tells which kind an entry holds. The cast
    // on the next line relies on it.
    EXPECT_EQ(fromBinary[0].name, "FriendRequestMessage");
    EXPECT_EQ(As<FriendRequestMessage>(*fromBinary[0].message).profile.alias, u"ann");

    // A holder shares its message with its copies.
    WorldwideNotificationHolder copy = one[0];
    EXPECT_EQ(copy.message.get(), one[0].message.get());
    // One owner is the entry in the batch and the other is the copy. A reference kept anywhere
    // else, for instance by the code that created the message, would raise the count.
    EXPECT_EQ(copy.message.use_count(), 2u);
}

} // namespace

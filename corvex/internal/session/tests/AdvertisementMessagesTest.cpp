// The matchmaking peer messages: each payload's round trip, every
// truncation refused, the kind and version checks, and presence taken only
// about the peer that sent it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/session/AdvertisementMessages.h"

namespace {

using Corvex::MatchAdvertisementInfo;

// Builds the same values on each call, so the writer form and the comparison after reading can
// each make their own copy instead of sharing one object.
MatchAdvertisementInfo SampleAdvertisement()
{
    MatchAdvertisementInfo advertisement;
    // Eight different bytes, so a swapped, dropped or repeated byte in the round trip changes the
    // value.
    advertisement.matchId = 0x0102030405060708;
    advertisement.platformLobbyId = 77;
    advertisement.hostProfileId = 900;
    advertisement.connectionUrl = "10.0.0.5:7000";
    advertisement.customData.PushBack(0xAB);
    advertisement.sessionType = 0;
    // Six UTF-16 units, but seven bytes in UTF-8 because of the last character: a length counted
    // in bytes on one side and in units on the other would not match.
    advertisement.name = u"Dusk \u00e9";
    advertisement.mapName = u"Ridge";
    advertisement.maxPlayers = 2;
    advertisement.options = "fog=1";
    advertisement.passworded = true;
    advertisement.kind = 1;
    advertisement.state = 1;
    // Two slots, so the second is read correctly only if the first was consumed to its exact end,
    // blob included. The -1 needs its full signed width: read back as 32 unsigned bits it would
    // become 4294967295.
    for (int64_t player : {900, -1}) {
        Corvex::SlotInfo slot;
        slot.occupant.profileId = player;
        slot.team = 2;
        slot.firstValue16 = -5;
        slot.state = 3;
        slot.blob.PushBack(9);
        advertisement.slots.PushBack(slot);
    }
    return advertisement;
}

// Owner and profile are separate parameters so that a test can make them disagree; the sender
// filter depends on both.
Corvex::RelationshipInfo Presence(int64_t owner, int64_t profile, const char16_t* text)
{
    Corvex::RelationshipInfo record;
    record.ownerProfileID = owner;
    record.profile.profileId = profile;
    record.profile.alias = u"Vel";
    record.type = 2;
    record.presence.presenceType = 4;
    record.presence.presenceText = text;
    record.pending = true;
    return record;
}

// Its single record has 900 as owner and as profile, which makes it the plain accepted case when
// the sender is 900.
Corvex::PresenceBroadcast SampleBroadcast()
{
    Corvex::PresenceBroadcast broadcast;
    broadcast.presences.PushBack(Presence(900, 900, u"In lobby"));
    broadcast.address.host = "192.168.1.4";
    broadcast.address.port = 6112;
    broadcast.address.text = "lan";
    return broadcast;
}

// `a` is what was read back and `b` the expected value. Names are compared by length, custom data
// and slot blobs by element count.
void ExpectSameAdvertisement(const MatchAdvertisementInfo& a, const MatchAdvertisementInfo& b)
{
    EXPECT_EQ(a.matchId, b.matchId);
    EXPECT_EQ(a.platformLobbyId, b.platformLobbyId);
    EXPECT_EQ(a.hostProfileId, b.hostProfileId);
    EXPECT_EQ(std::string(a.connectionUrl.c_str()), std::string(b.connectionUrl.c_str()));
    EXPECT_EQ(a.customData.Count(), b.customData.Count());
    EXPECT_EQ(a.name.Length(), b.name.Length());
    EXPECT_EQ(a.maxPlayers, b.maxPlayers);
    EXPECT_EQ(a.passworded, b.passworded);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.state, b.state);
    // ASSERT leaves this function at once when the counts differ, so the loop below never indexes
    // past the end of `b.slots`. The calling test still goes on.
    ASSERT_EQ(a.slots.Count(), b.slots.Count());
    for (uint32_t i = 0; i < a.slots.Count(); ++i) {
        EXPECT_EQ(a.slots[i].occupant.profileId, b.slots[i].occupant.profileId);
        EXPECT_EQ(a.slots[i].firstValue16, b.slots[i].firstValue16);
        EXPECT_EQ(a.slots[i].state, b.slots[i].state);
        EXPECT_EQ(a.slots[i].blob.Count(), b.slots[i].blob.Count());
    }
}

// Copies the bytes out, because the message they belong to is a local of the write lambda and is
// gone when that returns.
std::vector<uint8_t> Bytes(const Corvex::NetworkMessage& message)
{
    return std::vector<uint8_t>(message.data.begin(), message.data.end());
}

// One payload form: what its writer makes and whether its reader takes a
// payload (checking the values when `check` is set).
struct Form {
    const char* name;
    uint8_t channel;
    std::function<bool(std::vector<uint8_t>&, uint8_t&)> write; // bytes and channel
    // With `check` false the values are not compared, so a refused payload shows up only as a
    // false return.
    std::function<bool(const std::vector<uint8_t>&, bool check)> read;
};

// The round trip test loops over this list, so a form added here gets the channel, read-back and
// truncation checks without further code.
std::vector<Form> Forms()
{
    return {
        {"presence broadcast", 0,
         [](std::vector<uint8_t>& bytes, uint8_t& channel) {
             Corvex::BroadcastMessage message;
             const bool written = message.WritePresence(SampleBroadcast());
             bytes = Bytes(message);
             channel = message.GetChannel();
             return written;
         },
         [](const std::vector<uint8_t>& bytes, bool check) {
             // For the empty cut, `bytes.data()` may be null and the size is 0, so the constructor
             // has to accept that pair.
             Corvex::BroadcastMessage message(bytes.data(), uint32_t(bytes.size()));
             Corvex::PresenceBroadcast broadcast;
             if (!message.ReadPresence(broadcast)) return false;
             if (check) {
                 EXPECT_EQ(broadcast.presences.Count(), 1u);
                 // The lambda returns bool, which rules out ASSERT here; this test keeps a wrong
                 // count from turning into an index out of range.
                 if (broadcast.presences.Count() == 1) {
                     const Corvex::RelationshipInfo& record = broadcast.presences[0];
                     EXPECT_EQ(record.ownerProfileID, 900);
                     EXPECT_EQ(record.profile.profileId, 900);
                     EXPECT_EQ(record.profile.alias.Length(), 3u);
                     EXPECT_EQ(record.type, 2);
                     EXPECT_EQ(record.presence.presenceType, 4);
                     EXPECT_EQ(record.presence.presenceText.Length(), 8u);
                     EXPECT_TRUE(record.pending);
                 }
                 EXPECT_EQ(std::string(broadcast.address.host.c_str()), "192.168.1.4");
                 EXPECT_EQ(broadcast.address.port, 6112);
                 EXPECT_EQ(std::string(broadcast.address.text.c_str()), "lan");
             }
             return true;
         }},
        {"advertisement", 252,
         [](std::vector<uint8_t>& bytes, uint8_t& channel) {
             Corvex::AdvertisementMessage message;
             // The 5 is the message's own kind, apart from the advertisement's `kind` field, which
             // is 1. Both are checked after reading, so mixing them up fails.
             const bool written = message.Write(5, SampleAdvertisement());
             bytes = Bytes(message);
             channel = message.GetChannel();
             return written;
         },
         [](const std::vector<uint8_t>& bytes, bool check) {
             Corvex::AdvertisementMessage message(bytes.data(), uint32_t(bytes.size()));
             uint8_t kind = 0;
             MatchAdvertisementInfo advertisement;
             if (!message.Read(kind, advertisement)) return false;
             if (check) {
                 EXPECT_EQ(kind, 5);
                 ExpectSameAdvertisement(advertisement, SampleAdvertisement());
             }
             return true;
         }},
    };
}

TEST(AdvertisementMessagesTest, EachFormReadsBackAndRefusesEveryTruncation)
{
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.name);
        std::vector<uint8_t> bytes;
        // Neither expected channel (0 or 252) is 99, so a writer that leaves the channel unset is
        // noticed even for the form on channel 0.
        uint8_t channel = 99;
        ASSERT_TRUE(form.write(bytes, channel));
        EXPECT_EQ(channel, form.channel);
        // The uncut payload has to be accepted first; otherwise a reader that refuses everything
        // would pass the loop below.
        EXPECT_TRUE(form.read(bytes, true));
        // Runs from the empty payload to one byte short: a payload of 3 bytes is tried at 0, 1 and
        // 2. A field made optional at the end of a payload would break this, since the cut just
        // before it would then read.
        for (size_t length = 0; length < bytes.size(); ++length) {
            // A separate copy of just the kept bytes, so a reader that runs past the end cannot
            // find the rest of the payload there.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
            EXPECT_FALSE(form.read(cut, false)) << "length " << length;
        }
    }
}

TEST(AdvertisementMessagesTest, RefusesOtherVersionsAndKinds)
{
    struct Case {
        const char* name;
        // Returns the reader's verdict, which must be false for every case.
        std::function<bool()> read;
    };
    const std::vector<Case> cases = {
        {"broadcast of version 2",
         [] {
             Corvex::BroadcastMessage message;
             EXPECT_TRUE(message.WritePresence(SampleBroadcast()));
             message.data[1] = 2; // the version's low byte
             Corvex::PresenceBroadcast out;
             return message.ReadPresence(out);
         }},
        {"broadcast of kind 1",
         [] {
             Corvex::BroadcastMessage message;
             EXPECT_TRUE(message.WritePresence(SampleBroadcast()));
             // Only this byte differs from a payload the other test reads back, so the refusal can
             // come only from the kind.
             message.data[0] = 1;
             Corvex::PresenceBroadcast out;
             return message.ReadPresence(out);
         }},
        {"advertisement of version 11",
         [] {
             MatchAdvertisementInfo old = SampleAdvertisement();
             old.version = 11;
             Corvex::AdvertisementMessage message;
             // The writer accepts the old version and puts it in the payload; refusing it is the
             // reader's part.
             EXPECT_TRUE(message.Write(0, old));
             uint8_t kind = 0;
             MatchAdvertisementInfo out;
             return message.Read(kind, out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.read());
    }
}

// A peer speaks for its own player only: records about anyone else in its
// broadcast are left out.
TEST(AdvertisementMessagesTest, PresenceIsTakenOnlyAboutTheSender)
{
    Corvex::PresenceBroadcast broadcast = SampleBroadcast();     // about 900
    broadcast.presences.PushBack(Presence(900, 901, u"forged")); // another profile
    broadcast.presences.PushBack(Presence(902, 900, u"owned by another"));
    broadcast.presences.PushBack(Presence(-1, 900, u"no owner"));
    Corvex::BroadcastMessage message;
    // Writing succeeds with all four records in place: the filtering happens on reading, against
    // the sender's id.
    ASSERT_TRUE(message.WritePresence(broadcast));

    struct Case {
        int64_t sender;
        uint32_t kept;
    };
    // 900 keeps two of the three records about it, so a matching profile alone is not enough. 901
    // keeps none, as the one record about it is owned by 900. -1 keeps none either, though it
    // appears as an owner.
    for (const Case& c : {Case{900, 2}, Case{901, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.sender);
        Corvex::PresenceBroadcast out;
        uint32_t dropped = 0;
        // Leaving out records is not a failure: the call returns true even when nothing is kept.
        // The same message is read three times, so a read must not use it up.
        ASSERT_TRUE(message.ReadPresenceFrom(c.sender, out, dropped));
        EXPECT_EQ(out.presences.Count(), c.kept);
        // Every record is either kept or counted as dropped: 2 and 2 for sender 900, 0 and 4 for
        // the others.
        EXPECT_EQ(dropped, 4 - c.kept);
        for (const Corvex::RelationshipInfo& record : out.presences) EXPECT_EQ(record.profile.profileId, c.sender);
    }
}

} // namespace

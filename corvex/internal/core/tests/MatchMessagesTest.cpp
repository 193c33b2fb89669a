// The match messages of channel 253: every kind's round trip, its fixed
// bytes where they pin the layout, every truncation and every trailing
// byte refused, hostile counts refused, the writers' limits, and the two
// direction sets the receive checks use.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/MatchMessages.h"

namespace {

using Corvex::MatchMessage;

// The profile every sample shares. The version is fixed at 3 and no reader check looks at it; the
// id and the alias are what tells one sample profile from another after a round trip.
Corvex::ProfileInfo MmProfile(int64_t id, const char16_t* alias)
{
    Corvex::ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = 3;
    return profile;
}

// Settings with all their fields set to something other than the defaults. The two data bytes put
// a variable-length tail behind the fixed fields, so the truncation test also cuts between the
// length and the last data byte.
Corvex::SlotSettings MmSettings(int32_t team, int32_t race)
{
    Corvex::SlotSettings settings;
    settings.team = team;
    settings.secondSetting = 6;
    settings.race = race;
    settings.data.PushBack(0xC1);
    settings.data.PushBack(0x02);
    return settings;
}

// Used on its own nowhere: it is nested in the match info and in the join command, so a change
// here alters the bytes of both. The version is left at its default, which the join command's
// reader has to accept for the round trip to pass.
Corvex::MatchAdvertisementInfo MmSampleAdvertisement()
{
    Corvex::MatchAdvertisementInfo advertisement;
    // Eight different bytes: an id cut to 32 bits, or with its bytes read in another order than
    // they were written, cannot come back equal.
    advertisement.matchId = 0x0102030405060708;
    advertisement.hostProfileId = 900;
    advertisement.name = u"Dusk \u00e9";
    advertisement.mapName = u"Ridge";
    advertisement.maxPlayers = 2;
    advertisement.options = "fog=1";
    advertisement.kind = 0;
    advertisement.state = 0;
    advertisement.sessionType = 0;
    // Two slots, one held by the host 900 and one with the id -1. Each carries a one-byte blob, so
    // the list is read back only if the reader steps over the first slot's blob by exactly its
    // length.
    for (int64_t player : {900, -1}) {
        Corvex::SlotInfo slot;
        slot.occupant.profileId = player;
        slot.team = 2;
        slot.state = 3;
        slot.blob.PushBack(9);
        advertisement.slots.PushBack(slot);
    }
    return advertisement;
}

// Puts one element into each nested list, the stations, the players of a station and the removed
// players, so that the element encodings run and not just the counts. The values checked in
// MmKinds (31, 17, 4, 120, the aliases and ids) are repeated there as literals and have to be
// changed together with these.
Corvex::MatchInfo MmSampleMatch()
{
    Corvex::MatchInfo match;
    match.advertisement = MmSampleAdvertisement();
    Corvex::StationInfo station;
    station.stationId = 1;
    station.wideText = u"box";
    station.value16 = 31;
    Corvex::PlayerInfo player;
    player.profile = MmProfile(900, u"Vel");
    player.stationId = 1;
    player.unsignedValue = 0;
    station.players.PushBack(player);
    match.stations.PushBack(station);
    match.changeNumber = 17;
    match.matchType = 4;
    match.visible = true;
    Corvex::RemovePlayerInfo removed;
    removed.narrowText = "gone";
    removed.value64 = 2;
    removed.profile = MmProfile(901, u"Ash");
    removed.enumeration = 1;
    removed.value32 = 120;
    match.removedPlayers.PushBack(removed);
    return match;
}

// The request carried by both the swap request and the swap reply. sessionID is not set, because
// it does not travel; the swap request's reader check relies on that.
Corvex::SwapSlotRequest MmSampleSwap()
{
    Corvex::SwapSlotRequest request;
    request.swapRequestID = 7;
    request.sourceSlot = 0;
    request.sourceProfile = MmProfile(900, u"Vel");
    request.sourceSettings = MmSettings(2, 1);
    request.targetSlot = 1;
    request.targetProfile = MmProfile(901, u"Ash");
    return request;
}

// The reservation names profile 901 while the advertisement's host is 900, so a reader that mixed
// up the two ids would fail the check.
Corvex::JoinCommand MmSampleCommand()
{
    Corvex::JoinCommand command;
    command.type = Corvex::JoinCommand::kHostSucceeded;
    command.password = u"pw";
    command.advertisement = MmSampleAdvertisement();
    command.reservation.profileID = 901;
    command.reservation.team = 1;
    command.reservation.setting = 4;
    command.reservation.race = 3;
    command.reservation.statGroupID = 5000;
    command.reservation.customBytes.PushBack(1);
    return command;
}

void MmExpectSameSettings(const Corvex::SlotSettings& a, const Corvex::SlotSettings& b)
{
    EXPECT_EQ(a.team, b.team);
    EXPECT_EQ(a.secondSetting, b.secondSetting);
    EXPECT_EQ(a.race, b.race);
    // The data is copied into vectors so that the comparison covers length and content at once,
    // and a failure prints both byte lists.
    EXPECT_EQ(std::vector<uint8_t>(a.data.begin(), a.data.end()), std::vector<uint8_t>(b.data.begin(), b.data.end()));
}

// Compares fields that are on the wire and leaves sessionID alone: a received request keeps
// whatever its record held before the read, so comparing it here would fail for the swap request,
// whose record starts with 55.
void MmExpectSameSwap(const Corvex::SwapSlotRequest& a, const Corvex::SwapSlotRequest& b)
{
    EXPECT_EQ(a.swapRequestID, b.swapRequestID);
    EXPECT_EQ(a.sourceSlot, b.sourceSlot);
    EXPECT_EQ(a.sourceProfile.profileId, b.sourceProfile.profileId);
    EXPECT_EQ(a.sourceProfile.alias, b.sourceProfile.alias);
    MmExpectSameSettings(a.sourceSettings, b.sourceSettings);
    EXPECT_EQ(a.targetSlot, b.targetSlot);
    EXPECT_EQ(a.targetProfile.profileId, b.targetProfile.profileId);
}

// The whole body, starting with the kind byte. The channel is not among these bytes.
std::vector<uint8_t> MmBytes(const MatchMessage& message)
{
    return std::vector<uint8_t>(message.data.begin(), message.data.end());
}

// The receiving side's view: a message made from raw bytes, as the tests cut, extend or write them
// by hand. For an empty vector data() may be null, so the length 0 case can reach the constructor
// as a null pointer with size 0.
MatchMessage MmOver(const std::vector<uint8_t>& bytes)
{
    return MatchMessage(bytes.data(), uint32_t(bytes.size()));
}

// One kind: its writer, and its reader (checking the values read when
// `check` is set).
struct MmKind {
    const char* name;
    // The first byte of the body, and what GetKind gives after the write.
    uint8_t kind;
    // False when a value does not fit its encoding.
    std::function<bool(MatchMessage&)> write;
    // False when the body is refused. Callers that expect a refusal pass check as false, so a body
    // wrongly accepted gives their one failure and not a row of value mismatches besides.
    std::function<bool(const MatchMessage&, bool check)> read;
};

// One entry for each kind that has a writer and a reader here. The round-trip test walks the list,
// and the test of the writers' limits offers its failed bodies to each reader in it, so a new kind
// is covered by both once it is added. The records are made inside the lambdas, so no read sees
// values left by an earlier one.
std::vector<MmKind> MmKinds()
{
    return {
        {"match info", 0, [](MatchMessage& m) { return m.WriteMatchInfo(MmSampleMatch()); },
         [](const MatchMessage& m, bool check) {
             Corvex::MatchInfo match;
             if (!m.ReadMatchInfo(match)) return false;
             if (check) {
                 EXPECT_EQ(match.advertisement.matchId, 0x0102030405060708);
                 EXPECT_EQ(match.advertisement.slots.Count(), 2u);
                 EXPECT_EQ(match.stations.Count(), 1u);
                 // The counts are tested again before indexing because EXPECT_EQ carries on after
                 // a failure. ASSERT_EQ is no way out here: it returns without a value, and this
                 // lambda returns bool.
                 if (match.stations.Count() == 1 && match.stations[0].players.Count() == 1) {
                     EXPECT_EQ(match.stations[0].value16, 31);
                     EXPECT_EQ(match.stations[0].players[0].profile.alias, Corvex::WideString(u"Vel"));
                 } else {
                     // Without this a wrong player count would just skip the checks above and pass
                     // unnoticed.
                     ADD_FAILURE() << "one station with one player";
                 }
                 EXPECT_EQ(match.changeNumber, 17);
                 EXPECT_EQ(match.matchType, 4);
                 EXPECT_TRUE(match.visible);
                 EXPECT_EQ(match.removedPlayers.Count(), 1u);
                 if (match.removedPlayers.Count() == 1) {
                     EXPECT_EQ(match.removedPlayers[0].profile.profileId, 901);
                     EXPECT_EQ(match.removedPlayers[0].value32, 120);
                 }
             }
             return true;
         }},
        {"chat", 1,
         [](MatchMessage& m) {
             Corvex::SessionChatLine line;
             line.senderProfileID = 900;
             line.chatKind = 3;
             line.text = u"gl hf";
             return m.WriteChat(line);
         },
         [](const MatchMessage& m, bool check) {
             Corvex::SessionChatLine line;
             if (!m.ReadChat(line)) return false;
             if (check) {
                 EXPECT_EQ(line.senderProfileID, 900);
                 EXPECT_EQ(line.chatKind, 3);
                 EXPECT_EQ(line.text, Corvex::WideString(u"gl hf"));
             }
             return true;
         }},
        {"ready request", 2, [](MatchMessage& m) { return m.WriteReadyRequest(901, true); },
         [](const MatchMessage& m, bool check) {
             Corvex::PlayerReadyRequest request;
             if (!m.ReadReadyRequest(request)) return false;
             if (check) {
                 EXPECT_EQ(request.profileID, 901);
                 EXPECT_TRUE(request.ready);
             }
             return true;
         }},
        {"slot request", 3, [](MatchMessage& m) { return m.WriteSlotRequest(901, -1, MmSettings(2, 5)); },
         [](const MatchMessage& m, bool check) {
             Corvex::PlayerSlotRequest request;
             if (!m.ReadSlotRequest(request)) return false;
             if (check) {
                 EXPECT_EQ(request.profileID, 901);
                 // The slot index is signed on the wire, so -1 has to come back as -1 and not as a
                 // large positive number.
                 EXPECT_EQ(request.slotIndex, -1);
                 MmExpectSameSettings(request.settings, MmSettings(2, 5));
             }
             return true;
         }},
        {"swap request", 4, [](MatchMessage& m) { return m.WriteSwapRequest(MmSampleSwap()); },
         [](const MatchMessage& m, bool check) {
             Corvex::SwapSlotRequest request;
             // Set before the read so that the check below can tell a reader that leaves the field
             // alone from one that resets the whole record.
             request.sessionID = 55;
             if (!m.ReadSwapRequest(request)) return false;
             if (check) {
                 MmExpectSameSwap(request, MmSampleSwap());
                 EXPECT_EQ(request.sessionID, 55); // not on the wire
             }
             return true;
         }},
        {"match-info ack", 5, [](MatchMessage& m) { return m.WriteMatchInfoAck(2, 17); },
         [](const MatchMessage& m, bool check) {
             Corvex::MatchInfoAck ack;
             if (!m.ReadMatchInfoAck(ack)) return false;
             if (check) {
                 EXPECT_EQ(ack.stationID, 2);
                 EXPECT_EQ(ack.changeNumber, 17u);
             }
             return true;
         }},
        {"swap answer", 6, [](MatchMessage& m) { return m.WriteSwapAnswer(7, 1, MmSettings(1, 4)); },
         [](const MatchMessage& m, bool check) {
             Corvex::SwapSlotAnswer answer;
             if (!m.ReadSwapAnswer(answer)) return false;
             if (check) {
                 EXPECT_EQ(answer.requestID, 7u);
                 EXPECT_EQ(answer.answer, 1);
                 MmExpectSameSettings(answer.settings, MmSettings(1, 4));
             }
             return true;
         }},
        {"swap reply", 7,
         [](MatchMessage& m) {
             Corvex::PartySwapSlotReplyEvent::Info reply;
             reply.answer = 0;
             reply.request = MmSampleSwap();
             reply.answerSettings = MmSettings(1, 4);
             return m.WriteSwapReply(reply);
         },
         [](const MatchMessage& m, bool check) {
             Corvex::PartySwapSlotReplyEvent::Info reply;
             // Starts away from the written answer 0, so the check below passes only if the reader
             // really stored the answer.
             reply.answer = 9;
             if (!m.ReadSwapReply(reply)) return false;
             if (check) {
                 EXPECT_EQ(reply.answer, 0);
                 MmExpectSameSwap(reply.request, MmSampleSwap());
                 MmExpectSameSettings(reply.answerSettings, MmSettings(1, 4));
             }
             return true;
         }},
        {"ping", 8, [](MatchMessage& m) { return m.WritePing(0xFFFF); },
         [](const MatchMessage& m, bool check) {
             // Starts at 0 while the body carries 0xFFFF, the largest value of the field, so a
             // ping narrowed or left unread shows.
             uint16_t ping = 0;
             if (!m.ReadPing(ping)) return false;
             if (check) {
                 EXPECT_EQ(ping, 0xFFFF);
             }
             return true;
         }},
        {"join command", 10, [](MatchMessage& m) { return m.WriteJoinCommand(MmSampleCommand()); },
         [](const MatchMessage& m, bool check) {
             Corvex::JoinCommand command;
             if (!m.ReadJoinCommand(command)) return false;
             if (check) {
                 EXPECT_EQ(command.type, Corvex::JoinCommand::kHostSucceeded);
                 EXPECT_EQ(command.password, Corvex::WideString(u"pw"));
                 EXPECT_EQ(command.advertisement.matchId, 0x0102030405060708);
                 EXPECT_EQ(command.advertisement.slots.Count(), 2u);
                 EXPECT_EQ(command.reservation.profileID, 901);
                 EXPECT_EQ(command.reservation.setting, 4);
                 EXPECT_EQ(command.reservation.statGroupID, 5000);
                 EXPECT_EQ(command.reservation.customBytes.Count(), 1u);
             }
             return true;
         }},
        {"join reply", 11, [](MatchMessage& m) { return m.WriteJoinReply(-2, 21); },
         [](const MatchMessage& m, bool check) {
             Corvex::JoinCommandReply reply;
             if (!m.ReadJoinReply(reply)) return false;
             if (check) {
                 // A negative id has to survive the eight bytes with its sign.
                 EXPECT_EQ(reply.advertisementID, -2);
                 EXPECT_EQ(reply.result, 21);
             }
             return true;
         }},
    };
}

TEST(MatchMessagesTest, EachKindReadsBackAndRefusesEveryTruncationAndTrailingByte)
{
    for (const MmKind& kind : MmKinds()) {
        // The comparison helpers serve several kinds and report their own lines, so the trace is
        // what names the kind that failed.
        SCOPED_TRACE(kind.name);
        MatchMessage message;
        // Fatal, since everything after it works on the bytes written here.
        ASSERT_TRUE(kind.write(message));
        EXPECT_EQ(message.GetChannel(), 253);
        EXPECT_EQ(message.GetKind(), kind.kind);
        const std::vector<uint8_t> bytes = MmBytes(message);
        EXPECT_TRUE(kind.read(MmOver(bytes), true));
        // Starts at the empty body and stops one byte short of the full one: for the three-byte
        // ping, lengths 0, 1 and 2. Cuts inside a text or a data block are refused because the
        // length read before it then claims more than is left.
        for (size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
            EXPECT_FALSE(kind.read(MmOver(cut), false)) << "length " << length;
        }
        std::vector<uint8_t> longer = bytes;
        // A reader must end exactly at the end of the body, so even a zero byte behind a complete
        // message is too much.
        longer.push_back(0);
        EXPECT_FALSE(kind.read(MmOver(longer), false)) << "a trailing byte";
        // No reader takes another kind's body.
        for (const MmKind& other : MmKinds()) {
            // Length alone does not tell the kinds apart. A ready request and a join reply are
            // both ten bytes, the kind, an eight-byte id and one byte more, so each reader has to
            // check the kind byte first.
            if (other.kind != kind.kind) {
                EXPECT_FALSE(other.read(MmOver(bytes), false)) << other.name;
            }
        }
    }
}

// A round trip still passes when a writer and its reader change together. These literal bodies do
// not, so they catch a layout change that would keep peers with different builds from
// understanding each other.
TEST(MatchMessagesTest, SmallKindsHaveFixedBytes)
{
    struct Case {
        const char* name;
        std::function<bool(MatchMessage&)> write;
        std::vector<uint8_t> bytes;
    };
    // Each body is the kind byte followed by the fields without padding, low byte first. In the
    // ack, station 0x0102 takes eight bytes as 02 01 and six zeros, and change number 0x0A0B0C0D
    // takes four as 0D 0C 0B 0A, 13 bytes in all.
    const std::vector<Case> cases = {
        {"ack",
         [](MatchMessage& m) { return m.WriteMatchInfoAck(0x0102, 0x0A0B0C0D); },
         {5, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}},
        {"ready",
         [](MatchMessage& m) { return m.WriteReadyRequest(-1, true); },
         {2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"ping", [](MatchMessage& m) { return m.WritePing(0x1234); }, {8, 0x34, 0x12}},
        {"join reply",
         [](MatchMessage& m) { return m.WriteJoinReply(0x1122334455667788, 7); },
         {11, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 7}},
        {"chat",
         [](MatchMessage& m) {
             // chatKind keeps its default, which goes out as the single byte 255. The length in
             // front of the text is four bytes and counts 16-bit units, not bytes: "hi" gives 2,
             // followed by four bytes of text.
             Corvex::SessionChatLine line;
             line.senderProfileID = 5;
             line.text = u"hi";
             return m.WriteChat(line);
         },
         {1, 5, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0, 0, 'h', 0, 'i', 0}},
        {"slot request",
         [](MatchMessage& m) {
             // Only the team and the data are set; the eight 0xFF bytes are the two settings left
             // at their defaults. The slot index 2 and the team 1 take four bytes each, and the
             // data length takes two, so the body is 1 + 8 + 4 + 4 + 8 + 2 + 1 = 28 bytes.
             Corvex::SlotSettings settings;
             settings.team = 1;
             settings.data.PushBack(0xEE);
             return m.WriteSlotRequest(5, 2, settings);
         },
         {3, 5, 0, 0,    0,    0,    0,    0,    0,    2,    0,    0, 0, 1,
          0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchMessage message;
        ASSERT_TRUE(c.write(message));
        EXPECT_EQ(MmBytes(message), c.bytes);
    }
}

// Counts and lengths are bounded by what is left of the body, whatever the
// body claims; a bool reads true for any byte but 0.
TEST(MatchMessagesTest, HostileCountsAreRefusedAndBoolsReadAnyNonZero)
{
    // A slot request whose settings claim 65,535 bytes with 2 left.
    std::vector<uint8_t> slot = {3, 5, 0,    0,    0,    0,    0,    0,    0,    2,    0,    0,    0, 1, 0,
                                 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
    Corvex::PlayerSlotRequest request;
    EXPECT_FALSE(MmOver(slot).ReadSlotRequest(request));
    // The body carries profile 5 ahead of the bad count, so a reader that filled the caller's
    // record as it went would leave 5 here instead of the default.
    EXPECT_EQ(request.profileID, -1) << "a refused read leaves its record";

    // A chat line whose text claims 70,000 units.
    std::vector<uint8_t> chat = {1, 5, 0, 0, 0, 0, 0, 0, 0, 255, 0x70, 0x11, 0x01, 0, 'h', 0};
    Corvex::SessionChatLine line;
    // The length bytes 70 11 01 00 are 0x00011170, or 70,000 units, with a single unit behind
    // them.
    EXPECT_FALSE(MmOver(chat).ReadChat(line));

    // A match info whose station count runs past the body.
    MatchMessage match;
    Corvex::MatchInfo empty;
    ASSERT_TRUE(match.WriteMatchInfo(empty));
    std::vector<uint8_t> bytes = MmBytes(match);
    // An empty match has no list elements, so what follows the advertisement is always these 14
    // bytes, the first two being the station count. Counting from the end keeps this independent
    // of the advertisement's size, but a field added behind the advertisement has to be added to
    // the sum.
    const size_t stationCount = bytes.size() - (2 + 4 + 1 + 4 + 1 + 2); // behind the advertisement
    ASSERT_EQ(bytes[stationCount], 0);
    // Both bytes together claim 65,535 stations with 12 bytes left.
    bytes[stationCount] = 0xFF;
    bytes[stationCount + 1] = 0xFF;
    Corvex::MatchInfo out;
    EXPECT_FALSE(MmOver(bytes).ReadMatchInfo(out));

    // 0x80 is neither 0 nor the 1 the writer puts down, so a reader that compared with 1 or looked
    // at the lowest bit would give false.
    std::vector<uint8_t> ready = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0x80};
    Corvex::PlayerReadyRequest readyRequest;
    ASSERT_TRUE(MmOver(ready).ReadReadyRequest(readyRequest));
    EXPECT_TRUE(readyRequest.ready);
    uint16_t ping = 0;
    EXPECT_FALSE(MatchMessage().ReadPing(ping)) << "an empty body";
}

TEST(MatchMessagesTest, ValuesBeyondAnEncodingFailAndLeaveABodyEveryReaderRefuses)
{
    struct Case {
        const char* name;
        std::function<bool(MatchMessage&)> write;
    };
    const std::vector<Case> cases = {
        {"70,000-character map name",
         [](MatchMessage& m) {
             Corvex::MatchInfo match = MmSampleMatch();
             // Longer than a 16-bit count can express; a length cut to 16 bits would be 70,000 -
             // 65,536 = 4,464.
             match.advertisement.mapName = Corvex::WideString(std::u16string(70'000, u'n').c_str());
             return m.WriteMatchInfo(match);
         }},
        {"70,000-unit chat line",
         [](MatchMessage& m) {
             Corvex::SessionChatLine line;
             // The length field of a chat line has four bytes and could hold 70,000, so this
             // refusal comes from a limit of the writer and not from the width of the field.
             line.text = Corvex::WideString(std::u16string(70'000, u'c').c_str());
             return m.WriteChat(line);
         }},
        {"70,000 settings bytes",
         [](MatchMessage& m) {
             Corvex::SlotSettings settings;
             // The data length has two bytes, so 65,535 is the most it can say.
             settings.data.Resize(70'000, 0);
             return m.WriteSlotRequest(1, 0, settings);
         }},
        {"swap answer beyond a byte",
         [](MatchMessage& m) {
             Corvex::PartySwapSlotReplyEvent::Info reply;
             // One past the largest byte. Cut to a byte it would become 0, which is a valid answer
             // of its own, so the writer has to fail rather than shorten it.
             reply.answer = 256;
             return m.WriteSwapReply(reply);
         }},
        {"join result beyond a byte", [](MatchMessage& m) { return m.WriteJoinReply(1, 256); }},
        {"negative command type",
         [](MatchMessage& m) {
             Corvex::JoinCommand command = MmSampleCommand();
             command.type = -1;
             return m.WriteJoinCommand(command);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchMessage message;
        // Gives the message a valid body first. A writer that failed but left the old bytes in
        // place would then be found out, because the join reply's reader would still accept them.
        ASSERT_TRUE(message.WriteJoinReply(1, 1));
        EXPECT_FALSE(c.write(message));
        for (const MmKind& kind : MmKinds()) {
            EXPECT_FALSE(kind.read(message, false)) << kind.name;
        }
    }
}

// The version is checked when reading, not when writing: the command goes out with version 11 and
// is refused on arrival. It differs from the sample that reads back elsewhere in this one field
// only.
TEST(MatchMessagesTest, JoinCommandNeedsAnAdvertisementOfVersion12)
{
    Corvex::JoinCommand command = MmSampleCommand();
    command.advertisement.version = 11;
    MatchMessage message;
    ASSERT_TRUE(message.WriteJoinCommand(command));
    Corvex::JoinCommand out;
    EXPECT_FALSE(message.ReadJoinCommand(out));
}

TEST(MatchMessagesTest, DirectionSets)
{
    std::string fromHost, toHost;
    // Runs past both ends of the known kinds, so -1, 12 and 13 also have to be in neither set.
    for (int32_t kind = -1; kind <= 13; ++kind) {
        if (Corvex::IsFromHostKind(kind)) fromHost += std::to_string(kind) + " ";
        if (Corvex::IsToHostKind(kind)) toHost += std::to_string(kind) + " ";
    }
    // The two sets share no kind. Chat, kind 1, is in neither, so a check built on these sets
    // alone says nothing about its direction.
    EXPECT_EQ(fromHost, "0 4 7 9 10 ");
    EXPECT_EQ(toHost, "2 3 5 6 8 11 ");
}

} // namespace

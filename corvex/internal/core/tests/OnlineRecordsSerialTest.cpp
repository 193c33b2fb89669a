/*
 * Pins down how the online records are written and read in two forms, little-endian binary and
 * JSON arrays. Sample builders fill the records, and hand-assembled constants state the form each
 * must take; bigger constants are built from smaller ones, a match from its advertisement,
 * stations and removed players. The helper templates push these constants through the readers and
 * writers: golden checks fix order and width, round trips show what comes back, and truncated or
 * inflated input must fail. A format change touches the sample, its constants and the tests that
 * cut those constants at fixed offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace {

using Corvex::AutomatchMap;
using Corvex::AutomatchPollEvent;
using Corvex::AutomatchSearchInfo;
using Corvex::AutomatchStatsByRace;
using Corvex::ChatChannel;
using Corvex::ItemDefinition;
using Corvex::ItemInstance;
using Corvex::ItemsByProfileIDPair;
using Corvex::MatchAdvertisementInfo;
using Corvex::MatchInfo;
using Corvex::NarrowString;
using Corvex::PlayerInfo;
using Corvex::RemovePlayerInfo;
using Corvex::SlotInfo;
using Corvex::StationInfo;
using Corvex::WideString;
using OrsBinaryReader = Corvex::BinaryStream::ReadStream;
using OrsBinaryWriter = Corvex::BinaryStream::WriteStream;
using OrsJsonReader = Corvex::JsonStream::ReadStream;
using OrsJsonWriter = Corvex::JsonStream::WriteStream;

// Passed as the `full` argument of the reads and writes. Named constants keep the calls readable,
// since the binary and JSON readers take the flag in different positions.
constexpr bool kOrsFull = true;
constexpr bool kOrsShort = false;

// Emits the low `width` bytes of the value, least significant first, so OrsLe(5, 2) gives 05 00.
// Higher bytes are dropped, which lets ~0ull stand for -1 at either width: eight FF bytes for a
// 64-bit field, four for a 32-bit one. The width must not exceed 8, or the shift would reach the
// full 64 bits.
std::string OrsLe(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Uses the count-and-character constructor so that a zero byte is kept as a string of length one.
// Appending a literal "\0" would add nothing, because a C string ends at its first zero.
std::string OrsByte(int value)
{
    return std::string(1, static_cast<char>(value));
}

// Copies byte by byte from a std::string, so embedded zeros survive. The tests keep the result in
// a named local that outlives the reader built on it.
NetworkArray<char> OrsBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    for (char byte : bytes) buffer.PushBack(byte);
    return buffer;
}

// A failed write is reported but does not stop the test: whatever the stream holds is still
// returned, so the caller's comparison fails as well and shows the bytes. Empty output is answered
// without touching the data pointer.
template <typename T>
std::string OrsBinaryOf(const T& record, bool full = kOrsFull)
{
    OrsBinaryWriter out;
    EXPECT_TRUE(record.WriteBinary(full, out));
    return out.GetSize() == 0 ? std::string() : std::string(out.GetData(), out.GetSize());
}

// Has no branch for empty output as the binary helper does, because even a short form that carries
// no values still writes its brackets, "[]".
template <typename T>
std::string OrsJsonOf(const T& record, bool full = kOrsFull)
{
    OrsJsonWriter out;
    EXPECT_TRUE(record.WriteJson(full, out));
    return std::string(out.GetData(), out.GetSize());
}

// Reads the bytes into a fresh record, which must take all of them and
// write them again unchanged.
template <typename T>
T OrsBinaryRoundTrip(const std::string& bytes)
{
    const NetworkArray<char> buffer = OrsBuffer(bytes);
    OrsBinaryReader in(buffer);
    T read;
    EXPECT_TRUE(read.ReadBinary(kOrsFull, in));
    // A successful read alone would not reveal bytes left over at the end, so the position must
    // equal the size of the input.
    EXPECT_EQ(in.GetPosition(), buffer.Count());
    // Writing the record back catches a field that is read into the wrong member. It cannot catch
    // a reader and writer that share the same wrong order; the golden tests cover that case.
    EXPECT_EQ(OrsBinaryOf(read), bytes);
    return read;
}

// The text must be exactly what the writer produces, without optional spaces or braces, since the
// rewritten record is compared with it character by character. A scope depth of 0 shows that the
// arrays opened by the read were closed again.
template <typename T>
T OrsJsonRoundTrip(const std::string& text)
{
    OrsJsonReader in(text.data(), static_cast<uint32_t>(text.size()), true);
    T read;
    EXPECT_TRUE(read.ReadJson(in, kOrsFull));
    EXPECT_EQ(in.GetScopeDepth(), 0u);
    EXPECT_EQ(OrsJsonOf(read), text);
    return read;
}

// Every proper prefix of a record's binary form fails to read, without
// reading past what it was given.
template <typename T>
void OrsExpectEveryTruncationFails(const std::string& bytes)
{
    // Starts with the empty buffer and stops one byte short of the whole form, which would be read
    // successfully. A fresh buffer, reader and record are made for each length, so nothing from a
    // longer or shorter attempt can hide a failure.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const NetworkArray<char> buffer = OrsBuffer(bytes.substr(0, length));
        OrsBinaryReader in(buffer);
        T read;
        EXPECT_FALSE(read.ReadBinary(kOrsFull, in));
        EXPECT_LE(in.GetPosition(), length);
    }
}

// ---- samples and their forms, field by field

Corvex::ProfileInfo OrsProfile()
{
    // Only three fields are set; the others keep their defaults and appear in the constants below
    // as -1, 0 or empty text. The sample is reused inside the player and the removed player.
    Corvex::ProfileInfo profile;
    profile.profileId = 21;
    profile.alias = WideString(u"P");
    profile.status = 1;
    return profile;
}

const std::string kOrsProfileBytes = OrsLe(~0ull, 8) + OrsLe(21, 8) + OrsLe(1, 4) + std::string("P\0", 2) +
                                     OrsLe(0, 4) + OrsLe(0, 4) + OrsLe(0, 4) + OrsLe(~0ull, 8) + OrsLe(0, 4) +
                                     OrsLe(1, 4);
// Nine values in the same order as the binary form. An empty text is "" here and a four-byte zero
// length there.
const std::string kOrsProfileJson = "[-1,21,\"P\",\"\",\"\",\"\",-1,0,1]";

// Mostly distinct values make a swapped pair of fields visible in the output. The alias, slot
// index and reservation id are set only to prove that they stay behind: after a round trip they
// are back at their defaults.
SlotInfo OrsSlot()
{
    SlotInfo slot;
    slot.occupant.profileId = 11;
    slot.occupant.alias = WideString(u"not carried");
    slot.value64 = 12;
    slot.team = 1;
    slot.value32 = 2;
    slot.rankCondition = 3;
    slot.byteValue = 4;
    slot.secondValue32 = 5;
    // The three 16-bit fields do not travel in the order they are assigned here: the last one goes
    // before the middle one. With 6, 8 and 7 assigned, the bytes and the JSON carry 6, 7, 8.
    slot.firstValue16 = 6;
    slot.value16 = 8;
    slot.lastValue16 = 7;
    slot.flag = 1;
    slot.blob.PushBack(9);
    slot.blob.PushBack(10);
    // This is the flag that travels. `flag` above is also 1, but it reads back as 0 while the
    // rewritten bytes still match, so the byte in the form comes from here.
    slot.boolFlag = true;
    slot.state = 1;
    slot.slotIndex = 3;
    slot.reservationProfileId = 44;
    return slot;
}

// Profile id, 64-bit value, team, 32-bit value, rank condition, byte,
// 32-bit value, first, last and middle 16-bit values, flag, state, blob.
const std::string kOrsSlotBytes = OrsLe(11, 8) + OrsLe(12, 8) + OrsLe(1, 4) + OrsLe(2, 4) + OrsLe(3, 4) + OrsByte(4) +
                                  OrsLe(5, 4) + OrsLe(6, 2) + OrsLe(7, 2) + OrsLe(8, 2) + OrsByte(1) + OrsByte(1) +
                                  OrsLe(2, 2) + "\x09\x0a";
// The blob is a nested array that needs no count, while the binary form puts a two-byte count in
// front of its two bytes.
const std::string kOrsSlotJson = "[11,12,1,2,3,4,5,6,7,8,1,1,[9,10]]";

// `joined` is set to 1 although neither form has a place for it; the binary round trip expects it
// to come back as 0.
ChatChannel OrsChannel()
{
    ChatChannel channel;
    channel.channelId = 3;
    channel.name = WideString(u"Hi");
    channel.joined = 1;
    channel.value32 = 7;
    channel.narrowText = NarrowString("t");
    channel.unsignedValue = 9;
    return channel;
}

// Text lengths are four bytes wide and count characters, not bytes: "Hi" has length 2 followed by
// four bytes, whereas the narrow "t" has length 1 followed by one. The explicit size given to
// std::string keeps the zero halves of the wide characters.
const std::string kOrsChannelBytes =
    OrsLe(3, 4) + OrsLe(2, 4) + std::string("H\0i\0", 4) + OrsLe(7, 4) + OrsLe(1, 4) + "t" + OrsLe(9, 4);
const std::string kOrsChannelJson = "[3,\"Hi\",7,\"t\",9]";

AutomatchStatsByRace OrsRace()
{
    AutomatchStatsByRace race;
    race.raceId = 2;
    race.count = 5;
    return race;
}

AutomatchSearchInfo OrsSearch()
{
    AutomatchSearchInfo search;
    search.request.matchType = 77; // the request is not carried
    search.searchId = 100;
    search.matchType = 2;
    search.partyCount = 3;
    search.matchedCount = 4;
    search.statsByRace.PushBack(OrsRace());
    return search;
}

// The fixed part takes 8 + 4 + 4 + 4 = 20 bytes, followed by a two-byte list count and one
// eight-byte race. The test of inflated counts cuts at offset 20, so a new fixed field has to move
// that number too.
const std::string kOrsSearchBytes =
    OrsLe(100, 8) + OrsLe(2, 4) + OrsLe(3, 4) + OrsLe(4, 4) + OrsLe(1, 2) + OrsLe(2, 4) + OrsLe(5, 4);
const std::string kOrsSearchJson = "[100,2,3,4,[[2,5]]]";

AutomatchMap OrsMap()
{
    AutomatchMap map;
    map.mapId = 7;
    map.name = WideString(u"M");
    map.firstUnsigned = 1;
    map.secondUnsigned = 2;
    map.value32 = 3;
    return map;
}

const std::string kOrsMapBytes =
    OrsLe(7, 4) + OrsLe(1, 4) + std::string("M\0", 2) + OrsLe(1, 4) + OrsLe(2, 4) + OrsLe(3, 4);
const std::string kOrsMapJson = "[7,\"M\",1,2,3]";

// The three nested values and the byte list get different numbers, 4 to 7, so that their order
// inside the nested group can be checked.
PlayerInfo OrsPlayer()
{
    PlayerInfo player;
    player.profile = OrsProfile();
    player.stationId = 31;
    player.unsignedValue = 2;
    player.nestedValues[0] = 4;
    player.nestedValues[1] = 5;
    player.nestedValues[2] = 6;
    player.bytes.PushBack(7);
    player.value64 = 8;
    player.value32 = 9;
    player.slot.team = 3; // the slot is not carried
    return player;
}

// Built from the profile's constant, which must stay defined above it: strings at namespace scope
// in one source file are initialised in the order of their definitions, and an earlier use would
// find the other one not yet constructed.
const std::string kOrsPlayerBytes = kOrsProfileBytes + OrsLe(31, 8) + OrsLe(2, 4) + OrsLe(4, 4) + OrsLe(5, 4) +
                                    OrsLe(6, 4) + OrsLe(1, 2) + "\x07" + OrsLe(8, 8) + OrsLe(9, 4);
// The nested values and the byte list form an array of their own, [4,5,6,[7]]. The binary form has
// no mark for that grouping; the same values simply follow one another there.
const std::string kOrsPlayerJson = "[" + kOrsProfileJson + ",31,2,[4,5,6,[7]],8,9]";

// Besides the narrow text, `firstFlag` and `matchValue` are not carried either. They are set to 1
// and 5 so that the zeros expected after a round trip prove something.
StationInfo OrsStation()
{
    StationInfo station;
    station.stationId = 31;
    station.wideText = WideString(u"S");
    station.narrowText = NarrowString("not carried");
    station.firstFlag = 1;
    station.players.PushBack(OrsPlayer());
    station.matchValue = 5;
    station.value16 = 40;
    return station;
}

// Id, wide text, player list with a two-byte count, then a 16-bit value. Tests that walk into the
// list rely on it holding exactly one player.
const std::string kOrsStationBytes =
    OrsLe(31, 8) + OrsLe(1, 4) + std::string("S\0", 2) + OrsLe(1, 2) + kOrsPlayerBytes + OrsLe(40, 2);

RemovePlayerInfo OrsRemoved()
{
    RemovePlayerInfo removed;
    removed.narrowText = NarrowString("r");
    removed.value64 = 5;
    removed.byteValue = 1; // not carried
    removed.profile = OrsProfile();
    // Travels as a single byte, placed after the whole profile, which is why a value above 255
    // must fail the write.
    removed.enumeration = 2;
    removed.value32 = 6;
    removed.secondNarrowText = NarrowString("why");
    return removed;
}

const std::string kOrsRemovedBytes =
    OrsLe(1, 4) + "r" + OrsLe(5, 8) + kOrsProfileBytes + OrsByte(2) + OrsLe(6, 4) + OrsLe(3, 4) + "why";

MatchAdvertisementInfo OrsAdvertisement()
{
    MatchAdvertisementInfo advertisement;
    advertisement.matchId = 50;
    advertisement.platformLobbyId = 51;
    advertisement.customData.PushBack(1);
    advertisement.connectionUrl = NarrowString("u");
    // Equals the occupant's profile id in the sample slot, so HostSlotValue() finds that slot and
    // returns its first 16-bit value, 6. Changing either id alone would make the lookup return 0.
    advertisement.hostProfileId = 11;
    advertisement.name = WideString(u"N");
    advertisement.maxPlayers = 8;
    advertisement.options = NarrowString("o");
    advertisement.passworded = true;
    advertisement.kind = 1;
    advertisement.slots.PushBack(OrsSlot());
    advertisement.state = 1;
    // Set to 0 because a fresh advertisement starts with 2: the zero found after reading must have
    // come from the bytes.
    advertisement.sessionType = 0;
    advertisement.listed = 0; // not carried
    return advertisement;
}

// Version, match id, lobby id, host, connection text, custom data, session
// type, name, map name, players, options, password flag, kind, slots, state.
const std::string kOrsAdvertisementBytes = OrsLe(12, 4) + OrsLe(50, 8) + OrsLe(51, 8) + OrsLe(11, 8) + OrsLe(1, 4) +
                                           "u" + OrsLe(1, 2) + "\x01" + OrsByte(0) + OrsLe(1, 4) +
                                           std::string("N\0", 2) + OrsLe(0, 4) + OrsLe(8, 4) + OrsLe(1, 4) + "o" +
                                           OrsByte(1) + OrsByte(1) + OrsLe(1, 2) + kOrsSlotBytes + OrsByte(1);
// The leading 12 is the version, which the sample never assigns; it comes from the record's
// default. A changed default therefore breaks this text and the binary constant together. The
// password flag appears as 1, not as true.
const std::string kOrsAdvertisementJson = "[12,50,51,11,\"u\",[1],0,\"N\",\"\",8,\"o\",1,1,[" + kOrsSlotJson + "],1]";

// The outermost sample. It nests an advertisement with a slot, a station with a player and
// profile, and a removed player, so its binary form exercises several record readers in one pass.
MatchInfo OrsMatch()
{
    MatchInfo match;
    match.advertisement = OrsAdvertisement();
    match.stations.PushBack(OrsStation());
    match.password = WideString(u"not carried");
    match.changeNumber = 3;
    match.arbitrated = true;
    match.automatchPollId = 77; // not carried
    match.matchType = 4;
    match.visible = true;
    match.removedPlayers.PushBack(OrsRemoved());
    return match;
}

// Both lists, stations and removed players, start with a two-byte count of 1. The change number
// and match type take four bytes each, the two flags one byte each.
const std::string kOrsMatchBytes = kOrsAdvertisementBytes + OrsLe(1, 2) + kOrsStationBytes + OrsLe(3, 4) + OrsByte(1) +
                                   OrsLe(4, 4) + OrsByte(1) + OrsLe(1, 2) + kOrsRemovedBytes;

// ---- golden forms and round trips

TEST(OnlineRecordsSerial, GoldenBinaryForms)
{
    // Comparing with bytes spelled out by hand fixes the order and width of the fields. A round
    // trip would still pass if reader and writer were changed in the same wrong way.
    EXPECT_EQ(OrsBinaryOf(OrsSlot()), kOrsSlotBytes);
    EXPECT_EQ(OrsBinaryOf(OrsChannel()), kOrsChannelBytes);
    EXPECT_EQ(OrsBinaryOf(OrsRace()), OrsLe(2, 4) + OrsLe(5, 4));
    EXPECT_EQ(OrsBinaryOf(OrsSearch()), kOrsSearchBytes);
    EXPECT_EQ(OrsBinaryOf(OrsMap()), kOrsMapBytes);
    EXPECT_EQ(OrsBinaryOf(OrsPlayer()), kOrsPlayerBytes);
    EXPECT_EQ(OrsBinaryOf(OrsStation()), kOrsStationBytes);
    EXPECT_EQ(OrsBinaryOf(OrsRemoved()), kOrsRemovedBytes);
    EXPECT_EQ(OrsBinaryOf(OrsAdvertisement()), kOrsAdvertisementBytes);
    EXPECT_EQ(OrsBinaryOf(OrsMatch()), kOrsMatchBytes);
}

TEST(OnlineRecordsSerial, GoldenJsonForms)
{
    EXPECT_EQ(OrsJsonOf(OrsSlot()), kOrsSlotJson);
    EXPECT_EQ(OrsJsonOf(OrsChannel()), kOrsChannelJson);
    EXPECT_EQ(OrsJsonOf(OrsRace()), "[2,5]");
    EXPECT_EQ(OrsJsonOf(OrsSearch()), kOrsSearchJson);
    EXPECT_EQ(OrsJsonOf(OrsMap()), kOrsMapJson);
    EXPECT_EQ(OrsJsonOf(OrsPlayer()), kOrsPlayerJson);
    EXPECT_EQ(OrsJsonOf(OrsAdvertisement()), kOrsAdvertisementJson);
}

// For these records the short binary form has no bytes at all, while the JSON form still opens and
// closes its array. Items behave differently: their short form keeps one value.
TEST(OnlineRecordsSerial, ShortFormsCarryNothing)
{
    EXPECT_EQ(OrsBinaryOf(OrsSlot(), kOrsShort), "");
    EXPECT_EQ(OrsBinaryOf(OrsMatch(), kOrsShort), "");
    EXPECT_EQ(OrsBinaryOf(OrsSearch(), kOrsShort), "");
    EXPECT_EQ(OrsJsonOf(OrsAdvertisement(), kOrsShort), "[]");
    EXPECT_EQ(OrsJsonOf(OrsPlayer(), kOrsShort), "[]");

    const NetworkArray<char> empty;
    OrsBinaryReader in(empty);
    // Starts from a filled match to show that a short read succeeds on empty input and leaves the
    // record as it was: the change number is still 3, not reset to a default.
    MatchInfo match = OrsMatch();
    EXPECT_TRUE(match.ReadBinary(kOrsShort, in));
    EXPECT_EQ(match.changeNumber, 3);
}

// Each constant is read into a fresh record, so a field that the form leaves out shows its default
// instead of the sample's value. The expectations pair such fields with a few that must arrive.
TEST(OnlineRecordsSerial, BinaryRoundTripsDropTheInMemoryFields)
{
    const SlotInfo slot = OrsBinaryRoundTrip<SlotInfo>(kOrsSlotBytes);
    EXPECT_EQ(slot.occupant.profileId, 11);
    EXPECT_TRUE(slot.occupant.alias.IsEmpty());
    EXPECT_EQ(slot.flag, 0);
    EXPECT_EQ(slot.slotIndex, -1);
    EXPECT_EQ(slot.reservationProfileId, -1);
    // Checks the three 16-bit values by name, because they travel as 6, 7, 8 and the middle and
    // last members must receive 8 and 7.
    EXPECT_EQ(slot.firstValue16, 6);
    EXPECT_EQ(slot.value16, 8);
    EXPECT_EQ(slot.lastValue16, 7);

    const ChatChannel channel = OrsBinaryRoundTrip<ChatChannel>(kOrsChannelBytes);
    EXPECT_EQ(channel.joined, 0);
    EXPECT_TRUE(channel.name == u"Hi");

    OrsBinaryRoundTrip<AutomatchStatsByRace>(OrsLe(2, 4) + OrsLe(5, 4));
    const AutomatchSearchInfo search = OrsBinaryRoundTrip<AutomatchSearchInfo>(kOrsSearchBytes);
    EXPECT_EQ(search.request.matchType, -1);
    // An ASSERT rather than an EXPECT, since the next line indexes the list and must not run when
    // it is empty.
    ASSERT_EQ(search.statsByRace.Count(), 1u);
    EXPECT_EQ(search.statsByRace[0].count, 5u);
    OrsBinaryRoundTrip<AutomatchMap>(kOrsMapBytes);

    const PlayerInfo player = OrsBinaryRoundTrip<PlayerInfo>(kOrsPlayerBytes);
    EXPECT_TRUE(player.profile.alias == u"P");
    EXPECT_EQ(player.slot.team, -1);

    const StationInfo station = OrsBinaryRoundTrip<StationInfo>(kOrsStationBytes);
    EXPECT_TRUE(station.narrowText.IsEmpty());
    EXPECT_EQ(station.firstFlag, 0);
    EXPECT_EQ(station.matchValue, 0);
    EXPECT_EQ(station.value16, 40);

    const RemovePlayerInfo removed = OrsBinaryRoundTrip<RemovePlayerInfo>(kOrsRemovedBytes);
    EXPECT_EQ(removed.byteValue, 0);
    EXPECT_EQ(removed.enumeration, 2);

    const MatchAdvertisementInfo advertisement = OrsBinaryRoundTrip<MatchAdvertisementInfo>(kOrsAdvertisementBytes);
    // The sample holds 0, so a 1 here is the default of a fresh record and shows that the field
    // was not carried.
    EXPECT_EQ(advertisement.listed, 1);
    EXPECT_EQ(advertisement.kind, 1);
    EXPECT_EQ(advertisement.sessionType, 0);
    // The lookup also works on a record rebuilt from bytes: host id 11 meets the slot whose
    // occupant id is 11, and that slot's first value is 6.
    EXPECT_EQ(advertisement.HostSlotValue(), 6);

    const MatchInfo match = OrsBinaryRoundTrip<MatchInfo>(kOrsMatchBytes);
    EXPECT_TRUE(match.password.IsEmpty());
    EXPECT_EQ(match.automatchPollId, -1);
    EXPECT_TRUE(match.arbitrated);
    EXPECT_EQ(match.matchType, 4);
    ASSERT_EQ(match.stations.Count(), 1u);
    ASSERT_EQ(match.stations[0].players.Count(), 1u);
    EXPECT_EQ(match.stations[0].players[0].value32, 9);
    ASSERT_EQ(match.removedPlayers.Count(), 1u);
    EXPECT_TRUE(match.removedPlayers[0].secondNarrowText == "why");
}

TEST(OnlineRecordsSerial, JsonRoundTrips)
{
    // The JSON form drops the slot index just as the binary one does, so it reads back as -1 and
    // not as the sample's 3.
    const SlotInfo slot = OrsJsonRoundTrip<SlotInfo>(kOrsSlotJson);
    EXPECT_EQ(slot.blob.Count(), 2u);
    EXPECT_EQ(slot.slotIndex, -1);
    OrsJsonRoundTrip<ChatChannel>(kOrsChannelJson);
    OrsJsonRoundTrip<AutomatchStatsByRace>("[2,5]");
    OrsJsonRoundTrip<AutomatchSearchInfo>(kOrsSearchJson);
    OrsJsonRoundTrip<AutomatchMap>(kOrsMapJson);
    const PlayerInfo player = OrsJsonRoundTrip<PlayerInfo>(kOrsPlayerJson);
    EXPECT_EQ(player.nestedValues[2], 6);
    EXPECT_EQ(player.bytes.Count(), 1u);
    const MatchAdvertisementInfo advertisement = OrsJsonRoundTrip<MatchAdvertisementInfo>(kOrsAdvertisementJson);
    EXPECT_EQ(advertisement.HostSlotValue(), 6);
}

// ---- failures

TEST(OnlineRecordsSerial, EveryBinaryTruncationFails)
{
    {
        // Each record has its own block because the trace lasts until the end of its scope;
        // without the braces, a failure in a later record would also be labelled with the earlier
        // names.
        SCOPED_TRACE("slot");
        OrsExpectEveryTruncationFails<SlotInfo>(kOrsSlotBytes);
    }
    {
        SCOPED_TRACE("channel");
        OrsExpectEveryTruncationFails<ChatChannel>(kOrsChannelBytes);
    }
    {
        SCOPED_TRACE("search");
        OrsExpectEveryTruncationFails<AutomatchSearchInfo>(kOrsSearchBytes);
    }
    {
        SCOPED_TRACE("map");
        OrsExpectEveryTruncationFails<AutomatchMap>(kOrsMapBytes);
    }
    {
        SCOPED_TRACE("removed player");
        OrsExpectEveryTruncationFails<RemovePlayerInfo>(kOrsRemovedBytes);
    }
    {
        SCOPED_TRACE("match");
        // The prefixes of the match end at each possible byte inside its nested advertisement,
        // slot, station, player, profile and removed player, so a failure deep inside must travel
        // up to the outermost read.
        OrsExpectEveryTruncationFails<MatchInfo>(kOrsMatchBytes);
    }
}

TEST(OnlineRecordsSerial, HostileBinaryCountsAreRefusedBeforeAnythingGrows)
{
    // Each count claims far more elements than the bytes behind it hold;
    // `elementsAfter` tells how many elements the list under attack holds
    // after the failed read (the count is refused before it resizes).
    struct Case {
        const char* name;
        std::string bytes;
        // Each case builds its own record type, runs the read that must fail and returns the size
        // of the attacked list. Lambdas without captures convert to this plain function pointer,
        // so one table can hold different record types.
        uint32_t (*readAndCount)(OrsBinaryReader& in);
    };
    // Counts back from the end of the advertisement: one state byte, the whole slot, then the
    // two-byte slot count. What remains ends just before the count, so a case can put its own
    // there.
    const std::string advertisementHead =
        kOrsAdvertisementBytes.substr(0, kOrsAdvertisementBytes.size() - 1 - kOrsSlotBytes.size() - 2);
    const std::vector<Case> cases = {
        {"slot blob", kOrsSlotBytes.substr(0, kOrsSlotBytes.size() - 4) + OrsLe(0xFFFF, 2) + "ab",
         [](OrsBinaryReader& in) {
             // The input drops the last four bytes of the slot, its blob count and two blob bytes,
             // then claims 65535 bytes with only two behind the claim.
             SlotInfo slot;
             EXPECT_FALSE(slot.ReadBinary(kOrsFull, in));
             return slot.blob.Count();
         }},
        {"advertisement slots", advertisementHead + OrsLe(0xFFFF, 2) + kOrsSlotBytes,
         [](OrsBinaryReader& in) {
             // One complete slot follows the claim of 65535, yet the list must stay empty: the
             // count is refused as a whole, not after reading the slot that is there.
             MatchAdvertisementInfo advertisement;
             EXPECT_FALSE(advertisement.ReadBinary(kOrsFull, in));
             return advertisement.slots.Count();
         }},
        {"match stations", kOrsAdvertisementBytes + OrsLe(0x8000, 2) + kOrsStationBytes,
         [](OrsBinaryReader& in) {
             // The advertisement in front is intact, so the failure comes from the station list,
             // which claims 32768 entries with a single station behind it.
             MatchInfo match;
             EXPECT_FALSE(match.ReadBinary(kOrsFull, in));
             return match.stations.Count();
         }},
        {"search statsByRace", kOrsSearchBytes.substr(0, 20) + OrsLe(0xFFFF, 2) + OrsLe(1, 8),
         [](OrsBinaryReader& in) {
             // The first 20 bytes are the fixed fields. After them come a claimed 65535 races and
             // eight bytes, enough for just one.
             AutomatchSearchInfo search;
             EXPECT_FALSE(search.ReadBinary(kOrsFull, in));
             return search.statsByRace.Count();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkArray<char> buffer = OrsBuffer(c.bytes);
        OrsBinaryReader in(buffer);
        EXPECT_EQ(c.readAndCount(in), 0u);
    }
}

// A number too large for its byte must stop the write instead of being cut down. Cut to eight
// bits, a state of 256 would become 0 and an enumeration of 300 would become 44, both of which
// look like valid values to a reader.
TEST(OnlineRecordsSerial, ValuesOutsideTheirByteFailTheWrite)
{
    SlotInfo slot = OrsSlot();
    slot.state = 256;
    OrsBinaryWriter slotOut;
    EXPECT_FALSE(slot.WriteBinary(kOrsFull, slotOut));

    MatchAdvertisementInfo advertisement = OrsAdvertisement();
    advertisement.kind = -1;
    OrsBinaryWriter advertisementOut;
    EXPECT_FALSE(advertisement.WriteBinary(kOrsFull, advertisementOut));

    RemovePlayerInfo removed = OrsRemoved();
    removed.enumeration = 300;
    OrsBinaryWriter removedOut;
    EXPECT_FALSE(removed.WriteBinary(kOrsFull, removedOut));

    ChatChannel channel = OrsChannel();
    // The length field is four bytes wide and could hold 70000, so the refusal comes from a
    // tighter limit on the text itself.
    const std::u16string longName(70000, u'n');
    channel.name = WideString(longName.c_str());
    OrsBinaryWriter channelOut;
    EXPECT_FALSE(channel.WriteBinary(kOrsFull, channelOut));
}

TEST(OnlineRecordsSerial, JsonReadingOfAChannel)
{
    // The three numbers are expected after failed reads too. Fields are stored as they are read,
    // so a failure leaves the earlier ones filled and the later ones at their defaults.
    struct Case {
        const char* text;
        bool ok;
        int32_t channelId;
        int32_t value32;
        uint32_t unsignedValue;
    };
    // Braces, spaces and a colon are accepted in place of the usual punctuation. A null keeps the
    // field's default, and a null instead of the whole array gives a default channel. A negative
    // number for the unsigned field, a missing closing bracket, a string where a number belongs
    // and empty text all fail.
    const Case cases[] = {
        {"[3,\"Hi\",7,\"t\",9]", true, 3, 7, 9},
        {"{ 3 , \"Hi\" : 7,\"t\",9 }", true, 3, 7, 9},
        {"[null,\"Hi\",null,null,9]", true, -1, -1, 9},
        {"null]", true, -1, -1, 0},
        {"[3,\"Hi\",7,\"t\",-1]", false, 3, 7, 0},
        {"[3,\"Hi\",7,\"t\"", false, 3, 7, 0},
        {"[\"x\"]", false, -1, -1, 0},
        {"", false, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OrsJsonReader in(c.text, static_cast<uint32_t>(std::char_traits<char>::length(c.text)), true);
        ChatChannel channel;
        EXPECT_EQ(channel.ReadJson(in, kOrsFull), c.ok);
        EXPECT_EQ(channel.channelId, c.channelId);
        EXPECT_EQ(channel.value32, c.value32);
        EXPECT_EQ(channel.unsignedValue, c.unsignedValue);
        // Checked for the failing cases as well: a read that gives up halfway must still leave the
        // scopes it opened.
        EXPECT_EQ(in.GetScopeDepth(), 0u);
    }
}

TEST(OnlineRecordsSerial, HostileJsonFailsWithoutGrowing)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // The first two inputs carry one number too large for its field, 256 for a byte and 70000 for
    // 16 bits. The other two attack the slot list, with 5000 opening brackets or with a plain 7
    // where the list should start.
    const std::vector<Case> cases = {
        {"byte over 255", "[11,12,1,2,3,4,5,6,7,8,1,1,[9,256]]"},
        {"16-bit value over its range", "[11,12,1,2,3,4,5,70000,7,8,1,1,[]]"},
        {"slots nested without end", "[12,50,51,11,\"u\",[],0,\"N\",\"\",8,\"o\",1,1,[" + std::string(5000, '[')},
        {"slot list that is no list", "[12,50,51,11,\"u\",[],0,\"N\",\"\",8,\"o\",1,1,7,1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrsJsonReader in(c.text.data(), static_cast<uint32_t>(c.text.size()), true);
        MatchAdvertisementInfo advertisement;
        SlotInfo slot;
        // Chooses the record by the start of the text: slot inputs begin with profile id 11,
        // advertisement inputs with version 12. Searching backwards from position 0 can match only
        // there, so a new case must keep to these openings.
        const bool isSlot = c.text.rfind("[11,", 0) == 0;
        EXPECT_FALSE(isSlot ? slot.ReadJson(in, kOrsFull) : advertisement.ReadJson(in, kOrsFull));
        EXPECT_EQ(in.GetScopeDepth(), 0u);
        // Leaves room for one slot that is added before its contents turn out to be unreadable.
        // The 5000 brackets must not turn into further slots.
        EXPECT_LE(advertisement.slots.Count(), 1u);
    }
}

// ---- automatch

TEST(OnlineRecordsSerial, AutomatchPollReplyIsReadInOrder)
{
    // Fourteen values in the order of the reply, with a complete search record nested in the
    // third. Numbers are chosen so that the host (11), the match (12) and the matched search (4)
    // cannot be mistaken for one another.
    const std::string text = "[3,900,[" + kOrsSearchJson + "],11,12,\"map\",1,2,3,4,\"url\",2,4,[5,6]]";
    OrsJsonReader in(text.data(), static_cast<uint32_t>(text.size()), true);
    AutomatchPollEvent event;
    // Set before the read because the reply has no value for it; finding 8 afterwards shows that
    // the read does not reset the event first.
    event.info.elapsedMS = 8;
    ASSERT_TRUE(event.info.ReadJson(in));
    const AutomatchPollEvent::Info& info = event.info;
    EXPECT_EQ(info.result, 3);
    EXPECT_EQ(info.automatchPollId, 900);
    ASSERT_EQ(info.searchInfos.Count(), 1u);
    EXPECT_EQ(info.searchInfos[0].searchId, 100);
    EXPECT_EQ(info.elapsedMS, 8u); // kept in memory only
    EXPECT_EQ(info.hostProfileId, 11);
    EXPECT_EQ(info.matchId, 12);
    EXPECT_TRUE(info.mapName == u"map");
    EXPECT_EQ(info.slotTeam, 1);
    EXPECT_EQ(info.matchedSearchId, 4);
    EXPECT_TRUE(info.hostURL == u"url");
    EXPECT_EQ(info.teamCount, 2);
    EXPECT_EQ(info.teamSize, 4);
    ASSERT_EQ(info.automatchPolls.Count(), 2u);
    EXPECT_EQ(info.automatchPolls[1], 6);
    EXPECT_EQ(in.GetScopeDepth(), 0u);
}

TEST(OnlineRecordsSerial, AutomatchPollReplyEdgeCases)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t result;
        size_t enumLines;
        int64_t hostProfileId;
    };
    // An unknown result, 9, is replaced by 1 and logged, and the read goes on to host 5. A null
    // result keeps the old value. A bad search stops the read before the host, while a missing
    // bracket fails only after the host is stored. Replies of one or four values are accepted, and
    // 5000000011 needs more than 32 bits.
    const Case cases[] = {
        {"[9,1,[],5,null,null,null,null,null,null,null,null,null,[]]", true, 1, 1, 5},
        {"[null,1,null,6,null,null,null,null,null,null,null,null,null,null]", true, -1, 0, 6},
        {"[2,1,[[\"x\"]],5]", false, 2, 0, -1},
        {"[2,1,[],5", false, 2, 0, 5},
        {"[0]", true, 0, 0, -1},
        {"[0,1,[],5000000011]", true, 0, 0, 5000000011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Created anew for each case and before the read, so the lines counted below belong to
        // this case alone.
        db::CaptureSink capture;
        OrsJsonReader in(c.text, static_cast<uint32_t>(std::char_traits<char>::length(c.text)), true);
        AutomatchPollEvent event;
        // A starting value that no case sends, so the null case can show that the result was left
        // untouched.
        event.info.result = -1;
        EXPECT_EQ(event.info.ReadJson(in), c.ok);
        EXPECT_EQ(event.info.result, c.result);
        EXPECT_EQ(event.info.hostProfileId, c.hostProfileId);
        size_t enumLines = 0;
        for (const std::string& line : LinesStarting(capture, "")) {
            if (line.find("Enum changed on the server AutomatchPollEvent::Result") != std::string::npos) ++enumLines;
        }
        EXPECT_EQ(enumLines, c.enumLines);
        EXPECT_EQ(in.GetScopeDepth(), 0u);
    }
}

TEST(OnlineRecordsSerial, AutomatchMapListsInBothForms)
{
    NetworkArray<AutomatchMap> maps;
    maps.PushBack(OrsMap());
    // A default map as the second element shows that list entries keep their own defaults: its id
    // must come back as -1.
    maps.PushBack(AutomatchMap());

    OrsBinaryWriter out;
    ASSERT_TRUE(Corvex::WriteAutomatchMapArray(kOrsFull, out, maps));
    const std::string bytes(out.GetData(), out.GetSize());
    // Only the two-byte count and the first map are compared as bytes; the second map is checked
    // through the read that follows.
    EXPECT_EQ(bytes.substr(0, 2 + kOrsMapBytes.size()), OrsLe(2, 2) + kOrsMapBytes);
    const NetworkArray<char> buffer = OrsBuffer(bytes);
    OrsBinaryReader in(buffer);
    NetworkArray<AutomatchMap> binaryRead;
    ASSERT_TRUE(Corvex::ReadAutomatchMapArray(kOrsFull, in, binaryRead));
    ASSERT_EQ(binaryRead.Count(), 2u);
    EXPECT_TRUE(binaryRead[0].name == u"M");
    EXPECT_EQ(binaryRead[1].mapId, -1);

    // Claims 65535 maps with one behind it. The list must stay empty, so not even the complete
    // first map is taken over.
    const NetworkArray<char> hostile = OrsBuffer(OrsLe(0xFFFF, 2) + kOrsMapBytes);
    OrsBinaryReader hostileIn(hostile);
    NetworkArray<AutomatchMap> hostileRead;
    EXPECT_FALSE(Corvex::ReadAutomatchMapArray(kOrsFull, hostileIn, hostileRead));
    EXPECT_TRUE(hostileRead.IsEmpty());

    OrsJsonWriter text;
    // The list writer adds its array to one that is already open, so the test opens and closes an
    // outer array around it.
    bool outer = true;
    ASSERT_TRUE(text.BeginArray(outer));
    ASSERT_TRUE(Corvex::WriteAutomatchMapArray(kOrsFull, text, maps));
    ASSERT_TRUE(text.EndArray(outer));
    const std::string json(text.GetData(), text.GetSize());
    EXPECT_EQ(json, "[[" + kOrsMapJson + ",[-1,\"\",0,0,-1]]]");
    // Skips the outer opening bracket and shortens the length by both outer brackets, so the
    // reader starts directly at the list of maps.
    OrsJsonReader jsonIn(json.data() + 1, static_cast<uint32_t>(json.size() - 2), true);
    NetworkArray<AutomatchMap> jsonRead;
    ASSERT_TRUE(Corvex::ReadAutomatchMapArray(jsonIn, jsonRead, kOrsFull));
    ASSERT_EQ(jsonRead.Count(), 2u);
    EXPECT_EQ(jsonRead[0].value32, 3);
}

// ---- items

ItemDefinition OrsDefinition()
{
    ItemDefinition definition;
    definition.definitionId = 4;
    definition.wideText = WideString(u"A");
    definition.narrowText = NarrowString("n");
    definition.boolFlag = true;
    definition.value32 = 5;
    definition.values.PushBack(6);
    // A negative entry checks that the sign survives: -7 becomes F9 FF FF FF in binary and -7 in
    // JSON.
    definition.values.PushBack(-7);
    return definition;
}

const std::string kOrsDefinitionBytes = OrsLe(4, 4) + OrsLe(1, 4) + std::string("A\0", 2) + OrsLe(0, 4) + OrsLe(1, 4) +
                                        "n" + OrsByte(1) + OrsLe(5, 4) + OrsLe(~0ull, 4) + OrsLe(2, 2) + OrsLe(6, 4) +
                                        OrsLe(static_cast<uint32_t>(-7), 4);
// The empty text and the -1 belong to fields that the sample leaves alone, so this line also fixes
// two defaults of a fresh definition.
const std::string kOrsDefinitionJson = "[4,\"A\",\"\",\"n\",1,5,-1,[6,-7]]";

// The numbering of the members is not the order they travel in: the definition id, 4, stands
// between the second and the third value.
ItemInstance OrsItem()
{
    ItemInstance item;
    item.definition = OrsDefinition(); // only its id is carried
    item.firstValue64 = 1;
    item.secondValue64 = 2;
    item.thirdValue64 = 3;
    item.zeroValue64 = 4;
    item.durabilityType = 2;
    item.narrowText = NarrowString("s");
    item.fourthValue64 = 5;
    item.value32 = 6;
    item.fifthValue64 = 7;
    // Only the middle of the three flags is set, giving 0, 1, 0, so a flag written in a
    // neighbour's place would show.
    item.secondFlag = true;
    item.lastValue64 = 8;
    return item;
}

// Instance id, version, definition id, owner, value, durability byte,
// text, value, location id, trade id, three flags, value.
const std::string kOrsItemBytes = OrsLe(1, 8) + OrsLe(2, 8) + OrsLe(4, 4) + OrsLe(3, 8) + OrsLe(4, 8) + OrsByte(2) +
                                  OrsLe(1, 4) + "s" + OrsLe(5, 8) + OrsLe(6, 4) + OrsLe(7, 8) + OrsByte(0) +
                                  OrsByte(1) + OrsByte(0) + OrsLe(8, 8);
const std::string kOrsItemJson = "[1,2,4,3,4,2,\"s\",5,6,7,0,1,0,8]";

TEST(OnlineRecordsSerial, ItemFormsAndRoundTrips)
{
    EXPECT_EQ(OrsBinaryOf(OrsDefinition()), kOrsDefinitionBytes);
    EXPECT_EQ(OrsJsonOf(OrsDefinition()), kOrsDefinitionJson);
    OrsBinaryRoundTrip<ItemDefinition>(kOrsDefinitionBytes);
    OrsJsonRoundTrip<ItemDefinition>(kOrsDefinitionJson);
    OrsExpectEveryTruncationFails<ItemDefinition>(kOrsDefinitionBytes);

    EXPECT_EQ(OrsBinaryOf(OrsItem()), kOrsItemBytes);
    EXPECT_EQ(OrsJsonOf(OrsItem()), kOrsItemJson);
    const ItemInstance item = OrsBinaryRoundTrip<ItemInstance>(kOrsItemBytes);
    EXPECT_EQ(item.definition.definitionId, 4);
    // The full definition is not rebuilt from an item: the id comes back, and the text that the
    // sample had set to "A" is empty.
    EXPECT_TRUE(item.definition.wideText.IsEmpty());
    EXPECT_EQ(item.durabilityType, 2);
    OrsJsonRoundTrip<ItemInstance>(kOrsItemJson);
    OrsExpectEveryTruncationFails<ItemInstance>(kOrsItemBytes);

    // The short form is the location id alone, in both forms.
    EXPECT_EQ(OrsBinaryOf(OrsItem(), kOrsShort), OrsLe(6, 4));
    EXPECT_EQ(OrsJsonOf(OrsItem(), kOrsShort), "[6]");
}

TEST(OnlineRecordsSerial, UnknownDurabilityReadsAsNone)
{
    std::string bytes = kOrsItemBytes;
    // The offset is the sum of the fields in front of the durability byte: instance id 8, version
    // 8, definition id 4, owner 8 and value 8, which makes 36. It must follow a change to any of
    // those widths.
    bytes[8 + 8 + 4 + 8 + 8] = 9;
    const NetworkArray<char> buffer = OrsBuffer(bytes);
    OrsBinaryReader in(buffer);
    ItemInstance item;
    db::CaptureSink capture;
    ASSERT_TRUE(item.ReadBinary(kOrsFull, in));
    EXPECT_EQ(item.durabilityType, -1);
    // The last field still arrives as 8, so the unknown byte was consumed and the fields after it
    // stayed in step.
    EXPECT_EQ(item.lastValue64, 8);
    EXPECT_EQ(LinesStarting(capture, "").size(), 1u);

    // -1 has no byte of its own: such an item cannot be written in binary.
    OrsBinaryWriter out;
    EXPECT_FALSE(ItemInstance().WriteBinary(kOrsFull, out));
}

TEST(OnlineRecordsSerial, ItemPairListsInBothForms)
{
    NetworkArray<ItemsByProfileIDPair> pairs;
    ItemsByProfileIDPair pair;
    pair.profileId = 12;
    pair.items.PushBack(OrsItem());
    pairs.PushBack(pair);
    // A pair without items must still take its place in the list, with id -1 and an item count of
    // 0.
    pairs.PushBack(ItemsByProfileIDPair());

    OrsBinaryWriter out;
    ASSERT_TRUE(Corvex::WriteItemsByProfileIDPairArray(kOrsFull, out, pairs));
    const std::string bytes(out.GetData(), out.GetSize());
    EXPECT_EQ(bytes, OrsLe(2, 2) + OrsLe(12, 8) + OrsLe(1, 2) + kOrsItemBytes + OrsLe(~0ull, 8) + OrsLe(0, 2));
    const NetworkArray<char> buffer = OrsBuffer(bytes);
    OrsBinaryReader in(buffer);
    // Begins with three pairs while the input holds two. Appending would give five and overwriting
    // in place would leave a stale third, so a count of 2 proves that the old content is gone.
    NetworkArray<ItemsByProfileIDPair> binaryRead;
    binaryRead.PushBack(pair); // emptied first
    binaryRead.PushBack(pair);
    binaryRead.PushBack(pair);
    ASSERT_TRUE(Corvex::ReadItemsByProfileIDPairArray(kOrsFull, in, binaryRead));
    ASSERT_EQ(binaryRead.Count(), 2u);
    EXPECT_EQ(binaryRead[0].items.Count(), 1u);
    EXPECT_EQ(binaryRead[1].profileId, -1);
    EXPECT_TRUE(binaryRead[1].items.IsEmpty());

    OrsJsonWriter text;
    bool outer = true;
    ASSERT_TRUE(text.BeginArray(outer));
    ASSERT_TRUE(Corvex::WriteItemsByProfileIDPairArray(kOrsFull, text, pairs));
    ASSERT_TRUE(text.EndArray(outer));
    const std::string json(text.GetData(), text.GetSize());
    EXPECT_EQ(json, "[[[12,[" + kOrsItemJson + "]],[-1,[]]]]");
    // As with the maps, the outer brackets are cut off so that reading begins at the list itself.
    OrsJsonReader jsonIn(json.data() + 1, static_cast<uint32_t>(json.size() - 2), true);
    NetworkArray<ItemsByProfileIDPair> jsonRead;
    ASSERT_TRUE(Corvex::ReadItemsByProfileIDPairArray(jsonIn, jsonRead, kOrsFull));
    ASSERT_EQ(jsonRead.Count(), 2u);
    ASSERT_EQ(jsonRead[0].items.Count(), 1u);
    EXPECT_EQ(jsonRead[0].items[0].lastValue64, 8);

    // An item count far beyond the bytes left is refused before it grows.
    const NetworkArray<char> hostile = OrsBuffer(OrsLe(1, 2) + OrsLe(12, 8) + OrsLe(0xFFFF, 2) + OrsLe(6, 4));
    OrsBinaryReader hostileIn(hostile);
    NetworkArray<ItemsByProfileIDPair> hostileRead;
    EXPECT_FALSE(Corvex::ReadItemsByProfileIDPairArray(kOrsFull, hostileIn, hostileRead));
    // The outer count of 1 is honest, so the pair is added before its claim of 65535 items is
    // refused. The failed read therefore leaves one pair with an empty item list.
    ASSERT_EQ(hostileRead.Count(), 1u);
    EXPECT_TRUE(hostileRead[0].items.IsEmpty());
}

} // namespace

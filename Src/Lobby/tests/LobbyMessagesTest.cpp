/*
 * Checks the lobby's message writers and readers against bytes put together by hand and against
 * each other. Small helpers build the expected bytes field by field, and the Sample functions
 * build the records that should produce those same bytes, so a helper and its sample have to be
 * changed together. Some tests compare written bytes exactly, others take a game description
 * through building, reading and applying, and others feed cut, oversized or inconsistent buffers
 * to the readers, which must return false. An empty vector from a writer or builder means that it
 * refused. The tests share no state.
 */
#include "Src/Lobby/LobbyMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Text(const char* letters)
{
    return Bytes(letters, letters + std::strlen(letters));
}

// Takes an int64_t so that negative counts and unsigned values above the int32_t range can both be
// passed without a narrowing error. The cast keeps the low 32 bits and the lowest byte goes first:
// I32(-1) gives four bytes of FF, and I32(0x01020304) gives 4, 3, 2, 1.
Bytes I32(int64_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes I64(uint64_t v)
{
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// The count in front is in characters, not bytes, and no terminator follows: "hi" becomes 2, 0, 0,
// 0, then 'h', 0, 'i', 0. Padding each character with a zero byte gives the right UTF-16 unit only
// for ASCII input.
Bytes Wide(const char* ascii)
{
    Bytes out = I32(static_cast<int64_t>(std::strlen(ascii)));
    for (const char* c = ascii; *c; ++c) {
        out.push_back(static_cast<uint8_t>(*c));
        out.push_back(0);
    }
    return out;
}

// One byte per letter behind the count, so "orc" takes 4 + 3 = 7 bytes.
Bytes Narrow(const char* text)
{
    return Cat({I32(static_cast<int64_t>(std::strlen(text))), Text(text)});
}

// A force name and five colours, the defaults unless given.
Bytes Colour(const char* force = "", uint32_t primary = TeamColour::kDefaultColour)
{
    Bytes out = Wide(force);
    out = Cat({out, I32(primary)});
    // Starts at 1 because the primary colour is already written. With an empty force name the
    // whole record is 4 + 5 * 4 = 24 bytes.
    for (int i = 1; i < 5; ++i) out = Cat({out, I32(TeamColour::kDefaultColour)});
    return out;
}

// The bytes of SamplePlayer in field order: name, peer id, user id, type, the flag for a chosen
// team colour, the colours, team, race and two closing flags. The colours are there although their
// flag is 0, because the record keeps them in either case. Only the type can be varied, which
// gives a test a record that is wrong in that one byte.
Bytes PlayerBytes(uint8_t type = 2)
{
    return Cat({Wide("A"), I64(0x1122334455667788ull), I64(9), {type}, {0}, Colour(), {1}, Narrow("orc"), {1}, {0}});
}

// Has to agree with PlayerBytes() value for value. Fields that are not set here rely on the
// record's defaults, which the expected bytes show as 0.
LobbyPlayerRecord SamplePlayer()
{
    LobbyPlayerRecord player;
    player.name = u"A";
    player.peerId = 0x1122334455667788ull;
    player.userId = 9;
    player.type = 2;
    player.team = 1;
    player.race = "orc";
    player.randomRaceResolved = true;
    return player;
}

// Options are stored as two columns, not as pairs: first the second member of each option, then
// the first member of each. One option {5, 2} gives 1, 2, 5, and two options give 2, 2, 2, 5, 6.
// Team type, team count and a list of one win condition follow. A count above the limit still gets
// a complete body, so the count alone is what a reader can object to.
Bytes SettingsBytes(int32_t optionCount = 1)
{
    Bytes out = I32(optionCount);
    for (int32_t i = 0; i < optionCount; ++i) out = Cat({out, I32(2)});
    for (int32_t i = 0; i < optionCount; ++i) out = Cat({out, I32(5 + i)});
    return Cat({out, I32(2), I32(2), I32(1), I32(7)});
}

// Writing this record must give SettingsBytes() with its default of one option, so neither can
// change on its own.
LobbyGameSettingsRecord SampleSettings()
{
    LobbyGameSettingsRecord settings;
    settings.options = {{5, 2}};
    settings.teamType = 2;
    settings.teamCount = 2;
    settings.winConditions = {7};
    return settings;
}

// A scenario that carries its checksum, so writing it reads no file.
ScenarioInfo SampleScenario()
{
    ScenarioInfo scenario;
    scenario.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
    scenario.SetMaxPlayers(2);
    scenario.SetModName("zubr");
    scenario.SetPath("Data:Scenarios/MP/ford.sgb");
    scenario.SetChecksum(ScenarioChecksum::FromCrc(0xCAFEF00D));
    return scenario;
}

// A badge or banner whose pixels count up, so a wrong expansion shows.
template <class Picture>
std::shared_ptr<Picture> PatternPicture(std::unique_ptr<Picture> picture)
{
    uint8_t* pixels = picture->GetPixelData();
    // i * 7 alone would repeat every 256 bytes, and a run copied from the wrong place could go
    // unnoticed. Adding i / 256 shifts each run by one: byte 0 is 0, while byte 256 is 1792 + 1 =
    // 1793, which the cast turns into 1.
    for (size_t i = 0; i < picture->GetPixelDataSize(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return std::shared_ptr<Picture>(std::move(picture));
}

// A tag is its four letters read as a little-endian number, so the first letter sits in the lowest
// byte and the fourth in the highest. A buffer too short to hold four letters gives tag 0.
TEST(LobbyMessages, TagsAreTheLettersInReadingOrder)
{
    EXPECT_EQ(kLobbyMsgWelcome & 0xFF, uint32_t{'L'});
    EXPECT_EQ(kLobbyMsgWelcome >> 24, uint32_t{'E'});
    const Bytes start = WriteLobbyMsgBadgeTransfer();
    EXPECT_EQ(start, Text("LBSB"));
    EXPECT_EQ(GetLobbyMsgTag(start), kLobbyMsgBadgeTransfer);
    EXPECT_EQ(GetLobbyMsgTag(Text("LBS")), 0u);
}

// Pins the exact layout. A round trip would still pass if a writer and its reader changed in the
// same way; a comparison with bytes built by hand fails as soon as the writer changes.
TEST(LobbyMessages, GoldenBytes)
{
    // Only the message is set, so the flag is written as 0 and the other text as a bare count of
    // 0.
    LobbyChatRecord chat;
    chat.message = u"hi";
    LobbyBadgeRecord noPictures;
    const struct {
        const char* name;
        Bytes written;
        Bytes expected;
    } cases[] = {
        {"badge transfer", WriteLobbyMsgBadgeTransfer(), Text("LBSB")},
        {"ready", WriteLobbyMsgReadyToStart(0x01020304), Cat({Text("LBRS"), {4, 3, 2, 1}})},
        {"chat", WriteLobbyMsgChat(chat), Cat({Text("LBCH"), {0}, Wide(""), Wide("hi")})},
        {"game start, nobody", WriteLobbyMsgGameStart({}), Cat({Text("LBGS"), I32(0)})},
        {"game start", WriteLobbyMsgGameStart({SamplePlayer()}), Cat({Text("LBGS"), I32(1), PlayerBytes()})},
        {"settings", WriteLobbyMsgGameInfo(SampleSettings()), Cat({Text("LBUI"), SettingsBytes()})},
        {"player", WriteLobbyMsgPlayerUpdate(3, SamplePlayer()), Cat({Text("LBUP"), I32(3), PlayerBytes()})},
        {"request", WriteLobbyMsgRequestPlayerUpdate(1, SamplePlayer()), Cat({Text("LBRP"), I32(1), PlayerBytes()})},
        // Without pictures the badge record ends in two zero bytes.
        {"badge, no pictures", WriteLobbyMsgPlayerBadge(2, noPictures),
         Cat({Text("LBPB"), I32(2), {0}, Colour(), {0, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected);
    }
}

TEST(LobbyMessages, PlayerRecordCarriesEveryField)
{
    GameInfoPlayer slot;
    slot.name = u"Grimm";
    // Uses the upper half of the 64 bits, so a cut to 32 bits anywhere on the way would show: the
    // key would come back as 7.
    slot.peerKey = 0xFFFFFFFF00000007ull;
    slot.userId = 42;
    slot.type = PlayerType::RemoteAI;
    slot.teamColour = std::make_shared<TeamColour::UserChoice>();
    slot.teamColour->GetUnitCustomization().SetForceName(u"Ash");
    slot.teamColour->GetUnitCustomization().SetColour(TeamColour::Trim, 0xFF123456);
    slot.team = 3;
    slot.race = "dwarf";
    slot.randomRace = true;
    slot.ready = true;

    LobbyMsgPlayerUpdate read;
    ASSERT_TRUE(ReadLobbyMsgPlayerUpdate(WriteLobbyMsgPlayerUpdate(5, LobbyPlayerRecord::FromPlayer(slot)), read));
    EXPECT_EQ(read.slot, 5);
    GameInfoPlayer copy;
    read.player.ApplyTo(copy);
    EXPECT_EQ(copy.name, slot.name);
    EXPECT_EQ(copy.peerKey, slot.peerKey);
    EXPECT_EQ(copy.userId, slot.userId);
    EXPECT_EQ(copy.type, slot.type);
    ASSERT_NE(copy.teamColour, nullptr);
    EXPECT_TRUE(copy.teamColour->GetUnitCustomization().Equals(slot.teamColour->GetUnitCustomization()));
    EXPECT_EQ(copy.team, 3u);
    EXPECT_EQ(copy.race, "dwarf");
    EXPECT_TRUE(copy.randomRace);
    EXPECT_TRUE(copy.ready);

    // Without a choice the record still carries the default colours.
    slot.teamColour.reset();
    const LobbyPlayerRecord bare = LobbyPlayerRecord::FromPlayer(slot);
    EXPECT_FALSE(bare.hasTeamColour);
    EXPECT_TRUE(bare.teamColour.Equals(TeamColour::UnitCustomization()));
    // copy still holds the colours applied above, so this shows that ApplyTo clears the pointer
    // when the flag is off and does not leave the earlier choice in place.
    bare.ApplyTo(copy);
    EXPECT_EQ(copy.teamColour, nullptr);
}

// Follows what a joining machine depends on: the Build functions take everything from one
// GameInfo, and the settings that are read back are applied to an empty GameInfo and compared with
// the first.
TEST(LobbyMessages, WelcomeAndScenarioRoundTripThroughAGameDescription)
{
    GameInfo info;
    info.CopyScenarioInfo(SampleScenario());
    // Above the int32_t maximum of 2147483647, so the seed shows that the top bit survives. The
    // check casts the field back to unsigned for that reason.
    info.SetRandomSeed(0x80000001u);
    info.SetOptions({{5, 2}, {6, 1}});
    info.SetTeamType(TeamType::ChosenTeams, 2);
    info.SetWinConditions({7, 8});
    info.SetPlayerCount(2);
    info.GetPlayer(0).type = PlayerType::Human;
    info.GetPlayer(0).name = u"Host";
    info.GetPlayer(1).type = PlayerType::Missing;

    LobbyMsgWelcome welcome;
    ASSERT_TRUE(ReadLobbyMsgWelcome(BuildLobbyMsgWelcome(info), welcome));
    EXPECT_EQ(static_cast<uint32_t>(welcome.randomSeed), 0x80000001u);
    EXPECT_TRUE(welcome.scenario.IsSame(info.GetScenarioInfo()));
    EXPECT_TRUE(welcome.scenario.GetChecksum() == info.GetScenarioInfo().GetChecksum());
    ASSERT_EQ(welcome.players.size(), 2u);
    EXPECT_EQ(welcome.players[0].name, u"Host");
    EXPECT_EQ(welcome.players[1].type, static_cast<uint8_t>(PlayerType::Missing));

    GameInfo joined;
    welcome.settings.ApplyTo(joined);
    EXPECT_EQ(joined.GetOptions(), info.GetOptions());
    EXPECT_EQ(joined.GetTeamType(), TeamType::ChosenTeams);
    EXPECT_EQ(joined.GetNumTeams(), 2u);
    EXPECT_EQ(joined.GetWinConditions(), info.GetWinConditions());

    LobbyMsgScenario scenario;
    ASSERT_TRUE(ReadLobbyMsgScenario(BuildLobbyMsgScenario(info), scenario));
    EXPECT_TRUE(scenario.scenario.IsSame(info.GetScenarioInfo()));
    EXPECT_EQ(scenario.settings.winConditions, info.GetWinConditions());
    EXPECT_EQ(scenario.players.size(), 2u);

    LobbyMsgGameStart start;
    ASSERT_TRUE(ReadLobbyMsgGameStart(BuildLobbyMsgGameStart(info), start));
    EXPECT_EQ(start.players.size(), 2u);

    // Builders refuse what a message cannot carry.
    EXPECT_TRUE(BuildLobbyMsgPlayerUpdate(info, 2).empty());
    // With two players, slots 0 and 1 exist and 2 is the first index past them.
    EXPECT_TRUE(BuildLobbyMsgPlayerBadge(info, 2).empty());
    info.SetOptions(std::vector<GameOption>(kLobbyMaxOptions + 1, GameOption{1, 0}));
    // GameInfo may limit what it keeps, so the builders are put to the test only if the oversized
    // list was really stored.
    if (info.GetOptions().size() > kLobbyMaxOptions) {
        EXPECT_TRUE(BuildLobbyMsgGameInfo(info).empty());
        EXPECT_TRUE(BuildLobbyMsgWelcome(info).empty());
    }
}

TEST(LobbyMessages, BadgeAndBannerRoundTrip)
{
    GameInfo info;
    info.SetPlayerCount(1);
    GameInfoPlayer& slot = info.GetPlayer(0);
    slot.badge = PatternPicture(TeamColour::NewBadge(TeamColour::kBadgeWidth, TeamColour::kBadgeHeight));
    slot.banner = PatternPicture(TeamColour::NewBanner(TeamColour::kBannerWidth, TeamColour::kBannerHeight));

    const Bytes bytes = BuildLobbyMsgPlayerBadge(info, 0);
    LobbyMsgPlayerBadge read;
    ASSERT_TRUE(ReadLobbyMsgPlayerBadge(bytes, read));
    EXPECT_EQ(read.slot, 0);
    EXPECT_FALSE(read.badge.hasTeamColour);
    ASSERT_NE(read.badge.badge, nullptr);
    ASSERT_NE(read.badge.banner, nullptr);
    EXPECT_NE(read.badge.badge, slot.badge); // pictures of the record's own
    EXPECT_EQ(read.badge.banner->GetHeight(), TeamColour::kBannerHeight);
    using PicturePair = std::pair<const TeamColour::Badge*, const TeamColour::Badge*>;
    for (const auto& [sent, got] : {PicturePair{slot.badge.get(), read.badge.badge.get()},
                                    PicturePair{slot.banner.get(), read.badge.banner.get()}}) {
        // memcmp reads the sent length from both buffers, so the sizes have to agree first; ASSERT
        // leaves the test before a shorter buffer would be read past its end.
        ASSERT_EQ(got->GetPixelDataSize(), sent->GetPixelDataSize());
        EXPECT_EQ(std::memcmp(got->GetPixelData(), sent->GetPixelData(), sent->GetPixelDataSize()), 0);
    }
}

TEST(LobbyMessages, TooLongToSendIsNotSent)
{
    LobbyChatRecord chat;
    chat.message.assign(kLobbyMsgMaxPayload / 2, u'x'); // plus its count: over the limit
    EXPECT_TRUE(WriteLobbyMsgChat(chat).empty());
    // Eight characters fewer free 16 bytes. The flag, the empty text's count and the message's own
    // count need 1 + 4 + 4 = 9, or 13 with the tag, so the message fits again.
    chat.message.resize(kLobbyMsgMaxPayload / 2 - 8);
    EXPECT_FALSE(WriteLobbyMsgChat(chat).empty());
    // Long texts are cut on reading.
    LobbyChatRecord read;
    ASSERT_TRUE(ReadLobbyMsgChat(WriteLobbyMsgChat(chat), read));
    // The read still succeeds: the surplus is dropped, and the text ends one character below the
    // capacity.
    EXPECT_EQ(read.message.size(), kLobbyTextCapacity - 1);
}

// Every reader over one buffer: the tag it reads and whether it read.
using AnyReader = std::function<bool(LobbyMsgBytes)>;

// Gives the readers one common signature by wrapping each in a lambda that reads into a fresh
// record and throws it away, so one call cannot influence the next. A new message type needs an
// entry here and one in OneValidMessageOfEachTag; the two lists are matched by tag, not by
// position.
std::vector<std::pair<uint32_t, AnyReader>> AllReaders()
{
    return {
        {kLobbyMsgWelcome,
         [](LobbyMsgBytes b) {
             LobbyMsgWelcome m;
             return ReadLobbyMsgWelcome(b, m);
         }},
        {kLobbyMsgPlayerUpdate,
         [](LobbyMsgBytes b) {
             LobbyMsgPlayerUpdate m;
             return ReadLobbyMsgPlayerUpdate(b, m);
         }},
        {kLobbyMsgPlayerBadge,
         [](LobbyMsgBytes b) {
             LobbyMsgPlayerBadge m;
             return ReadLobbyMsgPlayerBadge(b, m);
         }},
        {kLobbyMsgGameInfo,
         [](LobbyMsgBytes b) {
             LobbyGameSettingsRecord m;
             return ReadLobbyMsgGameInfo(b, m);
         }},
        {kLobbyMsgScenario,
         [](LobbyMsgBytes b) {
             LobbyMsgScenario m;
             return ReadLobbyMsgScenario(b, m);
         }},
        {kLobbyMsgRequestPlayerUpdate,
         [](LobbyMsgBytes b) {
             LobbyMsgPlayerUpdate m;
             return ReadLobbyMsgRequestPlayerUpdate(b, m);
         }},
        {kLobbyMsgGameStart,
         [](LobbyMsgBytes b) {
             LobbyMsgGameStart m;
             return ReadLobbyMsgGameStart(b, m);
         }},
        {kLobbyMsgChat,
         [](LobbyMsgBytes b) {
             LobbyChatRecord m;
             return ReadLobbyMsgChat(b, m);
         }},
        {kLobbyMsgReadyToStart,
         [](LobbyMsgBytes b) {
             int32_t m = 0;
             return ReadLobbyMsgReadyToStart(b, m);
         }},
        {kLobbyMsgBadgeTransfer, [](LobbyMsgBytes b) { return ReadLobbyMsgBadgeTransfer(b); }},
    };
}

// Player lists, texts and a picture are filled in, so that cutting these messages short also hits
// the inside of counts, strings, player records and compressed pixels, not just fixed fields.
std::vector<Bytes> OneValidMessageOfEachTag()
{
    LobbyMsgWelcome welcome;
    welcome.settings = SampleSettings();
    welcome.scenario = SampleScenario();
    welcome.players = {SamplePlayer()};
    LobbyMsgScenario scenario;
    scenario.scenario = SampleScenario();
    scenario.players = {SamplePlayer(), SamplePlayer()};
    LobbyBadgeRecord badge;
    badge.badge = PatternPicture(TeamColour::NewBadge(TeamColour::kBadgeWidth, TeamColour::kBadgeHeight));
    LobbyChatRecord chat{true, u"Bo", u"psst"};
    return {WriteLobbyMsgWelcome(welcome),
            WriteLobbyMsgPlayerUpdate(1, SamplePlayer()),
            WriteLobbyMsgPlayerBadge(1, badge),
            WriteLobbyMsgGameInfo(SampleSettings()),
            WriteLobbyMsgScenario(scenario),
            WriteLobbyMsgRequestPlayerUpdate(0, SamplePlayer()),
            WriteLobbyMsgGameStart({SamplePlayer()}),
            WriteLobbyMsgChat(chat),
            WriteLobbyMsgReadyToStart(1),
            WriteLobbyMsgBadgeTransfer()};
}

TEST(LobbyMessages, EachReaderTakesOnlyItsOwnTagAndOnlyWholePayloads)
{
    const auto readers = AllReaders();
    for (const Bytes& message : OneValidMessageOfEachTag()) {
        ASSERT_GE(message.size(), kLobbyMsgTagSize);
        const uint32_t tag = GetLobbyMsgTag(message);
        SCOPED_TRACE(std::string(message.begin(), message.begin() + 4));
        for (const auto& [readerTag, read] : readers) {
            // Ten readers meet ten messages, and for each message just the reader with the
            // matching tag may succeed.
            EXPECT_EQ(read(message), readerTag == tag);
            if (readerTag != tag) continue;
            // Trailing bytes are not the reader's business.
            Bytes longer = message;
            longer.push_back(0xEE);
            EXPECT_TRUE(read(longer));
            // Every cut short of the whole message fails, before and after
            // the tag.
            for (size_t size = 0; size < message.size(); ++size) {
                if (size == kLobbyMsgTagSize && tag == kLobbyMsgBadgeTransfer) continue;
                // The view ends after size bytes, but the rest of the message still lies behind it
                // in memory. A reader that ignored the length would find valid data there and
                // succeed, which this check would catch.
                EXPECT_FALSE(read(LobbyMsgBytes(message.data(), size))) << "cut at " << size;
            }
        }
    }
}

// The caller's message must survive a failed read. The first buffer has the right tag, a flag and
// one text but stops before the message's count; the second carries another message's tag.
TEST(LobbyMessages, FailedReadLeavesTheRecordAlone)
{
    LobbyChatRecord chat{false, u"", u"kept"};
    EXPECT_FALSE(ReadLobbyMsgChat(Cat({Text("LBCH"), {1}, Wide("x")}), chat)); // no text
    EXPECT_EQ(chat.message, u"kept");
    EXPECT_FALSE(ReadLobbyMsgChat(Text("LBSB"), chat));
    EXPECT_EQ(chat.message, u"kept");
}

// Each buffer goes to all readers. Those with another tag turn it away for that alone, so the
// answer that matters comes from the reader whose tag matches. Several buffers are complete apart
// from the value named, such as nine full player records behind a count of 9 or a full record
// behind slot 8, so running out of bytes cannot be what makes them fail.
TEST(LobbyMessages, HostileInputIsRefused)
{
    // Width, height and expanded size of a badge: 64 * 64 pixels of 4 bytes each make 16384 bytes.
    const Bytes picture64 = Cat({I32(64), I32(64), I32(64 * 64 * 4)});
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"option count 11", Cat({Text("LBUI"), SettingsBytes(11)})},
        {"option count -1", Cat({Text("LBUI"), I32(-1)})},
        {"team type 4", Cat({Text("LBUI"), I32(0), I32(4), I32(2), I32(0)})},
        {"team count 9", Cat({Text("LBUI"), I32(0), I32(2), I32(9), I32(0)})},
        {"win conditions past the end", Cat({Text("LBUI"), I32(0), I32(2), I32(2), I32(200), I32(1)})},
        {"win-condition count huge", Cat({Text("LBUI"), I32(0), I32(2), I32(2), I32(0x7FFFFFFF)})},
        {"player count 9",
         [] {
             Bytes nine = Cat({Text("LBGS"), I32(9)});
             for (int i = 0; i < 9; ++i) nine = Cat({nine, PlayerBytes()});
             return nine;
         }()},
        {"player count -1", Cat({Text("LBGS"), I32(-1)})},
        {"player count huge", Cat({Text("LBGS"), I32(0x7FFFFFFF)})},
        {"slot 8", Cat({Text("LBUP"), I32(8), PlayerBytes()})},
        {"slot -1", Cat({Text("LBRP"), I32(-1), PlayerBytes()})},
        {"player type 8", Cat({Text("LBUP"), I32(0), PlayerBytes(8)})},
        {"name longer than the message", Cat({Text("LBCH"), {0}, I32(0x7FFFFFFF)})},
        {"badge 65 wide", Cat({Text("LBPB"), I32(0), {0}, Colour(), {1}, I32(65), I32(64), I32(65 * 64 * 4)})},
        {"badge pixel bytes short", Cat({Text("LBPB"), I32(0), {0}, Colour(), {1}, I32(64), I32(64), I32(100)})},
        {"banner of badge size", Cat({Text("LBPB"), I32(0), {0}, Colour(), {0}, {1}, picture64})},
        {"compressed length huge", Cat({Text("LBPB"), I32(0), {0}, Colour(), {1}, picture64, I32(0x7FFFFFFF)})},
        {"compressed length negative", Cat({Text("LBPB"), I32(0), {0}, Colour(), {1}, picture64, I32(-4)})},
        {"compressed bytes garbage",
         Cat({Text("LBPB"), I32(0), {0}, Colour(), {1}, picture64, I32(4), {1, 2, 3, 4}, {0}})},
    };
    const auto readers = AllReaders();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [tag, read] : readers) EXPECT_FALSE(read(c.bytes));
    }
}

// The compressed block itself is intact and only the header in front of it disagrees, so the
// refusal has to come from comparing the expanded size with the announced one.
TEST(LobbyMessages, PixelsThatExpandToAnotherSizeAreRefused)
{
    // A real badge's block stored under a banner's header expands short.
    LobbyBadgeRecord badge;
    badge.badge = PatternPicture(TeamColour::NewBadge(TeamColour::kBadgeWidth, TeamColour::kBadgeHeight));
    Bytes bytes = WriteLobbyMsgPlayerBadge(0, badge);
    // Tag, slot, colour flag and colours stand before the badge flag: 4 + 4 + 1 + 24 = 33.
    const size_t flagAt = kLobbyMsgTagSize + 4 + 1 + Colour().size();
    ASSERT_EQ(bytes[flagAt], 1);
    Bytes asBanner(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(flagAt));
    // 0 for no badge, 1 for a banner, then a header that announces 64 * 96 * 4 = 24576 bytes. A
    // badge of 64 * 64 expands to 16384.
    asBanner = Cat({asBanner, {0, 1}, I32(64), I32(96), I32(64 * 96 * 4)});
    // The 13 skipped bytes are the badge flag and the three header numbers (1 + 3 * 4), so the
    // copy begins at the compressed length. The last byte, the flag for no banner, is left out
    // because the block now belongs to the banner, which ends the record.
    asBanner.insert(asBanner.end(), bytes.begin() + static_cast<std::ptrdiff_t>(flagAt + 13), bytes.end() - 1);
    LobbyMsgPlayerBadge read;
    EXPECT_FALSE(ReadLobbyMsgPlayerBadge(asBanner, read));
    // The untouched message still reads.
    EXPECT_TRUE(ReadLobbyMsgPlayerBadge(bytes, read));
}

} // namespace

/*
 * Pins down the byte form of a LAN game announcement from both ends. One sample record and its
 * bytes, written out by hand, are the shared reference: the writer has to produce those bytes, the
 * reader has to give the record back, and spoiled copies of either have to be refused. The later
 * tests take a host's own summary through making, writing and reading, and take received bytes on
 * into a game description. The offsets count into the sample bytes, so a change to the sample's
 * texts or lists moves them.
 */
#include "Src/Lobby/LanAnnouncement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Src/Lobby/LobbyLAN.h"

namespace {

LanAnnouncement DuelAnnouncement()
{
    LanAnnouncement a;
    // Eight different bytes, so a wrong byte order or a lost byte shows. The low byte goes first:
    // 08, 07 and so on to 01.
    a.gameId = 0x0102030405060708ull;
    a.joinPort = 6001;
    a.gameName = u"Duel";
    a.maxPlaces = 4;
    a.placesTaken = 2;
    LobbyLANGameSummary& s = a.summary;
    s.version = "1.3.7";
    s.modName = "zubr";
    s.modDisplayName = u"Zubr";
    s.modVersion = "2";
    s.scenarioName = u"Ridge";
    s.observerPlusOpenCount = 1;
    s.observerCount = 1;
    s.devMode = 1;
    s.hasPassword = 0;
    s.options = {GameOption{3, 2}};
    s.winConditions = {{7, LocString(u"Ann")}};
    return a;
}

// DuelAnnouncement's bytes, field by field.
const std::vector<uint8_t> kDuelBytes = {
    'G',  'T',  'L',  'A',  1,                                        // magic, version
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,                   // game id
    0x71, 0x17,                                                       // join port 6001
    4,    'D',  0,    'u',  0,    'e',  0,    'l',  0,                // game name
    5,    '1',  '.',  '3',  '.',  '7',                                // version
    4,    'z',  'u',  'b',  'r',                                      // mod name
    4,    'Z',  0,    'u',  0,    'b',  0,    'r',  0,                // mod display name
    1,    '2',                                                        // mod version
    5,    'R',  0,    'i',  0,    'd',  0,    'g',  0,   'e', 0,      // scenario name
    4,    2,    1,    1,                                              // places, taken, observer places, observers
    0x01,                                                             // flags: developer mode
    1,    3,    0,    0,    0,    2,    0,    0,    0,                // options: (3, 2)
    1,    7,    0,    0,    0,    3,    'A',  0,    'n', 0,   'n', 0, // win conditions: (7, "Ann")
};

// Offsets into kDuelBytes.
constexpr size_t kAtVersion = 4;
// Four bytes of magic and the version at 4 come first. The id then fills 5 to 12, which puts the
// port at 13 and 14.
constexpr size_t kAtId = 5;
constexpr size_t kAtPort = 13;
// A text starts with its length in characters, not bytes: 4 for Duel, whose characters take two
// bytes each and so fill 16 to 23.
constexpr size_t kAtNameLength = 15;
constexpr size_t kAtNameChar = 16;
constexpr size_t kAtVersionChar = 25;
// The version text ends at 29. Lengths included, the mod name takes 30 to 34, its display name 35
// to 43, the mod version 44 and 45, and the scenario name 46 to 56.
constexpr size_t kAtPlaces = 57;
constexpr size_t kAtFlags = 61;
constexpr size_t kAtOptionCount = 62;
constexpr size_t kAtWinCount = 71;
constexpr size_t kAtWinNameLength = 76;

TEST(LanAnnouncement, WritesTheDocumentedBytesAndReadsThemBack)
{
    const std::vector<uint8_t> bytes = WriteLanAnnouncement(DuelAnnouncement());
    // Comparing with bytes written by hand finds a mistake that the writer and the reader share,
    // which a round trip alone would let through.
    EXPECT_EQ(bytes, kDuelBytes);

    LanAnnouncement read;
    ASSERT_TRUE(ReadLanAnnouncement(kDuelBytes, read));
    const LanAnnouncement expected = DuelAnnouncement();
    EXPECT_EQ(read.gameId, expected.gameId);
    EXPECT_EQ(read.joinPort, expected.joinPort);
    EXPECT_EQ(read.gameName, expected.gameName);
    EXPECT_EQ(read.maxPlaces, 4);
    EXPECT_EQ(read.placesTaken, 2);
    EXPECT_EQ(read.summary.version, "1.3.7");
    EXPECT_EQ(read.summary.modName, "zubr");
    EXPECT_EQ(read.summary.modDisplayName, u"Zubr");
    EXPECT_EQ(read.summary.modVersion, "2");
    EXPECT_EQ(read.summary.scenarioName, u"Ridge");
    EXPECT_EQ(read.summary.observerPlusOpenCount, 1);
    EXPECT_EQ(read.summary.observerCount, 1);
    EXPECT_EQ(read.summary.devMode, 1);
    EXPECT_EQ(read.summary.hasPassword, 0);
    EXPECT_EQ(read.summary.options, expected.summary.options);
    EXPECT_EQ(read.summary.winConditions, expected.summary.winConditions);
}

TEST(LanAnnouncement, RefusesEveryShortenedOrLengthenedDatagram)
{
    // Cuts the 83 bytes at every length from 0 to 82, so each field is at some point the one that
    // is missing or cut short.
    for (size_t size = 0; size < kDuelBytes.size(); ++size) {
        SCOPED_TRACE(size);
        LanAnnouncement out;
        // A marker value: it must survive, so the reader may fill the caller's record only once
        // the whole datagram has been accepted.
        out.gameId = 99;
        EXPECT_FALSE(ReadLanAnnouncement(std::span(kDuelBytes.data(), size), out));
        EXPECT_EQ(out.gameId, 99u) << "untouched";
    }
    std::vector<uint8_t> longer = kDuelBytes;
    longer.push_back(0);
    LanAnnouncement out;
    EXPECT_FALSE(ReadLanAnnouncement(longer, out)) << "leftover byte";
}

TEST(LanAnnouncement, RefusesHostileFields)
{
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // The counts are tried in two ways. 17 options are too many in themselves, while 16 would need
    // 128 bytes and only 20 follow the count. In the same way 9 win conditions are too many, and 2
    // run past the end because the bytes stop after the first.
    const Case cases[] = {
        {"other magic", 0, 'X'},
        {"other version", kAtVersion, 2},
        {"name longer than a game name", kAtNameLength, 26},
        {"NUL in a wide text", kAtNameChar, 0},
        {"control character in a narrow text", kAtVersionChar, 0x07},
        {"non-ASCII in a narrow text", kAtVersionChar, 0xC3},
        {"more places than a game has", kAtPlaces, 17},
        {"more taken than places", kAtPlaces + 1, 5},
        {"more observer places than places", kAtPlaces + 2, 5},
        {"more observers than observer places", kAtPlaces + 3, 2},
        {"unknown flag", kAtFlags, 0x04},
        {"too many options", kAtOptionCount, 17},
        {"options claim more than is there", kAtOptionCount, 16},
        {"too many win conditions", kAtWinCount, 9},
        {"win conditions claim more than is there", kAtWinCount, 2},
        {"win condition name too long", kAtWinNameLength, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = kDuelBytes;
        bytes[c.at] = c.value;
        LanAnnouncement out;
        EXPECT_FALSE(ReadLanAnnouncement(bytes, out));
    }
    // An id or a port of 0 names no game.
    for (size_t at : {kAtId, kAtPort}) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = kDuelBytes;
        // The whole field has to be cleared, 8 bytes for the id and 2 for the port. With only its
        // low byte cleared, port 6001 (0x1771) would become 0x1700, which is not 0.
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + (at == kAtId ? 8 : 2)), 0);
        LanAnnouncement out;
        EXPECT_FALSE(ReadLanAnnouncement(bytes, out));
    }
    // Longer than any record can be: refused unread.
    std::vector<uint8_t> huge = kDuelBytes;
    huge.resize(kLanAnnouncementMaxBytes + 1);
    LanAnnouncement out;
    EXPECT_FALSE(ReadLanAnnouncement(huge, out));
}

TEST(LanAnnouncement, WriterRefusesWhatTheReaderWould)
{
    struct Case {
        const char* what;
        void (*spoil)(LanAnnouncement&);
    };
    const Case cases[] = {
        {"id 0", [](LanAnnouncement& a) { a.gameId = 0; }},
        {"port 0", [](LanAnnouncement& a) { a.joinPort = 0; }},
        {"name too long", [](LanAnnouncement& a) { a.gameName.assign(26, u'n'); }},
        {"taken above places", [](LanAnnouncement& a) { a.placesTaken = 5; }},
        {"negative observers", [](LanAnnouncement& a) { a.summary.observerCount = -1; }},
        {"non-ASCII version", [](LanAnnouncement& a) { a.summary.version = "1.\xC3"; }},
        {"too many options", [](LanAnnouncement& a) { a.summary.options.resize(kLanAnnouncementMaxOptions + 1); }},
        {"win condition name too long",
         [](LanAnnouncement& a) { a.summary.winConditions[0].second = LocString(std::u16string(33, u'w')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanAnnouncement a = DuelAnnouncement();
        c.spoil(a);
        // The writer reports a refusal as an empty result. It can't be mistaken for a record,
        // which has at least its magic.
        EXPECT_TRUE(WriteLanAnnouncement(a).empty());
    }
}

// A host's own record may be longer than an announcement carries: it is cut
// to fit, and its counts come from the game description, so it is always
// announced.
TEST(LanAnnouncement, HostRecordIsCutToFit)
{
    LobbyLANGameSummary summary;
    summary.version = "1.3.\x01-and-more-than-fits";
    summary.modName = std::string(40, 'm');
    summary.modDisplayName = std::u16string(40, u'M');
    summary.modVersion = std::string(20, 'v');
    summary.scenarioName = std::u16string(80, u's');
    summary.options.resize(40);
    for (int32_t i = 0; i < 20; ++i) summary.winConditions.emplace_back(i, LocString(std::u16string(40, u'w')));
    summary.observerPlusOpenCount = 7; // stale: the game description decides
    GameInfo info;
    info.SetPlayerCount(3);
    info.GetPlayer(0).type = PlayerType::Human;
    info.GetPlayer(1).type = PlayerType::Missing;
    info.GetPlayer(2).type = PlayerType::AI;

    const LanAnnouncement a = MakeLanAnnouncement(5, 7000, std::u16string(30, u'g'), summary, &info);
    const std::vector<uint8_t> bytes = WriteLanAnnouncement(a);
    // If one text or list were left too long, the writer would return nothing, and if one were cut
    // too short, the size would fall below the bound.
    EXPECT_EQ(bytes.size(), kLanAnnouncementMaxBytes) << "every text and list at its bound";
    LanAnnouncement read;
    ASSERT_TRUE(ReadLanAnnouncement(bytes, read));
    EXPECT_EQ(read.gameName.size(), kLanAnnouncementNameLength);
    EXPECT_EQ(read.summary.version, "1.3.?-and-more-");
    EXPECT_EQ(read.summary.scenarioName.size(), LobbyLANGameSummary::kScenarioNameLength);
    EXPECT_EQ(read.summary.options.size(), kLanAnnouncementMaxOptions);
    ASSERT_EQ(read.summary.winConditions.size(), kLanAnnouncementMaxWinConditions);
    EXPECT_EQ(read.summary.winConditions[0].second.size(), kLanAnnouncementWinConditionNameLength);
    // The three slots above give 2 places with 1 taken. The 7 observer places of the summary would
    // exceed those 2 and be refused, so they are replaced by the count from the slots, 0.
    EXPECT_EQ(read.maxPlaces, 2);
    EXPECT_EQ(read.placesTaken, 1);
    EXPECT_EQ(read.summary.observerPlusOpenCount, 0);
}

TEST(LanAnnouncement, DescriptionTellsGamesApartAndKnowsWhereToJoin)
{
    LobbyLANGameDescription described;
    // The announcement carries only a port. The address is handed in beside the bytes, and the two
    // are joined with a colon to make the host address.
    ASSERT_TRUE(ReadLanGameDescription(kDuelBytes, "127.0.0.9", described));
    const LobbyGameDescription game(std::make_shared<LobbyLANGameDescription>(described));
    EXPECT_EQ(game.GetId(), 0x0102030405060708ull);
    EXPECT_EQ(game.GetGameName(), u"Duel");
    EXPECT_EQ(game.GetMaxPlaces(), 4);
    EXPECT_EQ(game.GetPlacesTaken(), 2);
    EXPECT_EQ(game.GetObserverPlaces(), 1);
    EXPECT_EQ(game.GetScenarioName(), u"Ridge");
    EXPECT_EQ(game.GetHostAddress(), "127.0.0.9:6001");
    EXPECT_EQ(game.GetDevModeFlag(), 1);

    // An announcement without a name keeps the fixed one.
    LanAnnouncement unnamed = DuelAnnouncement();
    unnamed.gameName.clear();
    LobbyLANGameDescription plain;
    // An empty name is allowed on both sides: if the writer refused it, the reader would get no
    // bytes and fail here.
    ASSERT_TRUE(ReadLanGameDescription(WriteLanAnnouncement(unnamed), "127.0.0.9", plain));
    EXPECT_EQ(plain.GetGameName(), u"LobbyLANGameName");

    // Bytes that do not read leave a listed description as it was.
    const std::vector<uint8_t> broken(kDuelBytes.begin(), kDuelBytes.end() - 1);
    EXPECT_FALSE(ReadLanGameDescription(broken, "127.0.0.9", described));
    EXPECT_EQ(described.GetGameName(), u"Duel");
}

} // namespace

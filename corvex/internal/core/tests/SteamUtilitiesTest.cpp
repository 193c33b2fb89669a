#include "corvex/internal/core/SteamUtilities.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempRegistryFile.h"

namespace {

using Corvex::NarrowString;
using Corvex::WideString;

std::string SteamText(const NarrowString& text)
{
    return std::string(text.c_str(), text.Length());
}

// Matches the text anywhere within a captured line, so callers need not know about prefixes or
// what else was logged.
bool SteamLogged(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

const CSteamID kPlayer(12345, 1, 1, 1); // pub/user/12345

class SteamLayerTest : public RegistryFileTest {
protected:
    void SetUp() override { SteamStandIn::SetNotRunning(); }
    void TearDown() override
    {
        SteamAPI_Shutdown();
        SteamStandIn::SetNotRunning();
    }
    // Has to be called before InitSteam(), which otherwise finds no client. The persona name is
    // given as UTF-8 so that the query has to convert it to UTF-16.
    void Run()
    {
        SteamIdentity identity;
        identity.steamId = kPlayer.ConvertToUint64();
        identity.personaName = "Gr\xc3\xa9ta";
        identity.appId = 4570;
        identity.country = "NZ";
        SteamStandIn::SetRunning(identity);
    }
};

TEST_F(SteamLayerTest, WithoutSteamEveryQueryIsEmptyAndNothingIsLocal)
{
    db::CaptureSink sink;
    EXPECT_TRUE(Corvex::InitSteam(false)); // not required: a failure is ignored
    EXPECT_EQ(Corvex::GetLocalSteamID().ConvertToUint64(), 0u);
    // With no client the local ID is zero as well, so a plain comparison would call the zero ID
    // local; it has to be rejected explicitly.
    EXPECT_FALSE(Corvex::IsLocalSteamID(CSteamID()));
    EXPECT_FALSE(Corvex::IsLocalSteamID(kPlayer));
    EXPECT_EQ(Corvex::GetSteamAppID(), 0u);
    EXPECT_TRUE(Corvex::GetSteamIPCountry().IsEmpty());
    EXPECT_TRUE(Corvex::GetSteamPersonaName().IsEmpty());
    EXPECT_FALSE(SteamLogged(sink, "SteamAPI_Init() failed"));

    // The argument decides what a failed start means: with false it is ignored and stays out of
    // the log, with true it returns false and is logged.
    EXPECT_FALSE(Corvex::InitSteam(true));
    EXPECT_TRUE(SteamLogged(sink, "SteamAPI_Init() failed"));
}

TEST_F(SteamLayerTest, RunningSteamAnswersAndItsWarningsAreLogged)
{
    Run();
    ASSERT_TRUE(Corvex::InitSteam(true));
    EXPECT_EQ(Corvex::GetLocalSteamID(), kPlayer);
    EXPECT_TRUE(Corvex::IsLocalSteamID(kPlayer));
    // Adding 1 to the 64-bit form changes only the account number, 12345 to 12346, giving an
    // otherwise identical ID that must not match.
    EXPECT_FALSE(Corvex::IsLocalSteamID(CSteamID(kPlayer.ConvertToUint64() + 1)));
    EXPECT_FALSE(Corvex::IsLocalSteamID(CSteamID()));
    EXPECT_EQ(Corvex::GetSteamAppID(), 4570u);
    EXPECT_EQ(SteamText(Corvex::GetSteamIPCountry()), "NZ");
    EXPECT_EQ(Corvex::GetSteamPersonaName(), u"Gr\u00e9ta");

    db::CaptureSink sink;
    // Emitted after InitSteam(), and the logged line must carry the number passed in front of the
    // text.
    EXPECT_TRUE(SteamStandIn::EmitWarning(1, "low disk"));
    EXPECT_TRUE(SteamLogged(sink, "1 low disk"));
}

// Covers the zero ID again with a successful start: both sides are then zero and equal, yet the
// answer must still be false.
TEST_F(SteamLayerTest, ALoggedOutUserWithoutAnIdIsNotLocal)
{
    SteamIdentity identity; // running, but the user has no valid ID
    SteamStandIn::SetRunning(identity);
    ASSERT_TRUE(Corvex::InitSteam(true));
    EXPECT_FALSE(Corvex::IsLocalSteamID(CSteamID()));
}

// An alias is the exact lower-case prefix followed by the whole 64-bit ID in decimal. Anything
// else gives the zero ID, so a caller cannot tell a bad alias from "/steam/0". Trailing characters
// spoil the whole alias, so "12a" does not become 12, and 2^64 is rejected instead of wrapping
// round to 0.
TEST(SteamIdTextTest, AliasesRoundTripAndOthersGiveTheZeroId)
{
    EXPECT_EQ(Corvex::SteamAliasFromID(CSteamID()), u"/steam/0");
    EXPECT_EQ(Corvex::SteamAliasFromID(CSteamID(UINT64_MAX)), u"/steam/18446744073709551615");
    struct Case {
        const char16_t* alias;
        uint64_t id;
    };
    const Case cases[] = {
        {u"/steam/12345", 12345},
        {u"/steam/18446744073709551615", UINT64_MAX},
        {u"/Steam/12345", 0},
        {u"steam/12345", 0},
        {u"/steam/", 0},
        {u"/steam/12a", 0},
        {u"/steam/18446744073709551616", 0}, // does not fit
        {u"", 0},
    };
    for (const Case& c : cases) {
        // Narrows each char16_t to a char for the trace message, which works because these aliases
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.alias, c.alias + std::char_traits<char16_t>::length(c.alias)));
        EXPECT_EQ(Corvex::SteamIDFromAlias(c.alias).ConvertToUint64(), c.id);
    }
}

// The form is universe/type/account, with ":instance" added only when it says something: a user's
// instance 1 is left out but 2 is shown. For type 8 the bit 0x40000 selects "lobby" over "chat"
// and is removed first, so 0x40001 ends in ":1". Values without a name appear as numbers, and
// universe 200 reads as 200 - 256 = -56.
TEST(SteamIdTextTest, ReadableForms)
{
    struct Case {
        CSteamID id;
        const char* text;
    };
    const Case cases[] = {
        {CSteamID(12345, 1, 1, 1), "pub/user/12345"},
        {CSteamID(12345, 2, 1, 1), "pub/user/12345:2"},
        {CSteamID(7, 0x40000, 1, 8), "pub/lobby/7"},
        {CSteamID(7, 0x40001, 1, 8), "pub/lobby/7:1"},
        {CSteamID(7, 0, 1, 8), "pub/chat/7"},
        {CSteamID(3, 0, 4, 7), "dev/clan/3"},
        {CSteamID(3, 5, 2, 10), "beta/anonuser/3:5"},
        {CSteamID(3, 0, 9, 9), "9/9/3"},
        {CSteamID(3, 0, 200, 15), "-56/15/3"}, // the universe is a signed byte
        {CSteamID(), "invalid/invalid/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SteamText(Corvex::SteamIDToString(c.id)), c.text);
    }
}

TEST(SteamEnumNameTest, KnownUnnamedAndUnknownValues)
{
    struct Case {
        // Lambdas without captures convert to plain function pointers, so overloads for different
        // enum types can share one table.
        const char* (*name)(int32_t);
        int32_t value;
        const char* expected;
        const char* logged; // null: nothing logged
    };
    // The returned text and the logging are separate: 0 gives "0" for three of the enums' cases,
    // but only EResult also reports it as unexpected. Values past the known ones give "?" and a
    // log line.
    const Case cases[] = {
        {[](int32_t v) { return Corvex::SteamEnumName(EResult(v)); }, 1, "OK", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(EResult(v)); }, 3, "NoConnection", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(EResult(v)); }, 56, "PasswordUnset", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(EResult(v)); }, 0, "0", "Unexpected EResult from Steam: 0"},
        {[](int32_t v) { return Corvex::SteamEnumName(EResult(v)); }, 57, "?", "Unexpected EResult from Steam: 57"},
        {[](int32_t v) { return Corvex::SteamEnumName(EChatRoomEnterResponse(v)); }, 0, "0", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(EChatRoomEnterResponse(v)); }, 8, "?",
         "Unexpected EChatRoomEnterResponse from Steam: 8"},
        {[](int32_t v) { return Corvex::SteamEnumName(ELobbyType(v)); }, 0, "0", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(ELobbyType(v)); }, 2, "Public", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(ESteamAPICallFailure(v)); }, -1, "None", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(ESteamAPICallFailure(v)); }, -2, "?",
         "Unexpected ESteamAPICallFailure from Steam: -2"},
        {[](int32_t v) { return Corvex::SteamEnumName(EPersonaState(v)); }, 1, "Online", nullptr},
        {[](int32_t v) { return Corvex::SteamEnumName(EAuthSessionResponse(v)); }, 9, "?",
         "Unexpected EAuthSessionResponse from Steam: 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new sink for each case keeps a line logged by an earlier value from satisfying or
        // spoiling this check.
        db::CaptureSink sink;
        EXPECT_STREQ(c.name(c.value), c.expected);
        if (c.logged != nullptr) {
            EXPECT_TRUE(SteamLogged(sink, c.logged));
        } else {
            EXPECT_FALSE(SteamLogged(sink, "Unexpected"));
        }
    }
}

TEST(SteamFlagTextTest, SetBitsAreNamedWithoutATrailingSlash)
{
    struct Case {
        bool persona;
        uint32_t flags;
        const char* text;
    };
    // Names are joined from the lowest bit up: 0x22 is 0x2 plus 0x20, giving "Status/GameServer".
    // Bits without a name are skipped, so 0x801 gives just "Name", and if no named bit is set the
    // text is "None".
    const Case cases[] = {
        {false, 0x0, "None"},         {false, 0x20, "None"}, // only five bits count
        {false, 0x3, "Entered/Left"}, {false, 0x1F, "Entered/Left/Disconnected/Kicked/Banned"},
        {true, 0x0, "None"},          {true, 0x400, "NameFirstSet"},
        {true, 0x801, "Name"},        {true, 0x22, "Status/GameServer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with old text to show that the functions replace the output rather than append to
        // it.
        NarrowString out("stale");
        if (c.persona) {
            Corvex::PersonaChangeText(c.flags, out);
        } else {
            Corvex::ChatMemberStateChangeText(c.flags, out);
        }
        EXPECT_EQ(SteamText(out), c.text);
    }
}

TEST(SteamReportTest, OnlyFalseConditionsAreLogged)
{
    db::CaptureSink sink;
    Corvex::ReportIfFalse(true, "kept quiet %d", 1);
    // The format must be expanded only once; a second pass would treat the "%s" that came from the
    // argument as another placeholder.
    Corvex::ReportIfFalse(false, "reported %d %s", 2, "%s"); // a "%s" inside a value stays text
    EXPECT_FALSE(SteamLogged(sink, "kept quiet"));
    EXPECT_TRUE(SteamLogged(sink, "reported 2 %s"));
}

} // namespace

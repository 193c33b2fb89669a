/*
 * Checks how lobby input and output event codes map to a name and a traced flag, and that building
 * an event logs a line only when that flag is set. The name lookups supply the expectation, a
 * db::CaptureSink collects what is logged while it lives, and ReceivedLine rebuilds the text to
 * compare with. The last test turns to ownership: a join event must hold its own share of the game
 * it names.
 */
#include "Src/Lobby/LobbyEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Debug/Debug.h"

namespace {

std::string ReceivedLine(const char* name)
{
    return std::string("Lobby - ") + name + " received";
}

TEST(LobbyEvents, NamesAndTraceFlags)
{
    struct Case {
        bool input;
        int32_t code;
        const char* name;
        bool traced;
    };
    // A code without a name must give an empty string, not null, because EXPECT_STREQ tells the
    // two apart. LIE_QuitGamePeer shows that a declared code can be nameless too.
    const Case cases[] = {
        {true, LIE_Initialise, "LIE_Initialise", true},
        {true, LIE_RequestGameUpdate, "LIE_RequestGameUpdate", false},
        {true, LIE_JoinGame, "LIE_JoinGame", true},
        {true, LIE_QuitGamePeer, "", false},
        {true, LIE_SendChat, "LIE_SendChat", false},
        {true, LIE_ClearIgnoreList, "LIE_ClearIgnoreList", false},
        {true, LIE_GetPlayerCompleteStats, "LIE_GetPlayerCompleteStats", true},
        {true, LIE_StopGame, "LIE_StopGame", true},
        {true, LIE_PatchDownloadCancel, "LIE_PatchDownloadCancel", true},
        {true, LIE_TA_SetTeamName, "LIE_TA_SetTeamName", true},
        {true, 63, "", false},
        {true, LIE_Think, "LIE_Think", false},
        {true, LIE_BadgeTransferFinished, "", false},
        {true, -1, "", false},
        {false, LOE_LobbySystemConnectionResult, "LOE_LobbySystemConnectionResult", true},
        {false, LOE_Chat, "LOE_Chat", false},
        {false, LOE_RoomJoinResult, "LOE_RoomJoinResult", true},
        {false, LOE_RoomGameRemoved, "LOE_RoomGameRemoved", false},
        {false, LOE_GamePlayerUpdate, "LOE_GamePlayerUpdate", false},
        {false, LOE_GamePlayerDestroyed, "LOE_GamePlayerDestroyed", true},
        {false, LOE_MapStatus, "LOE_MapStatus", true},
        {false, LOE_Friend_List, "LOE_Friend_List", false},
        {false, LOE_TA_Matching, "LOE_TA_Matching", true},
        {false, LOE_TA_StartAutoMatch, "", false},
        {false, 100, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.input) + " " + std::to_string(c.code));
        const LobbyEventName name = c.input ? LobbyInputEventName(c.code) : LobbyOutputEventName(c.code);
        EXPECT_STREQ(name.name, c.name);
        EXPECT_EQ(name.traced, c.traced);
    }
}

// Every code writes its line at construction exactly when its name is
// traced, and nothing else.
TEST(LobbyEvents, ConstructionTracesTracedNamesOnly)
{
    for (bool input : {true, false}) {
        // The range takes in codes the table above lists as nameless, such as -1 and 63; building
        // those must work and log nothing.
        for (int32_t code = -2; code < 72; ++code) {
            SCOPED_TRACE(std::to_string(input) + " " + std::to_string(code));
            // A fresh sink for each code keeps earlier lines out of Texts(). It is in place before
            // the name lookup, so a lookup that logged would fail the test as well.
            db::CaptureSink sink;
            const LobbyEventName name = input ? LobbyInputEventName(code) : LobbyOutputEventName(code);
            if (input) {
                const LobbyInputEvent event(code);
                EXPECT_EQ(event.GetCode(), code);
            } else {
                const LobbyOutputEvent event(code);
                EXPECT_EQ(event.GetCode(), code);
            }
            if (name.traced) {
                EXPECT_EQ(sink.Texts(), std::vector<std::string>{ReceivedLine(name.name)});
            } else {
                EXPECT_TRUE(sink.Texts().empty());
            }
        }
    }
}

TEST(LobbyEvents, SubclassesTraceOnceWithTheirCode)
{
    // One sink spans the whole test, so the untraced events have to come first and be checked
    // before the traced ones. The final exact comparison would also show a line logged twice.
    db::CaptureSink sink;
    {
        const LobbyInputEvent_Think think;
    }
    {
        const LobbyInputEvent_SendChat chat(kLobbyChatGame, nullptr, u"hi");
    }
    EXPECT_TRUE(sink.Texts().empty());
    {
        const LobbyInputEvent_JoinGame join(LobbyGameDescription(), nullptr, 0);
    }
    {
        const LobbyOutputEvent_GameStart start;
    }
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{ReceivedLine("LIE_JoinGame"), ReceivedLine("LOE_GameStart")}));
}

TEST(LobbyEvents, JoinRequestKeepsItsGameAlive)
{
    LobbyLANGameSummary summary;
    summary.scenarioName = u"Map";
    auto body = std::make_shared<LobbyLANGameDescription>(summary);
    // Taken before the move below empties body; a weak pointer watches the description without
    // keeping it alive.
    std::weak_ptr<LobbyLANGameDescription> watch = body;
    auto handle = std::make_unique<LobbyGameDescription>(std::move(body));
    // The event copies the handle, so the body now has two owners and survives the loss of the
    // first.
    const LobbyInputEvent_JoinGame join(*handle, nullptr, 1);
    handle.reset(); // the game list drops the game
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(join.game.GetScenarioName(), u"Map");
    EXPECT_EQ(join.observe, 1);
}

} // namespace

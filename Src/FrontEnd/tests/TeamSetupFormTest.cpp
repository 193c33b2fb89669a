// The team set-up form against a lobby that writes down its requests: the
// rows a team status shows (the local row's own controls, the others'
// names and races, cleaned), the leader's start button, the ready lock,
// the random race, kicking and inviting, leaving, the search state and the
// chat source, and the screen file's widgets.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include <array>
#include <functional>
#include <utility>

#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamSetupForm.h"
#include "corvex/internal/core/NetworkManager.h"

namespace {

using TeamPosts = std::vector<std::string>;

// Builds one team record for a status. The two flags are stored as 1 or 0, and fields not set
// here, such as inviting, keep the record's own defaults, so a test that needs them sets them
// afterwards.
LobbyTeamMember TeamMember(const std::u16string& name, uint64_t id, bool ready, bool leader = false, int32_t race = 0)
{
    LobbyTeamMember member;
    member.name = name;
    member.profileId = id;
    member.ready = ready ? 1 : 0;
    member.leader = leader ? 1 : 0;
    member.race = race;
    return member;
}

// A typical test opens the screen, hands the form a team status through ReportTeam, then reads the
// result from two sides: the widgets, found by row and part name, and the requests the form sent,
// listed by Posted(). The lobby does not answer a request by itself, so a test that clicks
// something reports the changed status on its own.
class TeamSetupFormTest : public mptest::MultiplayerFormsTest {
protected:
    // The online lobby is needed beside the set-up screen because leaving a team has to end there.
    std::vector<const char*> ExtraScreens() const override { return {"GamespyLobby", "GameSpyTeamSetup"}; }
    void SetUp() override
    {
        MultiplayerFormsTest::SetUp();
        // "herd" has two schemes, so a test can tell that the first one is picked; its race index
        // is 0 and that of "march" is 1.
        services.presets["herd"] = {u"Moss", u"Bark"};
        services.presets["march"] = {u"Iron"};
        app.CreateLobby(Lobby::kGameSpy);
        DeactivateAllScreensAndFlush();
        // With an empty force name the form has to fall back to the race's first scheme, here
        // "Moss".
        SetPreferences("herd", u"");
    }
    // Takes effect only if called before the first team status, since the form reads the
    // preferences then and not again. The pop matches the push, so a second call, as after SetUp,
    // starts from the same table level.
    void SetPreferences(const char* race, const std::u16string& force)
    {
        profile.PushTable("player_preferences");
        LCSetString(profile, "race", race);
        LCSetWString(profile, "force_name", force);
        profile.PopTable();
    }
    GameSpyTeamSetupForm& Form() { return *fe.GetFormAs<GameSpyTeamSetupForm>(); }
    // Closes whatever screen is up before opening, so the table-driven tests can call it once per
    // case whatever screen the previous case ended on.
    void OpenSetup()
    {
        DeactivateAllScreensAndFlush();
        Open("GameSpyTeamSetup");
        UI::ScreenManager::i().Flush();
    }

public:
    // The team with the local player (profile 1) among them.
    void ReportTeam(std::vector<LobbyTeamMember> members, uint64_t local = 1)
    {
        // The event carries a pointer to the record, so the members move into the fixture's field
        // and not into a local that would end with this call.
        team.members = std::move(members);
        Report(LobbyOutputEvent_TA_TeamStatus(&team, local));
    }
    void ReportEvent(const LobbyOutputEvent& event) { Report(event); }

protected:
    // Null when the row or the part does not exist; the helpers below turn that into false, while
    // code that reads a field directly relies on the part being there.
    static UI::Widget* Part(int32_t row, const char* part)
    {
        return UI::ScreenManager::i().FindWidget("GameSpyTeamSetup",
                                                 UI::CustomListBox::SubItemName("lstBoxPlayers", row, part).c_str());
    }
    // False means hidden or absent alike.
    static bool Shown(int32_t row, const char* part)
    {
        return Part(row, part) != nullptr && Part(row, part)->IsShown();
    }
    // Looks at the enabled flag alone, so a part can be usable by this test and still not be
    // shown.
    static bool Usable(int32_t row, const char* part) { return Part(row, part) != nullptr && Part(row, part)->enabled; }
    // For widgets of the screen itself, outside the rows; reads the widget's own visible flag,
    // with a missing widget counting as hidden.
    static bool Visible(const char* widget)
    {
        UI::Widget* w = UI::ScreenManager::i().FindWidget("GameSpyTeamSetup", widget);
        return w != nullptr && w->visible;
    }
    static void ClickPart(int32_t row, const char* part)
    {
        Click("GameSpyTeamSetup", UI::CustomListBox::SubItemName("lstBoxPlayers", row, part).c_str());
    }

    LobbyTeamRecord team;
};

TEST_F(TeamSetupFormTest, TheRowsShowTheTeamAndOnlyTheLocalRowEdits)
{
    OpenSetup();
    EXPECT_EQ(Posted(), TeamPosts{"54"}) << "the team's status asked for";
    // An empty place has no name and an id with all bits set; the inviting flag then marks an
    // invitation under way.
    LobbyTeamMember invited = TeamMember(u"", ~0ull, false);
    invited.inviting = 1;
    // The local player comes second and does not lead, so the local row must be found by profile
    // id 1: taking the first row or the leader's would give slot 0 and not 1.
    ReportTeam({TeamMember(u"Ann", 7, true, true, 1), TeamMember(u"Me", 1, false), invited});
    struct RowCase {
        int32_t row;
        bool shown;
        bool raceCombo;
        bool raceName;
        bool inviting;
        bool kickUsable;
    };
    // Three members are reported, so row 3 lies past the team and must be hidden. No row can be
    // kicked, as the local player is not the leader.
    const RowCase rows[] = {
        {0, true, false, true, false, false},
        {1, true, true, false, false, false},
        {2, true, false, false, true, false},
        {3, false, false, false, false, false},
    };
    for (const RowCase& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(Shown(r.row, "grpRow"), r.shown);
        if (!r.shown) continue;
        EXPECT_EQ(Shown(r.row, "cmbRace"), r.raceCombo);
        EXPECT_EQ(Shown(r.row, "lblRaceName"), r.raceName);
        EXPECT_EQ(Shown(r.row, "lblInviting"), r.inviting);
        EXPECT_EQ(Usable(r.row, "btnKick"), r.kickUsable) << "only a leader kicks";
        // A member's place kicks; an empty one invites.
        EXPECT_EQ(Part(r.row, "btnKick")->text, r.row < 2 ? std::u16string(u"X") : Loc(23282));
        EXPECT_EQ(Usable(r.row, "chkReady"), r.row == 1);
        EXPECT_EQ(Shown(r.row, "cmbColour"), r.row == 1);
    }
    EXPECT_EQ(Part(0, "lblPlayerName")->text, u"Ann");
    EXPECT_EQ(Part(0, "lblRaceName")->text, u"") << "the fake rules' race names are empty";
    EXPECT_FALSE(Shown(2, "lblPlayerName")) << "an empty place shows no name";
    EXPECT_EQ(Form().GetLocalSlot(), 1);
    ASSERT_NE(Part(1, "cmbColour"), nullptr);
    EXPECT_EQ(Form().GetLocalMember().forceName, u"Moss") << "the race's first scheme";
}

TEST_F(TeamSetupFormTest, ANameFromAnotherMachineIsCleanedAndBounded)
{
    OpenSetup();
    // The escape character and U+0085 are dropped, the printable rest of the sequence stays.
    // "Ev[2Jil" is 7 characters, and 13 of the 40 x's fill the name up to 20. The bound counts
    // cleaned characters: cutting the raw name at 20 would leave only 11 x's.
    ReportTeam(
        {TeamMember(u"Me", 1, false, true), TeamMember(u"Ev\x1b[2Jil\u0085" + std::u16string(40, u'x'), 5, false)});
    EXPECT_EQ(Part(1, "lblPlayerName")->text, u"Ev[2Jil" + std::u16string(13, u'x'));
}

TEST_F(TeamSetupFormTest, StartShowsForALeaderWhoseTeamIsReady)
{
    struct Case {
        const char* why;
        bool leader;
        bool meReady;
        bool otherReady;
        bool start;
    };
    const Case cases[] = {
        {"leader, all ready", true, true, true, true},
        {"leader, a member not ready", true, true, false, false},
        {"leader not ready", true, false, true, false},
        {"a member who does not lead", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OpenSetup();
        // The other member leads whenever the local one does not, so the team has one leader in
        // each case. The kick button follows leadership alone, while start also needs both ready
        // flags.
        ReportTeam({TeamMember(u"Me", 1, c.meReady, c.leader), TeamMember(u"Bo", 2, c.otherReady, !c.leader)});
        EXPECT_EQ(Visible("btnStart"), c.start);
        EXPECT_EQ(Usable(1, "btnKick"), c.leader);
    }
}

TEST_F(TeamSetupFormTest, ReadyLocksTheRaceAndSchemeAndRandomHidesTheColours)
{
    OpenSetup();
    ReportTeam({TeamMember(u"Me", 1, false, true), TeamMember(u"Bo", 2, false)});
    EXPECT_TRUE(Usable(0, "cmbRace"));
    EXPECT_TRUE(Usable(0, "cmbColour"));
    ClearPosted();
    ASSERT_TRUE(UI::ScreenManager::i().ClickCheckButton(
        "GameSpyTeamSetup", UI::CustomListBox::SubItemName("lstBoxPlayers", 0, "chkReady").c_str()));
    EXPECT_EQ(Posted(), (TeamPosts{"59", "54"})) << "the status sent, then asked for";
    // The lock is checked once the lobby's status says ready, which the test plays here after the
    // click's two requests.
    ReportTeam({TeamMember(u"Me", 1, true, true), TeamMember(u"Bo", 2, false)});
    EXPECT_FALSE(Usable(0, "cmbRace"));
    EXPECT_FALSE(Usable(0, "cmbColour"));
    EXPECT_FALSE(Usable(0, "btnEditCustomization"));

    // Back to not ready, so that the race drop-down is unlocked for the choice below.
    ReportTeam({TeamMember(u"Me", 1, false, true), TeamMember(u"Bo", 2, false)});
    // Item 3 is random. The scheme parts are then hidden, not merely disabled as they are under
    // the ready lock.
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(
        "GameSpyTeamSetup", UI::CustomListBox::SubItemName("lstBoxPlayers", 0, "cmbRace").c_str(), 3));
    EXPECT_EQ(Form().GetLocalMember().race, 3);
    EXPECT_FALSE(Shown(0, "cmbColour"));
    EXPECT_FALSE(Shown(0, "artTeamColor"));
    EXPECT_FALSE(Shown(0, "btnEditCustomization"));
}

// The local row's swatch shows the scheme's five colours, each in the band
// of its own index (weapons and eyes take theirs in the other order).
TEST_F(TeamSetupFormTest, TheLocalSwatchShowsEachColourAtItsIndex)
{
    // Written before the screen opens, for the race and scheme that the set-up's preferences lead
    // to.
    const std::array<uint32_t, 5> colours = WriteColourScheme("herd", "Moss");
    OpenSetup();
    ReportTeam({TeamMember(u"Me", 1, false, true), TeamMember(u"Bo", 2, false)});
    ASSERT_TRUE(Shown(0, "artTeamColor"));
    UI::ArtLabel swatch(Screen("GameSpyTeamSetup"),
                        UI::CustomListBox::SubItemName("lstBoxPlayers", 0, "artTeamColor").c_str());
    // Pairs of band index and position in the scheme. The last two cross over: 0x3C141 takes
    // colour 4 and 0x3C142 colour 3.
    const std::pair<int32_t, size_t> bands[] = {{0x3C13E, 0}, {0x3C13F, 1}, {0x3C140, 2}, {0x3C141, 4}, {0x3C142, 3}};
    for (const auto& [index, colour] : bands) {
        EXPECT_EQ(swatch.GetRectangleFill(index), colours[colour]) << std::hex << index;
    }
    EXPECT_EQ(Part(0, "lblColorScheme")->text, u"Moss");
}

// A member who joined a party has no race in its record: outside the
// races the local row shows random, not an empty choice.
TEST_F(TeamSetupFormTest, ALocalRaceOutsideTheRacesIsRandom)
{
    OpenSetup();
    // The first status takes the race from the preferences, which would hide the record's own
    // value; the out-of-range races below therefore have to arrive in later ones.
    ReportTeam({TeamMember(u"Bo", 2, false, true), TeamMember(u"Me", 1, false)}); // the preferences' status
    // One value below the range, the first one past random's 3, and one far beyond.
    for (const int32_t race : {-1, 4, 1000}) {
        SCOPED_TRACE(race);
        ReportTeam({TeamMember(u"Bo", 2, false, true), TeamMember(u"Me", 1, false, false, race)});
        EXPECT_EQ(Form().GetLocalMember().race, 3);
        EXPECT_TRUE(Shown(1, "cmbRace"));
        EXPECT_FALSE(Shown(1, "cmbColour"));
    }
}

TEST_F(TeamSetupFormTest, PreferencesLoadOnTheFirstStatusOnly)
{
    SetPreferences("march", u"Iron");
    OpenSetup();
    ClearPosted();
    // The record says race 0, yet the form ends with 1: the preferences win on this first status,
    // and the form sends them on with one "59".
    ReportTeam({TeamMember(u"Me", 1, false, true), TeamMember(u"Bo", 2, false)});
    EXPECT_EQ(Form().GetLocalMember().race, 1);
    EXPECT_EQ(Form().GetLocalMember().forceName, u"Iron");
    EXPECT_EQ(Posted(), TeamPosts{"59"});
    ClearPosted();
    // The same record again now counts as it stands, race 0, and nothing is sent back.
    ReportTeam({TeamMember(u"Me", 1, false, true, 0), TeamMember(u"Bo", 2, false)});
    EXPECT_EQ(Form().GetLocalMember().race, 0) << "the team's record, not the preferences again";
    EXPECT_EQ(Posted(), TeamPosts{});
}

// An empty place is remembered for the invitation: with the platform's
// client its own dialog invites into the party's platform lobby; without
// one (the online client alone, or none) the friends' invitation box opens.
TEST_F(TeamSetupFormTest, KickingAnEmptyPlaceRemembersItForTheInvitation)
{
    struct Case {
        const char* why;
        bool onlineClient;
        bool platform;
    };
    const Case cases[] = {
        {"no online client", false, false},
        {"the online client without the platform", true, false},
        {"the platform's client", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.platform) {
            // The identity has to be in place before SteamAPI_Init, which the case needs to
            // succeed.
            SteamIdentity identity;
            identity.steamId = 76561197960287930ull;
            SteamStandIn::SetRunning(identity);
            ASSERT_TRUE(SteamAPI_Init());
        }
        if (c.onlineClient) Corvex::NetworkManager::Create(Corvex::NetworkSettings(), 0, nullptr);
        SteamAPI_RunCallbacks(); // the party's platform lobby made
        // Taken before the click so that the check below counts only the dialogs this case opens.
        const size_t dialogs = SteamStandIn::GetInviteDialogLobbies().size();
        OpenSetup();
        ReportTeam({TeamMember(u"Me", 1, false, true), TeamMember(u"Bo", 2, false), TeamMember(u"", ~0ull, false)});
        ClearPosted();
        // The same button does both jobs: on Bo's occupied place it sends a kick with the name and
        // slot 1, on the empty place below it stores slot 2 for a later invitation.
        ClickPart(1, "btnKick");
        EXPECT_EQ(Posted(), TeamPosts{"Kick Bo 1"});
        ClearPosted();
        ClickPart(2, "btnKick");
        EXPECT_EQ(Form().GetInviteSlot(), 2);
        EXPECT_EQ(Active("GameSpyTeamInviteBox"), !c.platform);
        EXPECT_EQ(SteamStandIn::GetInviteDialogLobbies().size(), dialogs + (c.platform ? 1u : 0u));
        ClearPosted();
        GetTeamSetupForm()->InvitePlayer(u"Cy");
        // The closing 2 is the slot remembered from the click; the status is asked for again after
        // the invitation.
        EXPECT_EQ(Posted(), (TeamPosts{"Invite Cy 1 2", "54"}));
        // Undone within the loop, so the next case starts without a client or platform left over
        // from this one.
        if (c.onlineClient) Corvex::NetworkManager::Destroy();
        if (c.platform) SteamStandIn::SetNotRunning();
    }
}

TEST_F(TeamSetupFormTest, LeavingEndsInTheOnlineLobby)
{
    struct Case {
        const char* why;
        std::function<void(TeamSetupFormTest&)> leave;
    };
    const Case cases[] = {
        {"cancel", [](TeamSetupFormTest&) { Click("GameSpyTeamSetup", "btnCancel"); }},
        {"escape", [](TeamSetupFormTest&) { Escape(); }},
        {"kicked", [](TeamSetupFormTest& t) { t.ReportEvent(LobbyOutputEvent(LOE_TA_Kicked)); }},
        {"no longer a member", [](TeamSetupFormTest& t) { t.ReportTeam({TeamMember(u"Bo", 2, false)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OpenSetup();
        // The local player must first be seen in the team: the last case then reports a team
        // without profile 1, which counts as having been removed.
        ReportTeam({TeamMember(u"Me", 1, false, true), TeamMember(u"Bo", 2, false)});
        ClearPosted();
        c.leave(*this);
        // The change of screens is carried out by the flush, so the active screens are checked
        // only after it.
        UI::ScreenManager::i().Flush();
        EXPECT_EQ(Posted(), (TeamPosts{"57", "Invitable 1"})) << "left, then invitable in the lobby";
        EXPECT_TRUE(Active("GamespyLobby"));
        EXPECT_FALSE(Active("GameSpyTeamSetup"));
    }
}

TEST_F(TeamSetupFormTest, TheSearchStateFollowsTheButtonsAndTheLobby)
{
    OpenSetup();
    // Both members are ready and the local one leads, which is what makes the start button
    // available to click.
    ReportTeam({TeamMember(u"Me", 1, true, true), TeamMember(u"Bo", 2, true)});
    ClearPosted();
    Click("GameSpyTeamSetup", "btnStart");
    EXPECT_TRUE(Form().IsMatching());
    EXPECT_TRUE(Visible("grpAutoSearch"));
    EXPECT_EQ(Text("GameSpyTeamSetup", "txtTitle"), Loc(23281));
    Click("GameSpyTeamSetup", "btnStop");
    EXPECT_EQ(Posted(), (TeamPosts{"StartTeamSearch 1", "StartTeamSearch 0"}));
    EXPECT_FALSE(Form().IsMatching());
    // 0x101 has low byte 1 and means searching; 0x100 below is not zero, but its low byte is, so
    // the search is off.
    Report(LobbyOutputEvent_TA_Matching(0x101));
    EXPECT_TRUE(Form().IsMatching()) << "the low byte";
    Report(LobbyOutputEvent_TA_Matching(0x100));
    EXPECT_FALSE(Form().IsMatching());
    // The search is switched on again so that the automatch event can be seen to end it.
    Report(LobbyOutputEvent_TA_Matching(1));
    Report(LobbyOutputEvent(LOE_TA_StartAutoMatch));
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(Form().IsMatching());
    EXPECT_TRUE(Active("GameSpyTeamPopup"));
}

TEST_F(TeamSetupFormTest, TheChatSourceSwitchesBetweenTeamAndLobbyChat)
{
    OpenSetup();
    // Source 3 is the team chat, which the form opens with; 0 is the lobby chat.
    EXPECT_EQ(Form().GetChatSource(), 3);
    // Each panel shows or hides whole, the lobby chat's mode drop-down with
    // it (it lies where the team chat's entry field is).
    const char* const teamChat[] = {"lstGameChatDisplay", "txtGameChatEntry", "btnGameSend"};
    const char* const lobbyChat[] = {"lstLobbyChatDisplay", "txtLobbyChatEntry", "btnLobbyChatMode", "btnLobbySend"};
    // The first pass checks the panels as opened and clicks the toggle at its end; the second
    // checks what that click left and does not click again.
    for (const bool teamShown : {true, false}) {
        SCOPED_TRACE(teamShown ? "team chat" : "lobby chat");
        for (const char* widget : teamChat) {
            EXPECT_EQ(Visible(widget), teamShown) << widget;
        }
        for (const char* widget : lobbyChat) {
            EXPECT_EQ(Visible(widget), !teamShown) << widget;
        }
        if (teamShown) {
            EXPECT_EQ(UI::ScreenManager::i().FindWidget("GameSpyTeamSetup", "btnChatSourceToggle")->text, Loc(23023));
            Click("GameSpyTeamSetup", "btnChatSourceToggle");
        }
    }
    EXPECT_EQ(Form().GetChatSource(), 0);
    EXPECT_EQ(UI::ScreenManager::i().FindWidget("GameSpyTeamSetup", "btnChatSourceToggle")->text, Loc(23024));
}

// Opens no form and reports no team: the widgets have to be there from the screen alone.
TEST_F(TeamSetupFormTest, TheScreenFileHoldsEveryWidgetTheFormBinds)
{
    for (const char* widget :
         {"grpPlayerList", "lstBoxPlayers", "txtTitle", "grpAutoSearch", "btnStop", "artAutoSearch", "artGameSpyLogo",
          "btnCancel", "btnStart", "btnChatSourceToggle", "txtLobbyChatEntry", "lstLobbyChatDisplay",
          "btnLobbyChatMode", "btnLobbySend", "txtGameChatEntry", "lstGameChatDisplay", "btnGameSend"}) {
        EXPECT_NE(UI::ScreenManager::i().FindWidget("GameSpyTeamSetup", widget), nullptr) << widget;
    }
    for (const char* part : {"lblPlayerName", "cmbSlotModeName", "cmbRace", "cmbColour", "btnEditCustomization",
                             "chkTeamColorToggle", "lblColorScheme", "artTeamColor", "lblRaceName", "lblInviting",
                             "lblRandom", "btnKick", "btnStats", "chkReady"}) {
        // Row 3 stands for the later rows, whose parts must exist even while no member fills them.
        EXPECT_NE(Part(3, part), nullptr) << part;
    }
}

} // namespace

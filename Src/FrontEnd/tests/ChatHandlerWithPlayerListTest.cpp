// The chat panel with its player list: rows of the room's players with
// their chat states, ratings and sort orders, the friends view, and what
// typing means there (commands, private lines, name completion).
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"

#include "Src/FrontEnd/tests/ChatPanelTestSupport.h"
#include "Src/Lobby/GameSpyPlayerStats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using chattest::ChatRig;
using chattest::Posted;

// Keeps the reported names in order of arrival, so a test can tell which player an activation
// meant and which form of the name was passed.
class RecordingChatListener final : public ChatHandlerWithPlayerList::ChatListener {
public:
    void OnPlayerActivated(UI::CustomListBox&, const std::u16string& name) override { activated.push_back(name); }
    std::vector<std::u16string> activated;
};

// The online lobby form's panel: every player-list widget named.
class PlayerListRig : public ChatRig {
public:
    // Reset and SetActive both post requests to the lobby. The record is cleared afterwards, so a
    // test sees only what its own steps cause.
    PlayerListRig()
        : chat(kLobbyChatRoom, chattest::kScreen, "txtChat", "lstChat", "cmbMode", "lstPlayers", "lblName", "lblIgnore",
               "lblWhisper", "btnIgnore", "btnWhisper", "btnSend", "btnSortName", "btnSortRank", "btnStats", &listener)
    {
        chat.Reset();
        chat.SetActive(true);
        lobby.posted.clear();
    }

    // The lookup name identifies the player in events and posted requests; the display name is
    // what the row shows. With one argument both are the same.
    void Join(const char16_t* lookup, const char16_t* display = nullptr)
    {
        chat.OnLobbyEvent(LobbyOutputEvent_RoomPlayerConnected(lookup, display != nullptr ? display : lookup));
    }
    // The event points at a local object, so the panel has to take the rating and level out before
    // this call returns.
    void Stats(const char16_t* lookup, int32_t rating, int32_t level)
    {
        GameSpyPlayerStats stats;
        stats.secondName = lookup;
        stats.rating = rating;
        stats.level = level;
        chat.OnLobbyEvent(LobbyOutputEvent_PlayerStats(&stats));
    }
    UI::CustomListBox List() const { return UI::CustomListBox(screen, "lstPlayers"); }
    // A part of the row at that index.
    template <class Proxy>
    std::unique_ptr<Proxy> Part(int32_t row, const char* part) const
    {
        // A row's parts are ordinary widgets of the screen, whose names are made from the list's
        // name, the row index and the part's name.
        return std::make_unique<Proxy>(screen, UI::CustomListBox::SubItemName("lstPlayers", row, part).c_str());
    }
    // Reads the name labels rather than the panel's own records, so the result is the order and
    // the spelling a user sees.
    std::vector<std::u16string> Names() const
    {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < List().GetItemCount(); ++i)
            names.push_back(Part<UI::TextLabel>(i, "lblName")->GetText());
        return names;
    }
    // Searches by display name and gives -1 if no row shows it. Deleting and sorting move rows, so
    // tests ask for the index again instead of keeping one.
    int32_t RowOf(const std::u16string& name) const
    {
        const std::vector<std::u16string> names = Names();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return static_cast<int32_t>(i);
        }
        return -1;
    }
    bool Click(const char* widget) { return UI::ScreenManager::i().ClickButton(chattest::kScreen, widget); }
    bool ClickRow(const std::u16string& name, const char* button)
    {
        return Click(UI::CustomListBox::SubItemName("lstPlayers", RowOf(name), button).c_str());
    }
    // Returns void because ASSERT_TRUE needs that. A failed assertion ends only this helper, and
    // the calling test goes on.
    void Select(const std::u16string& name)
    {
        ASSERT_TRUE(UI::ScreenManager::i().SelectItem(chattest::kScreen, "lstPlayers", RowOf(name)));
    }

    // Must stay declared before the panel, which is given its address: members are built in this
    // order and destroyed in reverse, so the listener outlives the panel.
    RecordingChatListener listener;
    ChatHandlerWithPlayerList chat;
};

// Follows rows through joining, leaving, joining another room and reactivation. Players are
// matched by lookup name throughout, while the rows show display names.
TEST(ChatHandlerWithPlayerList, PlayersComeAndGoAsRowsThatAskForTheirStatistics)
{
    PlayerListRig rig;
    rig.Join(u"alice@1", u"Alice");
    rig.Join(u"bob@2", u"Bob");
    EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"Alice", u"Bob"}));
    EXPECT_EQ(rig.lobby.posted, (Posted{"34 alice@1", "34 bob@2"}));
    rig.Select(u"Bob");

    // A player already there asks again and gets no second row.
    rig.lobby.posted.clear();
    rig.Join(u"bob@2", u"Bob");
    EXPECT_EQ(rig.List().GetItemCount(), 2);
    EXPECT_EQ(rig.lobby.posted, (Posted{"34 bob@2"}));

    // A player leaving takes the row; the selection stays on its player.
    rig.Join(u"carl@3", u"Carl");
    // Removing Alice moves Bob from index 1 to 0. A selection kept as a bare index would now point
    // at Carl.
    rig.chat.OnLobbyEvent(LobbyOutputEvent_RoomPlayerDisconnected(u"alice@1"));
    EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"Bob", u"Carl"}));
    EXPECT_EQ(rig.List().GetSelectedIndex(), rig.RowOf(u"Bob"));
    // A name not in the list and a null name are both passed over without touching the rows.
    rig.chat.OnLobbyEvent(LobbyOutputEvent_RoomPlayerDisconnected(u"nobody"));
    rig.chat.OnLobbyEvent(LobbyOutputEvent_RoomPlayerDisconnected(nullptr));
    EXPECT_EQ(rig.List().GetItemCount(), 2);
    EXPECT_EQ(rig.chat.GetPlayerNames(), (std::vector<std::u16string>{u"bob@2", u"carl@3"}));

    // The rows' buttons still act on their own players after the delete.
    ASSERT_TRUE(rig.ClickRow(u"Carl", "btnPlayerStats"));
    // Carl's row was made at index 2 and now sits at 1, so the button has to follow the player and
    // not the index it was made with. It reports the lookup name, unlike activating the row
    // itself.
    EXPECT_EQ(rig.listener.activated, (std::vector<std::u16string>{u"carl@3"}));
    ASSERT_TRUE(UI::ScreenManager::i().ActivateItem(chattest::kScreen, "lstPlayers", rig.RowOf(u"Bob")));
    EXPECT_EQ(rig.listener.activated, (std::vector<std::u16string>{u"carl@3", u"Bob"})) << "the name the row shows";

    // Joining a room again, or activating the panel, empties the list.
    const std::u16string room = u"Lobby";
    // The second argument is the result: 0 is success, and only that clears the rows.
    rig.chat.OnLobbyEvent(LobbyOutputEvent_RoomJoinResult(&room, 1));
    EXPECT_EQ(rig.List().GetItemCount(), 2) << "a failed join keeps the rows";
    rig.chat.OnLobbyEvent(LobbyOutputEvent_RoomJoinResult(&room, 0));
    EXPECT_EQ(rig.List().GetItemCount(), 0);
    EXPECT_TRUE(rig.chat.GetPlayerNames().empty());
    rig.Join(u"dan@4", u"Dan");
    rig.lobby.posted.clear();
    rig.chat.SetActive(true);
    EXPECT_EQ(rig.List().GetItemCount(), 0);
    // Activating the panel empties the list and posts one request, the same one that returning
    // from the friends view posts.
    EXPECT_EQ(rig.lobby.posted, (Posted{"14"}));
}

// Each press moves the player one state on. The step from whisper to ignored posts two events,
// since the player leaves one list before entering the other.
TEST(ChatHandlerWithPlayerList, TheRowToggleCyclesNormalWhisperIgnoredWithOneTwoOneEvents)
{
    PlayerListRig rig;
    rig.Join(u"Bob");
    // "Me" is the local player's name in this rig, so this row stands for the user.
    rig.Join(u"Me");
    struct Step {
        const char* state;
        Posted posted;
        const char* texture;
        uint32_t colour;
    };
    const Step steps[] = {
        {"whisper", {"25 1 Bob"}, "Art/UI/Textures/btn_TogglePlayer_Whisper.tga", ChatHandler::kWhisperColour},
        {"ignored",
         {"25 0 Bob", "22 1 Bob"},
         "Art/UI/Textures/btn_TogglePlayer_IGNORE.tga",
         ChatHandler::kIgnoreColour},
        {"normal", {"22 0 Bob"}, "Art/UI/Textures/btn_TogglePlayer_Normal.tga", ChatHandler::kNormalColour},
    };
    // The index can be kept for the whole loop because changing a chat state does not reorder the
    // rows.
    const int32_t bob = rig.RowOf(u"Bob");
    EXPECT_EQ(rig.Part<UI::Button>(bob, "btnToggleChatMode")->GetTexture(),
              "Art/UI/Textures/btn_TogglePlayer_Normal.tga");
    // Drops the statistics requests posted by the two joins, which would otherwise be counted in
    // the first step.
    rig.lobby.posted.clear();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        ASSERT_TRUE(rig.ClickRow(u"Bob", "btnToggleChatMode"));
        EXPECT_EQ(rig.lobby.posted, step.posted);
        EXPECT_EQ(rig.Part<UI::Button>(bob, "btnToggleChatMode")->GetTexture(), step.texture);
        EXPECT_EQ(rig.Part<UI::TextLabel>(bob, "lblName")->GetTextColour(), step.colour);
        rig.lobby.posted.clear();
    }

    // The local player's toggle does nothing.
    ASSERT_TRUE(rig.ClickRow(u"Me", "btnToggleChatMode"));
    EXPECT_TRUE(rig.lobby.posted.empty());
    EXPECT_TRUE(rig.chat.GetWhisperList().empty());
}

TEST(ChatHandlerWithPlayerList, TheLobbysListsSetTheRowsAndTheSelectedPlayersButtons)
{
    PlayerListRig rig;
    rig.Join(u"Ann");
    rig.Join(u"Bob");
    rig.Join(u"Me");
    UI::Button ignore(rig.screen, "btnIgnore");
    UI::Button whisper(rig.screen, "btnWhisper");
    // Ann is selected before the lists arrive, so the buttons have to be updated by the list
    // events themselves and not only by a change of selection.
    rig.Select(u"Ann");
    const std::vector<std::u16string> ignored{u"Ann"};
    const std::vector<std::u16string> whispered{u"Bob"};
    rig.chat.OnLobbyEvent(LobbyOutputEvent_IgnoreList(&ignored));
    rig.chat.OnLobbyEvent(LobbyOutputEvent_GroupWhisperList(&whispered));
    EXPECT_EQ(rig.chat.GetIgnoreList(), ignored);
    EXPECT_EQ(rig.Part<UI::TextLabel>(rig.RowOf(u"Ann"), "lblName")->GetTextColour(), ChatHandler::kIgnoreColour);
    EXPECT_EQ(rig.Part<UI::TextLabel>(rig.RowOf(u"Bob"), "lblName")->GetTextColour(), ChatHandler::kWhisperColour);
    // The buttons name what a press would do to the selected player: Ann is ignored but not
    // whispered to, so they read "Unignore" and "Whisper".
    EXPECT_EQ(ignore.GetText(), u"Unignore");
    EXPECT_EQ(whisper.GetText(), u"Whisper");
    EXPECT_TRUE(ignore.GetEnabled());

    rig.Select(u"Bob");
    EXPECT_EQ(ignore.GetText(), u"Ignore");
    EXPECT_EQ(whisper.GetText(), u"Stop Whisper");
    rig.Select(u"Me");
    // The local player can be neither ignored nor whispered to, so both buttons are turned off for
    // that row.
    EXPECT_FALSE(ignore.GetEnabled());
    EXPECT_FALSE(whisper.GetEnabled());

    // A null list empties it.
    rig.chat.OnLobbyEvent(LobbyOutputEvent_IgnoreList(nullptr));
    EXPECT_TRUE(rig.chat.GetIgnoreList().empty());
    // The rows are recoloured as well as the list emptied, so Ann goes back to the normal colour.
    EXPECT_EQ(rig.Part<UI::TextLabel>(rig.RowOf(u"Ann"), "lblName")->GetTextColour(), ChatHandler::kNormalColour);
}

TEST(ChatHandlerWithPlayerList, RatingsShowAsDigitsOrStarsAndTheToggleSwitchesThem)
{
    PlayerListRig rig;
    rig.Join(u"Ann");
    // The rating of 1250 is shown as digits and the level of 3 as stars. The two are stored
    // together and only one is visible at a time.
    rig.Stats(u"Ann", 1250, 3);
    rig.Stats(u"Nobody", 900, 5); // not in the room: skipped
    // A null statistics pointer is ignored, and Ann's values checked below are unchanged.
    rig.chat.OnLobbyEvent(LobbyOutputEvent_PlayerCompleteStats(nullptr));
    EXPECT_EQ(rig.chat.GetPlayerRating(u"Ann"), std::make_optional(std::make_pair(1250, 3)));
    EXPECT_FALSE(rig.chat.GetPlayerRating(u"Nobody").has_value());

    // Reads row 0 from icon5 down to icon1, because the stars fill in that order: level 3 lights
    // icon5, icon4 and icon3, giving "***..".
    auto icons = [&rig] {
        std::string lit;
        for (const char* icon : {"icon5", "icon4", "icon3", "icon2", "icon1"}) {
            lit += rig.Part<UI::ArtLabel>(0, icon)->GetVisible() ? '*' : '.';
        }
        return lit;
    };
    const auto digits = rig.Part<UI::TextLabel>(0, "lblPlayerStats");
    EXPECT_EQ(icons(), "***..");
    EXPECT_FALSE(digits->GetVisible());
    // The digits are written even while hidden, so the toggle only has to switch what is visible.
    EXPECT_EQ(digits->GetText(), u"1250");

    ASSERT_TRUE(rig.Click("btnStatsToggle"));
    EXPECT_FALSE(rig.chat.IsShowingStars());
    EXPECT_EQ(icons(), ".....");
    EXPECT_TRUE(digits->GetVisible());
    UI::Button toggle(rig.screen, "btnStatsToggle");
    EXPECT_EQ(toggle.GetTexture(), "Art/UI/Textures/btn_Stats_Number_UP.tga");
    EXPECT_EQ(toggle.GetTexture(UI::kTextureHover), "Art/UI/Textures/btn_Stats_Number_HOVER.tga");
    ASSERT_TRUE(rig.Click("btnStatsToggle"));
    EXPECT_EQ(icons(), "***..");
    EXPECT_EQ(toggle.GetTexture(), "Art/UI/Textures/btn_Stats_star_UP.tga");

    rig.Stats(u"Ann", 1300, 1);
    EXPECT_EQ(icons(), "*....") << "one star lights icon5";
    rig.Stats(u"Ann", 1300, 5);
    EXPECT_EQ(icons(), "*****");
}

// Two separate keys are tested, name and rank, and the local player stays on top whichever way the
// rest is sorted.
TEST(ChatHandlerWithPlayerList, SortsPutTheLocalPlayerFirstAndFlipOnEachPress)
{
    PlayerListRig rig;
    for (const char16_t* name : {u"bob", u"Carl", u"Me", u"alice", u"Zed"}) rig.Join(name);
    // The levels and ratings are chosen to give different orders: Carl leads by level, alice by
    // rating. A sort by the wrong key therefore shows up in the names.
    rig.Stats(u"bob", 1500, 2);
    rig.Stats(u"Carl", 1100, 4);
    rig.Stats(u"alice", 1900, 1);
    rig.Stats(u"Zed", 1000, 3);
    rig.Stats(u"Me", 2000, 5);
    using Names = std::vector<std::u16string>;

    ASSERT_TRUE(rig.Click("btnSortName"));
    EXPECT_EQ(rig.Names(), (Names{u"Me", u"Zed", u"Carl", u"bob", u"alice"})) << "the first press sorts Z to A";
    ASSERT_TRUE(rig.Click("btnSortName"));
    // Comparing raw character codes would put Carl and Zed before alice and bob, because capitals
    // come first.
    EXPECT_EQ(rig.Names(), (Names{u"Me", u"alice", u"bob", u"Carl", u"Zed"})) << "case folded";

    // By rank: the stars while they show, else the rating.
    ASSERT_TRUE(rig.Click("btnSortRank"));
    // The first press on rank sorts from high to low: levels 4, 3, 2, 1 below the local player.
    EXPECT_EQ(rig.Names(), (Names{u"Me", u"Carl", u"Zed", u"bob", u"alice"}));
    ASSERT_TRUE(rig.Click("btnStatsToggle"));
    ASSERT_TRUE(rig.Click("btnSortRank"));
    // The second press turns the order round and now uses ratings: 1000, 1100, 1500, 1900. At 2000
    // the local player would come last here if not kept on top.
    EXPECT_EQ(rig.Names(), (Names{u"Me", u"Zed", u"Carl", u"bob", u"alice"}));

    // The end of a listing sorts again by the last order, without flipping.
    rig.Join(u"Dora");
    // With 1200 Dora belongs between Carl's 1100 and bob's 1500. Had the order been flipped again,
    // alice would follow the local player.
    rig.Stats(u"Dora", 1200, 0);
    rig.chat.OnLobbyEvent(LobbyOutputEvent(LOE_End_List_Players));
    EXPECT_EQ(rig.Names(), (Names{u"Me", u"Zed", u"Carl", u"Dora", u"bob", u"alice"}));

    // The rows' own buttons follow their players through the sorts.
    rig.lobby.posted.clear();
    // Dora joined as the last row, index 5, and the sort moved her to index 3. The button must
    // still act on her.
    ASSERT_TRUE(rig.ClickRow(u"Dora", "btnToggleChatMode"));
    EXPECT_EQ(rig.lobby.posted, (Posted{"25 1 Dora"}));
    EXPECT_EQ(rig.Part<UI::TextLabel>(rig.RowOf(u"Dora"), "lblName")->GetTextColour(), ChatHandler::kWhisperColour);
}

// Switching views empties the list and asks the lobby for the other kind of entry; the rows appear
// only when the answer arrives.
TEST(ChatHandlerWithPlayerList, TheFriendsViewListsFriendsAndTalksOnTheFriendsChannel)
{
    PlayerListRig rig;
    rig.Join(u"Ann");
    rig.lobby.posted.clear();
    ASSERT_TRUE(UI::ScreenManager::i().ClickRadioButton(chattest::kScreen, "btnFriends"));
    EXPECT_TRUE(rig.chat.IsFriendsView());
    EXPECT_EQ(rig.List().GetItemCount(), 0);
    EXPECT_EQ(rig.lobby.posted, (Posted{"49"}));
    EXPECT_FALSE(UI::RadioButton(rig.screen, "btnPlayersInRoom").GetChecked());

    LobbyOutputEvent_Friend_List friends;
    // Names and statuses are parallel lists: the entry at an index in one belongs to the same
    // index in the other.
    friends.names = {u"Kim", u"Lee"};
    friends.statuses = {u"In a game", u"Offline"};
    rig.chat.OnLobbyEvent(friends);
    EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"Kim", u"Lee"}));
    EXPECT_EQ(rig.Part<UI::TextLabel>(0, "lblFriendStatus")->GetText(), u"In a game");
    EXPECT_FALSE(rig.Part<UI::Button>(0, "btnToggleChatMode")->GetVisible());
    rig.Join(u"Bob"); // not in this view
    EXPECT_EQ(rig.List().GetItemCount(), 2);

    rig.lobby.posted.clear();
    UI::EditText input(rig.screen, "txtChat");
    // In this view both lines go out on channel 2 instead of the room's 0. The first is addressed
    // to Kim, and the blank after the name stays in the text, hence the two blanks in the posted
    // form.
    for (const char16_t* line : {u"/Kim see you", u"hello all"}) {
        input.SetText(line);
        rig.chat.OnSend(input, false, line);
    }
    // A status change does not edit the row; the panel asks for the whole friends list again.
    rig.chat.OnLobbyEvent(LobbyOutputEvent_Friend_StatusChange(u"Kim", true));
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 2 Kim  see you", "18 2 - hello all", "49"}));

    rig.lobby.posted.clear();
    ASSERT_TRUE(UI::ScreenManager::i().ClickRadioButton(chattest::kScreen, "btnPlayersInRoom"));
    EXPECT_FALSE(rig.chat.IsFriendsView());
    EXPECT_EQ(rig.List().GetItemCount(), 0);
    EXPECT_EQ(rig.lobby.posted, (Posted{"14"}));
}

// The order of the checks matters. A command needs a name after it, a private line needs a name
// and a blank after the slash, and only what is left over is sent by the chat mode.
TEST(ChatHandlerWithPlayerList, SendingRunsTheCommandTableThenPrivateLinesThenTheChatMode)
{
    struct Case {
        const char* what;
        std::u16string typed;
        int32_t mode;
        const char16_t* selected; // null: no selection
        Posted posted;
        std::u16string left;
    };
    // "/friend " shows the fall-through: with no name it is not a command, so "friend" is taken as
    // a player's name and the user is told there is no such player. "/who" has no blank and goes
    // out as ordinary text.
    const Case cases[] = {
        {"friend command, any case", u"/FRIEND Alice", 0, nullptr, {"48 1 Alice"}, u""},
        {"unfriend command", u"/unfriend Bob", 0, nullptr, {"48 0 Bob"}, u""},
        {"a bare command is a private line to friend",
         u"/friend ",
         0,
         nullptr,
         {"21 0  There is no player named friend here"},
         u""},
        {"private line keeps its blank", u"/Bob hello", 0, nullptr, {"18 0 bob@1  hello"}, u""},
        {"private line to nobody", u"/Zed hello", 0, nullptr, {"21 0  There is no player named Zed here"}, u""},
        {"a blank after the slash names nobody", u"/ hello", 0, nullptr, {"18 0 - / hello"}, u""},
        {"a slash word alone is text", u"/who", 0, nullptr, {"18 0 - /who"}, u""},
        {"mode 0", u"hi", 0, u"Bob", {"18 0 - hi"}, u""},
        {"mode 1 to the selected player", u"hi", 1, u"Bob", {"18 0 bob@1 hi"}, u""},
        {"mode 1 without a selection to everyone", u"hi", 1, nullptr, {"18 0 - hi"}, u""},
        {"mode 2 to the group", u"hi", 2, nullptr, {"19 0 hi"}, u""},
        {"blank input stays", u"  ", 0, nullptr, {}, u"  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerListRig rig;
        // The two names differ on purpose: the user types "Bob", and the posted line must carry
        // "bob@1".
        rig.Join(u"bob@1", u"Bob");
        if (c.selected != nullptr) rig.Select(c.selected);
        rig.chat.SetChatMode(c.mode);
        rig.lobby.posted.clear();
        UI::EditText input(rig.screen, "txtChat");
        input.SetText(c.typed);
        input.StartCapturing();
        ChatRig::Press(Plat::InputKey::Enter);
        EXPECT_EQ(rig.lobby.posted, c.posted);
        EXPECT_EQ(input.GetText(), c.left);
        // No target is left over in any case, so the next line cannot go to an earlier player by
        // accident.
        EXPECT_TRUE(rig.chat.GetWhisperTarget().empty());
    }
}

// Completion needs exactly one matching player and a prefix that can no longer become "friend" or
// "unfriend". So "/fr" is left alone although only Frank matches, and "/fra" completes.
TEST(ChatHandlerWithPlayerList, ANameTypedAfterTheSlashCompletesUnlessItMayBeACommand)
{
    struct Case {
        const char* what;
        std::u16string typed;
        std::u16string shown;
        std::u16string target;
    };
    const Case cases[] = {
        {"one player", u"/b", u"/Bob ", u"bob@1"},    {"f may become friend", u"/f", u"/f", u""},
        {"fr may too", u"/fr", u"/fr", u""},          {"fra is Frank", u"/fra", u"/Frank ", u"frank@2"},
        {"u may become unfriend", u"/u", u"/u", u""}, {"two players match", u"/j", u"/j", u""},
        {"no player matches", u"/q", u"/q", u""},     {"a slash alone", u"/", u"/", u""},
        {"not after a slash", u"bo", u"bo", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerListRig rig;
        // Frank and Uma share their first letters with the two commands, Jo and Jan share one with
        // each other, and Bob has no rival.
        for (const auto& [lookup, display] :
             {std::pair{u"bob@1", u"Bob"}, std::pair{u"frank@2", u"Frank"}, std::pair{u"jo@3", u"Jo"},
              std::pair{u"jan@4", u"Jan"}, std::pair{u"uma@5", u"Uma"}}) {
            rig.Join(lookup, display);
        }
        UI::EditText input(rig.screen, "txtChat");
        input.StartCapturing();
        ChatRig::Type(c.typed);
        EXPECT_EQ(input.GetText(), c.shown);
        // The box shows the display name followed by a blank, while the target holds the lookup
        // name.
        EXPECT_EQ(rig.chat.GetWhisperTarget(), c.target);
    }
}

// A chosen target is kept only while the caret is at the end of the text. The steps below build on
// each other, so their order cannot be changed.
TEST(ChatHandlerWithPlayerList, ACompletedNameComesBackUntilTheCaretLeavesTheEnd)
{
    PlayerListRig rig;
    rig.Join(u"Bob");
    UI::EditText input(rig.screen, "txtChat");
    input.StartCapturing();
    ChatRig::Type(u"/b");
    ASSERT_EQ(input.GetText(), u"/Bob ");

    // Deleting the blank puts it back at once: "/Bob" still names Bob.
    ChatRig::Press(Plat::InputKey::Backspace);
    EXPECT_EQ(input.GetText(), u"/Bob ");
    // Position 5 is the end of "/Bob ": the slash, three letters and the blank.
    EXPECT_EQ(input.GetCaretPos(), 5u);

    // With the caret away from the end the target goes, and so can the blank.
    ChatRig::Press(Plat::InputKey::Left);
    // The caret went from 5 to 4, so this deletes the "b" and not the blank.
    ChatRig::Press(Plat::InputKey::Backspace);
    EXPECT_EQ(input.GetText(), u"/Bo ");
    EXPECT_TRUE(rig.chat.GetWhisperTarget().empty());
    ChatRig::Press(Plat::InputKey::End);
    ChatRig::Press(Plat::InputKey::Backspace);
    EXPECT_EQ(input.GetText(), u"/Bo") << "shorter than before: no completion";

    // Completed and sent: the private line goes to the player.
    ChatRig::Type(u"b");
    ASSERT_EQ(input.GetText(), u"/Bob ");
    ChatRig::Type(u"hi");
    rig.lobby.posted.clear();
    ChatRig::Press(Plat::InputKey::Enter);
    // The text after the name is " hi", with the completed blank kept, which explains the two
    // blanks.
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 0 Bob  hi"}));
}

TEST(ChatHandlerWithPlayerList, ResetFillsTheModeComboAndTheCountIsReported)
{
    PlayerListRig rig;
    UI::TextComboBox combo(rig.screen, "cmbMode");
    ASSERT_EQ(combo.GetItemCount(), 3);
    EXPECT_EQ(combo.GetItemText(0), u"All");
    EXPECT_EQ(combo.GetItemText(1), u"Private");
    EXPECT_EQ(combo.GetItemText(2), u"Group");
    EXPECT_EQ(combo.GetSelectedIndex(), 0);
    // Choosing an entry in the combo sets the mode by its index, so the three entries must stay in
    // the order 0, 1, 2.
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(chattest::kScreen, "cmbMode", 2));
    EXPECT_EQ(rig.chat.GetChatMode(), 2);
    EXPECT_TRUE(UI::RadioButton(rig.screen, "btnPlayersInRoom").GetChecked());
    EXPECT_FALSE(UI::Button(rig.screen, "btnAddFriend").GetVisible());

    // The panel's own mode steps go 0, 1, 2, 0.
    std::vector<int32_t> modes;
    // The combo left the mode at 2, so the first step wraps round to 0. Unlike the plain panel's
    // button, the steps here include 1.
    for (int32_t i = 0; i < 3; ++i) {
        rig.chat.CycleChatMode();
        modes.push_back(rig.chat.GetChatMode());
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{0, 1, 2}));

    rig.Join(u"Ann");
    rig.Join(u"Bob");
    // The two joins posted statistics requests, which are not part of the count report.
    rig.lobby.posted.clear();
    rig.chat.ReportPlayerCount();
    EXPECT_EQ(rig.lobby.posted, (Posted{"21 0  2 players in this room"}));

    // Hiding and disabling reach the player list and its buttons.
    rig.chat.SetHidden(true);
    EXPECT_FALSE(rig.List().GetVisible());
    EXPECT_FALSE(UI::Button(rig.screen, "btnIgnore").GetVisible());
    rig.chat.SetDisabled(true);
    EXPECT_FALSE(UI::Button(rig.screen, "btnWhisper").GetEnabled());
}

TEST(ChatHandlerWithPlayerList, UnnamedListsMakeNoRowsAndARowWithoutItsLabelsIsABrokenScreen)
{
    // Uses the bare rig, because PlayerListRig would build a panel with the whole set of
    // player-list widgets.
    ChatRig rig;
    RecordingChatListener listener;
    // The set-up and join forms name no player-list widget: players are
    // known without rows, and every event is harmless.
    ChatHandlerWithPlayerList plain(kLobbyChatRoom, chattest::kScreen, "txtLobby", "lstLobby", "btnLobbyMode", "", "",
                                    "", "", "", "", "btnLobbySend", "", "", "", &listener);
    // Checked before the second panel is built, since that one does name a player list.
    EXPECT_EQ(rig.screen->FindWidget("btnStatsToggle"), nullptr) << "no player list, none of its fixed widgets";
    plain.Reset();
    plain.SetActive(true);
    plain.OnLobbyEvent(LobbyOutputEvent_RoomPlayerConnected(u"Ann", u"Ann"));
    plain.OnLobbyEvent(LobbyOutputEvent(LOE_End_List_Players));
    const std::vector<std::u16string> names{u"Ann"};
    plain.OnLobbyEvent(LobbyOutputEvent_IgnoreList(&names));
    // The player is remembered although no row was made, which is what lets the private line below
    // find Ann.
    EXPECT_EQ(plain.GetPlayerNames(), names);
    rig.lobby.posted.clear();
    UI::EditText input(rig.screen, "txtLobby");
    input.SetText(u"/Ann hi");
    plain.OnSend(input, false, input.GetText());
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 0 Ann  hi"}));

    // Names a list but leaves the ignore label's name empty. Construction succeeds; the error
    // comes when the first player joins and a row has to be built.
    ChatHandlerWithPlayerList broken(kLobbyChatRoom, chattest::kScreen, "txtChat", "lstChat", "cmbMode", "lstPlayers",
                                     "lblName", "", "lblWhisper", "", "", "btnSend", "", "", "", &listener);
    EXPECT_THROW(broken.OnLobbyEvent(LobbyOutputEvent_RoomPlayerConnected(u"Ann", u"Ann")), db::FatalError);
}

} // namespace

// The plain chat panel: redrawing its list from the lobby's history, the
// line cap, the lines' texts and colours, what typed input sends, the mode
// button and the panel's switches.
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"

#include "Engine/TestSupport/TempFolder.h"
#include "Src/FrontEnd/tests/ChatPanelTestSupport.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/Lobby/LobbyTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using chattest::ChatRig;
using chattest::Posted;

// Builds a plain panel on the test screen, naming its input box, list, mode button and send button
// in that order. The callers create their ChatRig first, so as a later local the panel is
// destroyed before the rig it works on.
std::unique_ptr<ChatHandler> MakeGameChat(int32_t channel = kLobbyChatGame)
{
    return std::make_unique<ChatHandler>(channel, chattest::kScreen, "txtChat", "lstChat", "btnMode", "btnSend");
}

// Copies the rows' texts from top to bottom, so that one comparison checks the count, the order
// and the wording together.
std::vector<std::u16string> Lines(const UI::TextListBox& list)
{
    std::vector<std::u16string> lines;
    for (int32_t i = 0; i < list.GetItemCount(); ++i) lines.push_back(list.GetItemText(i));
    return lines;
}

// The defaults give a public line of kind 0. An empty name stands for a line without a sender.
LobbyChatLine Said(const char16_t* name, const char16_t* text, int32_t kind = 0, int32_t isPrivate = 0)
{
    LobbyChatLine line;
    line.name = name;
    line.text = text;
    line.kind = kind;
    line.isPrivate = isPrivate;
    return line;
}

// The panel decides what to draw by comparing the history's length with the rows it has: an empty
// list takes everything, a longer history adds its newest line, and a shorter one causes a full
// redraw.
TEST(ChatHandler, TheListFollowsTheHistoryOneNewLineAReportAndRedrawsWhenTheHistoryShrinks)
{
    ChatRig rig;
    auto chat = MakeGameChat();
    UI::TextListBox list(rig.screen, "lstChat");
    LobbyChatLineList history;
    // Captures by reference, so each report hands over the same history object in the state it has
    // at that moment.
    auto report = [&](int32_t channel = kLobbyChatGame) {
        chat->OnLobbyEvent(LobbyOutputEvent_Chat(channel, &history));
    };

    history.push_back(Said(u"Ann", u"one"));
    history.push_back(Said(u"Bob", u"two"));
    report();
    EXPECT_EQ(Lines(list), (std::vector<std::u16string>{u"Ann: one", u"Bob: two"})) << "an empty list takes it all";
    history.push_back(Said(u"Ann", u"three"));
    report();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(2), u"Ann: three");

    // Several lines added between two reports: only the newest shows.
    history.push_back(Said(u"Bob", u"four"));
    // After this the history holds five lines, but the list goes from three rows to four. "four"
    // gets no row until a redraw.
    history.push_back(Said(u"Bob", u"five"));
    report();
    EXPECT_EQ(Lines(list), (std::vector<std::u16string>{u"Ann: one", u"Bob: two", u"Ann: three", u"Bob: five"}));

    // Another channel's report changes nothing.
    LobbyChatLineList other{Said(u"Zed", u"room")};
    // This history has one line against the four rows shown. Without the channel check it would
    // look like a shortened history and redraw the list to a single row.
    chat->OnLobbyEvent(LobbyOutputEvent_Chat(kLobbyChatRoom, &other));
    EXPECT_EQ(list.GetItemCount(), 4);
    chat->OnLobbyEvent(LobbyOutputEvent_IgnoreList(nullptr));
    EXPECT_EQ(list.GetItemCount(), 4);

    // A history shorter than the list (trimmed by the lobby) redraws it.
    history.pop_front();
    // The second removal matters: five lines less one would be four, the same as the rows shown.
    // At three the history is shorter, and the redraw also brings in "four", which was passed over
    // earlier.
    history.pop_front();
    report();
    EXPECT_EQ(Lines(list), (std::vector<std::u16string>{u"Ann: three", u"Bob: four", u"Bob: five"}));

    // A cleared history empties the list; so does a report without one.
    history.clear();
    report();
    EXPECT_EQ(list.GetItemCount(), 0);
    // Puts a row back first, since the empty list left by the cleared history could not show that
    // a null history empties it too.
    history.push_back(Said(u"Ann", u"again"));
    report();
    chat->OnLobbyEvent(LobbyOutputEvent_Chat(kLobbyChatGame, nullptr));
    EXPECT_EQ(list.GetItemCount(), 0);
}

// Each case writes its own set of settings files, loads them, and only then builds the panel, so
// the cap it reports comes from that case alone.
TEST(ChatHandler, MaxChatLinesCapsTheListFromLocalIniElseTheProductIni)
{
    struct Case {
        const char* what;
        const char* local;   // Local.ini text
        const char* product; // Quon.ini text
        // -1 means no cap, which differs from 0, where no line is kept at all.
        int32_t maxLines;
        std::vector<std::u16string> shown;
    };
    const std::vector<std::u16string> all{u"A: 1", u"A: 2", u"A: 3", u"A: 4", u"A: 5"};
    const Case cases[] = {
        {"Local.ini", "[global]\nmax_chatlines=3\n", "max_chatlines=100\n", 3, {u"A: 3", u"A: 4", u"A: 5"}},
        {"product ini by language", "", "[lang:english]\nmax_chatlines=4\n", 4, {u"A: 2", u"A: 3", u"A: 4", u"A: 5"}},
        {"no entry keeps every line", "", "", -1, all},
        {"zero keeps none", "[global]\nmax_chatlines=0\n", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("chatcfg");
        folder.Write("Quon.ini", c.product);
        // Makes english the current language, which is what lets the [lang:english] section of the
        // product file apply in the second case.
        folder.Write("Regions.ini", "lang=english\n");
        folder.Write("Local.ini", c.local);
        ASSERT_TRUE(LoadConfigFiles(folder.Path().string() + "/"));
        {
            // The inner scope ends the panel and the rig before the settings are unloaded below.
            ChatRig rig;
            auto chat = MakeGameChat();
            EXPECT_EQ(chat->GetMaxLines(), c.maxLines);
            LobbyChatLineList history;
            for (const char16_t* text : {u"1", u"2", u"3", u"4", u"5"}) {
                history.push_back(Said(u"A", text));
                chat->OnLobbyEvent(LobbyOutputEvent_Chat(kLobbyChatGame, &history));
            }
            EXPECT_EQ(Lines(UI::TextListBox(rig.screen, "lstChat")), c.shown);
        }
        // Clears this case's entries, so the "no entry" case does not inherit a cap from the ones
        // before it.
        UnloadConfigFiles();
    }
}

// The private flag decides both the wording and the whisper colour for a kind 0 line. An unknown
// kind is still drawn as name and text, but keeps the list's own colour.
TEST(ChatHandler, LinesAreFormattedColouredAndCleanedByKind)
{
    struct Case {
        const char* what;
        LobbyChatLine line;
        std::u16string shown;
        uint32_t colour; // 0: the list's own
    };
    // The limit applies to the message alone: the expected row is "Ann: " followed by
    // kMaxLineCharacters of x, so the sender's name does not use up any of it.
    const std::u16string longText(600, u'x');
    const Case cases[] = {
        {"typed", Said(u"Ann", u"hi", 0), u"Ann: hi", ChatHandler::kNormalColour},
        {"kind 1", Said(u"Ann", u"hi", 1), u"Ann: hi", ChatHandler::kNormalColour},
        {"information", Said(u"Host", u"ready", 2), u"Host: ready", ChatHandler::kInfoColour},
        {"information without a sender", Said(u"", u"muted", 2), u"muted", ChatHandler::kInfoColour},
        {"private received", Said(u"Bob", u"psst", 0, 1), u"Bob whispers: psst", ChatHandler::kWhisperColour},
        {"own private", Said(u"", u"psst", 0, 1), u"You whisper: psst", ChatHandler::kWhisperColour},
        {"unknown kind", Said(u"Ann", u"odd", 7), u"Ann: odd", 0},
        {"control characters", Said(u"A\u0007nn", u"h\ni\u0085!\u007F\u001B", 0), u"Ann: hi!",
         ChatHandler::kNormalColour},
        {"long text cut", Said(u"Ann", longText.c_str()),
         u"Ann: " + longText.substr(0, ChatHandler::kMaxLineCharacters), ChatHandler::kNormalColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatRig rig;
        auto chat = MakeGameChat();
        const LobbyChatLineList history{c.line};
        chat->OnLobbyEvent(LobbyOutputEvent_Chat(kLobbyChatGame, &history));
        UI::TextListBox list(rig.screen, "lstChat");
        ASSERT_EQ(list.GetItemCount(), 1);
        EXPECT_EQ(list.GetItemText(0), c.shown);
        EXPECT_EQ(list.GetItemTextColour(0), c.colour);
        // Chat rows are added without an item name, so they can only be told apart by index.
        EXPECT_EQ(list.GetItemName(0), "");
    }
}

TEST(ChatHandler, TheScreensStyleLabelsGiveTheColours)
{
    ChatRig rig;
    // The two labels are put on the screen and coloured before the panel is built, so it can find
    // them there.
    UI::TextLabel(rig.screen, "styleWhisper").SetTextColour(0xFFFF0000);
    UI::TextLabel(rig.screen, "styleInfo").SetTextColour(0xFF00FF00);
    auto chat = MakeGameChat();
    // One line for each style, in the order whisper, information, normal, which gives the row
    // indexes checked below.
    const LobbyChatLineList history{Said(u"Bob", u"psst", 0, 1), Said(u"", u"note", 2), Said(u"Ann", u"hi")};
    chat->OnLobbyEvent(LobbyOutputEvent_Chat(kLobbyChatGame, &history));
    UI::TextListBox list(rig.screen, "lstChat");
    EXPECT_EQ(list.GetItemTextColour(0), 0xFFFF0000u);
    EXPECT_EQ(list.GetItemTextColour(1), 0xFF00FF00u);
    EXPECT_EQ(list.GetItemTextColour(2), ChatHandler::kNormalColour) << "no styleNormal label: the default";
    // FindWidget only looks a widget up, so the check itself cannot create the label.
    EXPECT_EQ(rig.screen->FindWidget("styleNormal"), nullptr) << "a missing style label is not made";
}

// Input goes through the real key path: the box captures the keyboard, Enter or Escape ends the
// typing, and the panel then either sends and empties the box or leaves the text alone.
TEST(ChatHandler, TypedInputIsSentByModeUnlessBlankAndTheModeButtonCycles)
{
    struct Case {
        const char* what;
        std::u16string typed;
        int32_t modeClicks;
        bool cancelled;
        Posted posted;
        std::u16string left; // in the box afterwards
    };
    // In "18 1 -   hi" one blank separates the fields and the other two were typed, so leading
    // blanks survive. In group mode a different event is posted, and it has no "-" field.
    const Case cases[] = {
        {"a line", u"hello", 0, false, {"18 1 - hello"}, u""},
        {"leading blanks are kept", u"  hi", 0, false, {"18 1 -   hi"}, u""},
        {"blanks only stay", u"   ", 0, false, {}, u"   "},
        {"empty", u"", 0, false, {}, u""},
        {"cancelled", u"hello", 0, true, {}, u"hello"},
        {"control characters are not sent", u"h\u0001i\u009B", 0, false, {"18 1 - hi"}, u""},
        {"group mode", u"all of you", 1, false, {"19 1 all of you"}, u""},
        {"back to everyone", u"hi", 2, false, {"18 1 - hi"}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatRig rig;
        auto chat = MakeGameChat();
        UI::EditText input(rig.screen, "txtChat");
        for (int32_t i = 0; i < c.modeClicks; ++i)
            ASSERT_TRUE(UI::ScreenManager::i().ClickButton(chattest::kScreen, "btnMode"));
        // The plain panel has just two modes, 0 and 2. One click gives 2 and a second returns to
        // 0; mode 1 is never reached by the button.
        EXPECT_EQ(chat->GetChatMode(), c.modeClicks % 2 == 1 ? 2 : 0);
        input.SetText(c.typed);
        // The key press below reaches the box only while it is capturing.
        input.StartCapturing();
        if (c.cancelled) {
            chattest::ChatRig::Press(Plat::InputKey::Escape);
        } else {
            chattest::ChatRig::Press(Plat::InputKey::Enter);
        }
        EXPECT_EQ(rig.lobby.posted, c.posted);
        EXPECT_EQ(input.GetText(), c.left);
    }
}

TEST(ChatHandler, TheModeButtonNamesTheModeAndTheSendButtonSends)
{
    ChatRig rig;
    auto chat = MakeGameChat();
    UI::Button mode(rig.screen, "btnMode");
    UI::EditText input(rig.screen, "txtChat");
    // Reset writes the current mode's name on the button. It also posts requests to the lobby,
    // which is why the record is cleared before the send button is tried.
    chat->Reset();
    EXPECT_EQ(mode.GetText(), u"All");
    chat->CycleChatMode();
    EXPECT_EQ(mode.GetText(), u"Group");
    chat->CycleChatMode();
    EXPECT_EQ(chat->GetChatMode(), 0);
    EXPECT_EQ(mode.GetText(), u"All");

    rig.lobby.posted.clear();
    input.SetText(u"sent by button");
    ASSERT_TRUE(UI::ScreenManager::i().ClickButton(chattest::kScreen, "btnSend"));
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 1 - sent by button"}));
    EXPECT_TRUE(input.IsCapturing()) << "the input takes the keyboard again";

    // The box holds at most 255 characters.
    input.SetText(std::u16string(300, u'a'));
    EXPECT_EQ(input.GetText().size(), ChatHandler::kMaxInputCharacters);
}

TEST(ChatHandler, ResetAsksForTheListsAndTheSwitchesReachEveryWidget)
{
    ChatRig rig;
    // Uses the team channel, so the channel number in the posted events is 3 and cannot be
    // mistaken for the game panel's 1.
    auto chat = MakeGameChat(kLobbyChatTeam);
    UI::TextListBox list(rig.screen, "lstChat");
    UI::EditText input(rig.screen, "txtChat");
    UI::Button mode(rig.screen, "btnMode");
    UI::Button send(rig.screen, "btnSend");
    // Leaves an old row, a draft and a disabled input behind, so that each thing Reset has to
    // restore starts out wrong.
    const LobbyChatLineList history{Said(u"Ann", u"old")};
    chat->OnLobbyEvent(LobbyOutputEvent_Chat(kLobbyChatTeam, &history));
    input.SetText(u"draft");
    input.SetEnabled(false);

    chat->Reset();
    // The requests are compared as a whole list, so their order counts, and an extra one would
    // fail too.
    EXPECT_EQ(rig.lobby.posted, (Posted{"20 3", "23", "26", "29"}));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(input.GetText().empty());
    EXPECT_TRUE(input.GetEnabled());
    EXPECT_EQ(chat->GetLocalName(), u"Me");

    // Not active: the input neither types nor takes the keyboard.
    chat->SetActive(false);
    EXPECT_FALSE(input.GetEnabled());
    chat->FocusInput();
    EXPECT_FALSE(input.IsCapturing());
    chat->SetActive(true);
    EXPECT_TRUE(input.GetEnabled());
    // The panel is active again here, so being hidden is the only thing that can keep the input
    // from taking the keyboard.
    chat->SetHidden(true);
    chat->FocusInput();
    EXPECT_FALSE(input.IsCapturing()) << "hidden";
    for (const UI::WidgetProxy* widget : std::vector<const UI::WidgetProxy*>{&list, &input, &mode, &send}) {
        EXPECT_FALSE(widget->GetVisible()) << widget->GetWidgetName();
    }
    chat->SetHidden(false);
    chat->FocusInput();
    EXPECT_TRUE(input.IsCapturing());

    chat->SetDisabled(true);
    for (const UI::WidgetProxy* widget : std::vector<const UI::WidgetProxy*>{&list, &input, &mode, &send}) {
        EXPECT_FALSE(widget->GetEnabled()) << widget->GetWidgetName();
    }
    // An active panel takes the list's state for its input.
    chat->SetActive(true);
    // SetActive(true) does not override SetDisabled(true): the list is still disabled, so the
    // input stays disabled as well.
    EXPECT_FALSE(input.GetEnabled());
    chat->SetDisabled(false);
    // DisableInput affects the box alone; the send button keeps working.
    chat->DisableInput();
    EXPECT_FALSE(input.GetEnabled());
    EXPECT_TRUE(send.GetEnabled());

    rig.lobby.posted.clear();
    // SendText bypasses the box but still drops control characters. The empty text after it posts
    // nothing, so one event remains.
    chat->SendText(u"countdown\u0007 5");
    chat->SendText(u"");
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 3 - countdown 5"}));
}

TEST(ChatHandler, WithoutALobbyOrWidgetsNothingIsSentAndNothingBreaks)
{
    ChatRig rig;
    // The panel reaches the lobby through the application object. The rig's lobby still exists and
    // would record anything that got through.
    rig.app.lobby = nullptr;
    // Two ways to have no widgets: empty names on a real screen, and proper names on a screen that
    // does not exist. Both panels go through the same calls.
    ChatHandler unbound(kLobbyChatGame, chattest::kScreen, "", "", "", "");
    ChatHandler noScreen(kLobbyChatGame, "NoSuchScreen", "txtChat", "lstChat", "btnMode", "btnSend");
    for (ChatHandler* chat : {&unbound, &noScreen}) {
        chat->Reset();
        chat->SetActive(true);
        chat->FocusInput();
        chat->SetHidden(true);
        chat->SetDisabled(true);
        chat->CycleChatMode();
        chat->SendText(u"lost");
        const LobbyChatLineList history{Said(u"Ann", u"hi")};
        chat->OnLobbyEvent(LobbyOutputEvent_Chat(kLobbyChatGame, &history));
        // A proxy bound to no widget, so OnSend has to cope with a box it can neither read nor
        // clear.
        UI::EditText none;
        chat->OnSend(none, false, u"hi");
    }
    EXPECT_TRUE(rig.lobby.posted.empty());
    EXPECT_EQ(rig.screen->GetWidgetNames().size(), 0u) << "empty names bind nothing";
    EXPECT_EQ(UI::ScreenManager::i().FindScreen("NoSuchScreen"), nullptr);
}

TEST(ChatHandler, SentAndDrawnTextLosesControlCharactersAndIsCut)
{
    // Checks both edges of the dropped ranges: 1F, 7F, 80 and 9F go, while their neighbours 20, 7E
    // and A0 stay.
    EXPECT_EQ(CleanLobbyText(u"a\u0001b\u001Fc\u0020d\u007Ee\u007Ff\u0080g\u009Fh\u00A0", 64), u"abc d~efgh\u00A0");
    // The length is given because a string built from the literal alone would end at the embedded
    // zero and never contain the "b".
    EXPECT_EQ(CleanLobbyText(std::u16string(u"a\0b", 3), 64), u"ab");
    // Cutting first would keep the control character and two letters, and dropping it afterwards
    // would leave only "ab".
    EXPECT_EQ(CleanLobbyText(u"\u0001abcdef", 3), u"abc") << "cut after dropping";
}

} // namespace

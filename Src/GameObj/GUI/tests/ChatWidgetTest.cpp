// The game screen's chat panel: lines and their expiry, the input box and
// the wording of a line.
#include "Src/GameObj/GUI/ChatWidget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundParamManager.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/Inventory.h"

namespace {

// Keeps a copy of each line the chat reports, so a test can check sender, audience and text apart
// from what the panel shows. SetUp registers it once; tests that count lines clear it first, since
// lines from earlier steps would still be in it.
class ChatPanelLog final : public GameObjChat::Observer {
public:
    void OnChatMessage(const GameObjChat::Message& message, bool) override { lines.push_back(message); }
    std::vector<GameObjChat::Message> lines;
};

// Player 1 (the local user) and player 2 live, on no common team; the
// panel lives on an active "GameScreen".
class ChatWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The wordings a line is built from. In 1800 and 1802 %1% is the sender and %2% the text,
        // while in 1807 %1% is the text itself, so a notice shows no name. They must be loaded
        // before the first line is added, as the expected rows spell them out.
        m_strings.Write("chat.loc", "1800\t%1%: %2%\n1802\t(Allies) %1%: %2%\n1807\tNotice: %1%\n");
        ASSERT_FALSE(Localizer::ResLoadFolder(m_strings.Path().string().c_str()).empty());
        // Time stands still unless a test moves m_nowNs. The lambda holds this, so TearDown must
        // take the clock away again before the fixture is destroyed.
        Plat::Time::SetClock([this] { return m_nowNs; });
        for (int32_t id : {1, 2}) {
            auto player = std::make_unique<Player>(id);
            player->SetName(id == 1 ? u"Me" : u"Grim");
            // The team is the player's own id, so players 1 and 2 are never allies and an allies
            // line of player 2 is not for the local user.
            player->SetTeam(id);
            m_world.AddPlayer(std::move(player));
        }
        m_chat.SetWorld(&m_world, nullptr);
        m_chat.AddObserver(&m_log);
        m_screen = UI::ScreenManager::i().CreateScreen("GameScreen", nullptr);
        ASSERT_NE(m_screen, nullptr);
        UI::ScreenManager::i().ActivateScreen("GameScreen");
        UI::ScreenManager::i().Flush();
        // The panel comes last because it needs the active screen to bind its lists to and a chat
        // that already knows the world.
        m_panel = std::make_unique<ChatWidget>(m_chat);
        m_panel->Bind(m_screen, "lstChat");
        m_panel->BindHistory(m_screen, "lstChatHistory", "frmChatHistory");
    }
    void TearDown() override
    {
        // The panel goes before the screens because it is bound to their widgets and still
        // observes m_chat. The strings are unloaded last, when no panel is left to word a line
        // with them.
        m_panel.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        Plat::Time::SetClock({});
        Localizer::ResUnloadAll();
    }

    void AdvanceMs(uint64_t ms) { m_nowNs += ms * 1'000'000u; }
    UI::Widget& WidgetNamed(const char* name) { return *m_screen->FindWidget(name); }
    std::vector<std::u16string> Rows(const char* name)
    {
        std::vector<std::u16string> rows;
        for (const UI::ListItem& item : WidgetNamed(name).items) rows.push_back(item.text);
        return rows;
    }
    // The 0.1 s step does not age the lines; only the clock does. One Frame after moving the clock
    // is therefore enough for a line to expire, however many milliseconds were added.
    static void Frame() { UI::ScreenManager::i().Update(0.1f); }

    TempFolder m_strings{"chatloc"};
    // Starts at 5 s, that is 5,000 ms, so a line's time stamp can be told from an unset zero.
    uint64_t m_nowNs = 5'000'000'000u;
    // Declared before the chat that is given a pointer to it, so it is destroyed after the chat.
    World m_world;
    // Lines typed into the panel's input go out under this name and id.
    GameObjChat m_chat{u"Me", 1, 0};
    ChatPanelLog m_log;
    UI::Screen* m_screen = nullptr;
    std::unique_ptr<ChatWidget> m_panel;
};

// The audience alone picks the wording. The sender is the same in all four cases, yet the system
// line leaves the name out, and the unknown value 9 falls back to the plain wording.
TEST_F(ChatWidgetTest, FormatsLinesByAudience)
{
    struct Case {
        const char* name;
        int32_t audience;
        std::u16string line;
    };
    const Case cases[] = {
        {"system notice without a sender", GameObjChat::Audience_System, u"Notice: gg"},
        {"to the allies", GameObjChat::Audience_Allies, u"(Allies) Grim: gg"},
        {"to everyone", GameObjChat::Audience_Everyone, u"Grim: gg"},
        {"unknown audience as everyone", 9, u"Grim: gg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObjChat::Message message;
        message.senderName = std::u16string(u"Grim");
        message.senderId = 2;
        message.kind = 0;
        message.audience = c.audience;
        message.text = u"gg";
        LocString line;
        ChatWidget::FormatChatLine(message, line);
        EXPECT_EQ(line.text, c.line);
    }
}

TEST_F(ChatWidgetTest, VisibleLinesFillBothListsWithinTheirBounds)
{
    m_chat.AddMessage(u"Grim", 2, true, u"secret"); // an enemy's allies line: hidden
    EXPECT_TRUE(WidgetNamed("lstChat").items.empty());
    EXPECT_TRUE(WidgetNamed("lstChatHistory").items.empty());

    m_chat.ShowSystemMessage(u"start");
    AdvanceMs(250);
    m_chat.AddMessage(u"Grim", 2, false, u"hi");
    EXPECT_EQ(Rows("lstChat"), (std::vector<std::u16string>{u"Notice: start", u"Grim: hi"}));
    EXPECT_EQ(WidgetNamed("lstChat").items[1].name, ChatWidget::kLineItemType);
    // A recent line carries the millisecond it was added: 5,000,000,000 ns plus 250 ms is 5,250
    // ms. The same line in the history carries the null value instead, as history lines have no
    // age.
    EXPECT_EQ(WidgetNamed("lstChat").items[1].data, 5250);
    EXPECT_EQ(WidgetNamed("lstChatHistory").items[1].data, UI::TextListBox::NULLITEMDATA);

    // With the two lines above this makes 47, more than either list holds. The second letter
    // changes with i, so the rows show which lines were dropped. The clock does not move and no
    // frame runs, so only the bounds can remove lines.
    for (int i = 0; i < 45; ++i) {
        const char16_t text[] = {u'n', static_cast<char16_t>(u'a' + i % 26), 0};
        m_chat.AddMessage(u"Grim", 2, false, text);
    }
    EXPECT_EQ(WidgetNamed("lstChat").items.size(), 10u);
    EXPECT_EQ(WidgetNamed("lstChatHistory").items.size(), 40u);
    EXPECT_EQ(Rows("lstChat").back(), std::u16string(u"Grim: n") + static_cast<char16_t>(u'a' + 44 % 26));
    // The history keeps 40 of 47 lines, so the oldest 7 are gone: "start", "hi" and i = 0 to 4.
    // The first one left is i = 5, "nf". The newest is i = 44, and 44 % 26 = 18 gives "ns".
    EXPECT_EQ(Rows("lstChatHistory").front(), u"Grim: n" + std::u16string(1, u'a' + 5));
}

// A peer's text reaches the log on one line, its controls escaped: a line
// feed cannot start a log line of the peer's choosing, nor ESC or BEL reach
// the terminal.
TEST_F(ChatWidgetTest, APeersLineIsLoggedEscaped)
{
    // Must exist before the line is added, as it gathers the log lines written while it lives.
    db::CaptureSink sink;
    m_chat.AddMessage(u"Grim", 2, false, u"hi\nGAME -- fake\x1b[2J\a");
    const std::vector<std::string> lines = sink.Texts();
    ASSERT_EQ(lines.size(), 1u);
    // The line is logged as worded for the panel, sender included. The line feed becomes a
    // backslash and n, and the other controls a backslash, x and two upper-case hex digits, so the
    // text stays readable.
    EXPECT_EQ(lines[0], "GAME -- Chat line: Grim: hi\\nGAME -- fake\\x1B[2J\\x07");
}

TEST_F(ChatWidgetTest, LinesExpireAfterTenSeconds)
{
    // The limit itself still counts as alive: 10,000 ms stays and 10,001 ms goes. In the wrap
    // cases the start is 4,096 ms short of 2^32, so 10,000 ms later a 32-bit count reads 5,904.
    // Only an unsigned difference gives the true age of 10,000 there; comparing the two stamps
    // directly would not.
    struct Case {
        const char* name;
        uint64_t startNs;
        uint64_t afterMs;
        bool stays;
    };
    const Case cases[] = {
        {"just added", 5'000'000'000u, 0, true},
        {"exactly 10 s", 5'000'000'000u, 10'000, true},
        {"10.001 s", 5'000'000'000u, 10'001, false},
        // The millisecond count wraps at 2^32 between adding and expiry.
        {"across the wrap, 10 s", (uint64_t{0xFFFFF000u}) * 1'000'000u, 10'000, true},
        {"across the wrap, 10.001 s", (uint64_t{0xFFFFF000u}) * 1'000'000u, 10'001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_nowNs = c.startNs;
        // Cases whose line stays would otherwise leave it for the next case, and the count of 1
        // would be wrong.
        UI::TextListBox(m_screen, "lstChat").DeleteAllItems();
        m_chat.ShowSystemMessage(u"line");
        AdvanceMs(c.afterMs);
        Frame();
        EXPECT_EQ(WidgetNamed("lstChat").items.size(), c.stays ? 1u : 0u);
    }
    // One line from each of the five cases. Neither the expiry nor the clearing of the recent list
    // touches the history.
    EXPECT_EQ(WidgetNamed("lstChatHistory").items.size(), 5u); // history keeps its lines
}

// Each case goes the whole way: open for an audience, set the text, end the edit, then run a
// frame. The line is sent when the edit ends, but the box closes only in the frame after it, so
// both moments are checked separately.
TEST_F(ChatWidgetTest, InputSendsToItsAudienceAndClosesAtTheNextUpdate)
{
    struct Case {
        const char* name;
        bool allies;
        bool cancelled;
        std::u16string typed;
        int32_t audience; // -1: nothing sent
    };
    const Case cases[] = {
        {"to everyone", false, false, u"hello", GameObjChat::Audience_Everyone},
        {"to the allies", true, false, u"push", GameObjChat::Audience_Allies},
        {"cancelled", true, true, u"never mind", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.lines.clear();
        m_panel->OpenInput(c.allies);
        EXPECT_TRUE(m_panel->IsInputOpen());
        EXPECT_EQ(WidgetNamed(ChatWidget::kAlliesLabelName).visible, c.allies);
        EXPECT_EQ(WidgetNamed(ChatWidget::kEveryoneLabelName).visible, !c.allies);
        EXPECT_EQ(m_panel->GetData().allies, c.allies);

        UI::EditText(m_screen, ChatWidget::kInputName).SetText(c.typed);
        // Ends the edit as the box itself would, with Enter or, when the flag is true, by
        // cancelling. The send happens inside this call, so the log can be checked right after it.
        ASSERT_TRUE(m_screen->CompleteEdit(ChatWidget::kInputName, c.cancelled));
        if (c.audience < 0) {
            EXPECT_TRUE(m_log.lines.empty());
        } else {
            ASSERT_EQ(m_log.lines.size(), 1u);
            EXPECT_EQ(m_log.lines[0].senderName, u"Me");
            EXPECT_EQ(m_log.lines[0].senderId, 1);
            EXPECT_EQ(m_log.lines[0].audience, c.audience);
            EXPECT_EQ(m_log.lines[0].text, c.typed);
        }
        // Marked, emptied, but open until the next update.
        EXPECT_EQ(WidgetNamed(ChatWidget::kInputName).customData, 1);
        EXPECT_EQ(WidgetNamed(ChatWidget::kInputName).text, u"");
        EXPECT_TRUE(m_panel->IsInputOpen());
        // The update closes the box, hides both labels and sets the mark back to 0, so the next
        // case opens a box that is not already marked for closing.
        Frame();
        EXPECT_FALSE(m_panel->IsInputOpen());
        EXPECT_EQ(WidgetNamed(ChatWidget::kInputName).customData, 0);
        EXPECT_FALSE(WidgetNamed(ChatWidget::kAlliesLabelName).visible);
        EXPECT_FALSE(WidgetNamed(ChatWidget::kEveryoneLabelName).visible);
    }

    // Closing at once clears the flag and the text; the box gives the
    // keyboard back.
    m_panel->OpenInput(true);
    UI::EditText(m_screen, ChatWidget::kInputName).SetText(u"draft");
    // Unlike an ended edit, this needs no frame: all the checks below hold straight away.
    m_panel->CloseInput();
    EXPECT_FALSE(m_panel->IsInputOpen());
    EXPECT_FALSE(m_panel->GetData().allies);
    EXPECT_EQ(WidgetNamed(ChatWidget::kInputName).text, u"");
    EXPECT_FALSE(WidgetNamed(ChatWidget::kInputName).capturing);
    EXPECT_FALSE(WidgetNamed(ChatWidget::kAlliesLabelName).visible);

    // The input takes no more than one send can carry whole.
    UI::EditText(m_screen, ChatWidget::kInputName).SetText(std::u16string(600, u'x'));
    // The box is closed here and the text is set by code, so the limit belongs to the widget and
    // does not depend on typing or on an open input.
    EXPECT_EQ(WidgetNamed(ChatWidget::kInputName).text.size(), ChatWidget::kMaxInputLength);
}

TEST_F(ChatWidgetTest, HistoryTakesTheRecentLinesPlaceAndPlayersSendInTheirName)
{
    EXPECT_FALSE(m_panel->IsHistoryShown());
    m_chat.ShowSystemMessage(u"start");
    EXPECT_TRUE(WidgetNamed("lstChat").visible);
    m_panel->ShowHistory(true);
    EXPECT_TRUE(m_panel->IsHistoryShown());
    EXPECT_TRUE(WidgetNamed("frmChatHistory").visible);
    EXPECT_FALSE(WidgetNamed("lstChat").visible);
    m_panel->ShowHistory(false);
    EXPECT_FALSE(WidgetNamed("frmChatHistory").visible);
    EXPECT_TRUE(WidgetNamed("lstChat").visible);

    m_log.lines.clear();
    // The name and id come from the player passed in, not from the chat's local user, and the
    // spaces around the text are cut off. The line goes to team 2's allies, yet it still reaches
    // the log.
    m_panel->SendAsPlayer(*m_world.GetPlayerFromID(2), u" ready ", true);
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_EQ(m_log.lines[0].senderName, u"Grim");
    EXPECT_EQ(m_log.lines[0].senderId, 2);
    EXPECT_EQ(m_log.lines[0].text, u"ready");
    EXPECT_EQ(m_log.lines[0].audience, GameObjChat::Audience_Allies);

    // The panel leaves the chat with itself.
    EXPECT_EQ(m_chat.GetObserverCount(), 2u);
    // The two observers are m_log and the panel. The panel's destructor must take it off the list,
    // or the next chat line would be reported to a deleted object.
    m_panel.reset();
    EXPECT_EQ(m_chat.GetObserverCount(), 1u);
}

// The recent lines lie over the world view: with no line they are not
// there to take the pointer from it, and with lines only their own band
// takes it (the screen gave them no place); a line arriving while the
// history shows leaves them hidden.
TEST_F(ChatWidgetTest, RecentLinesTakeThePointerOnlyInTheirBandWhileTheyHoldALine)
{
    // Starts over with a new screen so that the world view can be added before the chat lists and
    // lie under them. The old panel goes first because it is bound to the screen being unloaded.
    m_panel.reset();
    UI::ScreenManager::i().UnloadAllScreens();
    m_screen = UI::ScreenManager::i().CreateScreen("GameScreen", nullptr);
    ASSERT_NE(m_screen, nullptr);
    UI::ScreenManager::i().ActivateScreen("GameScreen");
    UI::ScreenManager::i().Flush();
    UI::CustomWidget view(m_screen, "WorldView"); // the whole window, under the chat
    std::vector<int32_t> reached;
    view.BindInput([&](const Plat::InputEvent& event) {
        reached.push_back(event.kind);
        return true;
    });
    m_panel = std::make_unique<ChatWidget>(m_chat);
    m_panel->Bind(m_screen, "lstChat");
    m_panel->BindHistory(m_screen, "lstChatHistory", "frmChatHistory");
    const UI::Rect2f band = ChatWidget::kRecentLinesRect;
    // The list had no place of its own, so binding gave it the default band.
    EXPECT_EQ(UI::TextListBox(m_screen, "lstChat").GetRect(), band);

    // Tells whether a left press at a point, given as fractions of the window, got through to the
    // world view. The result of HandleInput is not used, as the question is who takes the press,
    // not whether it is taken.
    auto pressAt = [&](float x, float y) {
        reached.clear();
        Plat::InputEvent press;
        press.kind = Plat::InputEventKind::Press;
        press.key = Plat::InputKey::MouseLeft;
        press.state = 1;
        press.x = x;
        press.y = y;
        UI::ScreenManager::i().HandleInput(press);
        return !reached.empty();
    };
    const float inBandX = band.CentreX();
    const float inBandY = band.CentreY();
    EXPECT_FALSE(WidgetNamed("lstChat").visible);
    EXPECT_TRUE(pressAt(inBandX, inBandY)) << "no line: the world view takes the press";

    m_chat.ShowSystemMessage(u"gg");
    EXPECT_TRUE(WidgetNamed("lstChat").visible);
    EXPECT_FALSE(pressAt(inBandX, inBandY)) << "the lines take presses on them";
    // This point must lie outside the band; if kRecentLinesRect is ever moved over it, the point
    // has to move too.
    EXPECT_TRUE(pressAt(0.5f, 0.3f)) << "and no others";

    m_panel->ShowHistory(true);
    m_chat.ShowSystemMessage(u"again");
    EXPECT_FALSE(WidgetNamed("lstChat").visible) << "the history has their place";
    m_panel->ShowHistory(false);
    EXPECT_TRUE(WidgetNamed("lstChat").visible);

    // Both lines were added at the same clock time, so a single frame removes them together and
    // the empty list hides itself.
    AdvanceMs(10'001);
    Frame();
    EXPECT_TRUE(WidgetNamed("lstChat").items.empty());
    EXPECT_FALSE(WidgetNamed("lstChat").visible) << "the last line expired";
    EXPECT_TRUE(pressAt(inBandX, inBandY));

    // A place the screen gave them stays theirs.
    UI::TextListBox placed(m_screen, "lstPlaced");
    // The place must be set before Bind, which gives the default band only to a list without one.
    placed.SetRect(UI::Rect2f{0.1f, 0.2f, 0.1f, 0.2f});
    ChatWidget other(m_chat);
    other.Bind(m_screen, "lstPlaced");
    EXPECT_EQ(placed.GetRect(), (UI::Rect2f{0.1f, 0.2f, 0.1f, 0.2f}));
}

} // namespace

namespace {

Plat::InputEvent KeyPress(int32_t key, uint32_t modifiers = 0)
{
    Plat::InputEvent event;
    event.kind = Plat::InputEventKind::Press;
    event.key = key;
    event.modifiers = modifiers;
    return event;
}

// Covers the keyboard's whole path: HandleKey opens the box, then the widget library feeds it the
// letters and the closing Enter. The audience is fixed by the modifiers at opening; the Enter that
// sends carries no Shift in either case.
TEST_F(ChatWidgetTest, EnterOpensTheInputAndTheTypedLineGoesOutWithEnter)
{
    struct Case {
        const char* name;
        uint32_t modifiers;
        int32_t audience;
    };
    const Case cases[] = {
        {"enter: to everyone", 0, GameObjChat::Audience_Everyone},
        {"shift+enter: to the allies", Plat::InputModifier::Shift, GameObjChat::Audience_Allies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.lines.clear();
        EXPECT_FALSE(m_panel->HandleKey(KeyPress('A'))) << "not its key";
        ASSERT_TRUE(m_panel->HandleKey(KeyPress(Plat::InputKey::Enter, c.modifiers)));
        EXPECT_TRUE(m_panel->IsInputOpen());
        // The panel must refuse Enter while the box is open, so that the key goes on to the box
        // and ends the edit there.
        EXPECT_FALSE(m_panel->HandleKey(KeyPress(Plat::InputKey::Enter))) << "open: the box has the keys";
        // Typed as a player types: through the widget library.
        for (int32_t key : {int32_t{'G'}, int32_t{'G'}, Plat::InputKey::Enter}) {
            // Key G without Shift types a small g, hence the text "gg".
            EXPECT_TRUE(UI::ScreenManager::i().HandleInput(KeyPress(key)));
        }
        ASSERT_EQ(m_log.lines.size(), 1u);
        EXPECT_EQ(m_log.lines[0].text, u"gg");
        EXPECT_EQ(m_log.lines[0].audience, c.audience);
        // Needed before the next case, as the input stays open until an update and HandleKey would
        // refuse its Enter.
        Frame();
        EXPECT_FALSE(m_panel->IsInputOpen());
    }
    ChatWidget unbound(m_chat);
    EXPECT_FALSE(unbound.HandleKey(KeyPress(Plat::InputKey::Enter))) << "no input box to open";
}

TEST_F(ChatWidgetTest, EachShownLineCutsTheNotificationBeforeIt)
{
    // The file only has to be found under its name; the test looks at channel states, not at what
    // is heard.
    TempFolder sounds{"chatsound"};
    sounds.Write("Sound/incoming_chat_notification.wav", "RIFF");
    // Each step needs the ones before it: the sound folder must be mapped before the parameters
    // are read from it, and a mode can be set only on an interface that is set up. The end of the
    // test undoes them in reverse.
    Inv::Warehouse::Setup();
    ASSERT_TRUE(
        FilePath::AddAlias("Data", "chatsoundtest", 100, FilePathHD::Create(sounds.Path().string().c_str(), 1)));
    ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
    ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, true, false));
    ASSERT_TRUE(se::Interface::SetMode(se::Interface::GetDevices().front().modes.front(), {true, 4}));
    {
        // The block ends this panel before the sound is shut down. The fixture's panel sees the
        // same lines, so the channel counts below cover both panels.
        ChatWidget sounding(m_chat);
        // A reference, so it shows the panel's current channel after each line.
        const se::ChannelHandle& channel = sounding.GetData().notificationChannel;
        EXPECT_FALSE(channel.IsValid());
        m_chat.AddMessage(u"Grim", 2, true, u"secret"); // not for us: no sound
        EXPECT_FALSE(channel.IsValid());
        EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);

        // Two lines in one frame: the second notification stops the first.
        m_chat.AddMessage(u"Grim", 2, false, u"one");
        // A copy on purpose: the reference above will name the second channel after the next line,
        // and the first could no longer be asked about.
        const se::ChannelHandle first = channel;
        ASSERT_TRUE(first.IsValid());
        EXPECT_TRUE(se::Interface::ChannelIsPlaying(first));
        m_chat.AddMessage(u"Grim", 2, false, u"two");
        ASSERT_TRUE(channel.IsValid());
        EXPECT_NE(channel, first);
        se::Interface::Update(0.0f); // a stop at once ends the channel at the sound's next update
        EXPECT_TRUE(se::Interface::ChannelIsDone(first));
        EXPECT_TRUE(se::Interface::ChannelIsPlaying(channel));
        EXPECT_EQ(se::Interface::GetChannelsInUse(), 1);
    }
    se::Interface::Shutdown();
    se::SoundParamManager::Shutdown();
    FilePath::RemoveAlias("Data", "chatsoundtest");
    Inv::Warehouse::Shutdown();
}

} // namespace

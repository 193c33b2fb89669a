// The player-lag dialog over real lag complaints, laid out by the sample
// data's screen file: when it opens and closes, a row per lagging peer with
// its countdown and then its votes, votes keyed on the peers' whole 64-bit
// ids, and Yes, No and Hide pressed by the pointer as a player presses them.
#include "Src/GameObj/GUI/PlayerLagForm.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/LagTracker.h"
#include "Src/GameObj/PeerNetworkServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The online client's ids carry a high half.
constexpr uint64_t kHigh = 0x0000000500000000ull;
constexpr uint64_t kMe = kHigh | 0x10;
constexpr uint64_t kSlow = kHigh | 0x20;
constexpr uint64_t kOther = kHigh | 0x30;

// The peer network as the lag complaints see it: who the local player is,
// and what they broadcast (decoded back).
class LagNetwork final : public PeerNetworkServices {
public:
    uint64_t GetLocalPeerId() const override { return localPeer; }
    bool GetLocalPlayerPeerId(uint64_t& peer) const override
    {
        peer = localPlayerPeer;
        return hasLocalPlayer;
    }
    void BroadcastGameMessage(const std::vector<uint8_t>& bytes) override { broadcast.push_back(bytes); }
    void SendGameMessage(uint64_t, const std::vector<uint8_t>&) override {}
    void RequestDrop(uint64_t, int32_t, int32_t) override {}

    std::vector<std::unique_ptr<GameMsgLagComplaint>> Complaints() const
    {
        std::vector<std::unique_ptr<GameMsgLagComplaint>> complaints;
        for (const std::vector<uint8_t>& bytes : broadcast) {
            std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(bytes);
            if (message && message->GetType() == GameMsgLagComplaint::kType)
                complaints.emplace_back(static_cast<GameMsgLagComplaint*>(message.release()));
        }
        return complaints;
    }

    uint64_t localPeer = 0;
    uint64_t localPlayerPeer = 0;
    bool hasLocalPlayer = true;
    std::vector<std::vector<uint8_t>> broadcast;
};

class PlayerLag : public ::testing::Test {
protected:
    PlayerLag()
    {
        network.localPeer = kMe;
        network.localPlayerPeer = kMe;
        tracker = std::make_unique<LagTracker>(std::vector<uint64_t>{kMe, kSlow, kOther}, network);
        PlayerLagForm::Hooks hooks;
        hooks.lagComplaints = [this] { return tracker.get(); };
        hooks.inMatch = [] { return true; };
        hooks.playerName = [](uint64_t peer) -> std::optional<std::u16string> {
            if (peer == kSlow) return u"Slowpoke";
            return std::nullopt;
        };
        // The game's layout: the sample data's screen file.
        UI::Screen* screen = UI::ScreenManager::i().LoadScreen(PlayerLagForm::kScreenName);
        std::ostringstream layout;
        layout << std::ifstream(std::string(GRAVETIDE_DATA_DIR) + "/Engine/Data/art/ui/screens/PlayerLag.lua").rdbuf();
        laidOut = UI::BuildScreenFromText(*screen, layout.str(), "PlayerLag.lua");
        form = std::make_unique<PlayerLagForm>(screen, std::move(hooks));
    }
    ~PlayerLag() override
    {
        form.reset();
        UI::ScreenManager::i().DeactivateAllScreens();
        UI::ScreenManager::i().Flush();
        UI::ScreenManager::i().UnloadAllScreens();
    }

    // One frame of the game: lag times, the dialog's visibility, its update.
    void Frame(float dt)
    {
        tracker->Update(dt);
        form->UpdateVisibility();
        UI::ScreenManager::i().Update(dt);
    }
    static bool IsOpen() { return UI::ScreenManager::i().IsScreenActive(PlayerLagForm::kScreenName); }
    // The widget of a peer's row's part; null when there is none.
    const UI::Widget* Part(uint64_t peer, const char* part) const
    {
        return UI::ScreenManager::i().FindWidget(PlayerLagForm::kScreenName, form->RowWidgetName(peer, part).c_str());
    }
    bool Shown(uint64_t peer, const char* part) const
    {
        const UI::Widget* widget = Part(peer, part);
        return widget != nullptr && widget->visible;
    }
    std::u16string Text(uint64_t peer, const char* part) const
    {
        const UI::Widget* widget = Part(peer, part);
        return widget ? widget->text : u"(no widget)";
    }
    static std::u16string Waiting(int seconds)
    {
        const std::string n = std::to_string(seconds);
        return Localizer::FormatText(PlayerLagForm::kWaitingText, std::u16string(n.begin(), n.end())).text;
    }
    // A left click at the widget's centre through the widget library's
    // input, as the platform delivers a player's click. False when the
    // widget is not there or the click reached nothing.
    static bool Click(const std::string& widget)
    {
        UI::ScreenManager& screens = UI::ScreenManager::i();
        const std::optional<UI::Point2f> at = screens.GetWidgetCentre(PlayerLagForm::kScreenName, widget.c_str());
        if (!at) return false;
        Plat::InputEvent event;
        event.key = Plat::InputKey::PointerMove;
        event.x = at->x;
        event.y = at->y;
        screens.HandleInput(event);
        event.key = Plat::InputKey::MouseLeft;
        event.kind = Plat::InputEventKind::Press;
        event.state = 1;
        const bool pressed = screens.HandleInput(event);
        event.kind = Plat::InputEventKind::Release;
        event.state = 0;
        const bool released = screens.HandleInput(event);
        screens.Flush();
        return pressed && released;
    }

    size_t laidOut = 0;
    LagNetwork network;
    std::unique_ptr<LagTracker> tracker;
    std::unique_ptr<PlayerLagForm> form;
};

TEST_F(PlayerLag, AStallOpensARowThatCountsDownToTheVote)
{
    ASSERT_GT(laidOut, 0u) << "the sample data's screen file";
    tracker->SetLagging(kSlow, true);
    // Under 2 s of stall nothing shows; then the row counts down from 45 s
    // of accumulated lag.
    struct Step {
        float dt;
        bool open;
        int waiting; // -1: no countdown shown
    };
    const Step steps[] = {{1.0f, false, -1}, {1.0f, true, 43}, {0.5f, true, 43}, {0.6f, true, 42}, {20.0f, true, 22}};
    int number = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++number);
        Frame(s.dt);
        EXPECT_EQ(IsOpen(), s.open);
        if (s.waiting < 0) continue;
        ASSERT_EQ(form->GetRows().size(), 1u);
        EXPECT_EQ(form->GetRows()[0]->peerId, kSlow) << "the whole id";
        EXPECT_EQ(form->RowWidgetName(kSlow, "btnYes"), "lstBoxInfo/0/btnYes");
        EXPECT_EQ(Text(kSlow, "lblPlayerName"), u"Slowpoke");
        EXPECT_TRUE(Shown(kSlow, "lblWaiting"));
        EXPECT_EQ(Text(kSlow, "lblWaiting"), Waiting(s.waiting));
        EXPECT_FALSE(Shown(kSlow, "btnYes"));
        EXPECT_FALSE(Shown(kSlow, "lblVotes"));
    }
    // The peer catches up before the vote: its row goes, and with nobody
    // stalling the dialog closes.
    tracker->SetLagging(kSlow, false);
    Frame(0.1f);
    EXPECT_EQ(form->FindRow(kSlow), nullptr);
    EXPECT_FALSE(IsOpen());
}

TEST_F(PlayerLag, AtTheThresholdYesAndNoAreClickedAndTheVoteGoesOutWithTheWholeId)
{
    tracker->SetLagging(kSlow, true);
    Frame(2.0f);
    Frame(LagTracker::kTotalLagThreshold);
    ASSERT_NE(form->FindRow(kSlow), nullptr);
    EXPECT_TRUE(Shown(kSlow, "lblVotes"));
    EXPECT_EQ(Text(kSlow, "lblVotes"), Localizer::FormatText(PlayerLagForm::kVotesText, u"0").text);
    for (const char* part : {"lblKickLag", "btnYes", "btnNo"}) EXPECT_TRUE(Shown(kSlow, part)) << part;

    // Another peer's kick vote counts on the row.
    tracker->AddComplaint(static_cast<uint32_t>(kOther), static_cast<uint32_t>(kSlow), 1);
    Frame(0.1f);
    EXPECT_EQ(Text(kSlow, "lblVotes"), Localizer::FormatText(PlayerLagForm::kVotesText, u"1").text);

    // The buttons lie where the screen file's row puts them, inside the
    // list, and take the pointer's click.
    const auto list = UI::ScreenManager::i().GetWidgetRect(PlayerLagForm::kScreenName, PlayerLagForm::kListName);
    const auto yes =
        UI::ScreenManager::i().GetWidgetRect(PlayerLagForm::kScreenName, form->RowWidgetName(kSlow, "btnYes").c_str());
    ASSERT_TRUE(list && yes);
    EXPECT_TRUE(list->left <= yes->left && yes->right <= list->right && list->top <= yes->top &&
                yes->bottom <= list->bottom);
    ASSERT_TRUE(Click(form->RowWidgetName(kSlow, "btnYes")));
    EXPECT_TRUE(tracker->HasComplained(kSlow));
    const auto sent = network.Complaints();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(sent[0]->GetPeer()), static_cast<uint32_t>(kSlow));
    EXPECT_TRUE(sent[0]->GetVote());
    // A second press sends nothing more.
    EXPECT_TRUE(Click(form->RowWidgetName(kSlow, "btnNo")));
    EXPECT_EQ(network.Complaints().size(), 1u);
}

TEST_F(PlayerLag, NoIsAVoteToKeepThePeerAndFollowsItsRowWhenTheRowAboveGoes)
{
    // Two rows; the first peer catches up before its vote, so the second
    // row moves up and its widgets take the first row's names.
    tracker->SetLagging(kSlow, true);
    tracker->SetLagging(kOther, true);
    Frame(2.5f);
    ASSERT_EQ(form->RowWidgetName(kOther, "btnNo"), "lstBoxInfo/1/btnNo");
    tracker->SetLagging(kSlow, false);
    Frame(LagTracker::kTotalLagThreshold);
    ASSERT_EQ(form->FindRow(kSlow), nullptr);
    ASSERT_EQ(form->RowWidgetName(kOther, "btnNo"), "lstBoxInfo/0/btnNo");
    EXPECT_EQ(UI::ScreenManager::i().FindWidget(PlayerLagForm::kScreenName, "lstBoxInfo/1/btnNo"), nullptr);
    ASSERT_TRUE(Shown(kOther, "btnNo"));
    ASSERT_TRUE(Click("lstBoxInfo/0/btnNo"));
    const auto sent = network.Complaints();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(sent[0]->GetPeer()), static_cast<uint32_t>(kOther));
    EXPECT_FALSE(sent[0]->GetVote());
    EXPECT_TRUE(tracker->HasComplained(kOther));
    EXPECT_FALSE(tracker->HasComplained(kSlow));
}

TEST_F(PlayerLag, HidingKeepsItClosedForStallsButNotForAnUnansweredVote)
{
    tracker->SetLagging(kSlow, true);
    Frame(2.0f);
    ASSERT_TRUE(IsOpen());
    ASSERT_TRUE(Click("btnHide"));
    Frame(1.0f);
    EXPECT_TRUE(form->IsHiddenByUser());
    EXPECT_FALSE(IsOpen()) << "a stall alone does not bring it back";
    Frame(LagTracker::kTotalLagThreshold);
    EXPECT_TRUE(IsOpen()) << "the vote awaits the local player";
    form->OnVote(kSlow, false);
    Frame(0.1f);
    EXPECT_FALSE(IsOpen());
}

TEST_F(PlayerLag, EachOpeningStartsTheRowsAfreshAndNoSlotNoDialog)
{
    tracker->SetLagging(kSlow, true);
    tracker->SetLagging(kOther, true);
    Frame(2.5f);
    EXPECT_EQ(form->GetRows().size(), 2u);
    form->OnActivate(true);
    EXPECT_TRUE(form->GetRows().empty());
    EXPECT_EQ(UI::ScreenManager::i().FindWidget(PlayerLagForm::kScreenName, "lstBoxInfo/0/lblWaiting"), nullptr)
        << "a deleted row's widgets go with it";

    // Without a slot for the local player the dialog never asks.
    network.hasLocalPlayer = false;
    Frame(1.0f);
    EXPECT_FALSE(IsOpen());
}

} // namespace

// The player-lag dialog over real lag complaints: when it opens and closes,
// a row per lagging peer with its countdown and then its votes, and votes
// keyed on the peers' whole 64-bit ids.
#include "Src/GameObj/GUI/PlayerLagForm.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/LagTracker.h"
#include "Src/GameObj/PeerNetworkServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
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
        form = std::make_unique<PlayerLagForm>(UI::ScreenManager::i().LoadScreen(PlayerLagForm::kScreenName),
                                               std::move(hooks));
    }
    ~PlayerLag() override
    {
        form.reset();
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
    static UI::Widget& Part(uint64_t peer, const char* part)
    {
        return *UI::ScreenManager::i().FindWidget(PlayerLagForm::kScreenName,
                                                  PlayerLagForm::RowWidgetName(peer, part).c_str());
    }
    static std::u16string Waiting(int seconds)
    {
        const std::string n = std::to_string(seconds);
        return Localizer::FormatText(PlayerLagForm::kWaitingText, std::u16string(n.begin(), n.end())).text;
    }

    LagNetwork network;
    std::unique_ptr<LagTracker> tracker;
    std::unique_ptr<PlayerLagForm> form;
};

TEST_F(PlayerLag, AStallOpensARowThatCountsDownToTheVote)
{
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
        EXPECT_EQ(Part(kSlow, "lblPlayerName").text, u"Slowpoke");
        EXPECT_TRUE(Part(kSlow, "lblWaiting").visible);
        EXPECT_EQ(Part(kSlow, "lblWaiting").text, Waiting(s.waiting));
        EXPECT_FALSE(Part(kSlow, "btnYes").visible);
        EXPECT_FALSE(Part(kSlow, "lblVotes").visible);
    }
    // The peer catches up before the vote: its row goes, and with nobody
    // stalling the dialog closes.
    tracker->SetLagging(kSlow, false);
    Frame(0.1f);
    EXPECT_EQ(form->FindRow(kSlow), nullptr);
    EXPECT_FALSE(IsOpen());
}

TEST_F(PlayerLag, AtTheThresholdTheVoteIsOfferedAndSentWithTheWholeId)
{
    tracker->SetLagging(kSlow, true);
    Frame(2.0f);
    Frame(LagTracker::kTotalLagThreshold);
    ASSERT_NE(form->FindRow(kSlow), nullptr);
    EXPECT_TRUE(Part(kSlow, "lblVotes").visible);
    EXPECT_EQ(Part(kSlow, "lblVotes").text, Localizer::FormatText(PlayerLagForm::kVotesText, u"0").text);
    for (const char* part : {"lblKickLag", "btnYes", "btnNo"}) EXPECT_TRUE(Part(kSlow, part).visible) << part;

    // Another peer's kick vote counts on the row.
    tracker->AddComplaint(static_cast<uint32_t>(kOther), static_cast<uint32_t>(kSlow), 1);
    Frame(0.1f);
    EXPECT_EQ(Part(kSlow, "lblVotes").text, Localizer::FormatText(PlayerLagForm::kVotesText, u"1").text);

    UI::Screen* screen = UI::ScreenManager::i().FindScreen(PlayerLagForm::kScreenName);
    ASSERT_TRUE(screen->ClickButton(PlayerLagForm::RowWidgetName(kSlow, "btnYes").c_str()));
    EXPECT_TRUE(tracker->HasComplained(kSlow));
    const auto sent = network.Complaints();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(sent[0]->GetPeer()), static_cast<uint32_t>(kSlow));
    EXPECT_TRUE(sent[0]->GetVote());
    // A second press sends nothing more.
    screen->ClickButton(PlayerLagForm::RowWidgetName(kSlow, "btnNo").c_str());
    EXPECT_EQ(network.Complaints().size(), 1u);
}

TEST_F(PlayerLag, HidingKeepsItClosedForStallsButNotForAnUnansweredVote)
{
    tracker->SetLagging(kSlow, true);
    Frame(2.0f);
    ASSERT_TRUE(IsOpen());
    UI::ScreenManager::i().FindScreen(PlayerLagForm::kScreenName)->ClickButton("btnHide");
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
    EXPECT_FALSE(Part(kSlow, "lblWaiting").visible) << "a deleted row's widgets are hidden";

    // Without a slot for the local player the dialog never asks.
    network.hasLocalPlayer = false;
    Frame(1.0f);
    EXPECT_FALSE(IsOpen());
}

} // namespace

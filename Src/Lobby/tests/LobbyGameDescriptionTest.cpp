/*
 * Checks the shared handle LobbyGameDescription, the bodies behind it and the trip through a
 * LobbyLANGameSummary. The handle's getters are answered by its body, so a test can override a few
 * getters in a local Body and read them back through the handle. A LobbyLANGameDescription is
 * filled from a GameInfo or from a summary, and WriteSummary goes the other way, cutting text to
 * the summary's field lengths. CountLobbyPlaces is tested directly on a GameInfo.
 */
#include "Src/Lobby/LobbyGameDescription.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A body that counts its own destruction.
struct CountedBody final : LobbyGameDescription::Body {
    explicit CountedBody(int& deleted) : deletedCount(deleted) {}
    ~CountedBody() override { ++deletedCount; }
    std::u16string GetGameName() const override { return u"counted"; }
    uint64_t GetId() const override { return 77; }
    // A reference, because the count is read after the body is gone. The int must outlive the last
    // handle, so the test declares it outside the handles' block.
    int& deletedCount;
};

TEST(LobbyGameDescription, HandlesShareOneBodyAndTheLastDeletesIt)
{
    int deleted = 0;
    {
        // The shared_ptr passed in is a temporary and keeps no share, so first and copy alone make
        // the count of 2 below.
        LobbyGameDescription first(std::make_shared<CountedBody>(deleted));
        LobbyGameDescription copy = first;
        EXPECT_EQ(first.GetUseCount(), 2);
        const LobbyGameDescription& self = copy;
        copy = self; // self-assignment keeps the count
        EXPECT_EQ(first.GetUseCount(), 2);
        LobbyGameDescription empty;
        copy = empty; // the previous body loses one reference
        EXPECT_EQ(first.GetUseCount(), 1);
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(first.GetId(), 77u);
    }
    EXPECT_EQ(deleted, 1);

    // A default handle answers empty values, and so do its copies.
    const LobbyGameDescription none;
    const LobbyGameDescription noneCopy = none;
    EXPECT_EQ(noneCopy.GetBody(), nullptr);
    EXPECT_EQ(noneCopy.GetGameName(), u"");
    EXPECT_EQ(noneCopy.GetId(), 0u);
    EXPECT_EQ(noneCopy.GetJoinState(), 0);
    LobbyLANGameSummary summary;
    // Set to something first, so the check below proves that a handle without a body overwrites
    // the summary instead of leaving it as it was.
    summary.version = "x";
    noneCopy.WriteSummary(summary);
    EXPECT_EQ(summary.version, "");
}

TEST(LobbyGameDescription, PlacesAreCountedBySlotType)
{
    GameInfo info;
    // Nine slots: the Observer and the two MissingObserver entries make 3 observer places with 1
    // present, and the other six, the closed slot among them, make maxPlaces.
    const PlayerType types[] = {PlayerType::Human,           PlayerType::AI,       PlayerType::Remote,
                                PlayerType::RemoteAI,        PlayerType::Observer, PlayerType::MissingObserver,
                                PlayerType::MissingObserver, PlayerType::Missing,  PlayerType::Closed};
    info.SetPlayerCount(static_cast<uint32_t>(std::size(types)));
    for (uint32_t i = 0; i < std::size(types); ++i) info.GetPlayer(i).type = types[i];
    const LobbyPlaceCounts counts = CountLobbyPlaces(info);
    EXPECT_EQ(counts.maxPlaces, 6);
    EXPECT_EQ(counts.placesTaken, 3);
    EXPECT_EQ(counts.observerPlaces, 3);
    EXPECT_EQ(counts.observersPresent, 1);
}

TEST(LobbyGameDescription, LanBodyDescribesTheGameFromItsSummary)
{
    GameInfo info;
    ScenarioInfo scenario;
    // The 80 characters are expected back as kScenarioNameLength of them, so this covers the cut
    // made when the body takes over the game info.
    scenario.SetName(std::u16string(80, u'n').c_str());
    info.CopyScenarioInfo(scenario);
    info.SetPasswordProtected(true);
    info.SetWinConditions({4});
    info.SetPlayerCount(4);
    info.GetPlayer(0).type = PlayerType::Human;
    // Slots 1 and 2 give the two observer places expected below; only slot 1 counts as present.
    info.GetPlayer(1).type = PlayerType::Observer;
    info.GetPlayer(2).type = PlayerType::MissingObserver;
    info.GetPlayer(3).type = PlayerType::Missing;

    auto body = std::make_shared<LobbyLANGameDescription>();
    body->UpdateFromGameInfo(info);
    const LobbyGameDescription game(body);
    EXPECT_EQ(game.GetGameName(), u"LobbyLANGameName");
    EXPECT_EQ(game.GetScenarioName(), std::u16string(LobbyLANGameSummary::kScenarioNameLength, u'n'));
    EXPECT_LE(game.GetVersionText().size(), LobbyLANGameSummary::kVersionLength);
    EXPECT_TRUE(game.HasPassword());
    EXPECT_EQ(game.GetObserverPlaces(), 2);
    EXPECT_EQ(game.GetObserversPresent(), 1);
    // A LAN game has no identity, places or host value of its own.
    EXPECT_EQ(game.GetId(), 0u);
    EXPECT_EQ(game.GetMaxPlaces(), 0);
    EXPECT_EQ(game.GetHostValue(), 0);
    EXPECT_FALSE(game.IsOpen());
    // The test kept its own pointer to the body, so a change made there shows through the handle
    // at once.
    body->SetOpen(true);
    EXPECT_TRUE(game.IsOpen());

    std::vector<std::pair<int32_t, LocString>> wins;
    game.GetWinConditions(wins);
    EXPECT_EQ(wins.size(), info.GetWinConditions().size());

    // Written into a summary and described again, the game reads the same.
    LobbyLANGameSummary summary;
    // Text that was already cut to the field lengths must pass through a second time unchanged,
    // otherwise the two descriptions would differ.
    game.WriteSummary(summary);
    const LobbyGameDescription again(std::make_shared<LobbyLANGameDescription>(summary));
    EXPECT_EQ(again.GetScenarioName(), game.GetScenarioName());
    EXPECT_EQ(again.GetVersionText(), game.GetVersionText());
    EXPECT_EQ(again.GetObserverPlaces(), 2);
    EXPECT_TRUE(again.HasPassword());
}

TEST(LobbyGameDescription, AnyBodyWritesASummaryCutToItsFields)
{
    // Getters not overridden here fall back to the defaults of Body, so a body need not be a LAN
    // one to write a summary.
    struct Listed final : LobbyGameDescription::Body {
        std::u16string GetGameName() const override { return u"listed"; }
        // 20 characters against the 15 that are expected in the summary: the last five, "bcdef",
        // are dropped, and the wide text becomes narrow.
        LocString GetVersionText() const override { return LocString(u"1.3.0123456789abcdef"); }
        std::u16string GetModDisplayName() const override { return std::u16string(40, u'd'); }
        int32_t GetObserverPlaces() const override { return 3; }
        bool HasPassword() const override { return true; }
        void GetOptions(std::vector<GameOption>& out) const override { out = {{1, 2}}; }
    };
    LobbyLANGameSummary summary;
    LobbyGameDescription(std::make_shared<Listed>()).WriteSummary(summary);
    EXPECT_EQ(summary.version, "1.3.0123456789a");
    EXPECT_EQ(summary.modDisplayName.size(), LobbyLANGameSummary::kModDisplayNameLength);
    EXPECT_EQ(summary.observerPlusOpenCount, 3);
    EXPECT_EQ(summary.hasPassword, 1);
    EXPECT_EQ(summary.options, (std::vector<GameOption>{{1, 2}}));
}

} // namespace

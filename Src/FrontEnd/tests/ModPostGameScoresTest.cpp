// The post-game summary's record read from a game-rules library's score
// interface: every question reaches the interface with its own arguments and
// its answer comes back unchanged, and without a held interface there are
// no scores.
#include "Src/FrontEnd/UIFrontEnd/ModPostGameScores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mods/ModApi/ModGameInterfaces.h"

namespace {

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A finished game's scores in a table: three tabs with the columns below,
// and for each cell a number and texts that name the tab, column and player,
// so an argument given in the wrong place shows.
class TableScore final : public ScoreInterface {
public:
    struct Column {
        int32_t tab;
        int32_t column;
        const char* title;
        int32_t kind;
        int32_t best;
    };
    std::vector<std::u16string> tabs;
    std::vector<Column> columns;
    std::vector<int32_t> players;
    int32_t seconds = 0;
    std::u16string winCondition;

    int32_t GetGameTime() override { return seconds; }
    void GetWinCondition(LocString& out) override { out.text = winCondition; }
    int32_t GetPlayerCount() override { return static_cast<int32_t>(players.size()); }
    int32_t GetPlayerID(int32_t index) override { return players.at(static_cast<size_t>(index)); }
    int32_t GetPlayerResult(int32_t player) override { return player == 7 ? kWon : kLost; }
    void GetPlayerName(LocString& out, int32_t player) override
    {
        out.text = u"player " + Wide(std::to_string(player));
    }
    // Higher ids first: an order the summary cannot make up itself.
    bool GetPlayerOrder(int32_t a, int32_t b) override { return a > b; }
    int32_t GetTabCount() override { return static_cast<int32_t>(tabs.size()); }
    void GetTabTitle(LocString& out, int32_t tab) override { out.text = tabs.at(static_cast<size_t>(tab)); }
    bool HasColumn(int32_t tab, int32_t column) override { return Find(tab, column) != nullptr; }
    void GetColumnTitle(LocString& out, int32_t tab, int32_t column) override
    {
        const Column* found = Find(tab, column);
        out.text = found ? Wide(found->title) : u"";
    }
    int32_t GetColumnKind(int32_t tab, int32_t column) override
    {
        const Column* found = Find(tab, column);
        return found ? found->kind : -1;
    }
    int32_t GetBestRule(int32_t tab, int32_t column) override
    {
        const Column* found = Find(tab, column);
        return found ? found->best : -1;
    }
    int32_t GetNumber(int32_t tab, int32_t column, int32_t player) override
    {
        return tab * 1000 + column * 100 + player;
    }
    void GetText(LocString& out, int32_t tab, int32_t column, int32_t player) override
    {
        out.text = Cell("t", tab, column, player);
    }
    void GetSecondText(LocString& out, int32_t tab, int32_t column, int32_t player) override
    {
        out.text = Cell("s", tab, column, player);
    }

    static std::u16string Cell(const char* kind, int32_t tab, int32_t column, int32_t player)
    {
        return Wide(std::string(kind) + std::to_string(tab) + "/" + std::to_string(column) + "/" +
                    std::to_string(player));
    }

private:
    const Column* Find(int32_t tab, int32_t column) const
    {
        for (const Column& c : columns)
            if (c.tab == tab && c.column == column) return &c;
        return nullptr;
    }
};

TEST(ModPostGameScores, EveryTabColumnAndCellComesFromTheScoreInterface)
{
    TableScore score;
    score.tabs = {u"Army", u"Totems", u"Trade"};
    score.columns = {
        {0, 0, "Raised", ScoreInterface::kNumber, ScoreInterface::kHighestBest},
        {0, 1, "Team", ScoreInterface::kText, ScoreInterface::kNoBest},
        {0, 2, "Banner", ScoreInterface::kSecondText, ScoreInterface::kNoBest},
        {1, 0, "Lost", ScoreInterface::kNumber, ScoreInterface::kLowestBest},
        {1, 6, "Odd rule", ScoreInterface::kNumber, 7}, // any rule but 0 and 1: lowest is best
        {2, 3, "Odd kind", 9, ScoreInterface::kNoBest},
    };
    score.players = {3, 7, 5};
    ModPostGameScores scores(score);

    ASSERT_EQ(scores.GetTabCount(), 3);
    LocString text;
    for (int32_t tab = 0; tab < 3; ++tab) {
        scores.GetTabTitle(text, tab);
        EXPECT_EQ(text.text, score.tabs[static_cast<size_t>(tab)]) << tab;
    }
    for (const TableScore::Column& c : score.columns) {
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(scores.HasColumn(c.tab, c.column));
        scores.GetColumnTitle(text, c.tab, c.column);
        EXPECT_EQ(text.text, Wide(c.title));
        EXPECT_EQ(scores.GetColumnKind(c.tab, c.column), c.kind);
        EXPECT_EQ(scores.GetBestRule(c.tab, c.column), c.best);
        for (int32_t player : score.players) {
            EXPECT_EQ(scores.GetNumber(c.tab, c.column, player), c.tab * 1000 + c.column * 100 + player);
            scores.GetText(text, c.tab, c.column, player);
            EXPECT_EQ(text.text, TableScore::Cell("t", c.tab, c.column, player));
            scores.GetSecondText(text, c.tab, c.column, player);
            EXPECT_EQ(text.text, TableScore::Cell("s", c.tab, c.column, player));
        }
    }
    EXPECT_FALSE(scores.HasColumn(0, 3));
    EXPECT_FALSE(scores.HasColumn(1, 1));

    // The players, their names, results and the library's order.
    ASSERT_EQ(scores.GetPlayerCount(), 3);
    EXPECT_EQ(scores.GetPlayerAt(1), 7);
    EXPECT_EQ(scores.GetPlayerResult(7), PostGameScores::kWinner);
    EXPECT_NE(scores.GetPlayerResult(3), PostGameScores::kWinner);
    scores.GetPlayerName(text, 5);
    EXPECT_EQ(text.text, u"player 5");
    EXPECT_TRUE(scores.GetPlayerOrder(7, 3));
    EXPECT_FALSE(scores.GetPlayerOrder(3, 7));

    // The game's length in the interface's whole seconds; its win condition
    // as it gives it, empty included.
    struct TimeCase {
        int32_t seconds;
        std::u16string winCondition;
    };
    for (const TimeCase& c : {TimeCase{0, u""}, TimeCase{59, u"Time limit"}, TimeCase{3725, u"Annihilate"}}) {
        SCOPED_TRACE(c.seconds);
        score.seconds = c.seconds;
        score.winCondition = c.winCondition;
        EXPECT_EQ(scores.GetGameTime(), static_cast<float>(c.seconds));
        text.text = u"left over";
        scores.GetWinCondition(text);
        EXPECT_EQ(text.text, c.winCondition);
    }
}

TEST(ModPostGameScores, WithoutAModManagerThereAreNoScoresOrMedals)
{
    std::unique_ptr<PostGameSummarySource> source = MakeModPostGameSummarySource();
    EXPECT_EQ(source->GetScores(), nullptr);
    EXPECT_EQ(source->GetMedals(), nullptr);
    source->ReleaseScores(); // nothing held: nothing happens
}

} // namespace

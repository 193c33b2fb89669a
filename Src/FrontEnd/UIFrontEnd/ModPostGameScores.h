#pragma once
// The front end's source of the post-game summary: the score interface of
// the game-rules library, which the mod manager holds for the finished game
// (the front end creates it before it opens the summary and the summary
// releases it when it closes). The library gives every figure: the game's
// length and win condition, the players' names, results and order, the
// tabs and their columns. No medals: the application keeps no medal record.
#include <memory>

#include "Src/FrontEnd/UIFrontEnd/Forms/PostGameSummaryForm.h"

class ScoreInterface;

// The summary's record read from a score interface, operation for
// operation; the game time in the interface's whole seconds.
class ModPostGameScores final : public PostGameScores {
public:
    // Not owned: the library's, valid until the mod manager releases it.
    explicit ModPostGameScores(ScoreInterface& score) : m_score(score) {}

    float GetGameTime() override;
    void GetWinCondition(LocString& out) override;
    int32_t GetPlayerCount() override;
    int32_t GetPlayerAt(int32_t index) override;
    int32_t GetPlayerResult(int32_t player) override;
    void GetPlayerName(LocString& out, int32_t player) override;
    bool GetPlayerOrder(int32_t a, int32_t b) override;
    int32_t GetTabCount() override;
    void GetTabTitle(LocString& out, int32_t tab) override;
    bool HasColumn(int32_t tab, int32_t column) override;
    void GetColumnTitle(LocString& out, int32_t tab, int32_t column) override;
    int32_t GetColumnKind(int32_t tab, int32_t column) override;
    int32_t GetBestRule(int32_t tab, int32_t column) override;
    int32_t GetNumber(int32_t tab, int32_t column, int32_t player) override;
    void GetText(LocString& out, int32_t tab, int32_t column, int32_t player) override;
    void GetSecondText(LocString& out, int32_t tab, int32_t column, int32_t player) override;

private:
    ScoreInterface& m_score;
};

// The mod manager's score interface as the summary's source: no scores
// while the manager holds none.
std::unique_ptr<PostGameSummarySource> MakeModPostGameSummarySource();

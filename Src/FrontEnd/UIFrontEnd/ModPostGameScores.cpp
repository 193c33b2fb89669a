/*
 * Passes the summary's questions on to the score interface and provides the source through which
 * the summary gets and releases that interface. The source asks the mod manager for the interface,
 * wraps it in an adapter that holds a reference, and lends the adapter out. The adapter must
 * therefore go before the manager releases the interface.
 */
#include "Src/FrontEnd/UIFrontEnd/ModPostGameScores.h"

#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/ModInterface.h"

float ModPostGameScores::GetGameTime()
{
    return static_cast<float>(m_score.GetGameTime());
}

void ModPostGameScores::GetWinCondition(LocString& out)
{
    // Emptied first, as in the other text getters, so the caller's earlier text cannot remain if
    // the library writes nothing.
    out = LocString();
    m_score.GetWinCondition(out);
}

int32_t ModPostGameScores::GetPlayerCount()
{
    return m_score.GetPlayerCount();
}

int32_t ModPostGameScores::GetPlayerAt(int32_t index)
{
    // Takes a position and returns the library's player id, so the two numbers must not be mixed
    // up.
    return m_score.GetPlayerID(index);
}

int32_t ModPostGameScores::GetPlayerResult(int32_t player)
{
    return m_score.GetPlayerResult(player);
}

void ModPostGameScores::GetPlayerName(LocString& out, int32_t player)
{
    out = LocString();
    m_score.GetPlayerName(out, player);
}

bool ModPostGameScores::GetPlayerOrder(int32_t a, int32_t b)
{
    return m_score.GetPlayerOrder(a, b);
}

int32_t ModPostGameScores::GetTabCount()
{
    return m_score.GetTabCount();
}

void ModPostGameScores::GetTabTitle(LocString& out, int32_t tab)
{
    out = LocString();
    m_score.GetTabTitle(out, tab);
}

bool ModPostGameScores::HasColumn(int32_t tab, int32_t column)
{
    return m_score.HasColumn(tab, column);
}

void ModPostGameScores::GetColumnTitle(LocString& out, int32_t tab, int32_t column)
{
    out = LocString();
    m_score.GetColumnTitle(out, tab, column);
}

int32_t ModPostGameScores::GetColumnKind(int32_t tab, int32_t column)
{
    return m_score.GetColumnKind(tab, column);
}

int32_t ModPostGameScores::GetBestRule(int32_t tab, int32_t column)
{
    return m_score.GetBestRule(tab, column);
}

int32_t ModPostGameScores::GetNumber(int32_t tab, int32_t column, int32_t player)
{
    return m_score.GetNumber(tab, column, player);
}

void ModPostGameScores::GetText(LocString& out, int32_t tab, int32_t column, int32_t player)
{
    out = LocString();
    m_score.GetText(out, tab, column, player);
}

void ModPostGameScores::GetSecondText(LocString& out, int32_t tab, int32_t column, int32_t player)
{
    out = LocString();
    m_score.GetSecondText(out, tab, column, player);
}

namespace {

class ModPostGameSummarySource final : public PostGameSummarySource {
public:
    // The source keeps ownership of the result. The pointer holds until the next GetScores or
    // ReleaseScores, because each of them destroys the current adapter.
    PostGameScores* GetScores() override
    {
        ModInterface* mods = ModInterface::Instance();
        ScoreInterface* score = mods != nullptr ? mods->GetScoreInterface() : nullptr;
        if (score == nullptr) {
            // An adapter from an earlier call would refer to an interface the manager no longer
            // holds.
            m_scores.reset();
            return nullptr;
        }
        m_scores = std::make_unique<ModPostGameScores>(*score);
        return m_scores.get();
    }
    void ReleaseScores() override
    {
        // The adapter goes first because it refers to the interface that the manager is about to
        // release.
        m_scores.reset();
        if (ModInterface* mods = ModInterface::Instance(); mods != nullptr) mods->ReleaseScoreInterface();
    }
    const PostGameMedals* GetMedals() override { return nullptr; }

private:
    std::unique_ptr<ModPostGameScores> m_scores;
};

} // namespace

std::unique_ptr<PostGameSummarySource> MakeModPostGameSummarySource()
{
    return std::make_unique<ModPostGameSummarySource>();
}

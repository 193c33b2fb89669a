/*
 * Holds one match's human seats and whether it ended early, and turns that state into a verdict
 * for each player. Registration wipes both the seats and the early-end mark, so a mark set before
 * it is lost. The verdict reads the mark but not the seat records, which are there for lookups by
 * simulation id.
 */
#include "Src/GameObj/PlayerStatsKeeper.h"

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"

PlayerStatsKeeper& PlayerStatsKeeper::Instance()
{
    static PlayerStatsKeeper keeper;
    return keeper;
}

PlayerStatsKeeper::~PlayerStatsKeeper() = default;

void PlayerStatsKeeper::Reset()
{
    m_resultKnown = false;
    m_resultTeam = kNoTeam;
    m_players.clear();
}

void PlayerStatsKeeper::AddPlayer(const PlayerStatsRecord& record)
{
    // Ids that differ only in their high half share a key, so the second is dropped.
    m_players.try_emplace(record.SimId(), record);
}

const PlayerStatsRecord* PlayerStatsKeeper::FindPlayer(int32_t simId) const
{
    const auto found = m_players.find(simId);
    // The pointer stays valid while players are added, since map nodes do not move, but Reset
    // invalidates it.
    return found == m_players.end() ? nullptr : &found->second;
}

void PlayerStatsKeeper::MarkResult()
{
    m_resultKnown = true;
    // Without an application (tests, tools) there is no online match either.
    ApplicationServices* application = ApplicationServices::Instance();
    m_resultTeam = application ? application->GetLocalMatchSlotTeam() : kNoTeam;
}

bool PlayerStatsKeeper::GetResult(int32_t& team) const
{
    team = m_resultTeam;
    return m_resultKnown;
}

void RegisterPlayerStats(PlayerStatsKeeper& keeper, const GameInfo* info)
{
    // Comes before the null check so that a missing description cannot leave the previous match's
    // players behind.
    keeper.Reset();
    if (!info) {
        dbTracef("GAMEINFO -- GameInfo is null");
        return;
    }
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        const GameInfoPlayer& seat = info->GetPlayerConst(i);
        if (seat.type != PlayerType::Human && seat.type != PlayerType::Remote) continue;
        PlayerStatsRecord record;
        record.simIdLow = static_cast<uint32_t>(seat.simPlayerId);
        record.simIdHigh = static_cast<uint32_t>(seat.simPlayerId >> 32);
        record.userIdLow = static_cast<uint32_t>(seat.userId);
        record.userIdHigh = static_cast<uint32_t>(seat.userId >> 32);
        record.team = static_cast<int32_t>(seat.team);
        keeper.AddPlayer(record);
    }
}

MatchResult DecideMatchResult(int32_t endCode, int32_t finalState, int32_t /*team*/, const PlayerStatsKeeper& keeper,
                              bool ownDefeated)
{
    int32_t resultTeam = PlayerStatsKeeper::kNoTeam;
    // Tested first, so a marked result gives Lost even for end code 2 with final state 5.
    if (keeper.GetResult(resultTeam)) return MatchResult::Lost;
    if (endCode == 2) return finalState == 5 ? MatchResult::Won : MatchResult::Lost;
    // Who wins is not known here, only who already fell.
    if (ownDefeated && finalState == 4) return MatchResult::Lost;
    return MatchResult::Abstain;
}

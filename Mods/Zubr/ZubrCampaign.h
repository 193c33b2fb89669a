#pragma once
// A small campaign held in memory: the player picks an army, turns pass,
// and the state goes into and comes back from campaign saves.
#include "Mods/ModApi/ModGameInterfaces.h"

namespace Zubr {

class Campaign final : public CampaignInterface {
public:
    bool HasCampaign() override { return true; }
    bool StartCampaign(int32_t army, int32_t difficulty) override;
    void EndCampaign() override;
    bool IsPlayerTurn() override;
    void EndPlayerTurn() override;
    int32_t GetTurn() override { return m_turn; }
    int32_t GetPlayerArmy() override { return m_active ? m_army : -1; }
    void LoadCampaignState(Chunky& chunky) override;
    void SaveCampaignState(Chunky& chunky) override;
    bool PostLoad() override;
    // The map holds no battles of its own: every id is -1, and a battle's
    // end changes nothing but what the campaign remembers of it.
    int32_t GetBattleId1() override { return -1; }
    int32_t GetBattleId2() override { return -1; }
    int32_t GetBattleId3() override { return -1; }
    int32_t GetBattleId4() override { return -1; }
    void OnBattleAbandoned() override { m_lastBattle = BattleEnd::Abandoned; }
    void OnBattleResult(bool won, int32_t) override { m_lastBattle = won ? BattleEnd::Won : BattleEnd::Lost; }

    enum class BattleEnd { None, Abandoned, Won, Lost };
    BattleEnd GetLastBattle() const { return m_lastBattle; }

private:
    BattleEnd m_lastBattle = BattleEnd::None;
    bool m_active = false;
    int32_t m_army = -1;
    int32_t m_difficulty = 0;
    int32_t m_turn = 0;
    bool m_playerTurn = false;
};

} // namespace Zubr

#pragma once
// How the last game ended: the reason, whether the local side won, the next
// campaign mission, two flags and the campaign map's four ids for the
// battle. The application holds one; the game session and the campaign map
// write it, the front end and campaign progress read it.
#include <array>
#include <cstdint>
#include <string>

class GameEndState {
public:
    GameEndState() = default;

    // Codes set by the game session and the front end.
    int32_t reason = 0;

    void SetWon(bool won) { m_won = won; }
    bool IsWon() const { return m_won; }
    void SetLeftEarly(bool left) { m_leftEarly = left; }
    bool HasLeftEarly() const { return m_leftEarly; }
    // The local player was defeated while the others played on: the game
    // ended for this machine then, lost, though it had no game over.
    void SetDefeated(bool defeated) { m_defeated = defeated; }
    bool IsDefeated() const { return m_defeated; }
    void SetRecordingAvailable(bool available) { m_recordingAvailable = available; }
    bool IsRecordingAvailable() const { return m_recordingAvailable; }
    // The user confirmed the end box of a mission (Yes), or the mission
    // ended in a way that counts as confirmed.
    void SetConfirmed(bool confirmed) { m_confirmed = confirmed; }
    bool IsConfirmed() const { return m_confirmed; }

    // Ids 0 to 3; other indices are ignored (read as -1).
    void SetCampaignId(int index, int32_t value);
    int32_t GetCampaignId(int index) const;
    void SetCampaignId0(int32_t value) { SetCampaignId(0, value); }
    void SetCampaignId1(int32_t value) { SetCampaignId(1, value); }
    void SetCampaignId2(int32_t value) { SetCampaignId(2, value); }
    void SetCampaignId3(int32_t value) { SetCampaignId(3, value); }
    int32_t GetCampaignId0() const { return GetCampaignId(0); }
    int32_t GetCampaignId1() const { return GetCampaignId(1); }
    int32_t GetCampaignId2() const { return GetCampaignId(2); }
    int32_t GetCampaignId3() const { return GetCampaignId(3); }

    // The campaign map's names for the same record: whether the player won
    // (the won flag), and the four ids in their order: the winning and the
    // losing army, the territory fought for and the one attacked from.
    void SetPlayerWon(bool won) { SetWon(won); }
    bool GetPlayerWon() const { return IsWon(); }
    void SetWinner(int32_t army) { SetCampaignId(0, army); }
    int32_t GetWinner() const { return GetCampaignId(0); }
    void SetLoser(int32_t army) { SetCampaignId(1, army); }
    int32_t GetLoser() const { return GetCampaignId(1); }
    void SetDefendingTerritory(int32_t territory) { SetCampaignId(2, territory); }
    int32_t GetDefendingTerritory() const { return GetCampaignId(2); }
    void SetAttackingTerritory(int32_t territory) { SetCampaignId(3, territory); }
    int32_t GetAttackingTerritory() const { return GetCampaignId(3); }

    void SetNextMission(const char* mission) { m_nextMission = mission ? mission : ""; }
    void ClearNextMission() { m_nextMission.clear(); }
    bool HasNextMission() const { return !m_nextMission.empty(); }
    const std::string& GetNextMission() const { return m_nextMission; }

private:
    bool m_won = false;
    std::string m_nextMission;
    bool m_leftEarly = false;
    bool m_defeated = false;
    bool m_recordingAvailable = false;
    bool m_confirmed = false;
    std::array<int32_t, 4> m_campaignIds{-1, -1, -1, -1};
};

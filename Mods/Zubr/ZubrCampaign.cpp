#include "Mods/Zubr/ZubrCampaign.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Mods/Zubr/ZubrRace.h"

namespace Zubr {
namespace {
constexpr uint32_t kCampaignChunk = Chunky::MakeID("ZCMP");
constexpr uint32_t kCampaignVersion = 1;
} // namespace

bool Campaign::StartCampaign(int32_t army, int32_t difficulty)
{
    if (army < 0 || army >= RaceCount()) return false;
    m_active = true;
    m_army = army;
    m_difficulty = difficulty;
    m_turn = 1;
    m_playerTurn = true;
    return true;
}

void Campaign::EndCampaign()
{
    *this = Campaign();
}

bool Campaign::IsPlayerTurn()
{
    return m_active && m_playerTurn;
}

void Campaign::EndPlayerTurn()
{
    // The computer armies move at once in this campaign, so the player's
    // next turn follows directly.
    if (m_active) ++m_turn;
}

void Campaign::LoadCampaignState(Chunky& chunky)
{
    chunky.ReadDataChunk(kCampaignChunk, kCampaignVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    Campaign loaded;
    loaded.m_active = adapter.ReadBool();
    loaded.m_army = adapter.ReadInt32();
    loaded.m_difficulty = adapter.ReadInt32();
    loaded.m_turn = adapter.ReadInt32();
    loaded.m_playerTurn = adapter.ReadBool();
    chunky.PopChunk();
    // Only whole, sensible states replace the current one.
    if (loaded.m_active && (loaded.m_army < 0 || loaded.m_army >= RaceCount() || loaded.m_turn < 1)) {
        Chunky::ThrowBadData("campaign state out of range");
    }
    *this = loaded;
}

void Campaign::SaveCampaignState(Chunky& chunky)
{
    chunky.WriteDataChunk(kCampaignChunk, kCampaignVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    adapter.Write(m_active);
    adapter.Write(m_army);
    adapter.Write(m_difficulty);
    adapter.Write(m_turn);
    adapter.Write(m_playerTurn);
    chunky.PopChunk();
}

bool Campaign::PostLoad()
{
    return m_active;
}

} // namespace Zubr

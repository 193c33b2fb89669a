/*
 * Guards the id array behind the header's named accessors; the sign is tested before the cast,
 * which would turn -1 into a huge position.
 */
#include "Src/GameSetup/GameEndState.h"

void GameEndState::SetCampaignId(int index, int32_t value)
{
    if (index >= 0 && index < static_cast<int>(m_campaignIds.size())) m_campaignIds[static_cast<size_t>(index)] = value;
}

int32_t GameEndState::GetCampaignId(int index) const
{
    return index >= 0 && index < static_cast<int>(m_campaignIds.size()) ? m_campaignIds[static_cast<size_t>(index)]
                                                                        : -1;
}

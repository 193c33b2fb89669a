/*
 * Forwards the animator pass's questions about players to the current mod's rules and the
 * team-colour UI defaults, fetching each provider anew per call and falling back to a fixed answer
 * when it is null.
 */
#include "Src/GameObj/GUI/AnimatorHandlerRelationsImp.h"

#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"

bool AnimatorHandlerRelationsImp::AreRelated(const Player& owner, const Player& viewer) const
{
    GameRulesInterface* rules = CurrentGameRules();
    return rules && rules->AreAllies(owner.GetID(), viewer.GetID());
}

bool AnimatorHandlerRelationsImp::FindTeamColour(const World* world, int32_t key, int32_t& index) const
{
    // Set before the lookups, so the index is -1 when the defaults or the player are null.
    index = -1;
    const TeamColourUIDefaults* defaults = GetTeamColourUIDefaults();
    const Player* player = world ? world->GetPlayerFromID(key) : nullptr;
    return defaults && player && defaults->FindByKey(player, index);
}

uint32_t AnimatorHandlerRelationsImp::GetRelationColour(const Player* owner, const Player* viewer,
                                                        int32_t variant) const
{
    const TeamColourUIDefaults* defaults = GetTeamColourUIDefaults();
    if (!defaults) return kNoRelationColour;
    int32_t relation = 0;
    // Only variant 1 passes as 1; 0, 2 and -1 all become 0. The relation output is dropped.
    return defaults->GetRelationColour(owner, viewer, variant == 1 ? 1 : 0, relation);
}

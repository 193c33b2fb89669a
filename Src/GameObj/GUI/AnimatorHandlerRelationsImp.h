#pragma once
// The animator pass's player relations for the running game: the current
// mod's rules answer the relationship, the game's team-colour UI defaults
// the team-colour entries and the relation colours. It holds nothing: each
// call asks the objects of the moment, so it answers "none" before a game
// has them and after it unloads. The world view gives it to its animator
// pass. Main thread only.
#include "simvis/AnimatorHandlerRelations.h"

class AnimatorHandlerRelationsImp final : public SimVisPlayerRelations {
public:
    // White without team-colour defaults.
    static constexpr uint32_t kNoRelationColour = 0xFFFFFFFFu;

    bool AreRelated(const Player& owner, const Player& viewer) const override;
    // The entries are filed by player: the key is a player id of the world.
    bool FindTeamColour(const World* world, int32_t key, int32_t& index) const override;
    uint32_t GetRelationColour(const Player* owner, const Player* viewer, int32_t variant) const override;
};

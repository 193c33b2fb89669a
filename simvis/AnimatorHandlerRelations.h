#pragma once
// What the animator pass asks of the game above the visuals about players:
// the game rules' relationship between two players, the team-colour entry
// an entity's textures are painted with, and the interface colour of an
// owner's relation to the viewing player. The game setup and the rules
// library sit above the visuals, so the world view implements this
// (AnimatorHandlerRelationsImp) and hands it to the pass. Main thread only.
#include <cstdint>

class Player;
class World;

class SimVisPlayerRelations {
public:
    virtual ~SimVisPlayerRelations() = default;

    // The rules' relationship query with the owner's id first and the
    // viewer's second (allies see each other's own opacity and no tint).
    virtual bool AreRelated(const Player& owner, const Player& viewer) const = 0;
    // The index of the team-colour entry with that key (an animator's
    // team-colour number, the id of a player of `world`); false and -1 when
    // there is none.
    virtual bool FindTeamColour(const World* world, int32_t key, int32_t& index) const = 0;
    // The colour of the owner's relation to the viewer (world without an
    // owner, own player, ally or enemy) in that variant (0 dim, 1 bright).
    virtual uint32_t GetRelationColour(const Player* owner, const Player* viewer, int32_t variant) const = 0;
};

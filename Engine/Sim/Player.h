#pragma once
// A player of the simulation: an id, a name, a team and the entities and
// squads it owns (by id, in id order).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Chunky;
class Entity;
class Squad;

class Player {
public:
    static constexpr int32_t InvalidID = -1;

    explicit Player(int32_t id) : m_id(id) {}
    virtual ~Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    virtual int32_t GetID() const { return m_id; }

    const std::u16string& GetName() const { return m_name; }
    void SetName(std::u16string name) { m_name = std::move(name); }
    int32_t GetTeam() const { return m_team; }
    void SetTeam(int32_t team) { m_team = team; }
    // The stock the rules spend from (world command GiveResources adds).
    int32_t GetResources() const { return m_resources; }
    void SetResources(int32_t resources) { m_resources = resources; }

    // Records ownership; the entity or squad records its owner too.
    void AddEntity(Entity& entity);
    void RemoveEntity(Entity& entity);
    void AddSquad(Squad& squad, bool withEntities);
    void RemoveSquad(Squad& squad);
    // Ascending ids, each once. Sorted arrays rather than trees: the rules
    // walk a big army's ids several times a frame, and new ids mostly come
    // last, so an add is usually an append. A battle's fallen are only
    // marked gone (a big army's array moved once per death); the marks are
    // closed in one pass by the next call here or by the next add. Adding
    // or removing may move the ids: a walk that may change ownership walks
    // a copy.
    const std::vector<uint32_t>& GetEntityIDs() const
    {
        if (m_entitiesGone != 0) CloseGoneEntities();
        return m_entities;
    }
    const std::vector<uint32_t>& GetSquadIDs() const { return m_squads; }

    // Dead: killed by the rules, or owning nothing after having owned
    // something.
    bool IsPlayerDead() const
    {
        return m_killed || (m_ownedAny && m_entities.size() == m_entitiesGone && m_squads.empty());
    }
    void Kill() { m_killed = true; }

    // Whether the player belongs to the faction that sees the faction-only
    // effects (set by the rules; not saved: the rules set it at every load).
    bool IsFactionViewer() const { return m_factionViewer; }
    void SetFactionViewer(bool viewer) { m_factionViewer = viewer; }

    // Whether the player's team colour switches with the relation to the
    // viewer (set by scripts; not saved).
    bool GetAutoSwitchTeamColour() const { return m_autoSwitchTeamColour; }
    void SetAutoSwitchTeamColour(bool on) { m_autoSwitchTeamColour = on; }

    // Leaves the entity blueprint of that name out of what is precached for
    // this player; false (nothing kept) when the blueprint factory has no
    // blueprint of the name.
    bool DoNotPrecache(const char* blueprintName);
    bool IsPrecacheExcluded(uint32_t blueprintId) const { return m_noPrecache.count(blueprintId) != 0; }
    const std::set<uint32_t>& GetPrecacheExclusions() const { return m_noPrecache; }

    // The running state a saved game keeps (team, dead flags); the load
    // throws Chunky::Exception on broken data.
    void SaveFull(Chunky& chunky) const;
    void LoadFull(Chunky& chunky);

private:
    int32_t m_id;
    std::u16string m_name;
    int32_t m_team = 0;
    int32_t m_resources = 0;
    void CloseGoneEntities() const;

    // Mutable: a const walk closes the gone marks first.
    mutable std::vector<uint32_t> m_entities;
    // While m_entitiesGone is not 0: one flag per place of m_entities, set
    // for an id removed since the last close.
    mutable std::vector<uint8_t> m_goneFlags;
    mutable size_t m_entitiesGone = 0;
    std::vector<uint32_t> m_squads;
    bool m_ownedAny = false;
    bool m_killed = false;
    bool m_factionViewer = false;
    bool m_autoSwitchTeamColour = false;
    std::set<uint32_t> m_noPrecache; // blueprint ids
};

#pragma once
// A squad: entities that act together, with its blueprint, owner and the
// rules' controller. Members are kept in the order they joined.
#include <cstdint>
#include <memory>
#include <vector>

class Chunky;
class Entity;
class Player;
class SquadBlueprint;
class SquadController;

class Squad {
public:
    static constexpr uint32_t Invalid_Squad = 0;

    Squad(uint32_t id, const SquadBlueprint* blueprint);
    virtual ~Squad();
    Squad(const Squad&) = delete;
    Squad& operator=(const Squad&) = delete;

    uint32_t GetID() const { return m_id; }
    const SquadBlueprint* GetBlueprint() const { return m_blueprint; }
    // "" without a blueprint.
    const char* GetBlueprintName() const;

    Player* GetOwner() const { return m_owner; }
    void SetOwner(Player* owner) { m_owner = owner; }

    // Adds a member (once) and sets its squad.
    void AddEntity(Entity& entity);
    void RemoveEntity(Entity& entity);
    const std::vector<Entity*>& GetEntities() const { return m_entities; }
    // Mean position of the members; false without members.
    bool GetPosition(float& x, float& y, float& z) const;

    void SetController(std::unique_ptr<SquadController> controller);
    SquadController* GetController() const { return m_controller.get(); }

    // The rules' running state word (orders, formation...).
    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }
    // The running state a saved game keeps; the load throws
    // Chunky::Exception on broken data.
    void SaveFull(Chunky& chunky) const;
    void LoadFull(Chunky& chunky);

private:
    uint32_t m_id;
    const SquadBlueprint* m_blueprint;
    Player* m_owner = nullptr;
    std::vector<Entity*> m_entities;
    std::unique_ptr<SquadController> m_controller;
    uint32_t m_state = 0;
};

/*
 * Every override is defined inline and ignores its arguments, and the class holds no state, so
 * calls can come in any order and repeat without affecting one another. Factories hand back null,
 * queries give false or an invalid id, and the rest return at once.
 */
#pragma once
// Game rules for tests that answer nothing and make nothing: a test double
// derives from it and overrides only what its test asks of the rules.
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

class NullGameRules : public GameRulesInterface {
public:
    ~NullGameRules() override = default;
    // Reads nothing, which matches WriteWorldExtras writing nothing; a double that overrides one
    // must keep the other in step.
    void ReadWorldExtras(Chunky&) override {}
    void WriteWorldExtras(Chunky&) override {}
    std::unique_ptr<World> CreateWorld() override { return nullptr; }
    std::unique_ptr<Player> CreatePlayer(int32_t) override { return nullptr; }
    std::unique_ptr<Entity> CreateEntity(uint32_t, const EntityBlueprint*) override { return nullptr; }
    std::unique_ptr<EntityController> CreateEntityController(Entity*) override { return nullptr; }
    std::unique_ptr<Squad> CreateSquad(uint32_t, const SquadBlueprint*) override { return nullptr; }
    std::unique_ptr<SquadController> CreateSquadController(Squad*) override { return nullptr; }
    // False even when both ids are equal, so a player is not its own ally here.
    bool AreAllies(int32_t, int32_t) override { return false; }
    int32_t CreateSimPlayer(int32_t) override { return Player::InvalidID; }
    void KillSimPlayer(int32_t, uint32_t) override {}
    // The vector is not cleared: entries the caller had in it stay.
    bool IsBlueprintUsed(const EntityBlueprint*, std::vector<int32_t>*) override { return false; }
    void ComputeDataChecksum(CRCBlock&) override {}
    bool HasPlayerWon(int32_t) override { return false; }
    // Leaves the caller's text unchanged, as GetLoseText does.
    void GetWinText(LocString&, int32_t) override {}
    void GetLoseText(LocString&, int32_t) override {}
    void OnGameEnd() override {}
    void RegisterScriptFunctions(Zarv&) override {}
    void InitScripts(Zarv&) override {}
    void ShutdownScripts(Zarv&) override {}
    void SetEntityMelee(EntityMeleeInterface*) override {}
    void SetParticleTunables(ParticleTunablesInterface*) override {}
    void SetTerrainInterface(SimTerrain*) override {}
};

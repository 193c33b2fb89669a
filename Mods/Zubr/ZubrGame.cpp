#include "Mods/Zubr/ZubrGame.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Plat/Input.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SelectionInterface.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/TerrainAnimatorInterface.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/UI/ScreenManager.h"
#include "math/Vector3f.h"
#include "Mods/ModApi/CommandInterface.h"
#include "Mods/ModApi/UIInterface.h"
#include "Mods/Zubr/ZubrAI.h"
#include "Mods/Zubr/ZubrHud.h"
#include "Mods/Zubr/ZubrRace.h"
#include "Mods/Zubr/ZubrScore.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

namespace Zubr {
namespace {

constexpr uint32_t kWorldDataChunk = Chunky::MakeID("ZWLD");
// 2: the post-game summary's tally after the counts.
constexpr uint32_t kWorldDataVersion = 2;
constexpr uint32_t kUIStateChunk = Chunky::MakeID("ZGUI");
constexpr uint32_t kUIStateVersion = 1;
// Ids of players the rules add to a world start here, as the scenarios' do.
constexpr int32_t kFirstPlayerId = 1000;
// How many bars ahead the health bars' walk asks for an entity's lines.
constexpr size_t kHealthBarsAhead = 8;

// A unit walks when its blueprint gives it a speed; anything else stands.
class UnitController final : public EntityController {
public:
    explicit UnitController(int kind) : m_kind(kind) {}
    int GetKind() const override { return m_kind; }

private:
    int m_kind;
};

class SquadOrders final : public SquadController {
public:
    void ResetState() override { m_order = 0; }

private:
    int32_t m_order = 0; // 0 idle
};

struct TerrainType {
    uint8_t code;
    const char* name;
    uint32_t argb;
};

// GetTypeCode picks a row by its position, while the name and colour lookups search by code.
// Colours carry alpha in the top byte: 0xFF1E5AA8 is opaque, with red 1E, green 5A and blue A8.
const TerrainType kTerrainTypes[] = {
    {0, "ground", 0xFF6B8E23},
    {1, "water", 0xFF1E5AA8},
    {2, "impassable", 0xFF505050},
};

} // namespace

// Both seat lists are indexed by seat number, the index later given to CreateSimPlayer. They may
// be shorter than the number of seats in use, or empty, so their readers check the length first.
GameRules::GameRules(SimEngineInterface* sim, const std::vector<const EntityBlueprint*>& blueprints,
                     std::vector<int32_t> seatTeams, std::vector<std::u16string> seatNames)
    : m_sim(sim), m_blueprints(blueprints), m_seatTeams(std::move(seatTeams)), m_seatNames(std::move(seatNames))
{}

GameRules::~GameRules() = default;

// Reads in exactly the order WriteWorldExtras writes: entity count, squad count, then the tally. A
// version 1 chunk ends after the two counts, and the tally then stays as CreateWorld left it.
void GameRules::ReadWorldExtras(Chunky& chunky)
{
    const uint32_t version = chunky.ReadDataChunk(kWorldDataChunk, kWorldDataVersion).GetVersion();
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    const uint32_t entitiesCreated = adapter.ReadUInt32();
    const uint32_t squadsCreated = adapter.ReadUInt32();
    if (version >= 2) {
        // Into the tally of the world being loaded (made before its data).
        if (!m_tally) m_tally = std::make_shared<GameTally>();
        // Filled in place and not replaced, because CreateWorld handed this same tally to the
        // world. A new object here would leave the world and the score record looking at different
        // ones.
        m_tally->Read(adapter);
    }
    m_entitiesCreated = entitiesCreated;
    m_squadsCreated = squadsCreated;
    chunky.PopChunk();
}

// A field added here needs a higher kWorldDataVersion and a matching version test in
// ReadWorldExtras, or chunks written earlier would be read out of step.
void GameRules::WriteWorldExtras(Chunky& chunky)
{
    chunky.WriteDataChunk(kWorldDataChunk, kWorldDataVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    adapter.Write(m_entitiesCreated);
    adapter.Write(m_squadsCreated);
    if (m_tally) {
        m_tally->Write(adapter);
    } else {
        // The version written promises a tally, so an empty one goes out when no world was ever
        // created; the reader would otherwise run past the counts.
        GameTally().Write(adapter);
    }
    chunky.PopChunk();
}

// Each world starts with a fresh tally, so nothing counted in a previous world reaches the next
// score. The melee interface kept by SetEntityMelee is passed on here, which lets it be set before
// there is a world.
std::unique_ptr<World> GameRules::CreateWorld()
{
    m_tally = std::make_shared<GameTally>();
    auto world = std::make_unique<ZubrWorld>(&m_blueprints, m_tally);
    world->SetEntityMelee(m_melee);
    return world;
}

// Works from the tally, the recorded player ids and the seat names alone, never from the world,
// since it is called when the game is released. Without a tally the players are still listed, with
// their ids and any seat names.
ScoreRecord GameRules::MakeScoreRecord() const
{
    ScoreRecord record;
    const GameTally* tally = m_tally.get();
    if (tally) {
        // A started second is dropped: one frame short of two full seconds gives 1.
        record.seconds = static_cast<int32_t>(tally->GetFrames() / kFramesPerSecond);
        // Tested before the general game-over case, so a game for which both hold is listed under
        // the time limit and not as an annihilation.
        if (tally->DecidedByTimeLimit()) {
            record.winCondition = u"Time limit";
        } else if (tally->IsGameOver()) {
            Races races;
            LocString name;
            races.GetWinConditionDisplayName(races.FindWinConditionByName("Annihilate"), name);
            record.winCondition = name.text;
        }
    }
    for (int32_t id : m_players) {
        // A player made again for a later world of the game is listed once.
        if (std::any_of(record.players.begin(), record.players.end(),
                        [id](const ScorePlayer& listed) { return listed.id == id; }))
            continue;
        ScorePlayer player;
        player.id = id;
        if (const PlayerTally* counted = tally ? tally->Find(id) : nullptr) {
            player.name = counted->name;
            player.team = counted->team;
            player.walkers = counted->walkers;
            player.totems = counted->totems;
            // A dead player has lost even while the others play on, but a survivor has won only
            // once the game is over. In a game broken off early, survivors keep the record's
            // default result.
            if (counted->dead)
                player.result = ScoreInterface::kLost;
            else if (tally->IsGameOver())
                player.result = ScoreInterface::kWon;
        }
        // The name from the game setup wins over the one in the tally, unless it is empty. The
        // bounds check is needed because CreateSimPlayer accepts seats beyond the list: with two
        // names, seat 2 keeps the tally's name.
        if (const auto seat = m_seatOfPlayer.find(id);
            seat != m_seatOfPlayer.end() && seat->second < m_seatNames.size() && !m_seatNames[seat->second].empty())
            player.name = m_seatNames[seat->second];
        record.players.push_back(std::move(player));
    }
    return record;
}

// Kept for worlds created later and also given to the current one, so it does not matter whether
// this call or CreateWorld comes first.
void GameRules::SetEntityMelee(EntityMeleeInterface* melee)
{
    m_melee = melee;
    if (World* world = GetWorld()) world->SetEntityMelee(melee);
}

// The id is noted for MakeScoreRecord, which lists players in the order they were created here.
// The same id may be noted more than once; the score record filters the repeats.
std::unique_ptr<Player> GameRules::CreatePlayer(int32_t playerId)
{
    if (playerId == Player::InvalidID) return nullptr;
    m_players.push_back(playerId);
    return std::make_unique<Player>(playerId);
}

// Refused requests return null and are not counted, so the count saved with the world covers only
// entities that were really made. CreateSquad keeps the same rule.
std::unique_ptr<Entity> GameRules::CreateEntity(uint32_t entityId, const EntityBlueprint* blueprint)
{
    if (!blueprint || entityId == Entity::Invalid_Entity) return nullptr;
    auto entity = std::make_unique<Entity>(entityId, blueprint);
    ++m_entitiesCreated;
    return entity;
}

std::unique_ptr<EntityController> GameRules::CreateEntityController(Entity* entity)
{
    if (!entity || !entity->GetBlueprint()) return nullptr;
    // Only the units of the rules' table act. The map's trees are scenery
    // without dynamics: the visuals file them as static objects, which are
    // drawn wherever they are in view, where an unselectable object with
    // dynamics stays hidden under the fog of war.
    if (!IsUnitBlueprint(entity->GetBlueprint())) return nullptr;
    // Strictly above zero: a speed of 0 gives a static unit, and 0.5 gives one that walks. The
    // kind is fixed for the controller's lifetime.
    const bool moves = entity->GetBlueprint()->m_speed > 0.0f;
    return std::make_unique<UnitController>(moves ? EntityController::Kind_Unit : EntityController::Kind_Static);
}

std::unique_ptr<Squad> GameRules::CreateSquad(uint32_t squadId, const SquadBlueprint* blueprint)
{
    if (!blueprint || squadId == Squad::Invalid_Squad) return nullptr;
    auto squad = std::make_unique<Squad>(squadId, blueprint);
    ++m_squadsCreated;
    return squad;
}

std::unique_ptr<SquadController> GameRules::CreateSquadController(Squad* squad)
{
    if (!squad) return nullptr;
    return std::make_unique<SquadOrders>();
}

// A player is their own ally even when there is no world to look them up in. Two different ids
// need both players present and on the same team, so an unknown id is nobody else's ally.
bool GameRules::AreAllies(int32_t otherPlayerId, int32_t playerId)
{
    if (otherPlayerId == playerId) return true;
    const World* world = GetWorld();
    const Player* other = world ? world->GetPlayerFromID(otherPlayerId) : nullptr;
    const Player* player = world ? world->GetPlayerFromID(playerId) : nullptr;
    return other && player && other->GetTeam() == player->GetTeam();
}

World* GameRules::GetWorld() const
{
    return m_sim ? m_sim->GetWorld() : nullptr;
}

// Fills one seat and returns its player id, or InvalidID on failure. A player already in the world
// at that position is reused and only gets the seat's team. Either way the seat is remembered
// under the id, which is how MakeScoreRecord finds the setup name.
int32_t GameRules::CreateSimPlayer(int32_t index)
{
    World* world = GetWorld();
    if (!world || index < 0) return Player::InvalidID;
    const size_t seat = static_cast<size_t>(index);
    // A seat without a listed team takes its own index as team, so with no teams given at all,
    // seats 0 and 1 land on teams 0 and 1 and are opponents.
    const int32_t team = seat < m_seatTeams.size() ? m_seatTeams[seat] : index;
    if (Player* player = world->GetPlayerAt(seat)) {
        player->SetTeam(team);
        m_seatOfPlayer[player->GetID()] = seat;
        return player->GetID();
    }
    int32_t id = kFirstPlayerId;
    // Takes one more than the highest id in use, but never less than kFirstPlayerId. Ids 1000 and
    // 1003 give 1004, where counting the players would give 1002 and could collide later; an empty
    // world gives 1000.
    for (size_t i = 0; i < world->GetPlayerCount(); ++i) id = std::max(id, world->GetPlayerAt(i)->GetID() + 1);
    std::unique_ptr<Player> player = CreatePlayer(id);
    if (!player) return Player::InvalidID;
    player->SetTeam(team);
    if (!world->AddPlayer(std::move(player))) return Player::InvalidID;
    m_seatOfPlayer[id] = seat;
    return id;
}

// The player's entities stay in the world but stop moving, attacking and producing. The game-over
// check comes last so that it already sees this player as dead.
void GameRules::KillSimPlayer(int32_t simPlayerId, uint32_t killType)
{
    // Every kind of removal (dropped, kicked) ends the same way here.
    (void)killType;
    World* world = GetWorld();
    Player* player = world ? world->GetPlayerFromID(simPlayerId) : nullptr;
    if (!player) return;
    player->Kill();
    for (uint32_t id : player->GetEntityIDs()) {
        // The ids are looked up again because one of them may no longer name an entity.
        if (Entity* entity = world->GetEntity(id)) {
            entity->ClearMoveTarget();
            entity->SetAttackTarget(Entity::Invalid_Entity);
            entity->SetProduct(0);
        }
    }
    world->CheckForGameOver();
}

// Owners are gathered in a set, so each is appended once, in ascending id order, behind whatever
// the caller's list already holds. An entity without an owner makes the result true but adds
// nobody, so true with no added players is possible.
bool GameRules::IsBlueprintUsed(const EntityBlueprint* blueprint, std::vector<int32_t>* players)
{
    World* world = GetWorld();
    if (!world || !blueprint) return false;
    // The blueprints that raise units of this one: a player whose buildings
    // raise them uses it before the first of them is out.
    std::vector<std::string_view> producers;
    for (const ProductionStats& line : GetProductionTable())
        if (blueprint->GetName() == line.product) producers.emplace_back(line.producer);
    bool used = false;
    std::set<int32_t> owners;
    world->ForEachEntity([&](const Entity& entity) {
        const bool made = entity.GetBlueprint() == blueprint;
        const bool raises =
            !made && entity.GetBlueprint() &&
            std::find(producers.begin(), producers.end(), entity.GetBlueprint()->GetName()) != producers.end();
        if (!made && !raises) return;
        used = true;
        if (entity.GetOwner()) owners.insert(entity.GetOwner()->GetID());
    });
    if (players) players->insert(players->end(), owners.begin(), owners.end());
    return used;
}

// Covers the numbers the rules add to the blueprints as well as the blueprints themselves, so that
// a difference in either shows up in the checksum. A new rule constant that affects play belongs
// here too. Blueprints and production lines go in as their lists order them.
void GameRules::ComputeDataChecksum(CRCBlock& block)
{
    block.AddHeading("Zubr rules");
    block.AddUInt32("blueprints", static_cast<uint32_t>(m_blueprints.size()));
    for (const EntityBlueprint* blueprint : m_blueprints) {
        // Null entries are skipped here although the size above counts them: a list of five with
        // one null records 5 and then four blueprints.
        if (!blueprint) continue;
        const UnitStats& unit = GetUnitStats(blueprint);
        block.AddBlueprint(*blueprint);
        block.AddFloat("reach", unit.reach);
        block.AddFloat("damage", unit.damage);
        block.AddUInt32("hit", unit.hitPercent);
    }
    for (const ProductionStats& line : GetProductionTable()) {
        block.AddString("producer", line.producer);
        block.AddString("product", line.product);
        block.AddUInt32("period", line.period);
    }
    block.AddUInt32("population cap", static_cast<uint32_t>(kPopulationCap));
    block.AddUInt32("time limit", kTimeLimitFrames);
}

// False for everyone while the game is running. Once it is over every living player has won, the
// same test MakeScoreRecord applies to the tally.
bool GameRules::HasPlayerWon(int32_t simPlayerId)
{
    const World* world = GetWorld();
    const Player* player = world ? world->GetPlayerFromID(simPlayerId) : nullptr;
    return player && world->IsGameOver() && !player->IsPlayerDead();
}

void GameRules::GetWinText(LocString& out, int32_t)
{
    out = LocString(u"Victory: the herd holds the crossing.");
}

void GameRules::GetLoseText(LocString& out, int32_t)
{
    out = LocString(u"Defeat: the herd is scattered.");
}

void GameRules::OnGameEnd()
{
    m_endedWithoutResult = true;
}

void GameRules::RegisterScriptFunctions(Zarv&) {}
void GameRules::InitScripts(Zarv&) {}
void GameRules::ShutdownScripts(Zarv&) {}

void GameUI::OnEntityCreated(Entity* entity)
{
    if (entity == nullptr) return;
    ++m_entitiesSeen;
    // Entities created before Initialize are only counted here; Initialize walks the world and
    // gives them their visuals itself.
    if (m_initialized) AddEntityVisuals(*entity);
}

void GameUI::AddEntityVisuals(Entity& entity)
{
    // The units of the rules' table fight and so show their health (a
    // produced unit gets its owner only after it was created); the map's
    // trees and anything else do not.
    const bool unit = IsUnitBlueprint(entity.GetBlueprint());
    EntityAnimator* animator = entity.GetAnimator();
    const uint32_t id = entity.GetID();
    // The list is sorted by entity id, so one search yields both the existing bar, if there is
    // one, and the place where a new one must go.
    const auto at = std::lower_bound(m_healthBars.begin(), m_healthBars.end(), id,
                                     [](const HealthBar& bar, uint32_t key) { return bar.entityId < key; });
    if (animator == nullptr || (at != m_healthBars.end() && at->entityId == id)) return;
    if (!unit) {
        // Nobody orders a tree: the player's clicks and drags pass it by.
        animator->SetUnselectable(true);
        return;
    }
    const int32_t bar = animator->CreateDecorator(kHealthBarKind, kHealthBarHeight, kHealthBarColour);
    // Without a decorator no entry is stored, so UpdateHealthBars never writes to a bar that does
    // not exist.
    if (bar == -1) return;
    animator->SetDecoratorRange(bar, 0.0f, 1.0f);
    animator->SetDecoratorStyle(bar, kHealthBarStyle);
    const float health = entity.GetHealth();
    animator->SetDecoratorValue(bar, health);
    // Ids are handed out ascending, so this is nearly always an append.
    m_healthBars.insert(at, HealthBar{id, bar, health});
}

void GameUI::UpdateHealthBars()
{
    // Most units' health stays the same from one frame to the next: their
    // animators and decorators are touched only when it changed. The bars of
    // units that went are dropped in the same order-keeping pass.
    const World* world = m_sim != nullptr ? m_sim->GetWorld() : nullptr;
    auto kept = m_healthBars.begin();
    const size_t count = m_healthBars.size();
    for (size_t i = 0; i < count; ++i) {
        HealthBar& bar = m_healthBars[i];
        // The two lines read of an entity (health; animator), asked for a
        // few bars ahead so their loads overlap. A hint changes nothing.
        if (i + kHealthBarsAhead < count && world != nullptr) {
            if (const Entity* ahead = world->GetEntity(m_healthBars[i + kHealthBarsAhead].entityId)) {
                __builtin_prefetch(ahead->GetStruckPart());
                __builtin_prefetch(ahead->GetOrdersPart());
            }
        }
        const Entity* entity = world ? world->GetEntity(bar.entityId) : nullptr;
        EntityAnimator* animator = entity ? entity->GetAnimator() : nullptr;
        if (animator == nullptr) continue; // gone, with its bar
        const float health = entity->GetHealth();
        // Compared as bits: a NaN health is passed on once, not every frame.
        if (std::bit_cast<uint32_t>(health) != std::bit_cast<uint32_t>(bar.shown)) {
            animator->SetDecoratorValue(bar.decorator, health);
            bar.shown = health;
        }
        *kept++ = bar;
    }
    m_healthBars.erase(kept, m_healthBars.end());
}

void GameUI::OnSquadCreated(Squad* squad)
{
    if (squad) ++m_squadsSeen;
}

GameUI::GameUI(SimEngineInterface* sim) : m_sim(sim) {}

GameUI::~GameUI() = default;

void GameUI::Initialize(int32_t, CommandInterface* controller, void* gameScreen, void*, void* selection, void* camera,
                        void*, void* terrainAnimator, void*, const char* screenName, const GameUIPlaybackInfo& playback)
{
    // Must run before the terrain animator is replaced below, because the tree ids belong to the
    // animator that created them.
    RemoveTrees();
    m_hud.reset();
    m_terrainAnimator = static_cast<TerrainAnimatorInterface*>(terrainAnimator);
    m_selection = static_cast<SelectionInterface*>(selection);
    m_gameScreen = static_cast<UIInterface*>(gameScreen);
    // The screen objects are the program's; the Zubr UI keeps what it
    // issues commands through, the camera, and its HUD on the screen.
    const auto* screens = static_cast<const UI::ScreenManager*>(m_screens);
    if (UI::Screen* screen = screens != nullptr && screenName != nullptr ? screens->FindScreen(screenName) : nullptr)
        m_hud = std::make_unique<Hud>(*screen, m_gameScreen, m_selection);
    m_initialized = true;
    m_controller = controller;
    m_camera = static_cast<CameraInterface*>(camera);
    m_sinceActionCheck = kActionCheckSeconds; // look at once
    m_userPlayed = false;
    m_screenName = screenName ? screenName : "";
    m_playback = playback;
    m_playersLeft.clear();
    PlantTrees();
    m_healthBars.clear();
    if (World* world = m_sim != nullptr ? m_sim->GetWorld() : nullptr) {
        // The ids are collected first because the walk hands out const entities, while attaching
        // visuals needs a modifiable one from GetEntity.
        std::vector<uint32_t> ids;
        world->ForEachEntity([&ids](const Entity& entity) { ids.push_back(entity.GetID()); });
        for (uint32_t id : ids) {
            if (Entity* entity = world->GetEntity(id)) AddEntityVisuals(*entity);
        }
    }
}

void GameUI::PlantTrees()
{
    World* world = m_sim != nullptr ? m_sim->GetWorld() : nullptr;
    if (m_terrainAnimator == nullptr || world == nullptr) return;
    const std::string prefix = kTreeMarkerPrefix;
    for (const auto& [name, at] : world->GetZarv().GetMarkerManager().GetMarkers()) {
        // A name shorter than the prefix compares unequal and is skipped as well.
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // 0: the file started nothing (it is missing, say): no tree there.
        if (const uint32_t id = m_terrainAnimator->CreateAtPosition(kTreeEvents, Math::Vector3f(at.x, at.y, at.z)))
            m_trees.push_back(id);
    }
}

// Call this while m_terrainAnimator is still the one that planted the trees. The ids are forgotten
// even without an animator, so a repeated call removes nothing twice.
void GameUI::RemoveTrees()
{
    if (m_terrainAnimator != nullptr) {
        for (uint32_t id : m_trees) m_terrainAnimator->Remove(id);
    }
    m_trees.clear();
}

// The HUD was built on the game screen and the selection, so it goes before those pointers are
// cleared. The trees likewise go before their animator. With the pointers null, input, orders and
// camera moves return early.
void GameUI::Shutdown()
{
    m_hud.reset();
    m_gameScreen = nullptr;
    RemoveTrees();
    m_healthBars.clear();
    m_terrainAnimator = nullptr;
    m_initialized = false;
    m_controller = nullptr;
    m_camera = nullptr;
    m_selection = nullptr;
    m_screenName.clear();
    m_playback = {};
}

void GameUI::SaveState(Chunky& chunky)
{
    chunky.WriteDataChunk(kUIStateChunk, kUIStateVersion);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(m_localPlayerId);
    out.Write(static_cast<uint8_t>(m_observer ? 1 : 0));
    out.Write(m_localValue);
    chunky.PopChunk();
}

// Without the chunk the current state is kept. The values are read into locals and the chunk is
// closed before the members change.
void GameUI::LoadState(Chunky& chunky)
{
    if (!chunky.ScanNextChunk(Chunky::Type_Data, kUIStateChunk)) return;
    chunky.ReadDataChunk(kUIStateChunk, kUIStateVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // The 9 bytes are one record as SaveState writes it: 4 for the player id, 1 for the observer
    // flag and 4 for the value.
    Chunky::CheckFitsInChunk(in, 1, 9, "GameUI: state past the chunk's end");
    const int32_t playerId = in.ReadInt32();
    const bool observer = in.ReadUInt8() != 0;
    const int32_t value = in.ReadInt32();
    chunky.PopChunk();
    m_localPlayerId = playerId;
    m_observer = observer;
    m_localValue = value;
    // Once set, this stays set until the next Initialize. Someone who played and then turns
    // observer therefore keeps control of the camera, which Update moves only for those who have
    // not played.
    m_userPlayed = m_userPlayed || !observer;
}

// The first entity found attacking a target that still exists becomes the anchor. The group is the
// anchor, its target and the other attackers near the anchor; it is empty when nobody is fighting.
EntityGroup GameUI::FindAction(const World& world)
{
    EntityGroup action;
    const Entity* first = nullptr;
    world.ForEachEntity([&](const Entity& entity) {
        if (first != nullptr || entity.GetAttackTarget() == Entity::Invalid_Entity) return;
        if (world.GetEntity(entity.GetAttackTarget()) != nullptr) first = &entity;
    });
    if (first == nullptr) return action;
    float fx = 0.0f, fy = 0.0f, fz = 0.0f;
    first->GetPosition(fx, fy, fz);
    action.Insert(first->GetID());
    action.Insert(first->GetAttackTarget());
    world.ForEachEntity([&](const Entity& entity) {
        if (entity.GetAttackTarget() == Entity::Invalid_Entity || world.GetEntity(entity.GetAttackTarget()) == nullptr)
            return;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        entity.GetPosition(x, y, z);
        const float dx = x - fx;
        const float dz = z - fz;
        // Compares squares to spare a root, and ignores height. Offsets of 3 and 4 give 25, which
        // would just lie within a radius of 5, as the edge counts.
        if (dx * dx + dz * dz <= kActionRadius * kActionRadius) action.Insert(entity.GetID());
    });
    return action;
}

void GameUI::OnCinematic(bool started)
{
    if (m_hud) m_hud->OnCinematic(started);
}

// Takes only a plain press of Escape while a game screen is set. Returning false tells the caller
// that the event was not used, as with Escape held together with a modifier.
bool GameUI::HandleInput(const Plat::InputEvent& event)
{
    if (m_gameScreen == nullptr || event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape ||
        event.modifiers != 0) {
        return false;
    }
    m_gameScreen->ShowPauseDialog();
    return true;
}

void GameUI::OnInputDisabled(bool disabled)
{
    if (m_hud) m_hud->OnInputDisabled(disabled);
}

void GameUI::Update(float dt)
{
    UpdateHealthBars();
    if (m_hud) m_hud->Update(m_sim != nullptr ? m_sim->GetWorld() : nullptr, m_localPlayerId);
    // A player's camera is moved by the player and the mission scripts only.
    if (m_camera == nullptr || m_sim == nullptr || !m_observer || m_userPlayed) return;
    m_sinceActionCheck += dt;
    if (m_sinceActionCheck < kActionCheckSeconds) return;
    // Set to zero and not reduced by the interval, so one very long frame leads to a single check
    // and not to several in a row.
    m_sinceActionCheck = 0.0f;
    const World* world = m_sim->GetWorld();
    if (world == nullptr) return;
    const EntityGroup action = FindAction(*world);
    // With no fighting the camera stays where it is, and a group it already follows is not ordered
    // again.
    if (action.empty() || m_camera->IsFollowing(action)) return;
    m_camera->FollowEntities(action, false);
}

// Turns a click into one command for the whole selection: attack or move, depending on who owns
// the target. The world is only read here; the order goes out through the command interface.
void GameUI::DoContextOrder(const WorldCommandTarget& target)
{
    if (m_controller == nullptr || m_selection == nullptr) return;
    const World* world = m_sim != nullptr ? m_sim->GetWorld() : nullptr;
    if (world == nullptr) return;
    std::vector<WorldCommandReceiver> receivers;
    for (uint32_t id : m_selection->GetSelection()) receivers.push_back({WorldCommandReceiver::Kind_Entity, id});
    if (receivers.empty()) return;
    Player* player = world->GetPlayerFromID(m_localPlayerId);
    // Whose the target is: the owner of its first entity that still exists.
    const Player* owner = nullptr;
    bool found = false;
    if (target.GetKind() == WorldCommandTarget::Kind_Entities) {
        for (uint32_t id : target.GetEntities()) {
            if (const Entity* e = world->GetEntity(id)) {
                owner = e->GetOwner();
                found = true;
                break;
            }
        }
    } else if (target.GetKind() == WorldCommandTarget::Kind_Squads) {
        for (uint32_t id : target.GetSquads()) {
            const Squad* squad = world->GetSquad(id);
            // A squad without entities has no owner to ask, so the search goes on to the next one.
            if (squad != nullptr && !squad->GetEntities().empty()) {
                owner = squad->GetEntities().front()->GetOwner();
                found = true;
                break;
            }
        }
    } else if (target.GetKind() != WorldCommandTarget::Kind_Position) {
        return; // players are no place to go to
    }
    if (target.GetKind() != WorldCommandTarget::Kind_Position && !found) return; // gone already
    // The null test matters when the local player is missing too: the two nulls would compare
    // equal and an ownerless target would get a move order. The choice goes by ownership, not by
    // team. A bare position leaves found false and gives a move.
    const bool attack = found && (owner == nullptr || owner != player);
    const uint32_t type = attack ? WorldCommandType::Attack : WorldCommandType::Move;
    m_controller->SubmitCommand(std::make_unique<WorldCommand>(type, 0, 0, player, std::move(receivers),
                                                               std::vector<WorldCommandTarget>{target}));
}

void GameUI::OnPlayerLeft(int32_t simPlayerId)
{
    m_playersLeft.push_back(simPlayerId);
}

void GameUI::SetLocalPlayer(Player* player, bool observer, int32_t value)
{
    m_localPlayerId = player ? player->GetID() : Player::InvalidID;
    m_observer = observer;
    m_localValue = value;
    m_userPlayed = m_userPlayed || !observer;
}

// The player must already be in the world, so CreateSimPlayer has to come before this for a new
// seat.
std::unique_ptr<AIPlayer> AI::CreateAIPlayer(int32_t simPlayerId)
{
    const World* world = m_sim ? m_sim->GetWorld() : nullptr;
    if (!world || !world->GetPlayerFromID(simPlayerId)) return nullptr;
    return std::make_unique<ZubrAIPlayer>(simPlayerId, m_sim, m_blueprints);
}

int32_t TerrainTypes::GetLayerCount()
{
    return 1;
}

int32_t TerrainTypes::GetTypeCount(int32_t layer)
{
    return layer == 0 ? static_cast<int32_t>(std::size(kTerrainTypes)) : 0;
}

uint8_t TerrainTypes::GetTypeCode(int32_t n, int32_t layer)
{
    // 0xFF marks an index with no type. Layers other than 0 have a count of 0, so they give 0xFF
    // for any index.
    return n >= 0 && n < GetTypeCount(layer) ? kTerrainTypes[n].code : 0xFF;
}

// On failure argb is left untouched, so the caller must look at the result before using the
// colour.
bool TerrainTypes::GetTypeColour(uint32_t& argb, uint8_t code, int32_t layer)
{
    if (layer != 0) return false;
    for (const TerrainType& type : kTerrainTypes) {
        if (type.code == code) {
            argb = type.argb;
            return true;
        }
    }
    return false;
}

const char* TerrainTypes::GetTypeName(uint8_t code, int32_t layer)
{
    if (layer != 0) return "";
    for (const TerrainType& type : kTerrainTypes) {
        if (type.code == code) return type.name;
    }
    return "";
}

int32_t ScenarioData::GetMaxPlayers(bool multiplayer)
{
    return multiplayer ? 8 : 4;
}

} // namespace Zubr

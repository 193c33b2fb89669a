// The campaign's rules and its saved state; the tables and the texts it
// shows are in ZubrCampaign_Tables.cpp.
#include "Mods/Zubr/ZubrCampaign.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Loc/Localizer.h"
#include "Mods/Zubr/ZubrCampaignTables.h"

#include <algorithm>

namespace Zubr {
namespace {
// Tags the chunk that SaveCampaignState writes and LoadCampaignState asks for; both must use the
// same tag, and changing it makes existing saves unreadable.
constexpr uint32_t kCampaignChunk = Chunky::MakeID("ZCMP");
// 1: active, army, difficulty, turn, player's turn. 2: the whole map.
constexpr uint32_t kCampaignVersion = 2;
// The most items a list read from a save may announce. ReadList checks it before allocating, so a
// damaged count ends in an exception instead of a huge allocation.
constexpr uint32_t kMaxSavedList = 64;
} // namespace

// The loaded text files are handed back here because they are registered with Localizer, outside
// this object.
Campaign::~Campaign()
{
    UnloadTexts();
}

// Drops the previous folder's texts first: the assignment overwrites m_textFiles, the list
// UnloadTexts needs to release them. Calling this repeatedly therefore keeps one folder's texts
// loaded at a time.
void Campaign::LoadTexts(const std::string& folder)
{
    UnloadTexts();
    m_textFiles = Localizer::ResLoadFolder(folder.c_str());
}

// Clearing the list afterwards makes a second call harmless, which matters because LoadTexts and
// the destructor both call this without knowing whether anything is loaded.
void Campaign::UnloadTexts()
{
    if (!m_textFiles.empty()) Localizer::ResUnload(m_textFiles);
    m_textFiles.clear();
}

// Builds the new state aside and moves it in at the end, so a refused army leaves a running
// campaign untouched. The difficulty is clamped, not refused: 5 plays as 2 and -1 as 0.
bool Campaign::StartCampaign(int32_t army, int32_t difficulty)
{
    if (!IsArmy(army)) return false;
    State state;
    state.active = true;
    state.player = army;
    state.difficulty = std::clamp(difficulty, 0, 2);
    state.turn = 1;
    state.playerTurn = true;
    // War gear item 0 is owned from the start, so it can serve as a prerequisite in
    // PurchaseWarGear and cannot be bought again.
    state.warGear = {0};
    for (int32_t a = 0; a < kArmyCount; ++a) {
        const int32_t home = kArmyTable[a].home;
        // Ownership is set for the home territories alone; the others keep the owner a fresh
        // TerritoryState starts with.
        state.territories[static_cast<size_t>(home)].owner = a;
        ArmyState& forces = state.armies[static_cast<size_t>(a)];
        forces.territory = home;
        forces.squads = {0, 0};
        forces.requisition = 100;
        if (a != army) {
            // The computer's army is a little stronger, more so when harder.
            forces.squads.push_back(1);
            // At difficulty 2 the computer starts with 100 + 50 * 2 = 200 requisition and squads
            // {0, 0, 1}; at difficulty 0 it has 100 and the same three squads.
            forces.requisition += 50 * state.difficulty;
        }
    }
    for (int32_t t = 0; t < kTerritoryCount; ++t) {
        state.territories[static_cast<size_t>(t)].garrison = kTerritoryTable[t].garrison;
    }
    m_state = std::move(state);
    return true;
}

// Resets the whole saved state, the tutorial flags and battle counts included. The loaded texts
// are not part of it and stay.
void Campaign::EndCampaign()
{
    m_state = State();
}

// A road is listed in one direction but works in both, so the pair is compared both ways round.
bool Campaign::AreNeighbours(int32_t a, int32_t b)
{
    for (const auto& [x, y] : kRoads) {
        if ((x == a && y == b) || (x == b && y == a)) return true;
    }
    return false;
}

// --- Turns -----------------------------------------------------------------

void Campaign::BeginPlayerTurn()
{
    // Works only from the computer's turn, so a repeated call neither pays income twice nor
    // advances the turn counter again.
    if (!m_state.active || m_state.playerTurn) return;
    Acted();
    m_state.playerTurn = true;
    m_state.actionsUsed = 0;
    m_state.computerActed = false;
    m_state.battle = {};
    m_state.computerAttack = false;
    ++m_state.turn;
    for (int32_t a = 0; a < kArmyCount; ++a) {
        // An army without its home earns nothing, even if it still owns other territories.
        if (IsArmyDefeated(a)) continue;
        ArmyState& forces = m_state.armies[static_cast<size_t>(a)];
        // Income is added before the purchases below, so the computer can spend it in the same
        // turn. Requisition above the maximum is lost.
        forces.requisition = std::min(forces.requisition + GetArmyRequisitionRate(a), GetMaxRequisition());
        // The computer spends at once on warriors while it can.
        if (a != m_state.player) {
            // The limit is tested before Pay because Pay takes the money as it answers. Each pass
            // adds one squad of kind 0, so the loop ends at the squad limit even if the cost were
            // nothing.
            while (std::count(forces.squads.begin(), forces.squads.end(), 0) < GetSquadLimit(a, 0) &&
                   Pay(a, GetSquadCost(a, 0))) {
                forces.squads.push_back(0);
            }
        }
    }
}

void Campaign::EndPlayerTurn()
{
    if (!m_state.active || !m_state.playerTurn) return;
    // Hands over to the computer: clearing computerActed is what lets NextComputerAction choose a
    // target for this turn, and any battle the player had set up is dropped.
    Acted();
    m_state.playerTurn = false;
    m_state.computerActed = false;
    m_state.battle = {};
    m_state.computerAttack = false;
    // The abilities the player has had for a turn are no longer new.
    for (size_t i = 0; i < std::size(kAbilities); ++i) {
        // Bit i stands for kAbilities[i], and IsAbilityNew reads the same bits. They are only ever
        // added here, so an ability lost and won back is not new again; reordering kAbilities
        // would change what saved bits mean.
        if (HasAbility(m_state.player, kAbilities[i])) m_state.abilitiesSeen |= 1u << i;
    }
}

void Campaign::BeginArmyAction(int32_t army)
{
    if (!m_state.active) return;
    Acted();
    // Counts actions of the player's army in the player's own turn; the computer's actions are not
    // counted.
    if (army == m_state.player && m_state.playerTurn) ++m_state.actionsUsed;
}

// Moves within the army's own land: CanMoveToTerritory asks for a neighbouring territory that the
// army's side already owns. Taking foreign land goes through a battle instead.
bool Campaign::MoveArmy(int32_t army, int32_t territory)
{
    if (!m_state.active || !CanMoveToTerritory(army, territory)) return false;
    Acted();
    m_state.armies[static_cast<size_t>(army)].territory = territory;
    return true;
}

// Steps the computer's turn. False means an attack is prepared in m_state.battle and waits for
// FinishComputerAction; true means there is nothing more to do. The caller asks again after each
// finished attack.
bool Campaign::NextComputerAction()
{
    if (!m_state.active || m_state.playerTurn) return true;
    Acted();
    const int32_t computer = OtherArmy(m_state.player);
    // One attack a turn is the limit: the second call finds computerActed set, clears the battle
    // and reports the end. A defeated computer gets here on its first call.
    if (m_state.computerActed || IsArmyDefeated(computer)) {
        m_state.battle = {};
        m_state.computerAttack = false;
        return true;
    }
    // Set before a target is sought, which is also what ends the recursive call below when there
    // is none.
    m_state.computerActed = true;
    const int32_t from = GetArmyTerritory(computer);
    // The player's territories first, then free ones, in id order.
    int32_t target = kInvalid;
    // Free land has the owner kInvalid, so the second pass looks for that. The test on target
    // stops at the first match and empties the second pass: with free territory 1 and the player's
    // territory 3 both adjacent, 3 is attacked.
    for (const int32_t wanted : {m_state.player, kInvalid}) {
        for (int32_t t = 0; t < kTerritoryCount && target == kInvalid; ++t) {
            if (AreNeighbours(from, t) && GetTerritoryOwner(t) == wanted) target = t;
        }
    }
    if (target == kInvalid) {
        // Nothing to take: the army waits where it stands.
        m_state.battle = {};
        m_state.computerAttack = false;
        // Runs once more at most, since computerActed is now set; that call takes the early branch
        // and returns true.
        return NextComputerAction();
    }
    m_state.battle = {computer, from, target};
    m_state.computerAttack = true;
    return false;
}

// Works out the winner from the current strengths without changing anything, so a preview and the
// later result agree as long as the state stays the same. Returns kInvalid without a battle, and
// also when free land holds out, since it has no owner.
int32_t Campaign::BattleWinner()
{
    const Battle& battle = m_state.battle;
    if (!IsArmy(battle.army) || !IsTerritory(battle.defending)) return kInvalid;
    // Attack entities count for the attacker on top of its squads, each with the strength of
    // entity 0. They last for one battle: FinishBattle sets them back to zero.
    const int32_t attack = GetArmyMilitaryStrength(battle.army) +
                           kEntityTable[0].strength * m_state.armies[static_cast<size_t>(battle.army)].attackEntities;
    const int32_t defence = GetTerritoryMilitaryStrength(battle.defending);
    // The attacker must be strictly stronger: 10 against 10 leaves the territory with its owner.
    return attack > defence ? battle.army : GetTerritoryOwner(battle.defending);
}

// Lets the caller learn the outcome before FinishComputerAction applies it. A battle the player
// set up gives kInvalid here, because computerAttack is false for it.
int32_t Campaign::GetComputerActionWinner()
{
    return m_state.computerAttack ? BattleWinner() : kInvalid;
}

// Tells who will own the attacked territory after the battle; the state itself still shows the
// owner before it.
int32_t Campaign::GetDefendingTerritoryResult()
{
    const int32_t winner = BattleWinner();
    return winner == m_state.battle.army ? winner : GetTerritoryOwner(m_state.battle.defending);
}

int32_t Campaign::GetAttackingTerritoryResult()
{
    return GetTerritoryOwner(m_state.battle.attacking);
}

// Sends home the armies standing on a territory that changed hands, except the keeper's. An army
// whose home is gone, or is the territory just lost, leaves the map with kInvalid. The new owner
// must already be set, since the home's owner is looked up here.
void Campaign::DriveOut(int32_t territory, int32_t keeper)
{
    for (int32_t a = 0; a < kArmyCount; ++a) {
        ArmyState& forces = m_state.armies[static_cast<size_t>(a)];
        if (a == keeper || forces.territory != territory) continue;
        const int32_t home = kArmyTable[a].home;
        forces.territory = GetTerritoryOwner(home) == a && home != territory ? home : kInvalid;
    }
}

// Changes a territory's owner; kInvalid as the owner makes it free and drives out whoever stands
// there.
void Campaign::ApplyTerritoryResult(int32_t territory, int32_t owner)
{
    if (!m_state.active || !IsTerritory(territory) || (owner != kInvalid && !IsArmy(owner))) return;
    TerritoryState& land = m_state.territories[static_cast<size_t>(territory)];
    // Nothing changes for the same owner, so its garrison and buildings survive. A new owner
    // starts with neither.
    if (land.owner == owner) return;
    land.owner = owner;
    land.garrison = {};
    land.buildings = {};
    DriveOut(territory, owner);
}

// Applies a decided battle, for the computer's attacks and the player's alike. The winner is the
// attacker's army, the defender's, or kInvalid when free land held out; callers must work it out
// beforehand, because the battle is cleared here.
void Campaign::FinishBattle(int32_t winner)
{
    // A copy, not a reference: the next line clears the original while the rest of the method
    // still needs it.
    const Battle battle = m_state.battle;
    m_state.battle = {};
    m_state.computerAttack = false;
    if (!IsArmy(battle.army) || !IsTerritory(battle.defending)) return;
    // Read before ApplyTerritoryResult, which replaces the owner; afterwards the loser and the
    // stronghold could no longer be told.
    const int32_t defender = GetTerritoryOwner(battle.defending);
    const int32_t loser = winner == battle.army ? defender : battle.army;
    // Cleared for each battle, so it lists what the latest one brought and not earlier rewards.
    m_state.awarded.clear();
    if (winner == battle.army) {
        ApplyTerritoryResult(battle.defending, winner);
        m_state.armies[static_cast<size_t>(winner)].territory = battle.defending;
        // A rival's stronghold taken by the player brings war gear.
        const bool stronghold = defender != kInvalid && kArmyTable[defender].home == battle.defending;
        // The reward is given once: an item already owned is neither added again nor reported as
        // awarded.
        if (stronghold && winner == m_state.player &&
            std::find(m_state.warGear.begin(), m_state.warGear.end(), kStrongholdReward) == m_state.warGear.end()) {
            m_state.warGear.push_back(kStrongholdReward);
            m_state.awarded.push_back(kStrongholdReward);
        }
    }
    // Free land has no army to lose a squad, so the loser may be kInvalid. An army with no squads
    // left loses nothing more.
    if (IsArmy(loser)) {
        std::vector<int32_t>& squads = m_state.armies[static_cast<size_t>(loser)].squads;
        if (!squads.empty()) squads.pop_back();
    }
    ArmyState& attacker = m_state.armies[static_cast<size_t>(battle.army)];
    // What was bought for this attack is spent whether it succeeded or not.
    attacker.attackEntities = 0;
    attacker.deepStrike.clear();
    if (battle.army == m_state.player || defender == m_state.player) {
        // Counts battles the player took part in on either side. A failed attack on free land has
        // the winner kInvalid and counts as lost.
        ++(winner == m_state.player ? m_state.battlesWon : m_state.battlesLost);
    }
    m_state.lastWinner = winner;
    m_state.lastLoser = loser;
    m_state.lastAttacker = battle.army;
}

void Campaign::FinishComputerAction(int32_t winner, int32_t, int32_t)
{
    if (!m_state.active || !m_state.computerAttack) return;
    // The map shows the winner it was told; the rules decide it.
    (void)winner;
    // The winner is worked out anew from the strengths, before FinishBattle clears the battle it
    // depends on.
    FinishBattle(BattleWinner());
}

void Campaign::SetBattleTerritory(int32_t territory)
{
    if (!m_state.active || !IsTerritory(territory)) return;
    Acted();
    // Makes the player the attacker from where the army stands. Whether the territory can be
    // attacked is not asked here; CanAttackTerritory answers that.
    m_state.battle = {m_state.player, GetArmyTerritory(m_state.player), territory};
    m_state.computerAttack = false;
}

// Decides the battle by strength alone, without it being fought, and returns the winner.
// OnBattleResult is the counterpart for a battle that was played.
int32_t Campaign::ResolveBattle(int32_t, int32_t)
{
    if (!m_state.active || !IsTerritory(m_state.battle.defending)) return kInvalid;
    Acted();
    const int32_t winner = BattleWinner();
    FinishBattle(winner);
    return winner;
}

// The side facing the player: the territory's owner when the player attacks, otherwise the
// attacker. It is kInvalid for free land; without a battle it is simply the other army.
int32_t Campaign::GetOpponentArmy()
{
    const Battle& battle = m_state.battle;
    if (!IsTerritory(battle.defending)) return OtherArmy(GetPlayerArmy());
    return battle.army == m_state.player ? GetTerritoryOwner(battle.defending) : battle.army;
}

int32_t Campaign::GetBattleId1()
{
    return IsTerritory(m_state.battle.defending) ? m_state.player : kInvalid;
}

int32_t Campaign::GetBattleId2()
{
    return IsTerritory(m_state.battle.defending) ? GetOpponentArmy() : kInvalid;
}

int32_t Campaign::GetBattleId3()
{
    return IsTerritory(m_state.battle.defending) ? m_state.battle.defending : kInvalid;
}

int32_t Campaign::GetBattleId4()
{
    return IsTerritory(m_state.battle.defending) ? m_state.battle.attacking : kInvalid;
}

// The winner's side of the battle ids, with GetResultId2 giving the loser's. Both depend on the
// pending battle, which OnBattleResult clears, so they give kInvalid after it.
int32_t Campaign::GetResultId1(bool won)
{
    return won ? GetBattleId1() : GetBattleId2();
}

int32_t Campaign::GetResultId2(bool won)
{
    return won ? GetBattleId2() : GetBattleId1();
}

// The end is recorded as abandoned, and neither the battle counts nor the squads change.
void Campaign::OnBattleAbandoned()
{
    m_state.lastBattle = BattleEnd::Abandoned;
    // Nothing was decided: the map stands as before the battle.
    m_state.battle = {};
    m_state.computerAttack = false;
}

void Campaign::OnBattleResult(bool won, int32_t)
{
    // Recorded ahead of the checks, so the result is remembered even when no campaign battle was
    // pending.
    m_state.lastBattle = won ? BattleEnd::Won : BattleEnd::Lost;
    if (!m_state.active || !IsTerritory(m_state.battle.defending)) return;
    const int32_t attacker = m_state.battle.army;
    // When the player loses, the winner is whoever the player faced: the owner of the attacked
    // land, possibly kInvalid, or the attacking computer. It has to be found before FinishBattle
    // clears the battle.
    const int32_t other = attacker == m_state.player ? GetTerritoryOwner(m_state.battle.defending) : attacker;
    FinishBattle(won ? m_state.player : other);
    m_state.outcomePending = true;
}

void Campaign::OnTerritorySelected(int32_t)
{
    // Selecting a territory changes nothing in this campaign.
}

void Campaign::SetOverlayMode(int32_t player, int32_t all)
{
    m_state.overlayPlayer = player != 0;
    m_state.overlayAll = all != 0;
}

// --- Armies and territories ----------------------------------------------

bool Campaign::IsArmyDefeated(int32_t army)
{
    if (!IsArmy(army)) return false;
    // Losing the home decides it, whatever else the army owns. With no campaign running, no army
    // counts as defeated.
    return m_state.active && GetTerritoryOwner(kArmyTable[army].home) != army;
}

int32_t Campaign::GetArmyTerritory(int32_t army)
{
    return m_state.active && IsArmy(army) ? m_state.armies[static_cast<size_t>(army)].territory : kInvalid;
}

int32_t Campaign::GetArmyHomeTerritory(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].home : kInvalid;
}

// Gives kInvalid for free land, a bad id and an inactive campaign alike; callers that must tell
// these apart check IsTerritory themselves.
int32_t Campaign::GetTerritoryOwner(int32_t territory)
{
    return m_state.active && IsTerritory(territory) ? m_state.territories[static_cast<size_t>(territory)].owner
                                                    : kInvalid;
}

bool Campaign::IsPlayerTerritory(int32_t territory)
{
    return IsTerritory(territory) && m_state.active && GetTerritoryOwner(territory) == m_state.player;
}

// Shared by attacks and moves, which differ only in who owns the target. Reach is one road from
// where the army stands.
bool Campaign::CanArmyReachTerritory(int32_t army, int32_t territory)
{
    return m_state.active && IsArmy(army) && IsTerritory(territory) && !IsArmyDefeated(army) &&
           AreNeighbours(GetArmyTerritory(army), territory);
}

bool Campaign::CanAttackTerritory(int32_t army, int32_t territory)
{
    return CanArmyReachTerritory(army, territory) && GetTerritoryOwner(territory) != army;
}

bool Campaign::CanMoveToTerritory(int32_t army, int32_t territory)
{
    return CanArmyReachTerritory(army, territory) && GetTerritoryOwner(territory) == army;
}

bool Campaign::IsArmyDefending(int32_t army, int32_t territory, int32_t)
{
    return IsArmy(army) && IsTerritory(territory) && GetArmyTerritory(army) == territory &&
           GetTerritoryOwner(territory) == army;
}

int32_t Campaign::GetArmyMilitaryStrength(int32_t army)
{
    if (!m_state.active || !IsArmy(army)) return 0;
    int32_t strength = 0;
    for (const int32_t squad : m_state.armies[static_cast<size_t>(army)].squads)
        strength += kSquadTable[squad].strength;
    return strength;
}

// Adds up garrison, buildings and the owner's army if it is present. Moving that army away
// therefore weakens the territory at once.
int32_t Campaign::GetTerritoryMilitaryStrength(int32_t territory)
{
    if (!m_state.active || !IsTerritory(territory)) return 0;
    const TerritoryState& land = m_state.territories[static_cast<size_t>(territory)];
    int32_t strength = 0;
    for (int32_t s = 0; s < kSquadKinds; ++s)
        strength += land.garrison[static_cast<size_t>(s)] * kSquadTable[s].strength;
    for (int32_t e = 0; e < kEntityKinds; ++e) {
        strength += land.buildings[static_cast<size_t>(e)] * kEntityTable[e].strength;
    }
    // The owner's army standing there defends it too.
    if (IsArmy(land.owner) && GetArmyTerritory(land.owner) == territory)
        strength += GetArmyMilitaryStrength(land.owner);
    return strength;
}

int32_t Campaign::GetArmyRequisition(int32_t army)
{
    return m_state.active && IsArmy(army) ? m_state.armies[static_cast<size_t>(army)].requisition : 0;
}

int32_t Campaign::GetArmyRequisitionRate(int32_t army)
{
    int32_t rate = 0;
    for (int32_t t = 0; t < kTerritoryCount; ++t) {
        // A territory pays its owner whether or not it is connected to the home.
        if (IsArmy(army) && GetTerritoryOwner(t) == army) rate += kTerritoryTable[t].requisition;
    }
    return rate;
}

bool Campaign::IsTerritoryConnected(int32_t territory)
{
    const int32_t owner = GetTerritoryOwner(territory);
    // Free territories count as connected; an invalid id does not. Past this line the owner is an
    // army, so the territory is known to be a valid index for the array at the end.
    if (!IsArmy(owner)) return IsTerritory(territory);
    // Walk the owner's own territories outwards from its home.
    std::array<bool, kTerritoryCount> reached{};
    std::vector<int32_t> open;
    const int32_t home = kArmyTable[owner].home;
    // If the home has fallen the walk never starts, and the owner's remaining territories all
    // count as cut off.
    if (GetTerritoryOwner(home) == owner) {
        reached[static_cast<size_t>(home)] = true;
        open.push_back(home);
    }
    while (!open.empty()) {
        const int32_t at = open.back();
        open.pop_back();
        for (int32_t t = 0; t < kTerritoryCount; ++t) {
            if (!reached[static_cast<size_t>(t)] && AreNeighbours(at, t) && GetTerritoryOwner(t) == owner) {
                // Marked when queued, not when visited, so a territory reachable by several roads
                // enters the list once and the walk ends.
                reached[static_cast<size_t>(t)] = true;
                open.push_back(t);
            }
        }
    }
    return reached[static_cast<size_t>(territory)];
}

bool Campaign::HasAbility(int32_t army, const char* ability)
{
    // The null test comes first because a string_view must not be built from a null pointer; the
    // territories' own bonus names may be null too and are tested below.
    if (!m_state.active || !IsArmy(army) || !ability) return false;
    for (int32_t t = 0; t < kTerritoryCount; ++t) {
        const char* bonus = kTerritoryTable[t].bonusAbility;
        if (bonus && std::string_view(bonus) == ability && GetTerritoryOwner(t) == army) return true;
    }
    return false;
}

// True until EndPlayerTurn notes the ability as seen, and only for the player's army. An ability
// missing from kAbilities has no bit and is never new.
bool Campaign::IsAbilityNew(int32_t army, const char* ability)
{
    if (!HasAbility(army, ability) || army != m_state.player) return false;
    for (size_t i = 0; i < std::size(kAbilities); ++i) {
        if (std::string_view(kAbilities[i]) == ability) return (m_state.abilitiesSeen & (1u << i)) == 0;
    }
    return false;
}

float Campaign::GetReducedCostFactor(int32_t army)
{
    return HasAbility(army, "reduced_costs") ? 0.75f : 1.0f;
}

int32_t Campaign::GetCampaignProgress()
{
    int32_t taken = 0;
    for (int32_t a = 0; a < kArmyCount; ++a) {
        // Counts the rivals' home territories the player holds; other conquered land does not add
        // to it.
        if (a != m_state.player && m_state.active && GetTerritoryOwner(kArmyTable[a].home) == m_state.player) ++taken;
    }
    return taken;
}

CampaignStats Campaign::GetCampaignStats()
{
    CampaignStats stats;
    // Without a campaign the figures stay as CampaignStats starts them.
    if (!m_state.active) return stats;
    int32_t held = 0;
    bool cutOff = false;
    bool gate = false;
    for (int32_t t = 0; t < kTerritoryCount; ++t) {
        if (!IsPlayerTerritory(t)) continue;
        ++held;
        cutOff = cutOff || !IsTerritoryConnected(t);
        gate = gate || HasWarpGate(t);
    }
    stats.values[0] = held;
    stats.values[1] = m_state.battlesWon;
    stats.values[2] = m_state.battlesLost;
    // Becomes 1 once a battle has been counted, won or lost.
    stats.values[3] = m_state.battlesWon + m_state.battlesLost > 0 ? 1 : 0;
    stats.values[4] = 0;
    stats.values[5] = cutOff ? 1 : 0;
    stats.values[6] = gate ? 1 : 0;
    return stats;
}

// --- Purchases -------------------------------------------------------------

bool Campaign::Pay(int32_t army, int32_t cost)
{
    // Takes the money in full or not at all, so callers test their limits first and call this
    // last. A negative cost is refused, as it would add requisition.
    if (!IsArmy(army) || cost < 0) return false;
    if (HasAbility(army, "reduced_costs"))
        cost = static_cast<int32_t>(static_cast<float>(cost) * GetReducedCostFactor(army));
    int32_t& requisition = m_state.armies[static_cast<size_t>(army)].requisition;
    if (requisition < cost) return false;
    requisition -= cost;
    return true;
}

bool Campaign::BuySquad(int32_t squad)
{
    const int32_t p = GetPlayerArmy();
    if (!IsArmy(p) || squad < 0 || squad >= kSquadKinds) return false;
    std::vector<int32_t>& squads = m_state.armies[static_cast<size_t>(p)].squads;
    // The limit is for squads of this kind, not for the army's total.
    if (std::count(squads.begin(), squads.end(), squad) >= GetSquadLimit(p, squad)) return false;
    if (!Pay(p, GetSquadCost(p, squad))) return false;
    Acted();
    squads.push_back(squad);
    return true;
}

bool Campaign::BuyTerritorySquad(int32_t territory, int32_t squad)
{
    const int32_t p = GetPlayerArmy();
    if (!IsPlayerTerritory(territory) || squad < 0 || squad >= kSquadKinds) return false;
    int32_t& count = m_state.territories[static_cast<size_t>(territory)].garrison[static_cast<size_t>(squad)];
    // Garrison limits hold per territory and kind. The order matters: if the limit is reached, the
    // short circuit keeps Pay from charging for nothing.
    if (count >= GetSquadLimit(p, squad) || !Pay(p, GetGarrisonSquadCost(p, squad))) return false;
    Acted();
    ++count;
    return true;
}

bool Campaign::BuyTerritoryEntity(int32_t territory, int32_t entity)
{
    const int32_t p = GetPlayerArmy();
    if (!IsPlayerTerritory(territory) || entity < 0 || entity >= kEntityKinds) return false;
    int32_t& count = m_state.territories[static_cast<size_t>(territory)].buildings[static_cast<size_t>(entity)];
    if (count >= GetEntityLimit(p, entity) || !Pay(p, GetEntityCost(p, entity))) return false;
    Acted();
    ++count;
    return true;
}

bool Campaign::RecallTerritorySquad(int32_t territory, int32_t squad)
{
    const int32_t p = GetPlayerArmy();
    if (!IsPlayerTerritory(territory) || squad < 0 || squad >= kSquadKinds) return false;
    int32_t& count = m_state.territories[static_cast<size_t>(territory)].garrison[static_cast<size_t>(squad)];
    if (count <= 0) return false;
    Acted();
    --count;
    int32_t& requisition = m_state.armies[static_cast<size_t>(p)].requisition;
    // Half the current cost comes back, rounded down: 75 returns 37. The sum is capped at the
    // maximum, so recalling with a full treasury returns less or nothing.
    requisition = std::min(requisition + GetGarrisonSquadCost(p, squad) / 2, GetMaxRequisition());
    return true;
}

bool Campaign::RecallTerritoryEntity(int32_t territory, int32_t entity)
{
    const int32_t p = GetPlayerArmy();
    if (!IsPlayerTerritory(territory) || entity < 0 || entity >= kEntityKinds) return false;
    int32_t& count = m_state.territories[static_cast<size_t>(territory)].buildings[static_cast<size_t>(entity)];
    if (count <= 0) return false;
    Acted();
    --count;
    int32_t& requisition = m_state.armies[static_cast<size_t>(p)].requisition;
    // The refund follows the rule for recalled squads: half the current cost, rounded down and
    // capped.
    requisition = std::min(requisition + GetEntityCost(p, entity) / 2, GetMaxRequisition());
    return true;
}

bool Campaign::AddAttackEntity(int32_t entity)
{
    const int32_t p = GetPlayerArmy();
    if (!IsArmy(p) || entity < 0 || entity >= kEntityKinds) return false;
    // One counter serves the whole army, and BattleWinner adds it to the attack.
    int32_t& count = m_state.armies[static_cast<size_t>(p)].attackEntities;
    if (count >= GetEntityLimit(p, entity) || !Pay(p, GetEntityCost(p, entity))) return false;
    Acted();
    ++count;
    return true;
}

bool Campaign::BuyDeepStrikeSquad(int32_t squad)
{
    const int32_t p = GetPlayerArmy();
    if (!HasAbility(p, "deep_strike") || squad < 0 || squad >= kSquadKinds) return false;
    std::vector<int32_t>& list = m_state.armies[static_cast<size_t>(p)].deepStrike;
    if (static_cast<int32_t>(list.size()) >= GetDeepStrikeLimit(p, squad) || !Pay(p, GetDeepStrikeCost(p, squad))) {
        return false;
    }
    list.push_back(squad);
    return true;
}

// Sets the number of squads of one kind instead of adding to it: the old entries go and the new
// ones join the end, while other kinds keep theirs. A count of 0 removes the kind, and a count
// above the limit is cut to it.
void Campaign::SetDeepStrikeSquads(int32_t squad, int32_t count, int32_t)
{
    const int32_t p = GetPlayerArmy();
    if (!HasAbility(p, "deep_strike") || squad < 0 || squad >= kSquadKinds || count < 0) return;
    std::vector<int32_t>& list = m_state.armies[static_cast<size_t>(p)].deepStrike;
    std::erase(list, squad);
    list.insert(list.end(), static_cast<size_t>(std::min(count, GetDeepStrikeLimit(p, squad))), squad);
}

bool Campaign::PurchaseWarGear(int32_t item)
{
    if (!m_state.active || item < 0 || item >= kWarGearCount) return false;
    std::vector<int32_t>& owned = m_state.warGear;
    if (std::find(owned.begin(), owned.end(), item) != owned.end()) return false;
    // Every prerequisite must already be owned, not just one; an item without any passes straight
    // through.
    for (const int32_t needed : kWarGearTable[item].prerequisites) {
        if (std::find(owned.begin(), owned.end(), needed) == owned.end()) return false;
    }
    Acted();
    owned.push_back(item);
    return true;
}

// --- Tutorials ---------------------------------------------------------------

bool Campaign::IsTutorialWanted(int32_t tutorial)
{
    // The shown tutorials are bits of a 32-bit mask, and shifting by 32 or more would be
    // undefined, so larger numbers are turned away.
    if (!m_state.active || m_state.tutorialsOff || tutorial < 0 || tutorial >= 32) return false;
    return TutorialText(tutorial) != 0 && (m_state.tutorialsShown & (1u << tutorial)) == 0;
}

void Campaign::OnTutorialShown(int32_t tutorial)
{
    if (tutorial >= 0 && tutorial < 32) m_state.tutorialsShown |= 1u << tutorial;
}

void Campaign::OnTutorialAnswered(int32_t answer)
{
    // Switches the tutorials off for the rest of the campaign state; other answers change nothing.
    // The flag is saved, and a new campaign starts from a fresh state.
    if (answer == 0) m_state.tutorialsOff = true;
}

// --- Saves -------------------------------------------------------------------
// "ZCMP" version 2, every field little-endian, lists as u32 count + items:
//   bool active | i32 player | i32 difficulty | i32 turn | bool playerTurn |
//   i32 actionsUsed | bool computerActed | bool computerAttack |
//   i32 battle army, attacking, defending | bool outcomePending |
//   i32 lastWinner | i32 lastLoser | i32 lastAttacker | i32 battlesWon | i32 battlesLost |
//   bool overlayPlayer | bool overlayAll | bool hints | bool tutorialsOff |
//   u32 tutorialsShown | u32 abilitiesSeen | list<i32> warGear |
//   list<i32> awarded | u8 lastBattle |
//   per army (2): i32 territory | i32 requisition | list<i32> squads |
//                 i32 attackEntities | list<i32> deepStrike
//   per territory (4): i32 owner | i32 garrison[2] | i32 buildings[1]
// Version 1 held the first four fields and the player's-turn flag.
namespace {

void WriteList(ByteStreamAdapter& out, const std::vector<int32_t>& list)
{
    out.Write(static_cast<uint32_t>(list.size()));
    for (const int32_t value : list) out.Write(value);
}

// Each entry must lie in low to high, both included. The campaign uses these values as table
// indices without testing them again, so this is where a bad one has to be stopped.
std::vector<int32_t> ReadList(ByteStreamAdapter& in, int32_t low, int32_t high)
{
    const uint32_t count = in.ReadUInt32();
    if (count > kMaxSavedList) Chunky::ThrowBadData("campaign list too long");
    std::vector<int32_t> list(count);
    for (int32_t& value : list) {
        value = in.ReadInt32();
        if (value < low || value > high) Chunky::ThrowBadData("campaign list entry out of range");
    }
    return list;
}

// Throws instead of clamping, so a damaged save is refused rather than loaded with altered values.
int32_t ReadRanged(ByteStreamAdapter& in, int32_t low, int32_t high)
{
    const int32_t value = in.ReadInt32();
    if (value < low || value > high) Chunky::ThrowBadData("campaign value out of range");
    return value;
}

} // namespace

// Fields carry no names in the chunk, so their order and types are the format. A change here needs
// the same change in LoadCampaignState and, to keep old saves readable, a new version.
void Campaign::SaveCampaignState(Chunky& chunky)
{
    chunky.WriteDataChunk(kCampaignChunk, kCampaignVersion);
    ByteStreamAdapter& out = chunky.GetAdapter();
    const State& s = m_state;
    out.Write(s.active);
    out.Write(s.player);
    out.Write(s.difficulty);
    out.Write(s.turn);
    out.Write(s.playerTurn);
    out.Write(s.actionsUsed);
    out.Write(s.computerActed);
    out.Write(s.computerAttack);
    out.Write(s.battle.army);
    out.Write(s.battle.attacking);
    out.Write(s.battle.defending);
    out.Write(s.outcomePending);
    out.Write(s.lastWinner);
    out.Write(s.lastLoser);
    out.Write(s.lastAttacker);
    out.Write(s.battlesWon);
    out.Write(s.battlesLost);
    out.Write(s.overlayPlayer);
    out.Write(s.overlayAll);
    out.Write(s.hints);
    out.Write(s.tutorialsOff);
    out.Write(s.tutorialsShown);
    out.Write(s.abilitiesSeen);
    WriteList(out, s.warGear);
    WriteList(out, s.awarded);
    // Written as a single byte whatever the size of the enum; the load reads a byte and checks its
    // range.
    out.Write(static_cast<uint8_t>(s.lastBattle));
    for (const ArmyState& army : s.armies) {
        out.Write(army.territory);
        out.Write(army.requisition);
        WriteList(out, army.squads);
        out.Write(army.attackEntities);
        WriteList(out, army.deepStrike);
    }
    for (const TerritoryState& land : s.territories) {
        out.Write(land.owner);
        for (const int32_t count : land.garrison) out.Write(count);
        for (const int32_t count : land.buildings) out.Write(count);
    }
    chunky.PopChunk();
}

void Campaign::LoadCampaignState(Chunky& chunky)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kCampaignChunk, kCampaignVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    State s;
    // Bounds the counters read below at 1048576.
    constexpr int32_t kMaxCount = 1 << 20;
    // The version decides the layout, so it must be known before the first field is read.
    if (header.GetVersion() < 2) {
        // An early save: the army and the turn; the map starts afresh.
        const bool active = in.ReadBool();
        const int32_t army = in.ReadInt32();
        const int32_t difficulty = in.ReadInt32();
        const int32_t turn = in.ReadInt32();
        const bool playerTurn = in.ReadBool();
        chunky.PopChunk();
        if (!active) {
            m_state = State();
            return;
        }
        // The same bounds as the current version's, so that what loads here
        // is saved again in a form that loads.
        if (!IsArmy(army) || turn < 1 || turn > kMaxCount) Chunky::ThrowBadData("campaign state out of range");
        // Built in a separate object so the current campaign stays as it is until the new state is
        // complete. StartCampaign also clamps the saved difficulty, which this branch does not
        // check.
        Campaign fresh;
        fresh.StartCampaign(army, difficulty);
        fresh.m_state.turn = turn;
        // StartCampaign begins on the player's turn, so the saved turn and flag have to be set
        // after it.
        fresh.m_state.playerTurn = playerTurn;
        m_state = fresh.m_state;
        return;
    }
    s.active = in.ReadBool();
    // Inactive states are saved too, so a missing player and turn 0 pass here; the check at the
    // end is stricter for an active campaign.
    s.player = ReadRanged(in, kInvalid, kArmyCount - 1);
    s.difficulty = ReadRanged(in, 0, 2);
    s.turn = ReadRanged(in, 0, kMaxCount);
    s.playerTurn = in.ReadBool();
    s.actionsUsed = ReadRanged(in, 0, kMaxCount);
    s.computerActed = in.ReadBool();
    s.computerAttack = in.ReadBool();
    s.battle.army = ReadRanged(in, kInvalid, kArmyCount - 1);
    s.battle.attacking = ReadRanged(in, kInvalid, kTerritoryCount - 1);
    s.battle.defending = ReadRanged(in, kInvalid, kTerritoryCount - 1);
    s.outcomePending = in.ReadBool();
    s.lastWinner = ReadRanged(in, kInvalid, kArmyCount - 1);
    s.lastLoser = ReadRanged(in, kInvalid, kArmyCount - 1);
    s.lastAttacker = ReadRanged(in, kInvalid, kArmyCount - 1);
    s.battlesWon = ReadRanged(in, 0, kMaxCount);
    s.battlesLost = ReadRanged(in, 0, kMaxCount);
    s.overlayPlayer = in.ReadBool();
    s.overlayAll = in.ReadBool();
    s.hints = in.ReadBool();
    s.tutorialsOff = in.ReadBool();
    s.tutorialsShown = in.ReadUInt32();
    s.abilitiesSeen = in.ReadUInt32();
    s.warGear = ReadList(in, 0, kWarGearCount - 1);
    s.awarded = ReadList(in, 0, kWarGearCount - 1);
    const uint8_t lastBattle = in.ReadUInt8();
    // Tested while still a number, so that the cast below never makes a value beyond the last one
    // accepted.
    if (lastBattle > static_cast<uint8_t>(BattleEnd::Lost)) Chunky::ThrowBadData("campaign battle end out of range");
    s.lastBattle = static_cast<BattleEnd>(lastBattle);
    // The arrays' sizes are not stored in the chunk, so changing the number of armies,
    // territories, squad kinds or entity kinds changes the format.
    for (ArmyState& army : s.armies) {
        army.territory = ReadRanged(in, kInvalid, kTerritoryCount - 1);
        army.requisition = ReadRanged(in, 0, kMaxCount);
        army.squads = ReadList(in, 0, kSquadKinds - 1);
        army.attackEntities = ReadRanged(in, 0, kMaxCount);
        army.deepStrike = ReadList(in, 0, kSquadKinds - 1);
    }
    for (TerritoryState& land : s.territories) {
        land.owner = ReadRanged(in, kInvalid, kArmyCount - 1);
        for (int32_t& count : land.garrison) count = ReadRanged(in, 0, kMaxCount);
        for (int32_t& count : land.buildings) count = ReadRanged(in, 0, kMaxCount);
    }
    chunky.PopChunk();
    // Only a whole, sensible state replaces the current one.
    if (s.active && (!IsArmy(s.player) || s.turn < 1)) Chunky::ThrowBadData("campaign state out of range");
    m_state = std::move(s);
}

} // namespace Zubr

/*
 * Plays close combat between two animators as a string of timed exchanges. Tuning read from a Lua
 * file gives the durations, distances and odds, and the action names are built once from its
 * variant count. BeginMelee links a fighter to its opponent, MeleeUpdate counts time until the
 * next exchange is due, and the exchange draws a winner, places the pair and pushes matching
 * actions on both. The state of a fight lives in each animator, whose links to its opponent must
 * be undone before either goes away. EndMelee takes back the action, the placement and the link.
 */
#include "simvis/SimVisEntityMelee.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Util/Dictionary.h"
#include "simvis/AnimatorTransformOverrides.h"
#include "simvis/SimVisAnimator.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr uint32_t kMeleeWarning = 0x4D454C45; // "MELE"
// Indexed by height, 0 for mid and 1 for high; the same prefixes start both the action names and
// their duration settings.
constexpr const char* kMeleeHeightPrefix[kMeleeHeights] = {"Melee_Mid_", "Melee_High_"};
constexpr const char* kMeleeSizeName[3] = {"Small", "Medium", "Large"};

// The instance built last. It is not owned here: the constructor sets it and the destructor clears
// it.
SimVisEntityMelee* g_meleeInstance = nullptr;

// Sizes that pass may index the distance table. Others mean the fighter has no size class, which
// WinChance and PositionMeleePair treat separately.
bool IsSized(int32_t size)
{
    return size >= 0 && size < kMeleeSizeNone;
}

// One of the values whose setting stays in force when the file has none
// or a bad one: seconds 0 or more, or a percent 0..100 kept as a fraction.
void ReadValueInForce(const LuaConfig& config, const char* name, bool percent, float& inForce)
{
    float value = 0.0f;
    if (!LCGetFloat(config, name, value)) return;
    // A percent of 25 is stored as 0.25. A value that is not a number fails this test too, so it
    // ends in the warning and the old setting stays.
    if (value >= 0.0f && (!percent || value <= 100.0f)) {
        inForce = percent ? value / 100.0f : value;
        return;
    }
    dbWarningfAux(kMeleeWarning, "MELEE VIS -- '%s' must be %s, using default of %f!", name,
                  percent ? "between 0 to 100%" : "greater or equal to 0.0 seconds",
                  static_cast<double>(percent ? inForce * 100.0f : inForce));
}

} // namespace

// --- Tuning -------------------------------------------------------------------

float MeleeTuning::Duration(int32_t variant, int32_t height, int32_t type) const
{
    if (variant < 0 || variant >= actionCount || height < 0 || height >= kMeleeHeights || type < 0 ||
        type >= kMeleeActionTypes)
        return kDefaultDuration;
    // Ordered by variant, then height, then type: with two heights and six types, variant 1,
    // height 1, type 2 is entry (1 * 2 + 1) * 6 + 2 = 20. LoadMeleeValues and the action name list
    // use the same order, so all three must change together.
    const size_t index = (static_cast<size_t>(variant) * kMeleeHeights + height) * kMeleeActionTypes + type;
    return index < durations.size() ? durations[index] : kDefaultDuration;
}

// The duration table is sized from actionCount, so the count must be settled before this call.
void MeleeTuning::SetDefaultTables()
{
    durations.assign(static_cast<size_t>(actionCount) * kMeleeHeights * kMeleeActionTypes, kDefaultDuration);
    for (auto& row : distances) std::fill(std::begin(row), std::end(row), kDefaultDistance);
}

// Variants count from 0 in code but from 1 in names: height 1, type 1, variant 2 gives
// "Melee_High_Hit_3". The general attack and damage names depend on neither height nor variant.
std::string BuildMeleeActionName(int32_t height, int32_t type, int32_t variant)
{
    if (type == MeleeAction_Attack) return "Melee_Attack";
    if (type == MeleeAction_Damage) return "Melee_Damage";
    static constexpr const char* kKinds[kMeleeActionTypes] = {"", "Hit_", "Blocked_", "", "Damage_", "Block_"};
    const char* kind = type > 0 && type < kMeleeActionTypes ? kKinds[type] : "";
    return std::string(kMeleeHeightPrefix[height == 1 ? 1 : 0]) + kind + std::to_string(variant + 1);
}

// The variant count comes first because it sizes the duration table; then the defaults go in, and
// then the file's values over them.
void LoadMeleeValues(LuaConfig& config, MeleeTuning& tuning)
{
    config.PushTable("synced_values");
    int32_t count = tuning.actionCount;
    bool built = false;
    if (LCGetInt(config, "num_actions", count)) {
        if (count < 1) {
            dbWarningfAux(kMeleeWarning, "MELEE VIS -- 'num_actions' must be greater than 1, using default of %d!",
                          tuning.actionCount);
        } else if (count > MeleeTuning::kMaxActionCount) {
            // Each variant costs a table row and six named entries read from
            // the file: a count in the millions would build and read them
            // all.
            dbWarningfAux(kMeleeWarning, "MELEE VIS -- 'num_actions' must be at most %d, using default of %d!",
                          MeleeTuning::kMaxActionCount, tuning.actionCount);
        } else {
            tuning.actionCount = count;
            // Without a valid num_actions this stays false: no duration is read from the file and
            // the whole table keeps the default, though distances and modifiers are still read.
            built = true;
        }
    }
    tuning.SetDefaultTables();
    if (built) {
        for (int32_t n = 0; n < tuning.actionCount; ++n) {
            for (int32_t h = 0; h < kMeleeHeights; ++h) {
                const std::string names[3] = {
                    "Melee_Attack_Duration",
                    std::string(kMeleeHeightPrefix[h]) + "Hit_" + std::to_string(n + 1) + "_Duration",
                    std::string(kMeleeHeightPrefix[h]) + "Blocked_" + std::to_string(n + 1) + "_Duration"};
                for (int32_t t = 0; t < 3; ++t) {
                    float value = MeleeTuning::kDefaultDuration;
                    // Written as a negation so that a value that is not a number is refused as
                    // well.
                    if (LCGetFloat(config, names[t].c_str(), value) && !(value > 0.0f)) {
                        dbWarningfAux(kMeleeWarning,
                                      "MELEE VIS -- '%s' must be greater than 0.0f, using default of 1.03 seconds",
                                      names[t].c_str());
                        value = MeleeTuning::kDefaultDuration;
                    }
                    const size_t base = (static_cast<size_t>(n) * kMeleeHeights + h) * kMeleeActionTypes;
                    tuning.durations[base + t] = value;
                    // Types three apart are the two sides of one exchange and share a duration, so
                    // winner and loser finish together. For variant 0 at mid height, the "Hit_"
                    // time goes to entries 1 and 4, the hit and the damage taken.
                    tuning.durations[base + t + 3] = value;
                }
            }
        }
    }
    for (int32_t a = 0; a < 3; ++a) {
        for (int32_t d = 0; d < 3; ++d) {
            const std::string name = std::string("Entity_Distance_") + kMeleeSizeName[a] + "_Attacker_Versus_" +
                                     kMeleeSizeName[d] + "_Defender";
            float value = MeleeTuning::kDefaultDistance;
            if (LCGetFloat(config, name.c_str(), value) && !(value >= 0.0f)) {
                dbWarningfAux(kMeleeWarning,
                              "MELEE VIS -- '%s' must be greater or equal to 0.0 metres, using default of 1.0 metres!",
                              name.c_str());
                value = MeleeTuning::kDefaultDistance;
            }
            // The row is the attacker's size and the column the defender's, so the two orders of a
            // pair may have different distances.
            tuning.distances[a][d] = value;
        }
    }
    // These four have no fixed default here: a missing or bad setting leaves what the tuning
    // already held, which may come from the previous instance.
    ReadValueInForce(config, "min_random_delay", false, tuning.minRandomDelay);
    ReadValueInForce(config, "max_random_delay", false, tuning.maxRandomDelay);
    ReadValueInForce(config, "subsequent_attacker_modifier", true, tuning.subsequentAttackerModifier);
    ReadValueInForce(config, "max_winning_modifier", true, tuning.maxWinningModifier);
    config.PopTable();
}

// --- The animator's side of a fight ----------------------------------------------

std::weak_ptr<SimVisAnimator* const> SimVisAnimator::GetMeleeHandle()
{
    // The shared pointer owns just a pointer to this animator, not the animator itself. Holders of
    // the weak handle can tell that the animator is gone once m_meleeHandle has been released.
    if (!m_meleeHandle) m_meleeHandle = std::make_shared<SimVisAnimator* const>(this);
    return m_meleeHandle;
}

// Keeps an intrusive list: each animator heads the list of fighters that named it as opponent, and
// the links sit in the fighters themselves. The old link is taken out before a new one is made,
// since a fighter has one pair of links and can be in one list at a time.
void SimVisAnimator::SetMeleeOpponent(SimVisAnimator* opponent)
{
    if (SimVisAnimator* old = m_meleeFight.opponentAnimator) {
        // With no fighter before it, this one was the head, so the old opponent's head pointer has
        // to move on instead.
        if (m_previousMeleeFighter)
            m_previousMeleeFighter->m_nextMeleeFighter = m_nextMeleeFighter;
        else
            old->m_meleeFighters = m_nextMeleeFighter;
        if (m_nextMeleeFighter) m_nextMeleeFighter->m_previousMeleeFighter = m_previousMeleeFighter;
        m_nextMeleeFighter = m_previousMeleeFighter = nullptr;
    }
    m_meleeFight.opponentAnimator = opponent;
    if (!opponent) return;
    m_nextMeleeFighter = opponent->m_meleeFighters;
    if (m_nextMeleeFighter) m_nextMeleeFighter->m_previousMeleeFighter = this;
    opponent->m_meleeFighters = this;
}

// Cuts the links both ways, this animator's own opponent and everyone fighting it, so that no list
// or opponent pointer still leads here.
void SimVisAnimator::ForgetMeleeFighters()
{
    SetMeleeOpponent(nullptr);
    // Each fighter that named this animator is left without an opponent
    // (its next frame ends the fight).
    for (SimVisAnimator* fighter = m_meleeFighters; fighter;) {
        // Read before the links are cleared below, or the walk would stop after the first fighter.
        SimVisAnimator* next = fighter->m_nextMeleeFighter;
        fighter->m_meleeFight.opponentAnimator = nullptr;
        fighter->m_nextMeleeFighter = fighter->m_previousMeleeFighter = nullptr;
        fighter = next;
    }
    m_meleeFighters = nullptr;
}

bool SimVisAnimator::GetTopActionKey(Dictionary::Key& key)
{
    MotionController* controller = m_instance.GetMotionController();
    const ActionSlot* top = controller ? controller->GetTop() : nullptr;
    if (!top) return false;
    key = top->GetName();
    return true;
}

// --- Melee visuals ------------------------------------------------------------------

SimVisEntityMelee::SimVisEntityMelee(const char* tuningFile)
{
    // The previous instance is still registered at this point, because g_meleeInstance is replaced
    // only at the end of the constructor.
    if (const SimVisEntityMelee* previous = g_meleeInstance) {
        // The values in force carry over; the tables are read again.
        m_tuning.actionCount = previous->m_tuning.actionCount;
        m_tuning.minRandomDelay = previous->m_tuning.minRandomDelay;
        m_tuning.maxRandomDelay = previous->m_tuning.maxRandomDelay;
        m_tuning.subsequentAttackerModifier = previous->m_tuning.subsequentAttackerModifier;
        m_tuning.maxWinningModifier = previous->m_tuning.maxWinningModifier;
    }
    LuaConfig config("");
    if (tuningFile && LuaConfigSave::LoadLua(config, tuningFile))
        LoadMeleeValues(config, m_tuning);
    else
        m_tuning.SetDefaultTables();
    // Must follow the loading, since the number of names depends on the final action count.
    MakeActionNames();
    g_meleeInstance = this;
}

void SimVisEntityMelee::MakeActionNames()
{
    m_actionNames.clear();
    m_actionNames.reserve(static_cast<size_t>(m_tuning.actionCount) * kMeleeHeights * kMeleeActionTypes);
    // The nesting gives the order GetActionName computes: type runs fastest, then height, then
    // variant.
    for (int32_t variant = 0; variant < m_tuning.actionCount; ++variant)
        for (int32_t height = 0; height < kMeleeHeights; ++height)
            for (int32_t type = 0; type < kMeleeActionTypes; ++type) {
                m_actionNames.push_back(ActionName{BuildMeleeActionName(height, type, variant)});
            }
}

// The arguments are not range checked. The reference points into the name list and holds until
// MakeActionNames fills it again.
const SimVisEntityMelee::ActionName& SimVisEntityMelee::GetActionName(int32_t height, int32_t type,
                                                                      int32_t variant) const
{
    // An exchange's height comes from ChooseMeleeHeight, its types are the
    // named ones and its variant is drawn below the action count.
    const size_t index =
        (static_cast<size_t>(variant) * kMeleeHeights + static_cast<size_t>(height)) * kMeleeActionTypes +
        static_cast<size_t>(type);
    return m_actionNames[index];
}

SimVisEntityMelee::~SimVisEntityMelee()
{
    // A newer instance may have taken the place already, and it must stay registered when the
    // older one goes.
    if (g_meleeInstance == this) g_meleeInstance = nullptr;
}

SimVisEntityMelee* SimVisEntityMelee::Instance()
{
    return g_meleeInstance;
}

// Starts the fight for the first animator only; its opponent needs a call of its own to fight
// back. Without a usable opponent the fight is left not engaged.
void SimVisEntityMelee::BeginMelee(EntityAnimator* animator, EntityAnimator* opponent)
{
    auto* self = dynamic_cast<SimVisAnimator*>(animator);
    if (!self) return;
    auto* other = dynamic_cast<SimVisAnimator*>(opponent);
    self->SetMeleeOpponent(other);
    SimVisAnimator::MeleeFight& fight = self->GetMeleeFight();
    fight.engaged = other != nullptr;
    fight.height = 0;
    fight.type = 0;
    fight.variant = 0;
    fight.winsInARow = 0;
    // Starting at the full duration of the state just set, with no delay, makes the first
    // MeleeUpdate begin an exchange at once instead of waiting out an action that never played.
    fight.elapsed = m_tuning.Duration(0, 0, 0);
    fight.delay = 0.0f;
    // Damage taken before the fight must not count in the first exchange's odds.
    fight.previousHealth = self->GetMeleeValues().health;
}

void SimVisEntityMelee::EndMelee(EntityAnimator* animator)
{
    auto* self = dynamic_cast<SimVisAnimator*>(animator);
    if (!self) return;
    SimVisAnimator::MeleeFight& fight = self->GetMeleeFight();
    // The action goes first, while the fight still holds the height, type and variant that its
    // name is built from.
    if (fight.actionPlaying) StopMeleeAction(*self);
    if (fight.overrideInstalled) {
        self->SetTransformOverride(nullptr, false);
        fight.overrideInstalled = false;
    }
    self->SetMeleeOpponent(nullptr);
    fight.engaged = false;
}

// The name is rebuilt from the fight's height, type and variant, so callers must stop the old
// action before they overwrite those with the next one's.
void SimVisEntityMelee::StopMeleeAction(SimVisAnimator& animator)
{
    SimVisAnimator::MeleeFight& fight = animator.GetMeleeFight();
    const std::string name = BuildMeleeActionName(fight.height, fight.type, fight.variant);
    // Only our own action is popped: something the simulation pushed over
    // it stays (popping another action than the top one is fatal).
    Dictionary::Key top;
    if (animator.GetTopActionKey(top) && top == KeyFromName(name.c_str())) animator.PopAction(name.c_str());
    fight.actionPlaying = false;
}

void SimVisEntityMelee::MeleeUpdate(SimVisAnimator& animator, float seconds)
{
    SimVisAnimator::MeleeFight& fight = animator.GetMeleeFight();
    if (!animator.GetMeleeOpponent()) {
        // The opponent's animator went without the fight being ended.
        EndMelee(&animator);
        return;
    }
    fight.elapsed += seconds;
    if (fight.elapsed >= m_tuning.Duration(fight.variant, fight.height, fight.type) + fight.delay) {
        fight.elapsed = 0.0f;
        const float u = static_cast<float>(AnimRandom::GetUnitInclusive());
        // A value between the two limits, drawn anew for each wait: limits of 0.5 and 1.5 seconds
        // with u = 0.5 add 1 second to the action's duration.
        fight.delay = m_tuning.minRandomDelay + u * (m_tuning.maxRandomDelay - m_tuning.minRandomDelay);
        MeleeExchange(animator);
    }
}

// The chance that a wins. When both fighters have a size it also records their health as the new
// base for damage, so it should run once per exchange; a second call would see no fresh damage.
float SimVisEntityMelee::WinChance(SimVisAnimator& a, SimVisAnimator& b) const
{
    const SimVisAnimator::MeleeValues& va = a.GetMeleeValues();
    const SimVisAnimator::MeleeValues& vb = b.GetMeleeValues();
    const bool sizedA = IsSized(va.size), sizedB = IsSized(vb.size);
    if (!sizedA && !sizedB) return 0.5f;
    // With one fighter sized, its unsyncedDamageRatio alone decides: 0.3 on b gives a a chance of
    // 0.3, while 0.3 on a gives a 0.7.
    if (!sizedA) return vb.unsyncedDamageRatio;
    if (!sizedB) return 1.0f - va.unsyncedDamageRatio;
    SimVisAnimator::MeleeFight& fa = a.GetMeleeFight();
    SimVisAnimator::MeleeFight& fb = b.GetMeleeFight();
    float p = 0.5f;
    // A winning streak counts against its holder, which evens out the fight: two wins in a row at
    // a modifier of 0.1 lower a's chance from 0.5 to 0.3.
    if (fa.winsInARow > 0)
        p = 0.5f - static_cast<float>(fa.winsInARow) * m_tuning.subsequentAttackerModifier;
    else if (fb.winsInARow > 0)
        p = 0.5f + static_cast<float>(fb.winsInARow) * m_tuning.subsequentAttackerModifier;
    // Health lost since the last exchange; healing counts as no loss rather than as a gain.
    const float dA = std::max(0.0f, fa.previousHealth - va.health);
    fa.previousHealth = va.health;
    const float dB = std::max(0.0f, fb.previousHealth - vb.health);
    fb.previousHealth = vb.health;
    // Only the greater loss counts, up to the cap, and not the difference: losses of 0.3 for a and
    // 0.1 for b with a cap of 0.2 take 0.2 from a's chance.
    if (dA != dB) {
        if (dA > dB)
            p -= std::min(dA, m_tuning.maxWinningModifier);
        else
            p += std::min(dB, m_tuning.maxWinningModifier);
    }
    // Not clamped: the caller compares it with a draw from 0 to 1, so a result of 0 or less loses
    // for certain and one above 1 wins for certain.
    return p;
}

bool SimVisEntityMelee::RandomCoinFlip()
{
    return AnimRandom::GetUnitInclusive() > 0.5;
}

int32_t SimVisEntityMelee::ChooseMeleeHeight(int32_t winnerSize, int32_t loserSize)
{
    // High moves need both fighters to be medium or large, and then come up about half the time.
    // For other pairs the coin is not flipped, so no random number is used up.
    const bool big = (winnerSize == 1 || winnerSize == 2) && (loserSize == 1 || loserSize == 2);
    return big && RandomCoinFlip() ? 1 : 0;
}

void SimVisEntityMelee::MeleeExchange(SimVisAnimator& a)
{
    SimVisAnimator* b = a.GetMeleeOpponent();
    if (!b) return;
    SimVisAnimator::MeleeFight& fa = a.GetMeleeFight();
    if (b->GetMeleeOpponent() != &a) {
        // The opponent fights someone else: keep swinging, unplaced.
        if (fa.actionPlaying) StopMeleeAction(a);
        // Height and variant can stay as they were, because the general attack's name uses neither
        // and StopMeleeAction will still find it.
        fa.type = MeleeAction_Attack;
        EntityAnimator& simulationSide = a;
        simulationSide.PushAction("Melee_Attack");
        fa.actionPlaying = true;
        return;
    }
    const float r = static_cast<float>(AnimRandom::GetUnitInclusive());
    const float p = WinChance(a, *b);
    SimVisAnimator& winner = p > r ? a : *b;
    SimVisAnimator& loser = p > r ? *b : a;
    winner.GetMeleeFight().winsInARow += 1;
    loser.GetMeleeFight().winsInARow = 0;
    // Skipped if either already has an override, so a pair keeps its places through later
    // exchanges even when the winner changes.
    if (!winner.GetMeleeFight().overrideInstalled && !loser.GetMeleeFight().overrideInstalled)
        PositionMeleePair(winner, loser);
    const int32_t height = ChooseMeleeHeight(winner.GetMeleeValues().size, loser.GetMeleeValues().size);
    const bool blocked = AnimRandom::GetUnitInclusive() <= static_cast<double>(loser.GetMeleeValues().blockRatio);
    int32_t winnerType = blocked ? MeleeAction_Blocked : MeleeAction_Hit;
    int32_t loserType = blocked ? MeleeAction_Block : MeleeAction_TakeHit;
    // One draw serves both sides, so that a hit and the reaction to it come from the same numbered
    // pair.
    const int32_t variant = AnimRandom::GetMax(m_tuning.actionCount);
    const ActionName* winnerName = &GetActionName(height, winnerType, variant);
    const ActionName* loserName = &GetActionName(height, loserType, variant);
    // Both models must have their half of the pair. If either lacks it, both fall back to the
    // general attack and damage, so a paired move is not played against an unrelated one.
    if (winner.FindActionByKey(winnerName->GetKey()) < 0 || loser.FindActionByKey(loserName->GetKey()) < 0) {
        winnerType = MeleeAction_Attack;
        loserType = MeleeAction_Damage;
        winnerName = &GetActionName(height, winnerType, variant);
        loserName = &GetActionName(height, loserType, variant);
    }
    const std::pair<SimVisAnimator*, int32_t> sides[2] = {{&winner, winnerType}, {&loser, loserType}};
    const ActionName* names[2] = {winnerName, loserName};
    for (int i = 0; i < 2; ++i) {
        SimVisAnimator& fighter = *sides[i].first;
        SimVisAnimator::MeleeFight& fight = fighter.GetMeleeFight();
        Dictionary::Key top;
        // The old action is stopped unless the wanted one is already on top, in which case it is
        // pushed again without a pop. This has to come before the fight's fields change below.
        if (fight.actionPlaying && !(fighter.GetTopActionKey(top) && top == names[i]->GetKey()))
            StopMeleeAction(fighter);
        fighter.PushActionByKey(names[i]->GetKey(), names[i]->text.c_str());
        // Resetting both sides keeps the loser's own timer from starting another exchange right
        // after this one. Whichever timer runs out first leads the next.
        fight.elapsed = 0.0f;
        fight.height = height;
        fight.variant = variant;
        fight.type = sides[i].second;
        fight.actionPlaying = true;
    }
}

// Places the two around their midpoint at the tuned distance, the winner counting as the attacker.
// With the winner at x = 0, the loser at x = 4 and a distance of 2, they go to x = 1 and x = 3.
// Without a size on both sides there is no distance to look up, and they stay where they are.
void SimVisEntityMelee::PositionMeleePair(SimVisAnimator& winner, SimVisAnimator& loser) const
{
    const int32_t ws = winner.GetMeleeValues().size, ls = loser.GetMeleeValues().size;
    if (!IsSized(ws) || !IsSized(ls)) return;
    const float half = m_tuning.distances[ws][ls] * 0.5f;
    const Math::Vector3f pw = winner.GetRenderPosition();
    const Math::Vector3f pl = loser.GetRenderPosition();
    const Math::Vector3f mid{(pw.x + pl.x) * 0.5f, (pw.y + pl.y) * 0.5f, (pw.z + pl.z) * 0.5f};
    // The direction is taken on the ground plane only, so a difference in height does not shorten
    // the spacing.
    float dx = pw.x - pl.x, dz = pw.z - pl.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length > 0.0f) {
        dx /= length;
        dz /= length;
    } else {
        // On the same spot: stand them apart along x.
        dx = 1.0f;
        dz = 0.0f;
    }
    // The winner steps along +direction, the loser the opposite way.
    const std::pair<SimVisAnimator*, float> sides[2] = {{&winner, 1.0f}, {&loser, -1.0f}};
    for (const auto& [fighter, sign] : sides) {
        Math::Vector3f target{mid.x + sign * dx * half, mid.y, mid.z + sign * dz * half};
        // The midpoint's height may not match the ground at the new spot, so the terrain decides
        // where there is one.
        if (const SimTerrain* terrain = fighter->GetTerrain()) target.y = terrain->GetHeight(target.x, target.z);
        fighter->SetTransformOverride(std::make_unique<MeleePositionOverride>(*fighter, target), false);
        // Tells EndMelee that there is an override to remove, and MeleeExchange not to place this
        // fighter again.
        fighter->GetMeleeFight().overrideInstalled = true;
    }
}

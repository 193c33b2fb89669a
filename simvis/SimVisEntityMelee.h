#pragma once
// The visuals of hand-to-hand combat (EntityMeleeInterface). The simulation
// says when an entity starts and stops fighting an opponent and how much
// health it has; the fight the player sees is choreographed here, apart
// from it: which blows, blocks and hits the two models play, how long each
// exchange lasts, who seems to win it and where the two stand. Everything
// is visual only and draws from the model runtime's visual generator
// (AnimRandom), never the simulation's, so machines may show different
// exchanges of the same fight.
//
// The game makes one per game with the network game and hands it to the
// simulation; the newest one is the Instance that the animators' frame
// updates reach (MeleeUpdate). Construction reads the tuning file
// "DATA:Game/melee_values.lua" (a sandboxed Lua data file, table
// "synced_values"); out-of-range entries are reported with "MELEE VIS --"
// and replaced by their defaults, missing ones take the defaults quietly.
// The action count, delays and modifiers in force carry over from the
// previous melee visuals of the program.
//
// Each animator's fight state lives in the animator (SimVisAnimator::
// MeleeFight). The opponent is held by a handle that goes stale when the
// opponent's animator goes, so a fighter whose opponent died without
// EndMelee simply leaves the fight on its next frame. Animators that are
// not the visuals' own (SimVisAnimator) are ignored. Main thread only.
#include "Engine/Sim/EntityMeleeInterface.h"
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LuaConfig;
class SimVisAnimator;

// Action types of an exchange (see BuildMeleeActionName).
enum MeleeActionType : int32_t {
    MeleeAction_Attack = 0,  // "Melee_Attack", also the winner's fallback
    MeleeAction_Hit = 1,     // the winner's blow lands
    MeleeAction_Blocked = 2, // the winner's blow is blocked
    MeleeAction_Damage = 3,  // "Melee_Damage", also the loser's fallback
    MeleeAction_TakeHit = 4, // the loser takes the blow
    MeleeAction_Block = 5,   // the loser blocks
};
constexpr int32_t kMeleeSizeNone = 3; // 0 small, 1 medium, 2 large
constexpr int32_t kMeleeHeights = 2;  // 0 mid, 1 high
constexpr int32_t kMeleeActionTypes = 6;

// The tuning tables of the fights.
struct MeleeTuning {
    static constexpr float kDefaultDuration = 1.03f; // seconds
    static constexpr float kDefaultDistance = 1.0f;  // metres
    // Variants a file may ask for: each takes 12 durations and six entries
    // of the file, so a count beyond this is a broken file, refused.
    static constexpr int32_t kMaxActionCount = 256;

    int32_t actionCount = 1;
    // actionCount x heights x types, seconds; types 3..5 mirror 0..2.
    std::vector<float> durations;
    float distances[3][3] = {}; // [attacker size][defender size], metres
    float minRandomDelay = 0.0f;
    float maxRandomDelay = 0.0f;
    float subsequentAttackerModifier = 0.05f; // fraction
    float maxWinningModifier = 0.0f;          // fraction

    // The duration of one entry; the default for indexes out of range.
    float Duration(int32_t variant, int32_t height, int32_t type) const;
    // Every duration 1.03 and every distance 1.0 for the count in force.
    void SetDefaultTables();
};

// Reads the entries of "synced_values" from a loaded config into `tuning`
// (whose count, delays and modifiers are those in force).
void LoadMeleeValues(LuaConfig& config, MeleeTuning& tuning);
// The action name of an exchange: "Melee_Attack" and "Melee_Damage" for
// types 0 and 3, else "Melee_Mid_"/"Melee_High_" + "Hit_"/"Blocked_"/
// "Damage_"/"Block_" + (variant + 1).
std::string BuildMeleeActionName(int32_t height, int32_t type, int32_t variant);

class SimVisEntityMelee final : public EntityMeleeInterface {
public:
    static constexpr const char* kTuningFile = "DATA:Game/melee_values.lua";

    // Reads the tuning file (a missing or broken file leaves every value
    // at its default) and becomes the Instance.
    explicit SimVisEntityMelee(const char* tuningFile = kTuningFile);
    ~SimVisEntityMelee() override;
    SimVisEntityMelee(const SimVisEntityMelee&) = delete;
    SimVisEntityMelee& operator=(const SimVisEntityMelee&) = delete;

    // The newest melee visuals, null when none exists.
    static SimVisEntityMelee* Instance();

    // The animator fights the opponent from now on: its first frame runs
    // the first exchange. A null animator does nothing.
    void BeginMelee(EntityAnimator* animator, EntityAnimator* opponent) override;
    // The animator fights no one: its melee action stops and its fighting
    // position is released.
    void EndMelee(EntityAnimator* animator) override;

    // Once a frame for an animator in a fight: runs an exchange whenever
    // the current one's time (plus its random pause) is over. An opponent
    // that went away ends the fight.
    void MeleeUpdate(SimVisAnimator& animator, float seconds);
    // One exchange started by `animator`'s timer.
    void MeleeExchange(SimVisAnimator& animator);
    // `animator`'s chance to win against its opponent `other` (both sized
    // or not); takes the damage since the last exchange into account and
    // notes the health of both.
    float WinChance(SimVisAnimator& animator, SimVisAnimator& other) const;
    // Stands the pair at the table's distance around their midpoint.
    void PositionMeleePair(SimVisAnimator& winner, SimVisAnimator& loser) const;
    static void StopMeleeAction(SimVisAnimator& animator);

    const MeleeTuning& GetTuning() const { return m_tuning; }

private:
    // An exchange's action name and its key in the shared name dictionary,
    // looked up when first asked for: a name enters the dictionary when an
    // exchange first uses it, as it did when the name was built each time,
    // so the keys of names added later are the same as they were.
    struct ActionName {
        std::string text;
        mutable Dictionary::Key key = Dictionary::Key::INVALID;
        Dictionary::Key GetKey() const
        {
            if (key == Dictionary::Key::INVALID) key = KeyFromName(text.c_str());
            return key;
        }
    };

    static int32_t ChooseMeleeHeight(int32_t winnerSize, int32_t loserSize);
    static bool RandomCoinFlip();
    // The names of every height, type and variant of the tuning, made once
    // (an exchange looked them up, and built their texts, several times).
    void MakeActionNames();
    const ActionName& GetActionName(int32_t height, int32_t type, int32_t variant) const;

    MeleeTuning m_tuning;
    std::vector<ActionName> m_actionNames; // (variant x heights + height) x types + type
};

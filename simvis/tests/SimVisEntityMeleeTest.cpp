// The melee visuals: the tuning file's entries and their defaults, the
// action names, who seems to win an exchange, the exchange timer, where the
// pair stands, and how a fight ends, also when one side goes without
// EndMelee.
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Sim/Entity.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "math/Matrix43f.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisEntityMelee.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace melee_visuals_test {

// Runs Lua text and files through the loader and checks the tuning that results, then stages
// fights between animators built on a small hand-made model. A fight starts when BeginMelee links
// a fighter to its opponent; a due timer in MeleeUpdate, or a direct MeleeExchange, then picks the
// blow. The outcome is read back from the fight record, the top of the action stack and the
// transform override. Two fighters trade blows only when each has named the other, which is why
// pairs need two BeginMelee calls. The defaults checked first are also the numbers behind the
// later sums on chances, timers and distances.
MeleeTuning LoadTuning(const std::string& text)
{
    LuaConfig config("");
    RamStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and this
    // function has to return a tuning. A text that does not parse is reported with its source, and
    // the test goes on.
    EXPECT_TRUE(LuaConfigSave::LoadLua(config, stream)) << text;
    MeleeTuning tuning;
    LoadMeleeValues(config, tuning);
    return tuning;
}

TEST(MeleeTuningTest, EntriesAreCheckedAndMissingOnesTakeTheirDefaults)
{
    // Each row pairs a text with a check on the loaded tuning and the one warning it may raise. A
    // null warning means that the load must stay silent.
    struct Row {
        const char* label;
        const char* text;
        std::function<bool(const MeleeTuning&)> holds;
        const char* warning; // expected line, or null
    };
    const Row rows[] = {
        {"empty file", "",
         [](const MeleeTuning& t) {
             // Durations hold 12 entries per action, two heights by six columns, so one action
             // gives 12 and two give 24. The arguments of Duration are the zero-based variant, the
             // height (0 mid, 1 high) and the column.
             return t.actionCount == 1 && t.durations.size() == 12u && t.Duration(0, 1, 5) == 1.03f &&
                    t.distances[2][0] == 1.0f && t.subsequentAttackerModifier == 0.05f && t.minRandomDelay == 0.0f &&
                    t.maxWinningModifier == 0.0f;
         },
         nullptr},
        {"one action", "synced_values = { num_actions = 1 }",
         [](const MeleeTuning& t) { return t.actionCount == 1 && t.durations.size() == 12u; }, nullptr},
        {"two actions", "synced_values = { num_actions = 2, Melee_High_Blocked_2_Duration = 0.75 }",
         [](const MeleeTuning& t) {
             // The number in an entry's name starts at 1, so "High_Blocked_2" lands at variant 1,
             // height 1, column 2. The same value also goes to column 5, the defender's side of a
             // blocked blow, so that both fighters' actions last equally long. The mid-height
             // entry was not named and keeps 1.03.
             return t.actionCount == 2 && t.durations.size() == 24u && t.Duration(1, 1, 2) == 0.75f &&
                    t.Duration(1, 1, 5) == 0.75f && t.Duration(1, 0, 2) == 1.03f;
         },
         nullptr},
        {"no actions", "synced_values = { num_actions = 0 }",
         [](const MeleeTuning& t) { return t.actionCount == 1 && t.durations.size() == 12u; },
         "MELEE VIS -- 'num_actions' must be greater than 1, using default of 1!"},
        {"negative count", "synced_values = { num_actions = -4 }",
         [](const MeleeTuning& t) { return t.actionCount == 1 && t.durations.size() == 12u; },
         "MELEE VIS -- 'num_actions' must be greater than 1, using default of 1!"},
        {"most actions", "synced_values = { num_actions = 256 }",
         [](const MeleeTuning& t) { return t.actionCount == 256 && t.durations.size() == 256u * 12u; }, nullptr},
        {"huge count", "synced_values = { num_actions = 2000000000 }",
         [](const MeleeTuning& t) { return t.actionCount == 1 && t.durations.size() == 12u; },
         "MELEE VIS -- 'num_actions' must be at most 256, using default of 1!"},
        {"attack everywhere", "synced_values = { num_actions = 1, Melee_Attack_Duration = 0.5 }",
         [](const MeleeTuning& t) {
             // The attack entry has neither height nor variant in its name, so one value fills
             // column 0 at both heights, and column 3, the plain damage that answers it. Column 1,
             // the hit, is a separate entry and stays at 1.03.
             return t.Duration(0, 0, 0) == 0.5f && t.Duration(0, 1, 0) == 0.5f && t.Duration(0, 1, 3) == 0.5f &&
                    t.Duration(0, 1, 1) == 1.03f;
         },
         nullptr},
        {"zero duration", "synced_values = { num_actions = 1, Melee_Mid_Hit_1_Duration = 0 }",
         [](const MeleeTuning& t) { return t.Duration(0, 0, 1) == 1.03f; },
         "MELEE VIS -- 'Melee_Mid_Hit_1_Duration' must be greater than 0.0f, using default of 1.03 seconds"},
        {"zero distance", "synced_values = { Entity_Distance_Large_Attacker_Versus_Small_Defender = 0 }",
         [](const MeleeTuning& t) { return t.distances[2][0] == 0.0f && t.distances[0][2] == 1.0f; }, nullptr},
        {"negative distance", "synced_values = { Entity_Distance_Small_Attacker_Versus_Medium_Defender = -1 }",
         [](const MeleeTuning& t) { return t.distances[0][1] == 1.0f; },
         "MELEE VIS -- 'Entity_Distance_Small_Attacker_Versus_Medium_Defender' must be greater or equal to 0.0 "
         "metres, using default of 1.0 metres!"},
        {"modifier 100", "synced_values = { subsequent_attacker_modifier = 100 }",
         [](const MeleeTuning& t) { return t.subsequentAttackerModifier == 1.0f; }, nullptr},
        {"modifier 100.5", "synced_values = { subsequent_attacker_modifier = 100.5 }",
         [](const MeleeTuning& t) { return t.subsequentAttackerModifier == 0.05f; },
         "MELEE VIS -- 'subsequent_attacker_modifier' must be between 0 to 100%, using default of 5.000000!"},
        {"delays", "synced_values = { min_random_delay = 0.25, max_random_delay = -2, max_winning_modifier = 40 }",
         [](const MeleeTuning& t) {
             // The two delays are checked one by one: the bad maximum falls back to 0 while the
             // minimum keeps its 0.25. Percentages are stored as fractions, so 40 becomes 0.4,
             // just as 100 becomes 1.0 further up, the highest value accepted. A warning about a
             // percentage prints the default as 5, although 0.05 is what is stored.
             return t.minRandomDelay == 0.25f && t.maxRandomDelay == 0.0f && t.maxWinningModifier == 0.4f;
         },
         "MELEE VIS -- 'max_random_delay' must be greater or equal to 0.0 seconds, using default of 0.000000!"},
        {"not a number", "synced_values = { num_actions = 'two', min_random_delay = {} }",
         [](const MeleeTuning& t) { return t.actionCount == 1 && t.minRandomDelay == 0.0f; }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The sink has to exist before the load to catch its lines, and a new one for each row
        // keeps the warnings of one row out of the next row's count.
        db::CaptureSink capture;
        const MeleeTuning tuning = LoadTuning(row.text);
        EXPECT_TRUE(row.holds(tuning));
        if (row.warning) {
            EXPECT_EQ(capture.Count(row.warning), 1u);
        }
        // The total is checked beside the expected line, so that a second, unexpected warning also
        // fails the row. A count of 2000000000, for example, must give its one message and fall
        // back to 1, not be cut down to 256.
        EXPECT_EQ(capture.Lines().size(), row.warning ? 1u : 0u);
    }
}

TEST(MeleeTuningTest, AMissingFileLeavesTheDefaultsAndTheCountInForceCarriesOver)
{
    TempFolder folder{"meleevalues"};
    folder.Write("melee_values.lua", "synced_values = { num_actions = 3, subsequent_attacker_modifier = 10 }");
    {
        SimVisEntityMelee first((folder.Path() / "melee_values.lua").string().c_str());
        EXPECT_EQ(SimVisEntityMelee::Instance(), &first);
        EXPECT_EQ(first.GetTuning().actionCount, 3);
        // Built while the first object still exists, and with a path that leads to no file. The
        // newer object becomes the instance and takes over the action count of 3, so its table has
        // 3 * 12 = 36 durations, filled with the default of 1.03.
        SimVisEntityMelee second((folder.Path() / "absent.lua").string().c_str());
        EXPECT_EQ(SimVisEntityMelee::Instance(), &second);
        EXPECT_EQ(second.GetTuning().actionCount, 3);
        EXPECT_EQ(second.GetTuning().durations.size(), 36u);
        EXPECT_EQ(second.GetTuning().Duration(2, 1, 4), 1.03f);
        // The modifier carries over too: this is the first file's 10 percent, not the default of
        // 0.05.
        EXPECT_FLOAT_EQ(second.GetTuning().subsequentAttackerModifier, 0.1f);
        EXPECT_EQ(second.GetTuning().distances[1][1], 1.0f);
    }
    // Both objects have gone at the end of the block, and the instance must not be left pointing
    // at either.
    EXPECT_EQ(SimVisEntityMelee::Instance(), nullptr);
}

TEST(MeleeTuningTest, TheSampleModsFileLoadsWithoutComplaint)
{
    const std::string mod = std::string(GRAVETIDE_DATA_DIR) + "/Zubr/Data";
    // The default constructor below gets no path, so the mod's data folder has to be reachable
    // under the "data" alias before the object is built. The aliases are shared by the whole
    // program, hence their removal at the end of the test.
    ASSERT_TRUE(FilePath::AddAlias("data", "mod", 100, FilePathHD::Create(mod.c_str(), 3)));
    {
        db::CaptureSink capture;
        SimVisEntityMelee melee;
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(melee.GetTuning().actionCount, 1);
        // The duration of 1.0 and the distance of 2.2 differ from the defaults of 1.03 and 1.0.
        // They show that the file was really found and read, which an empty log alone would not.
        EXPECT_FLOAT_EQ(melee.GetTuning().Duration(0, 1, 4), 1.0f);
        EXPECT_FLOAT_EQ(melee.GetTuning().distances[2][2], 2.2f);
        EXPECT_FLOAT_EQ(melee.GetTuning().maxWinningModifier, 0.1f);
    }
    FilePath::RemoveAllAliases();
}

TEST(MeleeTuningTest, ActionNames)
{
    // Plain attack and damage ignore height and variant: variant 4 still gives "Melee_Attack". The
    // other names take the height and the variant plus one, so variant 9 ends in "_10". The
    // defender's side of a hit is spelled "Damage" in its name, although its type is
    // MeleeAction_TakeHit.
    struct Row {
        int32_t height, type, variant;
        const char* name;
    } rows[] = {
        {0, MeleeAction_Attack, 4, "Melee_Attack"},         {1, MeleeAction_Damage, 0, "Melee_Damage"},
        {1, MeleeAction_Hit, 1, "Melee_High_Hit_2"},        {0, MeleeAction_Blocked, 0, "Melee_Mid_Blocked_1"},
        {0, MeleeAction_TakeHit, 9, "Melee_Mid_Damage_10"}, {1, MeleeAction_Block, 0, "Melee_High_Block_1"},
    };
    for (const Row& row : rows) EXPECT_EQ(BuildMeleeActionName(row.height, row.type, row.variant), row.name);
}

// Fighters of a model with the mid-height actions of variant 1, but no
// "Melee_Mid_Block_1".
class MeleeFightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The warehouse is shared by the whole program and another test may have set it up
        // already. The flag records whether this fixture did, so that TearDown shuts down only
        // what was started here.
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        auto model = std::make_unique<RenderModel>();
        model->SetName("art/ebps/meleetest");
        // The order matters: the motion is attached to entry 1 of the list below, which has to be
        // "Melee_Attack". The other actions get no motion.
        for (const char* name : {"Default", "Melee_Attack", "Melee_Damage", "Melee_Mid_Hit_1", "Melee_Mid_Blocked_1",
                                 "Melee_Mid_Damage_1"})
            model->GetActionList().AddNew().SetName(KeyFromName(name));
        // "Melee_Attack" plays a motion of its own.
        model->GetActionList().Get(1)->AddMotion(&AttackMotion(), ActionCondition_Always, nullptr);
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
        // The path is written with other capitals than the model's name above and must still lead
        // to a blueprint.
        m_visual = AnimatorBlueprint::Create("Art/EBPs/meleetest");
        ASSERT_NE(m_visual, nullptr);
        // Restarting the random sequence for each test keeps its draws independent of the tests
        // that ran before it.
        AnimRandom::SetSeed(AnimRandom::kStartSeed);
    }
    void TearDown() override
    {
        // The animators go first, since they were built on the blueprint and on the entities. The
        // blueprint follows, and the warehouse with the model comes last. The entities stay until
        // the fixture itself is destroyed.
        m_fighters.clear();
        m_visual.reset();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
    }
    SimVisAnimator& Fighter(float x, float size, float blockPercent = 25.0f)
    {
        // All fighters are made from one blueprint, whose attributes are rewritten here before
        // each animator is built. An animator keeps the values it was built with, so fighters of
        // different sizes can stand side by side. A negative size leaves "melee_size" out
        // altogether, which is not the same as a size of 0.
        m_visual->GetAttributes().Clear();
        if (size >= 0.0f) m_visual->GetAttributes().SetFloat("melee_size", size);
        m_visual->GetAttributes().SetFloat("melee_block_ratio", blockPercent);
        // The id is the number of entities so far plus one. Entities are not removed when a
        // fighter dies, so an id is not used twice within a test.
        m_entities.push_back(std::make_unique<Entity>(static_cast<uint32_t>(m_entities.size() + 1), nullptr));
        m_entities.back()->SetPosition(x, 0.0f, 0.0f);
        // The vectors hold pointers, so an entity or animator stays at its address when they grow,
        // and the reference returned below remains good until that fighter is destroyed.
        m_fighters.push_back(std::make_unique<SimVisAnimator>(*m_entities.back(), m_visual.get()));
        SimVisAnimator& fighter = *m_fighters.back();
        fighter.StartDefaultAction();
        fighter.ResetTransform();
        return fighter;
    }
    // Kept for the whole program: the warehouse may keep the model.
    static const Motion& AttackMotion()
    {
        static Inv::Resource s_anim([] {
            auto anim = std::make_unique<Anim>();
            anim->SetName("melee attack swing");
            anim->SetDuration(1.0f);
            anim->SetFrameCount(30);
            return anim;
        }());
        static AnimListEntry s_entry(0, 0, 0);
        static Motion s_motion;
        // The statics are made on the first call, but entry and motion still have to be joined.
        // The empty motion marks that first call; without the test, each further call would add
        // the same anim again.
        if (s_motion.GetAnimCount() == 0) {
            s_entry.SetAnim(&s_anim);
            s_motion.AddAnim(&s_entry);
            s_motion.SetName(KeyFromName("swing"));
        }
        return s_motion;
    }
    static std::string Top(SimVisAnimator& animator)
    {
        const ActionSlot* top = animator.GetModelInstance().GetMotionController()->GetTop();
        // An empty stack gives an empty name, so a comparison with an action name fails cleanly
        // instead of reading through a null pointer.
        return top ? NameFromKey(top->GetName()) : "";
    }

    // Made without a values file. The fights below count on one variant, 1.03 seconds per action,
    // a distance of 1.0, a modifier of 0.05 and no random delay.
    SimVisEntityMelee m_melee{nullptr};
    std::unique_ptr<AnimatorBlueprint> m_visual;
    std::vector<std::unique_ptr<Entity>> m_entities;
    std::vector<std::unique_ptr<SimVisAnimator>> m_fighters;
    bool m_ownsWarehouse = false;
};

TEST_F(MeleeFightTest, WinningChances)
{
    SimVisAnimator& a = Fighter(0.0f, 1.0f);
    SimVisAnimator& b = Fighter(2.0f, 1.0f);
    SimVisAnimator& plainA = Fighter(0.0f, -1.0f);
    SimVisAnimator& plainB = Fighter(0.0f, -1.0f);
    EXPECT_FLOAT_EQ(m_melee.WinChance(plainA, plainB), 0.5f);
    a.SetMeleeWinsInARow(3);
    // Each win in a row costs the fighter 0.05 of its chance: 0.5 - 3 * 0.05 = 0.35. Further down
    // the opponent's two wins work the other way, 0.5 + 2 * 0.05 = 0.6.
    EXPECT_FLOAT_EQ(m_melee.WinChance(a, b), 0.35f);
    a.SetMeleeWinsInARow(0);
    b.SetMeleeWinsInARow(2);
    EXPECT_FLOAT_EQ(m_melee.WinChance(a, b), 0.6f);
    // With the maximum winning modifier 0 the simulation's damage does not
    // count.
    b.SetMeleeWinsInARow(0);
    a.SetMeleeHealth(-50.0f);
    EXPECT_FLOAT_EQ(m_melee.WinChance(a, b), 0.5f);
}

TEST_F(MeleeFightTest, AnUnsizedFighterWinsWithTheSizedOnesUnsyncedRatio)
{
    m_visual->GetAttributes().Clear();
    SimVisAnimator& plain = Fighter(0.0f, -1.0f);
    // Set after the first fighter was built, so only the second one has the ratio. Its size of 0
    // still counts as sized, because the attribute is present. The unsized side then wins with 40
    // percent, and the reverse question gives the rest, 0.6.
    m_visual->GetAttributes().SetFloat("melee_unsynced_damage_ratio", 40.0f);
    Entity entity{99, nullptr};
    m_visual->GetAttributes().SetFloat("melee_size", 0.0f);
    SimVisAnimator sized(entity, m_visual.get());
    EXPECT_FLOAT_EQ(m_melee.WinChance(plain, sized), 0.4f);
    EXPECT_FLOAT_EQ(m_melee.WinChance(sized, plain), 0.6f);
}

TEST_F(MeleeFightTest, ThePairExchangesOnItsTimerAndStandsTheTablesDistanceApart)
{
    SimVisAnimator& a = Fighter(0.0f, 1.0f);
    SimVisAnimator& b = Fighter(3.0f, 1.0f);
    EntityMeleeInterface& simulation = m_melee;
    simulation.BeginMelee(&a, &b);
    simulation.BeginMelee(&b, &a);
    EXPECT_EQ(a.GetMeleeOpponent(), &b);
    // The first frame runs the first exchange.
    m_melee.MeleeUpdate(a, 0.0f);
    // Held as references, so the checks further down read the fights as they are after each later
    // call, not as they were here.
    const auto& fa = a.GetMeleeFight();
    const auto& fb = b.GetMeleeFight();
    ASSERT_TRUE(fa.actionPlaying && fb.actionPlaying);
    EXPECT_EQ(fa.height, 0);
    EXPECT_EQ(fa.elapsed, 0.0f);
    EXPECT_EQ(fb.elapsed, 0.0f);
    EXPECT_EQ(fa.winsInARow + fb.winsInARow, 1);
    for (SimVisAnimator* fighter : {&a, &b}) {
        const auto& fight = fighter->GetMeleeFight();
        EXPECT_EQ(Top(*fighter), BuildMeleeActionName(fight.height, fight.type, fight.variant));
    }
    // The two win counts add up to 1, so the fighter without a win is the loser.
    const bool aWon = fa.winsInARow == 1;
    const auto& winner = aWon ? fa : fb;
    const auto& loser = aWon ? fb : fa;
    // A blocked blow needs "Melee_Mid_Block_1", which the model lacks.
    EXPECT_TRUE((winner.type == MeleeAction_Hit && loser.type == MeleeAction_TakeHit) ||
                (winner.type == MeleeAction_Attack && loser.type == MeleeAction_Damage));
    // Both stand 1.0 apart around the midpoint 1.5.
    ASSERT_TRUE(fa.overrideInstalled && fb.overrideInstalled);
    a.GetTransformOverride()->Step(0.0f);
    b.GetTransformOverride()->Step(0.0f);
    // The fighters started at 0 and 3. Each is put half the distance from the midpoint, at 1.5 -
    // 0.5 and 1.5 + 0.5.
    EXPECT_FLOAT_EQ(a.GetTransformOverride()->GetTransform().GetTranslation().x, 1.0f);
    EXPECT_FLOAT_EQ(b.GetTransformOverride()->GetTransform().GetTranslation().x, 2.0f);

    // Next exchange after the duration (1.03 s, no delay) of the current
    // one, whichever timer runs out; both restart.
    m_melee.MeleeUpdate(a, 0.5f);
    m_melee.MeleeUpdate(b, 0.5f);
    // The update of the other fighter leaves this timer alone: each call adds time only to the
    // fighter it is given.
    EXPECT_EQ(fa.elapsed, 0.5f);
    // 0.5 + 0.6 = 1.1 passes the 1.03 seconds, although the other fighter's timer stands at only
    // 0.5.
    m_melee.MeleeUpdate(a, 0.6f);
    EXPECT_EQ(fa.elapsed, 0.0f);
    EXPECT_EQ(fb.elapsed, 0.0f);
    // The positions stay for the whole fight.
    b.GetTransformOverride()->Step(0.0f);
    EXPECT_FLOAT_EQ(b.GetTransformOverride()->GetTransform().GetTranslation().x, 2.0f);

    simulation.EndMelee(&a);
    EXPECT_FALSE(fa.engaged || fa.actionPlaying || fa.overrideInstalled);
    EXPECT_EQ(a.GetTransformOverride(), nullptr);
    EXPECT_EQ(a.GetMeleeOpponent(), nullptr);
    EXPECT_EQ(Top(a), "Default");
}

TEST_F(MeleeFightTest, AFighterWhoseOpponentDiedWithoutEndMeleeLeavesTheFight)
{
    SimVisAnimator& a = Fighter(0.0f, 1.0f);
    Fighter(3.0f, 1.0f);
    // The fighter is taken from its owner as a pointer, because it is about to be destroyed there.
    // The pointer must not be used after the pop_back below.
    SimVisAnimator* b = m_fighters.back().get();
    m_melee.BeginMelee(&a, b);
    m_melee.BeginMelee(b, &a);
    // The exchange is started from the side of the fighter that will die, and must still place the
    // survivor, which is the state to be cleared up.
    m_melee.MeleeUpdate(*b, 0.0f);
    ASSERT_TRUE(a.GetMeleeFight().overrideInstalled);
    m_fighters.pop_back(); // b's entity died; the simulation sent no EndMelee
    EXPECT_EQ(a.GetMeleeOpponent(), nullptr);
    // The opponent is already null as soon as its animator is gone. Leaving the fight, with the
    // override removed and the default action back on top, is checked after the survivor's next
    // frame.
    a.FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, 0);
    EXPECT_FALSE(a.GetMeleeFight().engaged);
    EXPECT_EQ(a.GetTransformOverride(), nullptr);
    EXPECT_EQ(Top(a), "Default");
}

// Many fighters may name one opponent, and any of them, or the opponent,
// may go first, in any order: each fighter keeps its opponent exactly while
// both animators live, through new fights and ended ones.
TEST_F(MeleeFightTest, FightersKeepTheirOpponentExactlyWhileBothLive)
{
    std::vector<SimVisAnimator*> all;
    for (int i = 0; i < 5; ++i) all.push_back(&Fighter(static_cast<float>(i), 1.0f));
    SimVisAnimator* opponent = all[0];
    EntityMeleeInterface& simulation = m_melee;
    for (int i = 1; i < 5; ++i) simulation.BeginMelee(all[static_cast<size_t>(i)], opponent);
    simulation.BeginMelee(opponent, all[4]);
    // One fighter turns to another opponent and back, one ends its fight.
    simulation.BeginMelee(all[2], all[3]);
    EXPECT_EQ(all[2]->GetMeleeOpponent(), all[3]);
    simulation.BeginMelee(all[2], opponent);
    simulation.EndMelee(all[3]);
    EXPECT_EQ(all[3]->GetMeleeOpponent(), nullptr);
    // The fighters in the middle, at the front and at the back of those
    // naming the opponent go one by one; the others keep it.
    const auto dies = [this](SimVisAnimator* animator) {
        for (auto& fighter : m_fighters) {
            if (fighter.get() == animator) fighter.reset();
        }
    };
    dies(all[2]);
    dies(all[1]);
    EXPECT_EQ(all[4]->GetMeleeOpponent(), opponent);
    EXPECT_EQ(opponent->GetMeleeOpponent(), all[4]);
    // This fighter ended its fight above and now names the opponent again, so two fighters lose it
    // at once when it dies.
    simulation.BeginMelee(all[3], opponent);
    // The opponent goes: both left lose it, and a fighter made at its
    // place later is not taken for it.
    dies(opponent);
    EXPECT_EQ(all[3]->GetMeleeOpponent(), nullptr);
    EXPECT_EQ(all[4]->GetMeleeOpponent(), nullptr);
    SimVisAnimator& newcomer = Fighter(9.0f, 1.0f);
    EXPECT_EQ(all[3]->GetMeleeOpponent(), nullptr);
    // Those left fight on, and a fighter whose opponent went first can go.
    simulation.BeginMelee(all[3], &newcomer);
    simulation.BeginMelee(all[4], &newcomer);
    dies(all[4]);
    EXPECT_EQ(all[3]->GetMeleeOpponent(), &newcomer);
    dies(&newcomer);
    EXPECT_EQ(all[3]->GetMeleeOpponent(), nullptr);
}

// The frame's melee update comes before the frame advances the model, so
// the blow chosen in a frame is already played in it.
TEST_F(MeleeFightTest, TheBlowOfAFrameIsAnimatedInThatFrame)
{
    SimVisAnimator& a = Fighter(0.0f, 1.0f);
    SimVisAnimator& b = Fighter(3.0f, 1.0f);
    SimVisAnimator& c = Fighter(6.0f, 1.0f);
    m_melee.BeginMelee(&a, &b);
    m_melee.BeginMelee(&b, &c); // a only swings "Melee_Attack"
    a.FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(Top(a), "Melee_Attack");
    const PlayList* list = a.GetModelInstance().GetPlayList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->Get(0).GetMotion(), &AttackMotion());
    // The action started at time 0 in this frame and was then advanced by the 0.1 step. If the
    // model moved first, the new motion would not have reached 0.1 yet.
    EXPECT_FLOAT_EQ(list->Get(0).GetTime(), 0.1f);
}

TEST_F(MeleeFightTest, AFighterWhoseOpponentFightsSomeoneElseOnlySwings)
{
    SimVisAnimator& a = Fighter(0.0f, 1.0f);
    SimVisAnimator& b = Fighter(3.0f, 1.0f);
    SimVisAnimator& c = Fighter(6.0f, 1.0f);
    m_melee.BeginMelee(&a, &b);
    m_melee.BeginMelee(&b, &c);
    m_melee.MeleeUpdate(a, 0.0f);
    EXPECT_EQ(Top(a), "Melee_Attack");
    EXPECT_EQ(a.GetMeleeFight().type, MeleeAction_Attack);
    // A lone swing is no exchange: nobody is moved into place and no win is counted on either
    // side.
    EXPECT_FALSE(a.GetMeleeFight().overrideInstalled);
    EXPECT_EQ(a.GetMeleeFight().winsInARow, 0);
    EXPECT_EQ(b.GetMeleeFight().winsInARow, 0);
    // Timer expired again: the same action restarts, it is not stacked.
    m_melee.MeleeUpdate(a, 2.0f);
    EXPECT_EQ(Top(a), "Melee_Attack");
    // The two entries are the default action and the one swing on top of it. The 2.0 seconds are
    // well past the 1.03 of the attack.
    EXPECT_EQ(a.GetModelInstance().GetMotionController()->GetStackSize(), 2u);
}

// With three variants, exchanges of every height and variant: each fighter
// plays the action its fight names, and the blow is placed (hit or
// blocked) only where the model has both sides' actions (variant 1 at
// mid height), the plain attack and damage otherwise.
TEST_F(MeleeFightTest, EveryExchangePlaysTheActionItsFightNames)
{
    TempFolder folder{"meleevariants"};
    folder.Write("melee_values.lua", "synced_values = { num_actions = 3 }");
    SimVisEntityMelee melee((folder.Path() / "melee_values.lua").string().c_str());
    ASSERT_EQ(melee.GetTuning().actionCount, 3);
    // A block ratio of 0 keeps blocked blows out. The model lacks "Melee_Mid_Block_1", so a
    // blocked blow at mid height would fall back to the plain attack and break the check on known
    // actions below.
    SimVisAnimator& a = Fighter(0.0f, 1.0f, 0.0f);
    SimVisAnimator& b = Fighter(3.0f, 1.0f, 0.0f);
    melee.BeginMelee(&a, &b);
    melee.BeginMelee(&b, &a);
    int placed = 0, plain = 0, high = 0, laterVariants = 0;
    for (int i = 0; i < 60; ++i) {
        // Called directly, so the timer plays no part, and with the two fighters taking turns as
        // the one who starts the exchange.
        melee.MeleeExchange(i % 2 ? b : a);
        const auto& fa = a.GetMeleeFight();
        SCOPED_TRACE(i);
        for (SimVisAnimator* fighter : {&a, &b}) {
            const auto& fight = fighter->GetMeleeFight();
            // Fights that fall back to the plain actions keep the height and variant that were
            // drawn. The name still matches, because attack and damage leave both out.
            EXPECT_EQ(Top(*fighter), BuildMeleeActionName(fight.height, fight.type, fight.variant));
        }
        const bool known = fa.variant == 0 && fa.height == 0;
        EXPECT_EQ(fa.type != MeleeAction_Attack && fa.type != MeleeAction_Damage, known);
        (known ? placed : plain) += 1;
        high += fa.height == 1;
        laterVariants += fa.variant > 0;
    }
    // The checks in the loop would also hold if one kind of exchange never came up. These counts
    // show that the 60 rounds reached placed and plain blows, the high height and the later
    // variants.
    EXPECT_GT(placed, 0);
    EXPECT_GT(plain, 0);
    EXPECT_GT(high, 0);
    EXPECT_GT(laterVariants, 0);
    // The fights end while this test's own melee object still exists; the fighters outlive it.
    melee.EndMelee(&a);
    melee.EndMelee(&b);
}

} // namespace melee_visuals_test

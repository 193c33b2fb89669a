// Clause lists, conditions and modifiers: find-or-create by name, who owns
// and deletes which clause, conditions as ANDs, the modifier defaults and
// the scaled speed, finite for every scale and value.
#include "Cross/RenderAnim/ClauseList.h"

#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/VariableList.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {

// A clause that counts its destructions, to see who deletes it.
class CountedClause final : public ra::Clause {
public:
    // The clause keeps a reference to the counter, so the counter has to outlive it and whichever
    // list owns it.
    explicit CountedClause(int& deaths) : m_deaths(deaths) { SetType(ra::VariableType_Float); }
    // Runs for a delete through a ra::Clause pointer too, which is how a list holds the clause.
    ~CountedClause() override { ++m_deaths; }
    bool Copy(const ra::Clause&) override { return false; }

private:
    int& m_deaths;
};

TEST(ClauseList, FindOrCreateByNameWhateverTheType)
{
    ra::ClauseList list;
    const Dictionary::Key n = KeyFromName("n");
    EXPECT_EQ(list.FindIndex(n), -1);
    ra::Clause* first = list.FindOrCreate(n, ra::VariableType_Float);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), n);
    EXPECT_TRUE(list.IsOwned(0));
    EXPECT_EQ(list.FindOrCreate(n, ra::VariableType_Float), first);
    // The type counts only when a clause is created. Asking for "n" as a bool returns the existing
    // float clause unchanged, so a caller who needs a certain type has to check it.
    EXPECT_EQ(list.FindOrCreate(n, ra::VariableType_Bool), first);
    EXPECT_EQ(first->GetType(), ra::VariableType_Float);
    EXPECT_EQ(list.Count(), 1);

    // None of these is a known clause type: the result is null and no half-made entry is left in
    // the list.
    for (int32_t type : {3, -1, 7}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(list.FindOrCreate(KeyFromName("other"), type), nullptr);
        EXPECT_EQ(list.Count(), 1);
    }
    EXPECT_EQ(list.FindOrCreate(KeyFromName("b"), ra::VariableType_Bool)->GetType(), ra::VariableType_Bool);
    EXPECT_EQ(list.FindOrCreate(KeyFromName("s"), ra::VariableType_String)->GetType(), ra::VariableType_String);
    // The refused types took no place, so "n", "b" and "s" stand at 0, 1 and 2.
    EXPECT_EQ(list.FindIndex(KeyFromName("s")), 2);
    // Both forms of Add refuse null with -1: the one that takes ownership and the one that
    // borrows.
    EXPECT_EQ(list.Add(std::unique_ptr<ra::Clause>()), -1);
    EXPECT_EQ(list.Add(static_cast<ra::Clause*>(nullptr)), -1);
}

TEST(ClauseList, ModelListOwnsClausesConditionsOnlyBorrow)
{
    // Declared outside the block so that it is still there when the lists are destroyed at the
    // block's end.
    int deaths = 0;
    {
        // Declared before the conditions and therefore destroyed after them, so their borrowed
        // pointers do not outlive the clauses.
        ra::ClauseList model;
        ConditionList conditions;
        auto a = std::make_unique<CountedClause>(deaths);
        a->SetName(KeyFromName("a"));
        // Adding by unique_ptr makes the list the owner. The conditions below get raw pointers
        // through Get and merely borrow.
        ASSERT_EQ(model.Add(std::move(a)), 0);
        ASSERT_EQ(model.Add(std::make_unique<CountedClause>(deaths)), 1);

        ra::Condition& both = conditions.FindOrAdd(KeyFromName("both"));
        ra::Condition& justA = conditions.FindOrAdd(KeyFromName("justA"));
        // Also shows that adding "justA" did not move "both": the reference taken earlier still
        // names the same object.
        EXPECT_EQ(&conditions.FindOrAdd(KeyFromName("both")), &both);
        both.Add(model.Get(0));
        both.Add(model.Get(1));
        // Two conditions now share one clause. If a condition deleted what it holds, the count
        // would rise in the clears below.
        justA.Add(model.Get(0));
        EXPECT_FALSE(both.IsOwned(0));
        EXPECT_EQ(conditions.FindIndex(KeyFromName("justA")), 1);
        EXPECT_EQ(conditions.Get(1)->GetName(), KeyFromName("justA"));

        justA.Clear();
        conditions.Clear();
        EXPECT_EQ(deaths, 0) << "conditions delete no clause";
        EXPECT_EQ(conditions.FindIndex(KeyFromName("both")), -1);
        EXPECT_EQ(model.Get(0)->GetName(), KeyFromName("a"));

        model.Clear();
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(model.Count(), 0);
        // Added after Clear so that the destructor has one clause left to delete: two deaths from
        // Clear and one from the block's end make 3.
        model.Add(std::make_unique<CountedClause>(deaths));
    }
    EXPECT_EQ(deaths, 3) << "the destructor deletes what is still owned, once";
}

TEST(Condition, TrueWhenEveryClauseHolds)
{
    ra::ClauseList clauses;
    ra::Clause* fast = clauses.FindOrCreate(KeyFromName("fast"), ra::VariableType_Float);
    fast->SetVariable(KeyFromName("speed"));
    fast->SetComparison(ra::Comparison_GreaterEqual);
    fast->SetFloatValue(2.0f);
    ra::Clause* armed = clauses.FindOrCreate(KeyFromName("armed"), ra::VariableType_Bool);
    armed->SetVariable(KeyFromName("armed"));
    armed->SetBoolValue(true);

    // A condition without clauses has nothing that could fail, so it holds for any variables, even
    // for an empty list.
    ra::Condition empty;
    EXPECT_EQ(empty.GetName(), Dictionary::Key());
    ra::Condition charge;
    charge.Add(fast);
    charge.Add(armed);

    struct Row {
        const char* name;
        float speed;
        bool armed;
        bool charges;
    };
    // The speed of 2 equals the clause's value, so these rows also pin down that the comparison
    // includes the limit.
    const Row rows[] = {
        {"slow, armed", 1.0f, true, false},
        {"fast, unarmed", 2.0f, false, false},
        {"fast, armed", 2.0f, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new list per row, so the values given to FindOrAdd are those of this row and not ones
        // found from the row before.
        VariableList vars;
        vars.FindOrAdd(KeyFromName("speed"), row.speed);
        vars.FindOrAdd(KeyFromName("armed"), row.armed);
        EXPECT_EQ(vars.Evaluate(&charge), row.charges);
        EXPECT_TRUE(vars.Evaluate(&empty));
    }
    VariableList none;
    EXPECT_TRUE(none.Evaluate(&empty));
    // Neither variable exists here. A clause whose variable is missing does not hold, so the
    // condition is false.
    EXPECT_FALSE(none.Evaluate(&charge));
}

TEST(ModifierList, NewModifiersAndLookUps)
{
    ra::ModifierList list;
    EXPECT_EQ(list.FindIndex(KeyFromName("run")), -1);
    Modifier& run = list.FindOrAdd(KeyFromName("run"));
    EXPECT_EQ(run.GetName(), KeyFromName("run"));
    EXPECT_EQ(run.GetMode(), ModifierMode_Absolute);
    EXPECT_EQ(run.GetScale(), 0.01f);
    EXPECT_EQ(run.GetDefault(), 0.0f);
    // The unset variable is the key of a real name, "<NONE>", and not a default-constructed key;
    // code that tests for "no variable" has to compare with this one.
    EXPECT_EQ(run.GetVariable(), KeyFromName("<NONE>"));
    EXPECT_EQ(&list.FindOrAdd(KeyFromName("run")), &run);
    list.FindOrAdd(KeyFromName("walk"));
    EXPECT_EQ(list.FindIndex(KeyFromName("walk")), 1);
    EXPECT_EQ(list.GetCount(), 2);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

// Speed = max(value, 0) / scale, and 0 (the motion holds) where that would
// not be a finite number of 0 or more.
TEST(Modifier, ScaledSpeedIsFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float scale, value, speed;
    };
    // The limits, worked out: 1 / 0.01 is 100, while 1e30 / 1e-30 would be 1e60, far above the
    // largest float, and becomes 0. A zero scale gives 0 instead of infinity, and 0 / 0 gives 0
    // instead of not-a-number. The largest float divided by 1 is still finite and is kept.
    const Row rows[] = {
        {"plain", 2.0f, 3.0f, 1.5f},
        {"negative value", 2.0f, -1.0f, 0.0f},
        {"default scale", 0.01f, 1.0f, 100.0f},
        {"zero value", 0.5f, 0.0f, 0.0f},
        {"zero scale", 0.0f, 1.0f, 0.0f},
        {"zero scale, zero value", 0.0f, 0.0f, 0.0f},
        {"negative scale", -1.0f, 1.0f, 0.0f},
        {"value not a number", 1.0f, nan, 0.0f},
        {"scale not a number", nan, 1.0f, 0.0f},
        {"infinite value", 1.0f, inf, 0.0f},
        {"beyond the float range", 1e-30f, 1e30f, 0.0f},
        {"largest float", 1.0f, FLT_MAX, FLT_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Modifier modifier(KeyFromName("m"));
        modifier.SetMode(ModifierMode_Scaled);
        modifier.SetScale(row.scale);
        const float speed = modifier.GetScaledSpeed(row.value);
        EXPECT_TRUE(std::isfinite(speed));
        // Exact comparison works for the default scale too: 0.01f lies slightly below a hundredth,
        // but the quotient rounds to exactly 100.
        EXPECT_EQ(speed, row.speed);
    }
}

} // namespace

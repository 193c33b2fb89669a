// Animation variables and clauses: look-up by name and type, first values
// kept, the three clause truth tables, clause lists evaluated as an AND,
// and the debug texts of variables and clauses.
#include "Cross/RenderAnim/VariableList.h"

#include "Cross/RenderAnim/Clause.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The tests rely on equal texts giving equal keys, since they build a new key for each call.
Dictionary::Key VarKey(const char* name)
{
    return KeyFromName(name);
}

TEST(VariableList, FindAndFindOrAddByNameAndType)
{
    VariableList list;
    // A look-up that finds nothing gives -1, which cannot be mistaken for an index because those
    // start at 0.
    EXPECT_EQ(list.Find(VarKey("speed"), ra::VariableType_Float), -1);

    // The type of the value argument picks the type of the variable: a float here, a bool for true
    // and a string for a Key. The result is the index, given out in order of adding.
    EXPECT_EQ(list.FindOrAdd(VarKey("speed"), 1.0f), 0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Get(0).GetFloat(), 1.0f);

    // The value given to an existing variable is only its initial one.
    EXPECT_EQ(list.FindOrAdd(VarKey("speed"), 3.0f), 0);
    EXPECT_EQ(list.Get(0).GetFloat(), 1.0f);

    // One name, two types: two variables.
    EXPECT_EQ(list.FindOrAdd(VarKey("speed"), true), 1);
    EXPECT_EQ(list.FindOrAdd(VarKey("race"), Dictionary::Key::INVALID), 2);
    EXPECT_EQ(list.Find(VarKey("speed"), ra::VariableType_Float), 0);
    EXPECT_EQ(list.Find(VarKey("speed"), ra::VariableType_Bool), 1);
    // The name exists twice, but not as a string, so a match on the name alone is not enough.
    EXPECT_EQ(list.Find(VarKey("speed"), ra::VariableType_String), -1);
    EXPECT_EQ(list.Find(VarKey("race"), ra::VariableType_String), 2);
    EXPECT_EQ(list.Get(2).GetString(), Dictionary::Key::INVALID) << "a string starts unset";

    // Indices stay valid as the storage grows.
    ra::Variable& speed = list.Get(0);
    speed.SetFloat(4.0f);
    // Three variables exist already, so v0 gets index 3 and v39 gets 3 + 39 = 42.
    for (int i = 0; i < 40; ++i) list.FindOrAdd(VarKey((std::string("v").append(std::to_string(i))).c_str()), 0.0f);
    // Reads again through the index and not through the reference taken above. Only indices are
    // shown to survive the growth, not references.
    EXPECT_EQ(list.Get(0).GetFloat(), 4.0f);
    EXPECT_EQ(list.Find(VarKey("v39"), ra::VariableType_Float), 42);

    list.Destroy();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(Variable, CopiesEveryValueSlot)
{
    // A variable holds a float, a bool and a string side by side, whatever its type. The copy must
    // carry over all three, including those that the Bool type does not use.
    ra::Variable a(VarKey("x"), ra::VariableType_Bool);
    EXPECT_EQ(a.GetFloat(), 0.0f);
    EXPECT_FALSE(a.GetBool());
    a.SetFloat(2.0f);
    a.SetBool(true);
    a.SetString(VarKey("y"));
    const ra::Variable b(a);
    EXPECT_EQ(b.GetName(), VarKey("x"));
    EXPECT_EQ(b.GetType(), ra::VariableType_Bool);
    EXPECT_EQ(b.GetFloat(), 2.0f);
    EXPECT_TRUE(b.GetBool());
    EXPECT_EQ(b.GetString(), VarKey("y"));
}

// Variable 1, 2, 3 against test value 2, for every comparison code.
TEST(Clause, FloatTruthTable)
{
    struct Row {
        int32_t comparison;
        bool less, equal, greater;
    };
    // Codes 0 to 5 stand for equal, not equal, less, less or equal, greater, greater or equal,
    // with the variable on the left. Code 2 with variable 1 asks 1 < 2 and passes. The unknown
    // codes 6 and -1 fail for all three values.
    const Row rows[] = {
        {0, false, true, false}, {1, true, false, true}, {2, true, false, false},  {3, true, true, false},
        {4, false, false, true}, {5, false, true, true}, {6, false, false, false}, {-1, false, false, false},
    };
    ra::ClauseFloat clause;
    clause.SetFloatValue(2.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comparison);
        clause.SetComparison(row.comparison);
        EXPECT_EQ(clause.TestFloat(1.0f), row.less);
        EXPECT_EQ(clause.TestFloat(2.0f), row.equal);
        EXPECT_EQ(clause.TestFloat(3.0f), row.greater);
    }
}

// (variable, test) = (false, false), (false, true), (true, false), (true, true).
TEST(Clause, BoolAndStringTruthTables)
{
    struct Row {
        int32_t comparison;
        bool results[4];
    };
    // Only codes 0 and 1 have a meaning for bools and strings. The ordering codes fail for every
    // pair, even for equal values with "less or equal" (3).
    const Row rows[] = {
        {0, {true, false, false, true}},   {1, {false, true, true, false}},   {2, {false, false, false, false}},
        {3, {false, false, false, false}}, {4, {false, false, false, false}}, {5, {false, false, false, false}},
    };
    const Dictionary::Key elf = VarKey("elf");
    const Dictionary::Key orc = VarKey("orc");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comparison);
        ra::ClauseBool flag;
        ra::ClauseString race;
        flag.SetComparison(row.comparison);
        race.SetComparison(row.comparison);
        for (int i = 0; i < 4; ++i) {
            // Bit 1 of i is the variable and bit 0 the test value. So i = 2 is variable true, test
            // false, which passes for code 1 and fails for code 0.
            const bool variable = (i & 2) != 0;
            const bool test = (i & 1) != 0;
            flag.SetBoolValue(test);
            // The strings stand in for the two bool values, elf for true and orc for false, so one
            // row of results serves both clause classes.
            race.SetStringValue(test ? elf : orc);
            EXPECT_EQ(flag.TestBool(variable), row.results[i]) << i;
            EXPECT_EQ(race.TestString(variable ? elf : orc), row.results[i]) << i;
        }
    }
    // An unset string variable differs from every real value.
    ra::ClauseString race;
    race.SetStringValue(elf);
    race.SetComparison(ra::Comparison_NotEqual);
    EXPECT_TRUE(race.TestString(Dictionary::Key::INVALID));
    race.SetComparison(ra::Comparison_Equal);
    EXPECT_FALSE(race.TestString(Dictionary::Key::INVALID));
}

TEST(Clause, NewClausesAndTheOperationsOfOtherTypes)
{
    ra::ClauseFloat f;
    ra::ClauseBool b;
    ra::ClauseString s;
    // The type numbers are checked as plain values, so changing the order of the types would fail
    // here.
    EXPECT_EQ(f.GetType(), 0);
    EXPECT_EQ(b.GetType(), 1);
    EXPECT_EQ(s.GetType(), 2);
    EXPECT_EQ(f.GetName(), Dictionary::Key());
    EXPECT_EQ(f.GetVariable(), NoneNameKey());
    // Comparison 0 is equality. Later tests leave the comparison of some clauses unset and count
    // on this default.
    EXPECT_EQ(f.GetComparison(), 0);
    EXPECT_EQ(s.GetStringValue(), NoneNameKey());
    EXPECT_EQ(s.GetStringDefault(), NoneNameKey());

    // Setters of another type do nothing, getters read empty, tests fail.
    f.SetBoolValue(true);
    f.SetStringValue(VarKey("x"));
    EXPECT_FALSE(f.GetBoolValue());
    EXPECT_EQ(f.GetStringValue(), Dictionary::Key::INVALID);
    // The empty getter value would match the argument under the default equality, so the failure
    // comes from the clause type and not from the values. The string test and the float test on b
    // work the same way.
    EXPECT_FALSE(f.TestBool(false));
    EXPECT_FALSE(f.TestString(Dictionary::Key::INVALID));
    b.SetFloatValue(1.0f);
    EXPECT_EQ(b.GetFloatValue(), 0.0f);
    EXPECT_FALSE(b.TestFloat(0.0f));

    // Copy takes everything but the name, from the same class only.
    ra::ClauseFloat g;
    // Named before the copy, to show that the name of the target is kept.
    g.SetName(VarKey("g"));
    f.SetVariable(VarKey("speed"));
    f.SetComparison(4);
    f.SetFloatValue(2.5f);
    f.SetFloatDefault(1.0f);
    ASSERT_TRUE(g.Copy(f));
    EXPECT_EQ(g.GetName(), VarKey("g"));
    EXPECT_EQ(g.GetVariable(), VarKey("speed"));
    EXPECT_EQ(g.GetComparison(), 4);
    EXPECT_EQ(g.GetFloatValue(), 2.5f);
    EXPECT_EQ(g.GetFloatDefault(), 1.0f);
    // A refused copy must leave the target as it was, so the type and variable are read again
    // afterwards.
    EXPECT_FALSE(g.Copy(b));
    EXPECT_EQ(g.GetType(), 0);
    EXPECT_EQ(g.GetVariable(), VarKey("speed"));
}

TEST(VariableList, EvaluateIsAnAndOverTheClausesOfEachType)
{
    VariableList vars;
    // Fixes the indices used below: 0 is the float dual, 1 the bool dual, 2 the string race.
    vars.FindOrAdd(VarKey("dual"), 5.0f);
    vars.FindOrAdd(VarKey("dual"), true);
    vars.FindOrAdd(VarKey("race"), VarKey("elf"));

    ra::ClauseList clauses;
    // No list and an empty list both pass, since there is no clause that could fail.
    EXPECT_TRUE(vars.Evaluate(nullptr));
    EXPECT_TRUE(vars.Evaluate(&clauses));

    ra::Clause* big = clauses.FindOrCreate(VarKey("big"), ra::VariableType_Float);
    big->SetVariable(VarKey("dual"));
    big->SetComparison(ra::Comparison_Greater);
    // The float variable holds 5, and 5 > 4 passes.
    big->SetFloatValue(4.0f);
    EXPECT_TRUE(vars.EvaluateFloatClause(*big)) << "reads the float variable, not the bool of the same name";
    // No comparison is set on this clause or the next one, so both test for equality, the default.
    ra::Clause* on = clauses.FindOrCreate(VarKey("on"), ra::VariableType_Bool);
    on->SetVariable(VarKey("dual"));
    on->SetBoolValue(true);
    ra::Clause* elf = clauses.FindOrCreate(VarKey("elf"), ra::VariableType_String);
    elf->SetVariable(VarKey("race"));
    elf->SetStringValue(VarKey("elf"));
    EXPECT_TRUE(vars.Evaluate(&clauses));

    // One failing clause is enough to fail the list, although the float and string clauses still
    // pass.
    vars.Get(1).SetBool(false);
    EXPECT_FALSE(vars.EvaluateBoolClause(*on));
    EXPECT_FALSE(vars.Evaluate(&clauses));
    // Put back so that the failures below can come only from the new clause.
    vars.Get(1).SetBool(true);

    // A missing variable, or a clause of no known type, fails the list.
    ra::Clause* missing = clauses.FindOrCreate(VarKey("missing"), ra::VariableType_Float);
    missing->SetVariable(VarKey("nobody"));
    // With "not equal", a missing variable might be taken as different from the test value. The
    // clause has to fail instead.
    missing->SetComparison(ra::Comparison_NotEqual);
    EXPECT_FALSE(vars.EvaluateFloatClause(*missing));
    EXPECT_FALSE(vars.Evaluate(&clauses));
    // Now the variable is found, and its 5 differs from the test value that this clause was never
    // given, so the whole list passes again.
    missing->SetVariable(VarKey("dual"));
    EXPECT_TRUE(vars.Evaluate(&clauses));
    // Changes only the type tag; the object stays a float clause. The list is therefore evaluated
    // by the tag and not by the class.
    missing->SetType(ra::kClauseTypeUnset);
    EXPECT_FALSE(vars.Evaluate(&clauses));
}

TEST(VariableList, TextsOfVariablesAndClauses)
{
    struct VariableRow {
        ra::Variable variable;
        const char* text;
    };
    // A variable is built with a zero value and gets its real one through a setter, which does not
    // fit into a table row.
    auto floatVar = [](float v) {
        ra::Variable var(VarKey("speed"), ra::VariableType_Float);
        var.SetFloat(v);
        return var;
    };
    ra::Variable flag(VarKey("flag"), ra::VariableType_Bool);
    ra::Variable raised(VarKey("flag"), ra::VariableType_Bool);
    raised.SetBool(true);
    ra::Variable race(VarKey("race"), ra::VariableType_String);
    ra::Variable elf(VarKey("race"), ra::VariableType_String);
    elf.SetString(VarKey("elf"));
    // Floats are shown with two decimals, and the sign survives rounding: -0.004 becomes -0.00. An
    // unset string has its own text instead of a name.
    const VariableRow variables[] = {
        {floatVar(2.5f), "speed = 2.50"}, {floatVar(-0.004f), "speed = -0.00"},
        {flag, "flag = false"},           {raised, "flag = true"},
        {race, "race = NOT_SET!"},        {elf, "race = elf"},
    };
    for (const VariableRow& row : variables) {
        SCOPED_TRACE(row.text);
        // The leading bar has to be there afterwards, which proves that the formatter adds to the
        // text and does not replace it.
        std::string text = "|";
        FormatVariable(text, row.variable);
        EXPECT_EQ(text, std::string("|") + row.text) << "appends";
    }

    ra::ClauseFloat speedCheck;
    speedCheck.SetName(VarKey("speed_check"));
    speedCheck.SetVariable(VarKey("speed"));
    speedCheck.SetComparison(ra::Comparison_Greater);
    speedCheck.SetFloatValue(2.5f);
    ra::ClauseBool notFlag;
    notFlag.SetName(VarKey("nf"));
    notFlag.SetVariable(VarKey("flag"));
    notFlag.SetComparison(ra::Comparison_NotEqual);
    notFlag.SetBoolValue(true);
    ra::ClauseString isElf;
    isElf.SetName(VarKey("is_elf"));
    isElf.SetVariable(VarKey("race"));
    isElf.SetStringValue(VarKey("elf"));
    struct ClauseRow {
        const ra::Clause* clause;
        const char* text;
    };
    // Name, variable, comparison and test value follow each other in a fixed pattern. The
    // comparison text brings its own spaces, which is why two of them stand before the > sign.
    const ClauseRow clauses[] = {
        {&speedCheck, "speed_check [ speed  > 2.50 ]"},
        {&notFlag, "nf [ flag != true ]"},
        {&isElf, "is_elf [ race = elf ]"},
    };
    for (const ClauseRow& row : clauses) {
        SCOPED_TRACE(row.text);
        std::string text;
        FormatClause(text, *row.clause);
        EXPECT_EQ(text, row.text);
    }

    // The position in the table is the comparison code. The ordering signs are padded to four
    // characters, so < lines up with <=, while the equals sign gets no extra space. Code 6 is
    // unknown and gives an empty text, as does -1.
    const char* const comparisons[] = {" = ", " != ", "  < ", " <= ", "  > ", " >= ", ""};
    for (int32_t code = 0; code <= 6; ++code) EXPECT_STREQ(ComparisonText(code), comparisons[code]) << code;
    EXPECT_STREQ(ComparisonText(-1), "");
}

TEST(VariableList, DumpWritesOneWarningPerVariableOnAnst)
{
    VariableList vars;
    vars.FindOrAdd(VarKey("speed"), 1.0f);
    vars.FindOrAdd(VarKey("race"), VarKey("elf"));
    // Created after the variables are added, so it captures nothing logged before Dump.
    db::CaptureSink log;
    vars.Dump();
    std::vector<std::string> texts;
    for (const db::CapturedLine& line : log.Lines()) {
        // Other lines may reach the sink as well; only warnings with this code belong to the dump.
        if (line.level != db::Level::Warning || line.code != DB_CODE("ANST")) continue;
        texts.push_back(line.text);
    }
    // Besides one line per variable there is a heading and a closing line with a single space, and
    // the order has to match too.
    const std::vector<std::string> expected = {"~~ Variables ~~", "speed = 1.00", "race = elf", " "};
    EXPECT_EQ(texts, expected);
}

} // namespace

#pragma once
// Clauses: one test of one animation variable (VariableList.h), the bricks
// of the conditions that guard an action's motions (ClauseList.h).
//
// ra::Clause holds its own name (its key in the model's clause list), the
// key of the variable it tests (the key of "<NONE>" at first), its type and
// a comparison code; each typed class adds a test value and a default
// value of its type:
//   ra::ClauseFloat   type 0, float test value and default (0.0)
//   ra::ClauseBool    type 1, bool (false)
//   ra::ClauseString  type 2, a name key (the key of "<NONE>")
// The default is the value the motion controller gives the variable when it
// creates it, so a variable no game code sets still has a value.
//
// Clause types are the variable types (ra::VariableType).
//
// Comparisons, "variable op test value":
//   code  0 =   1 !=   2 <   3 <=   4 >   5 >=
// Floats compare plainly (no tolerance); bools and strings (as keys: two
// texts are equal exactly when they share a key) answer only 0 and 1.
// Every other code makes the test false.
//
// Every clause answers the float, bool and string operations: the ones of
// another type than its own set nothing and read 0.0, false, INVALID, and
// their tests are false. A caller picks the group of GetType.
//
// Main thread only.
#include "Cross/RenderAnim/VariableList.h"
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <string>

namespace ra {

enum ClauseComparison : int32_t {
    Comparison_Equal = 0,
    Comparison_NotEqual = 1,
    Comparison_Less = 2,
    Comparison_LessEqual = 3,
    Comparison_Greater = 4,
    Comparison_GreaterEqual = 5,
};

// The type of a clause made by the base alone: none of the three.
constexpr int32_t kClauseTypeUnset = 3;

class Clause {
public:
    virtual ~Clause() = default;

    // Copies variable, type, comparison, test value and default (not the
    // name) from a clause of the same class; false, nothing changed, for a
    // clause of another class.
    virtual bool Copy(const Clause& other) = 0;

    virtual void SetFloatValue(float) {}
    virtual float GetFloatValue() const { return 0.0f; }
    virtual void SetFloatDefault(float) {}
    virtual float GetFloatDefault() const { return 0.0f; }
    virtual bool TestFloat(float) const { return false; }

    virtual void SetBoolValue(bool) {}
    virtual bool GetBoolValue() const { return false; }
    virtual void SetBoolDefault(bool) {}
    virtual bool GetBoolDefault() const { return false; }
    virtual bool TestBool(bool) const { return false; }

    virtual void SetStringValue(Dictionary::Key) {}
    virtual Dictionary::Key GetStringValue() const { return Dictionary::Key::INVALID; }
    virtual void SetStringDefault(Dictionary::Key) {}
    virtual Dictionary::Key GetStringDefault() const { return Dictionary::Key::INVALID; }
    virtual bool TestString(Dictionary::Key) const { return false; }

    Dictionary::Key GetName() const { return m_name; }
    void SetName(Dictionary::Key name) { m_name = name; }
    Dictionary::Key GetVariable() const { return m_variable; }
    void SetVariable(Dictionary::Key variable) { m_variable = variable; }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    int32_t GetComparison() const { return m_comparison; }
    void SetComparison(int32_t comparison) { m_comparison = comparison; }

protected:
    Clause();
    // Copies only through a typed class (Copy), never sliced to the base.
    Clause(const Clause&) = default;
    Clause& operator=(const Clause&) = default;

private:
    Dictionary::Key m_name;
    Dictionary::Key m_variable;
    int32_t m_type = kClauseTypeUnset;
    int32_t m_comparison = Comparison_Equal;
};

class ClauseFloat final : public Clause {
public:
    ClauseFloat();
    bool Copy(const Clause& other) override;
    void SetFloatValue(float value) override { m_value = value; }
    float GetFloatValue() const override { return m_value; }
    void SetFloatDefault(float value) override { m_default = value; }
    float GetFloatDefault() const override { return m_default; }
    bool TestFloat(float value) const override;

private:
    float m_value = 0.0f;
    float m_default = 0.0f;
};

class ClauseBool final : public Clause {
public:
    ClauseBool();
    bool Copy(const Clause& other) override;
    void SetBoolValue(bool value) override { m_value = value ? 1 : 0; }
    bool GetBoolValue() const override { return m_value != 0; }
    void SetBoolDefault(bool value) override { m_default = value ? 1 : 0; }
    bool GetBoolDefault() const override { return m_default != 0; }
    bool TestBool(bool value) const override;

private:
    uint8_t m_value = 0;
    uint8_t m_default = 0;
};

class ClauseString final : public Clause {
public:
    ClauseString();
    bool Copy(const Clause& other) override;
    void SetStringValue(Dictionary::Key value) override { m_value = value; }
    Dictionary::Key GetStringValue() const override { return m_value; }
    void SetStringDefault(Dictionary::Key value) override { m_default = value; }
    Dictionary::Key GetStringDefault() const override { return m_default; }
    bool TestString(Dictionary::Key value) const override;

private:
    Dictionary::Key m_value;
    Dictionary::Key m_default;
};

} // namespace ra

// The key of "<NONE>", which new clauses and modifiers name as their
// variable and string clauses as their values.
Dictionary::Key NoneNameKey();

// The text of a comparison code: " = ", " != ", "  < ", " <= ", "  > ",
// " >= " (the two strict ones with two blanks); "" for another code.
const char* ComparisonText(int32_t comparison);

// Appends "<name> [ <variable><comparison text><test value> ]": a float
// with two decimals, a bool as true or false, a string as its text (NOT_SET!
// without one).
void FormatClause(std::string& out, const ra::Clause& clause);

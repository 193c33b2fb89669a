/*
 * Decides whether a variable's value passes a clause, and prints clauses as text. Each typed test
 * hands the value and the stored test value to one of two shared comparisons, depending on whether
 * the type has an order. The constructors set the type code that FormatClause later switches on to
 * pick the getter. Copying goes through one template that refuses a clause of another class.
 */
#include "Cross/RenderAnim/Clause.h"

#include "math/StringFormat.h"

namespace {

// The variable's value is the left operand: code 2 with value 1 and test value 2 is true. With a
// NaN on either side only code 1 holds.
template <class T>
bool CompareOrdered(int32_t comparison, T value, T test)
{
    switch (comparison) {
    case ra::Comparison_Equal: return value == test;
    case ra::Comparison_NotEqual: return value != test;
    case ra::Comparison_Less: return value < test;
    case ra::Comparison_LessEqual: return value <= test;
    case ra::Comparison_Greater: return value > test;
    case ra::Comparison_GreaterEqual: return value >= test;
    default: return false;
    }
}

template <class T>
bool CompareEquality(int32_t comparison, T value, T test)
{
    switch (comparison) {
    case ra::Comparison_Equal: return value == test;
    case ra::Comparison_NotEqual: return value != test;
    default: return false;
    }
}

// Every field but the name, from a clause of the same class only.
template <class Typed>
bool CopySameClass(Typed& self, const ra::Clause& other)
{
    const auto* same = dynamic_cast<const Typed*>(&other);
    if (!same) return false;
    // The assignment below copies the base's name too, so the name is kept aside and put back;
    // without that, a look-up by name in a clause list would miss this clause.
    const Dictionary::Key name = self.GetName();
    self = *same;
    self.SetName(name);
    return true;
}

const char* KeyTextOrNotSet(Dictionary::Key key)
{
    const char* text = NameFromKey(key);
    return text ? text : "NOT_SET!";
}

} // namespace

Dictionary::Key NoneNameKey()
{
    return KeyFromName("<NONE>");
}

const char* ComparisonText(int32_t comparison)
{
    static constexpr const char* kTexts[] = {" = ", " != ", "  < ", " <= ", "  > ", " >= "};
    // The code indexes the table, so the range is checked first: 5 reads the last entry, while -1
    // and 6 give an empty text.
    if (comparison < 0 || comparison > ra::Comparison_GreaterEqual) return "";
    return kTexts[comparison];
}

void FormatClause(std::string& out, const ra::Clause& clause)
{
    // A float clause "c" that tests "speed" with code 3 against 1.5 gives "c [ speed <= 1.50 ]".
    const char* name = NameFromKey(clause.GetName());
    const char* variable = NameFromKey(clause.GetVariable());
    out += name ? name : "";
    out += " [ ";
    out += variable ? variable : "";
    out += ComparisonText(clause.GetComparison());
    switch (clause.GetType()) {
    case ra::VariableType_Float: StringAppendFormat(out, "%.2f", static_cast<double>(clause.GetFloatValue())); break;
    case ra::VariableType_Bool: out += clause.GetBoolValue() ? "true" : "false"; break;
    case ra::VariableType_String: out += KeyTextOrNotSet(clause.GetStringValue()); break;
    default: break;
    }
    out += " ]";
}

namespace ra {

Clause::Clause() : m_variable(NoneNameKey()) {}

ClauseFloat::ClauseFloat()
{
    SetType(VariableType_Float);
}

bool ClauseFloat::Copy(const Clause& other)
{
    return CopySameClass(*this, other);
}

bool ClauseFloat::TestFloat(float value) const
{
    return CompareOrdered(GetComparison(), value, m_value);
}

ClauseBool::ClauseBool()
{
    SetType(VariableType_Bool);
}

bool ClauseBool::Copy(const Clause& other)
{
    return CopySameClass(*this, other);
}

bool ClauseBool::TestBool(bool value) const
{
    return CompareEquality(GetComparison(), value, m_value != 0);
}

ClauseString::ClauseString() : m_value(NoneNameKey()), m_default(NoneNameKey())
{
    SetType(VariableType_String);
}

bool ClauseString::Copy(const Clause& other)
{
    return CopySameClass(*this, other);
}

bool ClauseString::TestString(Dictionary::Key value) const
{
    return CompareEquality(GetComparison(), value, m_value);
}

} // namespace ra

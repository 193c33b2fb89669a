/*
 * Holds named variables in one vector and tests clauses against them. Lookups go through Find, a
 * linear scan; the FindOrAdd overloads differ only in the type tag and setter they hand to
 * FindOrAppend, which scans first and appends on a miss. Evaluate sends each clause to the
 * evaluator of its type, which scans for the variable again, so nothing found is cached between
 * calls.
 */
#include "Cross/RenderAnim/VariableList.h"

#include "Cross/RenderAnim/Clause.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Engine/Debug/Debug.h"
#include "math/StringFormat.h"

#include <algorithm>

int32_t VariableList::Find(Dictionary::Key name, int32_t type) const
{
    for (size_t i = 0; i < m_variables.size(); ++i) {
        const ra::Variable& variable = m_variables[i];
        // Both must match: a bool "speed" is passed over in a search for a float "speed".
        if (variable.GetName() == name && variable.GetType() == type) return static_cast<int32_t>(i);
    }
    return -1;
}

template <class Fill>
int32_t VariableList::FindOrAppend(Dictionary::Key name, int32_t type, Fill fill)
{
    const int32_t found = Find(name, type);
    if (found >= 0) return found;
    // Filled before Append copies it, so the list never holds a variable without its first value.
    ra::Variable variable(name, type);
    fill(variable);
    return Append(variable);
}

int32_t VariableList::Append(const ra::Variable& variable)
{
    // The old count plus the larger of the old count and the one new
    // variable: doubling, stated rather than left to the library.
    const size_t count = m_variables.size();
    // Runs only when the storage is full: counts 0, 1, 2 and 4 ask for room for 1, 2, 4 and 8. It
    // may move the variables, so a reference from Get does not outlive an append, while an index
    // does.
    if (count == m_variables.capacity()) m_variables.reserve(count + std::max<size_t>(count, 1));
    m_variables.push_back(variable);
    return static_cast<int32_t>(count);
}

int32_t VariableList::FindOrAdd(Dictionary::Key name, float value)
{
    return FindOrAppend(name, ra::VariableType_Float, [value](ra::Variable& v) { v.SetFloat(value); });
}

int32_t VariableList::FindOrAdd(Dictionary::Key name, bool value)
{
    return FindOrAppend(name, ra::VariableType_Bool, [value](ra::Variable& v) { v.SetBool(value); });
}

int32_t VariableList::FindOrAdd(Dictionary::Key name, Dictionary::Key value)
{
    return FindOrAppend(name, ra::VariableType_String, [value](ra::Variable& v) { v.SetString(value); });
}

bool VariableList::EvaluateFloatClause(const ra::Clause& clause) const
{
    const int32_t index = Find(clause.GetVariable(), clause.GetType());
    // The index test must come first: Get has no range check and would turn -1 into a huge size_t.
    return index >= 0 && clause.TestFloat(Get(index).GetFloat());
}

bool VariableList::EvaluateBoolClause(const ra::Clause& clause) const
{
    const int32_t index = Find(clause.GetVariable(), clause.GetType());
    return index >= 0 && clause.TestBool(Get(index).GetBool());
}

bool VariableList::EvaluateStringClause(const ra::Clause& clause) const
{
    const int32_t index = Find(clause.GetVariable(), clause.GetType());
    return index >= 0 && clause.TestString(Get(index).GetString());
}

bool VariableList::Evaluate(const ra::ClauseList* clauses) const
{
    if (!clauses) return true;
    for (int32_t i = 0; i < clauses->Count(); ++i) {
        const ra::Clause& clause = *clauses->Get(i);
        bool holds = false;
        switch (clause.GetType()) {
        case ra::VariableType_Float: holds = EvaluateFloatClause(clause); break;
        case ra::VariableType_Bool: holds = EvaluateBoolClause(clause); break;
        case ra::VariableType_String: holds = EvaluateStringClause(clause); break;
        default: break;
        }
        if (!holds) return false;
    }
    return true;
}

void VariableList::Dump() const
{
    constexpr uint32_t kChannel = DB_CODE("ANST");
    dbWarningf(kChannel, "~~ Variables ~~");
    std::string line;
    for (const ra::Variable& variable : m_variables) {
        // FormatVariable appends, so without this each line would repeat the ones before it.
        line.clear();
        FormatVariable(line, variable);
        dbWarningf(kChannel, "%s", line.c_str());
    }
    dbWarningf(kChannel, " ");
}

void VariableList::Destroy()
{
    m_variables.clear();
    // clear keeps the capacity; this is the request to release it.
    m_variables.shrink_to_fit();
}

void FormatVariable(std::string& out, const ra::Variable& variable)
{
    const char* name = NameFromKey(variable.GetName());
    // Appending a null char pointer to a std::string is undefined, so a key without text adds
    // nothing.
    out += name ? name : "";
    switch (variable.GetType()) {
    case ra::VariableType_Float: StringAppendFormat(out, " = %.2f", static_cast<double>(variable.GetFloat())); break;
    case ra::VariableType_Bool: out += variable.GetBool() ? " = true" : " = false"; break;
    case ra::VariableType_String: {
        const char* text = NameFromKey(variable.GetString());
        out += " = ";
        out += text ? text : "NOT_SET!";
        break;
    }
    // Another type leaves just the name, with no " = ".
    default: break;
    }
}

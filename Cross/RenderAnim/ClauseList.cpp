/*
 * Stores clauses and named conditions and finds them by scanning for a name key. Owned and
 * borrowed clauses share one entry shape in which only the owner pointer differs, so emptying a
 * list deletes just what it owns. The find-or-make methods scan first and append only on a miss.
 */
#include "Cross/RenderAnim/ClauseList.h"

#include <utility>

namespace ra {

ClauseList::~ClauseList()
{
    Clear();
}

int32_t ClauseList::FindIndex(Dictionary::Key name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].clause->GetName() == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t ClauseList::Add(std::unique_ptr<Clause> clause)
{
    if (!clause) return -1;
    // Read before the move below, which leaves the argument null.
    Clause* raw = clause.get();
    m_entries.push_back(Entry{std::move(clause), raw});
    return Count() - 1;
}

int32_t ClauseList::Add(Clause* clause)
{
    if (!clause) return -1;
    m_entries.push_back(Entry{nullptr, clause});
    return Count() - 1;
}

Clause* ClauseList::FindOrCreate(Dictionary::Key name, int32_t type)
{
    const int32_t found = FindIndex(name);
    if (found >= 0) return Get(found);
    std::unique_ptr<Clause> clause;
    switch (type) {
    case VariableType_Float: clause = std::make_unique<ClauseFloat>(); break;
    case VariableType_Bool: clause = std::make_unique<ClauseBool>(); break;
    case VariableType_String: clause = std::make_unique<ClauseString>(); break;
    default: return nullptr;
    }
    clause->SetName(name);
    // This pointer stays good after the move and while the vector grows: the owner changes place,
    // the clause does not.
    Clause* made = clause.get();
    Add(std::move(clause));
    return made;
}

void ClauseList::Clear()
{
    m_entries.clear(); // the owned clauses go with their entries
}

} // namespace ra

int32_t ConditionList::FindIndex(Dictionary::Key name) const
{
    for (size_t i = 0; i < m_conditions.size(); ++i)
        if (m_conditions[i]->GetName() == name) return static_cast<int32_t>(i);
    return -1;
}

ra::Condition& ConditionList::FindOrAdd(Dictionary::Key name)
{
    const int32_t found = FindIndex(name);
    if (found >= 0) return *Get(found);
    auto condition = std::make_unique<ra::Condition>();
    condition->SetName(name);
    // Each condition is allocated on its own, so the returned reference survives later additions
    // and ends with Clear.
    m_conditions.push_back(std::move(condition));
    return *m_conditions.back();
}

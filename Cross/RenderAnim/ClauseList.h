#pragma once
// Clause lists and conditions: what a render model's actions are guarded by.
//
// ra::ClauseList: clauses in insertion order, each entry either owned (the
// list deletes the clause when it is cleared or destroyed) or borrowed.
// The model's clause list owns every clause of its motion tree; each
// ra::Condition (a clause list with a name) borrows clauses from it, so
// conditions share clauses and deleting a condition deletes none. A
// condition is the AND of its clauses (VariableList::Evaluate); an empty
// one is true.
//
// ConditionList: the model's named conditions, owned.
//
// Look-ups search from index 0 and give the first match, -1 when none.
// Indices passed in must be in range (callers guarantee it). A borrowed
// clause must outlive the list that borrows it: the model clears its
// conditions before its clauses. Main thread only.
#include "Cross/RenderAnim/Clause.h"
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ra {

class ClauseList {
public:
    ClauseList() = default;
    virtual ~ClauseList();
    ClauseList(const ClauseList&) = delete;
    ClauseList& operator=(const ClauseList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    Clause* Get(int32_t index) const { return m_entries[static_cast<size_t>(index)].clause; }
    bool IsOwned(int32_t index) const { return m_entries[static_cast<size_t>(index)].owner != nullptr; }

    // Index of the first entry whose clause has the name; -1 when none.
    int32_t FindIndex(Dictionary::Key name) const;
    // Appends an owned clause and returns its index; -1 (nothing added) for
    // null.
    int32_t Add(std::unique_ptr<Clause> clause);
    // Appends a borrowed clause (another list owns it) and returns its
    // index; -1 for null.
    int32_t Add(Clause* clause);
    // The clause of that name, whatever its type; else a new owned
    // ClauseFloat (type 0), ClauseBool (1) or ClauseString (2) with the name.
    // Null, and nothing made, for another type.
    Clause* FindOrCreate(Dictionary::Key name, int32_t type);
    // Deletes the owned clauses and empties the list.
    void Clear();

private:
    struct Entry {
        std::unique_ptr<Clause> owner; // set for an owned clause
        Clause* clause = nullptr;
    };
    std::vector<Entry> m_entries;
};

class Condition final : public ClauseList {
public:
    Condition() = default;
    ~Condition() override = default;

    Dictionary::Key GetName() const { return m_name; }
    void SetName(Dictionary::Key name) { m_name = name; }

private:
    Dictionary::Key m_name;
};

} // namespace ra

class ConditionList {
public:
    ConditionList() = default;
    ~ConditionList() = default;
    ConditionList(const ConditionList&) = delete;
    ConditionList& operator=(const ConditionList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(m_conditions.size()); }
    ra::Condition* Get(int32_t index) const { return m_conditions[static_cast<size_t>(index)].get(); }
    int32_t FindIndex(Dictionary::Key name) const;
    // The condition of that name; a new empty one with the name when none.
    ra::Condition& FindOrAdd(Dictionary::Key name);
    // Deletes every condition (never their clauses).
    void Clear() { m_conditions.clear(); }

private:
    std::vector<std::unique_ptr<ra::Condition>> m_conditions;
};

#pragma once
// Animation variables: the named values a model instance's animation is
// steered by. The game sets them (the entity animators' "random_display"
// floats, the front-end scenes' "race"), clauses test them (Clause.h) and
// modifiers let a float one drive a motion (Modifier.h).
//
// ra::Variable: a name key, a type fixed at creation (0 float, 1 bool,
// 2 string) and one value slot per type; only the slot of the variable's
// type means anything. A string value is a name key; INVALID means "not
// set". Copied by value.
//
// VariableList: one instance's variables, by value, in insertion order.
// Variables are only ever appended, so an index stays valid for the list's
// life and callers (the motion controller, the animators, the scenes) keep
// the indices Find and FindOrAdd give them. A name may be held once per
// type: a float and a bool variable of one name are two variables. The
// storage comes from the "AnimDynamic" pool and grows to the old count plus
// the larger of the old count and the number of new variables.
//
// Evaluating clauses: a clause reads the variable of its variable key and
// its own type; a missing variable makes the clause false, silently.
// Evaluate is the logical AND of a clause list (true when it is null or
// empty); a clause whose type is not 0, 1 or 2 fails it.
//
// Main thread only.
#include "Cross/RenderAnim/AnimMemory.h"
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <string>

namespace ra {

class Clause;
class ClauseList;

enum VariableType : int32_t { VariableType_Float = 0, VariableType_Bool = 1, VariableType_String = 2 };

class Variable {
public:
    Variable(Dictionary::Key name, int32_t type) : m_name(name), m_type(type) {}
    virtual ~Variable() = default;
    Variable(const Variable&) = default;
    Variable& operator=(const Variable&) = default;

    // Each setter fills its own slot whatever the variable's type; readers
    // pick the slot of GetType.
    virtual void SetFloat(float value) { m_float = value; }
    virtual float GetFloat() const { return m_float; }
    virtual void SetBool(bool value) { m_bool = value ? 1 : 0; }
    virtual bool GetBool() const { return m_bool != 0; }
    virtual void SetString(Dictionary::Key value) { m_string = value; }
    virtual Dictionary::Key GetString() const { return m_string; }

    Dictionary::Key GetName() const { return m_name; }
    int32_t GetType() const { return m_type; }

private:
    Dictionary::Key m_name;
    int32_t m_type;
    float m_float = 0.0f;
    uint8_t m_bool = 0;
    Dictionary::Key m_string = Dictionary::Key::INVALID; // not set
};

} // namespace ra

class VariableList {
public:
    VariableList() = default;
    ~VariableList() { Destroy(); }
    VariableList(const VariableList&) = delete;
    VariableList& operator=(const VariableList&) = delete;

    // Index of the variable of that name and type; -1 when none.
    int32_t Find(Dictionary::Key name, int32_t type) const;
    // Index of the variable of that name and the value's type; appends one
    // holding the value when there is none. An existing variable keeps its
    // value: the value given is only the initial one.
    int32_t FindOrAdd(Dictionary::Key name, float value);
    int32_t FindOrAdd(Dictionary::Key name, bool value);
    int32_t FindOrAdd(Dictionary::Key name, Dictionary::Key value);
    // No silent conversions (a double or an int would pick float or bool by
    // the language's rules, not the caller's intent).
    template <class T>
    int32_t FindOrAdd(Dictionary::Key name, T value) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(m_variables.size()); }
    // Index in [0, GetCount()).
    ra::Variable& Get(int32_t index) { return m_variables[static_cast<size_t>(index)]; }
    const ra::Variable& Get(int32_t index) const { return m_variables[static_cast<size_t>(index)]; }

    // False when the clause's variable (by key and the clause's type) is
    // missing; else the clause's test of the variable's value.
    bool EvaluateFloatClause(const ra::Clause& clause) const;
    bool EvaluateBoolClause(const ra::Clause& clause) const;
    bool EvaluateStringClause(const ra::Clause& clause) const;
    // Every clause holds (true for null or empty); stops at the first that
    // fails or has a type other than 0, 1 or 2.
    bool Evaluate(const ra::ClauseList* clauses) const;

    // Warnings on channel ANST: "~~ Variables ~~", one FormatVariable line
    // per variable, then " ".
    void Dump() const;

    // Destroys every variable and gives the storage back to the pool.
    void Destroy();

private:
    // The variable of that name and type, else a new one that `fill` gave
    // its first value.
    template <class Fill>
    int32_t FindOrAppend(Dictionary::Key name, int32_t type, Fill fill);
    int32_t Append(const ra::Variable& variable);

    AnimDynamicVector<ra::Variable> m_variables;
};

// Appends "<name> = <value>": a float with two decimals, a bool as true or
// false, a string as its text or NOT_SET! when it has none.
void FormatVariable(std::string& out, const ra::Variable& variable);

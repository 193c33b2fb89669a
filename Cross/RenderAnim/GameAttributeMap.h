#pragma once
// GameAttributeMap: the visual attributes of an animator blueprint, named
// numbers and named strings that the entity visuals read ("occluder",
// "selection_sloppiness", "shadow_texture"...). The names are free: the
// attribute file may hold any.
//
// Two arrays, floats and strings, each kept sorted by the key of the name
// in a dictionary of its own and searched by bisection. A float and a
// string attribute may share a name; they are independent. Look-ups never
// add a name to a dictionary, so asking for names that were never set does
// not grow it.
//
// Main thread only.
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class GameAttributeMap {
public:
    // What GetFloat answers for a name that has no value.
    static constexpr float kMissingFloat = -666.0f;

    GameAttributeMap();
    ~GameAttributeMap();
    GameAttributeMap(const GameAttributeMap&) = delete;
    GameAttributeMap& operator=(const GameAttributeMap&) = delete;

    bool HasFloat(const char* name) const;
    bool HasString(const char* name) const;
    float GetFloat(const char* name) const;
    // Copies the value into out; leaves out unchanged when absent.
    void GetString(const char* name, std::string& out) const;
    // Inserts or overwrites in key order.
    void SetFloat(const char* name, float value);
    void SetString(const char* name, const char* value);
    void RemoveFloat(const char* name);
    void RemoveString(const char* name);
    // Empties both arrays (the dictionaries keep their names).
    void Clear();
    size_t GetFloatCount() const { return m_floats.size(); }
    size_t GetStringCount() const { return m_strings.size(); }

    // Trace lines: a start line, "name=value" per float in key order, "---",
    // "name=value" per string in key order, an end line.
    void Dump() const;

private:
    template <class Value>
    using Entries = std::vector<std::pair<Dictionary::Key, Value>>;

    Dictionary m_floatNames;
    Dictionary m_stringNames;
    Entries<float> m_floats;
    Entries<std::string> m_strings;
};

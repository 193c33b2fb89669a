/*
 * Keeps two sorted arrays of key and value, one of numbers and one of text, and serves both
 * through the same templates. A name is first turned into a key by the dictionary of its array,
 * then that key is bisected for. Reading and removing go through FindAttribute, which takes the
 * dictionary as const; only SetAttribute takes it as changeable.
 */
#include "Cross/RenderAnim/GameAttributeMap.h"

#include "Engine/Debug/Debug.h"

#include <algorithm>

namespace {

// The first entry whose key is not below the key.
template <class Entries>
auto AttributeLowerBound(Entries& entries, Dictionary::Key key)
{
    // Bisection needs ascending keys, which SetAttribute keeps. With keys 3, 7 and 9, asking for 5
    // gives the entry of 7, so callers must compare the key before using the result.
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const auto& entry, Dictionary::Key k) { return entry.first < k; });
}

// The entry of a name already in the dictionary; end() when none.
template <class Entries>
auto FindAttribute(Entries& entries, const Dictionary& names, const char* name)
{
    const Dictionary::Key key = names.FindKey(name);
    if (key == Dictionary::Key::INVALID) return entries.end();
    auto it = AttributeLowerBound(entries, key);
    // Removing an entry leaves its name in the dictionary, so a valid key may have no entry here.
    return it != entries.end() && it->first == key ? it : entries.end();
}

template <class Entries, class Value>
void SetAttribute(Entries& entries, Dictionary& names, const char* name, Value value)
{
    const Dictionary::Key key = names.GetKey(name);
    if (key == Dictionary::Key::INVALID) return;
    auto it = AttributeLowerBound(entries, key);
    // An existing key is overwritten, so each key occurs once; a new one goes in at the bisected
    // place, which keeps the order.
    if (it != entries.end() && it->first == key)
        it->second = std::move(value);
    else
        entries.insert(it, {key, std::move(value)});
}

template <class Entries>
void RemoveAttribute(Entries& entries, const Dictionary& names, const char* name)
{
    auto it = FindAttribute(entries, names, name);
    if (it != entries.end()) entries.erase(it);
}

} // namespace

GameAttributeMap::GameAttributeMap() = default;
GameAttributeMap::~GameAttributeMap() = default;

bool GameAttributeMap::HasFloat(const char* name) const
{
    return FindAttribute(m_floats, m_floatNames, name) != m_floats.end();
}

bool GameAttributeMap::HasString(const char* name) const
{
    return FindAttribute(m_strings, m_stringNames, name) != m_strings.end();
}

float GameAttributeMap::GetFloat(const char* name) const
{
    const auto it = FindAttribute(m_floats, m_floatNames, name);
    // A stored value equal to kMissingFloat looks like a missing one; HasFloat tells them apart.
    return it != m_floats.end() ? it->second : kMissingFloat;
}

void GameAttributeMap::GetString(const char* name, std::string& out) const
{
    const auto it = FindAttribute(m_strings, m_stringNames, name);
    if (it != m_strings.end()) out = it->second;
}

void GameAttributeMap::SetFloat(const char* name, float value)
{
    SetAttribute(m_floats, m_floatNames, name, value);
}

void GameAttributeMap::SetString(const char* name, const char* value)
{
    // Null becomes an empty string, since std::string must not be built from null; the name then
    // counts as present.
    SetAttribute(m_strings, m_stringNames, name, std::string(value ? value : ""));
}

void GameAttributeMap::RemoveFloat(const char* name)
{
    RemoveAttribute(m_floats, m_floatNames, name);
}

void GameAttributeMap::RemoveString(const char* name)
{
    RemoveAttribute(m_strings, m_stringNames, name);
}

void GameAttributeMap::Clear()
{
    m_floats.clear();
    m_strings.clear();
}

void GameAttributeMap::Dump() const
{
    dbTracef("----------------------gameattributemap-START-------------------------");
    for (const auto& [key, value] : m_floats)
        dbTracef("%s=%f", m_floatNames.GetString(key), static_cast<double>(value));
    dbTracef("---");
    for (const auto& [key, value] : m_strings) dbTracef("%s=%s", m_stringNames.GetString(key), value.c_str());
    dbTracef("----------------------gameattributemap-END---------------------------");
}

#pragma once
// Modifiers: named bindings through which a float animation variable
// drives how a motion plays. A motion names at most one (Motion.h); the
// model's ra::ModifierList owns them all.
//
// Modes:
//   0 absolute  the variable's value, clamped to 0..1, is the fraction of
//               the motion's duration at which it stands; the motion does
//               not advance by itself (and has no delays nor fade-out);
//   1 scaled    the motion plays at speed max(value, 0) / scale;
//   other       nothing.
// A new modifier is absolute, with scale 0.01, default 0.0 and the variable
// "<NONE>". The default is the value the motion controller creates the
// driving variable with.
//
// The scaled speed is always a finite number of 0 or more (GetScaledSpeed):
// a scale of 0 or below, a value that is not a number, or a quotient beyond
// the float range gives 0.0, so the motion holds where it stands instead of
// running at an infinite, negative or undefined speed that would make its
// time undefined.
//
// Main thread only.
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <memory>
#include <vector>

enum ModifierMode : int32_t { ModifierMode_Absolute = 0, ModifierMode_Scaled = 1 };

class Modifier {
public:
    static constexpr float kDefaultScale = 0.01f;

    explicit Modifier(Dictionary::Key name);

    Dictionary::Key GetName() const { return m_name; }
    void SetName(Dictionary::Key name) { m_name = name; }
    Dictionary::Key GetVariable() const { return m_variable; }
    void SetVariable(Dictionary::Key variable) { m_variable = variable; }
    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    float GetScale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }
    float GetDefault() const { return m_default; }
    void SetDefault(float value) { m_default = value; }

    // The speed of a scaled motion whose variable holds the value; see the
    // header comment for the cases that give 0.0.
    float GetScaledSpeed(float value) const;

private:
    Dictionary::Key m_name;
    Dictionary::Key m_variable;
    int32_t m_mode = ModifierMode_Absolute;
    float m_scale = kDefaultScale;
    float m_default = 0.0f;
};

namespace ra {

// The model's modifiers, owned, in insertion order. Look-ups search from
// index 0; -1 when none. Indices must be in range.
class ModifierList {
public:
    ModifierList() = default;
    virtual ~ModifierList() = default;
    ModifierList(const ModifierList&) = delete;
    ModifierList& operator=(const ModifierList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(m_modifiers.size()); }
    Modifier* Get(int32_t index) const { return m_modifiers[static_cast<size_t>(index)].get(); }
    int32_t FindIndex(Dictionary::Key name) const;
    // The modifier of that name; a new one (the initial values above) when
    // none.
    Modifier& FindOrAdd(Dictionary::Key name);
    // Deletes every modifier: motions that point at one must go first.
    void Clear() { m_modifiers.clear(); }

private:
    std::vector<std::unique_ptr<Modifier>> m_modifiers;
};

} // namespace ra

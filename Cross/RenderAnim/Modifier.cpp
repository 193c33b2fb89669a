/*
 * Turns a variable's value into a playback speed and keeps a model's modifiers behind individual
 * heap pointers, so a reference from FindOrAdd outlives later additions.
 */
#include "Cross/RenderAnim/Modifier.h"

#include "Cross/RenderAnim/Clause.h"

#include <cmath>

Modifier::Modifier(Dictionary::Key name) : m_name(name), m_variable(NoneNameKey()) {}

float Modifier::GetScaledSpeed(float value) const
{
    // !(x > 0) also catches NaN.
    if (!(m_scale > 0.0f) || !(value > 0.0f)) return 0.0f;
    // With the default scale of 0.01, a value of 0.02 gives speed 2.0.
    const float speed = value / m_scale;
    return std::isfinite(speed) ? speed : 0.0f;
}

namespace ra {

int32_t ModifierList::FindIndex(Dictionary::Key name) const
{
    for (size_t i = 0; i < m_modifiers.size(); ++i)
        if (m_modifiers[i]->GetName() == name) return static_cast<int32_t>(i);
    return -1;
}

Modifier& ModifierList::FindOrAdd(Dictionary::Key name)
{
    const int32_t found = FindIndex(name);
    if (found >= 0) return *Get(found);
    m_modifiers.push_back(std::make_unique<Modifier>(name));
    return *m_modifiers.back();
}

} // namespace ra

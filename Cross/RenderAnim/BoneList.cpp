#include "Cross/RenderAnim/BoneList.h"

int32_t BoneList::Find(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_bones.size(); ++i)
        if (m_bones[i].nameKey == nameKey) return static_cast<int32_t>(i);
    return -1;
}

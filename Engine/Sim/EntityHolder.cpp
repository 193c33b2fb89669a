/*
 * Changes the group first and tells observers afterwards, so a callback that reads the group finds
 * its new contents. Insert and Remove report one id, or nothing when the group stays as it was;
 * Assign reports the difference between two groups.
 */
#include "Engine/Sim/EntityHolder.h"

#include <algorithm>

void EntityHolderBase::ObserverAdd(Observer* observer)
{
    if (observer != nullptr && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void EntityHolderBase::ObserverRmv(Observer* observer)
{
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it != m_observers.end()) m_observers.erase(it);
}

void EntityHolderBase::Assign(const EntityGroup& group)
{
    // Kept for comparison once m_group is overwritten: going from {1, 2, 3} to {2, 4} reports 1
    // and 3 removed, then 4 added.
    const EntityGroup old = m_group;
    m_group = group;
    // A copy of the list: an observer may remove itself while told.
    const std::vector<Observer*> observers = m_observers;
    for (uint32_t id : old) {
        if (!group.Contains(id)) {
            for (Observer* o : observers) o->OnEntityRemoved(id);
        }
    }
    for (uint32_t id : group) {
        if (!old.Contains(id)) {
            for (Observer* o : observers) o->OnEntityAdded(id);
        }
    }
}

bool EntityHolderBase::Insert(uint32_t entityId)
{
    if (!m_group.Insert(entityId)) return false;
    // Copied as in Assign; an observer unregistered midway still gets this call.
    const std::vector<Observer*> observers = m_observers;
    for (Observer* o : observers) o->OnEntityAdded(entityId);
    return true;
}

bool EntityHolderBase::Remove(uint32_t entityId)
{
    if (!m_group.Remove(entityId)) return false;
    const std::vector<Observer*> observers = m_observers;
    for (Observer* o : observers) o->OnEntityRemoved(entityId);
    return true;
}

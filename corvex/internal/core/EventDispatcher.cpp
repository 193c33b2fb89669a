#include "corvex/internal/core/EventDispatcher.h"

#include <algorithm>

#include "corvex/internal/core/Event.h"

namespace Corvex {

void EventDispatcher::AppendNow(const ListenerBinding& binding)
{
    if (binding.category == EC_All) {
        for (auto& list : m_lists) {
            list.push_back(binding);
        }
    } else if (binding.category >= 0 && binding.category < kCategoryCount) {
        m_lists[binding.category].push_back(binding);
    }
}

void EventDispatcher::AddListener(int32_t category, Listener* listener, ListenerCallback callback, void* target)
{
    if (category < 0 || category >= kCategoryCount) {
        return;
    }
    const ListenerBinding binding{category, listener, target, callback, false};
    if (m_nesting != 0) {
        m_pending.push_back(binding);
    } else {
        AppendNow(binding);
    }
}

void EventDispatcher::AddListenerToAll(Listener* listener, ListenerCallback callback, void* target)
{
    const ListenerBinding binding{EC_All, listener, target, callback, false};
    if (m_nesting != 0) {
        m_pending.push_back(binding);
    } else {
        AppendNow(binding);
    }
}

void EventDispatcher::RemoveListener(Listener* listener)
{
    for (auto& list : m_lists) {
        if (m_nesting <= 0) {
            std::erase_if(list, [listener](const ListenerBinding& b) { return b.listener == listener; });
        } else {
            for (ListenerBinding& b : list) {
                if (b.listener == listener) {
                    b.removed = true;
                }
            }
        }
    }
    // An addition queued and removed within one dispatch never takes effect.
    std::erase_if(m_pending, [listener](const ListenerBinding& b) { return b.listener == listener; });
}

void EventDispatcher::Dispatch(const Event& event)
{
    const int32_t category = event.GetCategory();
    if (category < 0 || category >= kCategoryCount || m_lists[category].empty()) {
        return;
    }
    ++m_nesting;
    // Walk by index up to the end noted now: the list does not change size
    // during a dispatch (additions wait, removals only mark), but a handler
    // may post a nested event that reads the same list.
    const size_t end = m_lists[category].size();
    for (size_t i = 0; i < end; ++i) {
        const ListenerBinding binding = m_lists[category][i];
        if (!binding.removed && binding.callback != nullptr) {
            binding.callback(binding.target, event);
        }
    }
    --m_nesting;
    if (m_nesting > 0) {
        return; // an outer dispatch is still walking
    }
    for (auto& list : m_lists) {
        std::erase_if(list, [](const ListenerBinding& b) { return b.removed; });
    }
    std::vector<ListenerBinding> pending;
    pending.swap(m_pending);
    for (const ListenerBinding& b : pending) {
        AppendNow(b);
    }
}

size_t EventDispatcher::GetBindingCount(int32_t category) const
{
    if (category < 0 || category >= kCategoryCount) {
        return 0;
    }
    return m_lists[category].size();
}

} // namespace Corvex

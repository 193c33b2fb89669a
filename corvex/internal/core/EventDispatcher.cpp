#include "corvex/internal/core/EventDispatcher.h"

#include <utility>

#include "corvex/internal/core/Event.h"

#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

namespace {

// Erases the bindings that match, keeping the order of the rest.
template <typename Pred>
void EraseBindings(NetworkArray<ListenerBinding>& list, Pred pred)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (!pred(list[i])) {
            if (kept != i) list[kept] = list[i];
            ++kept;
        }
    }
    list.Erase(list.begin() + kept, list.end());
}

} // namespace

void EventDispatcher::Append(NetworkArray<ListenerBinding>& list, const ListenerBinding& binding)
{
    if (!list.PushBack(binding)) {
        // The heap refused to grow the list: the listener will hear nothing.
        DiagnosticHook("EventDispatcher binding lost", binding.category);
    }
}

void EventDispatcher::AppendNow(const ListenerBinding& binding)
{
    if (binding.category == EC_All) {
        for (auto& list : m_lists) {
            Append(list, binding);
        }
    } else if (binding.category >= 0 && binding.category < kCategoryCount) {
        Append(m_lists[binding.category], binding);
    }
}

void EventDispatcher::AddListener(int32_t category, Listener* listener, ListenerCallback callback, void* target)
{
    if (category < 0 || category >= kCategoryCount) {
        return;
    }
    const ListenerBinding binding{category, listener, target, callback, false};
    if (m_nesting != 0) {
        Append(m_pending, binding);
    } else {
        AppendNow(binding);
    }
}

void EventDispatcher::AddListenerToAll(Listener* listener, ListenerCallback callback, void* target)
{
    const ListenerBinding binding{EC_All, listener, target, callback, false};
    if (m_nesting != 0) {
        Append(m_pending, binding);
    } else {
        AppendNow(binding);
    }
}

void EventDispatcher::RemoveListener(Listener* listener)
{
    for (auto& list : m_lists) {
        if (m_nesting <= 0) {
            EraseBindings(list, [listener](const ListenerBinding& b) { return b.listener == listener; });
        } else {
            for (ListenerBinding& b : list) {
                if (b.listener == listener) {
                    b.removed = true;
                    m_removalsMarked = true;
                }
            }
        }
    }
    // An addition queued and removed within one dispatch never takes effect.
    EraseBindings(m_pending, [listener](const ListenerBinding& b) { return b.listener == listener; });
}

void EventDispatcher::Dispatch(const Event& event)
{
    const int32_t category = event.GetCategory();
    if (category < 0 || category >= kCategoryCount || m_lists[category].IsEmpty()) {
        return;
    }
    ++m_nesting;
    // Walk by index up to the end noted now: the list does not change size
    // during a dispatch (additions wait, removals only mark), but a handler
    // may post a nested event that reads the same list.
    const uint32_t end = m_lists[category].Count();
    for (uint32_t i = 0; i < end; ++i) {
        const ListenerBinding binding = m_lists[category][i];
        if (!binding.removed && binding.callback != nullptr) {
            binding.callback(binding.target, event);
        }
    }
    --m_nesting;
    if (m_nesting > 0) {
        return; // an outer dispatch is still walking
    }
    // Every message of a match is dispatched: the lists are walked for
    // marked bindings only when a handler removed one.
    if (m_removalsMarked) {
        m_removalsMarked = false;
        for (auto& list : m_lists) {
            EraseBindings(list, [](const ListenerBinding& b) { return b.removed; });
        }
    }
    if (m_pending.IsEmpty()) {
        return;
    }
    NetworkArray<ListenerBinding> pending(std::move(m_pending));
    for (const ListenerBinding& b : pending) {
        AppendNow(b);
    }
}

size_t EventDispatcher::GetBindingCount(int32_t category) const
{
    if (category < 0 || category >= kCategoryCount) {
        return 0;
    }
    return m_lists[category].Count();
}

} // namespace Corvex

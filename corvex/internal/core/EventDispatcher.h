#pragma once
// The dispatcher between services and listeners: one list of bindings per
// event category (21), called in the order the listeners were added.
//
// Re-entrancy: handlers may add and remove listeners and post further
// events while a dispatch runs. Additions made during a dispatch wait in a
// pending list; removals only mark the binding. Both are applied once, when
// the outermost dispatch ends. A nested post is delivered at once to the
// bindings present when its walk starts.
//
// No lock: main thread only.
#include <array>
#include <cstddef>
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {

class Event;
class Listener;

using ListenerCallback = void (*)(void* target, const Event& event);

struct ListenerBinding {
    int32_t category = 0; // the list's category, or EC_All (22)
    Listener* listener = nullptr;
    void* target = nullptr;
    ListenerCallback callback = nullptr;
    bool removed = false;
};

class EventDispatcher {
public:
    static constexpr int32_t kCategoryCount = 21;

    // Adds one binding for the category (0 to 20); others are ignored.
    void AddListener(int32_t category, Listener* listener, ListenerCallback callback, void* target);
    // Adds one binding to each of the 21 lists.
    void AddListenerToAll(Listener* listener, ListenerCallback callback, void* target);
    // Removes every binding of the listener (marks it during a dispatch) and
    // drops its pending additions.
    void RemoveListener(Listener* listener);
    // Calls the bindings of the event's category. The caller keeps the event.
    void Dispatch(const Event& event);

    // Bindings of a category's list (removed-marked ones included).
    size_t GetBindingCount(int32_t category) const;
    int32_t GetNestingCount() const { return m_nesting; }
    // Additions waiting for the outermost dispatch to end.
    size_t GetPendingCount() const { return m_pending.Count(); }

private:
    void AppendNow(const ListenerBinding& binding);
    static void Append(NetworkArray<ListenerBinding>& list, const ListenerBinding& binding);

    // Lists and the pending list live on the counted network heap.
    std::array<NetworkArray<ListenerBinding>, kCategoryCount> m_lists;
    NetworkArray<ListenerBinding> m_pending;
    int32_t m_nesting = 0;
    // A binding was marked removed during the current dispatch.
    bool m_removalsMarked = false;
};

} // namespace Corvex

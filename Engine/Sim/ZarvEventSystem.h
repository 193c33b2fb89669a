#pragma once
// The mission scripts' waits: a script call that takes time (a camera
// glide, a letterbox, a speech) hands a wait object here, and the event
// system polls it once a game frame until it is done, then deletes it.
//
// Ownership: AddWaitObject takes the wait; from then on only the event
// system deletes it, after IsDone returned true, after Cancel, or when the
// game ends (DestroyAllWaits, which deletes without asking). A wait that
// changed game state for its wait (a camera's slide scale) puts it back in
// Cancel and in the IsDone call that returns true, since either may be its
// last call.
//
// A wait may add further waits from IsDone or Cancel: they are polled from
// the next Update on. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ZarvEventSystem {
public:
    class WaitObject {
    public:
        WaitObject() = default;
        WaitObject(const WaitObject&) = default;
        WaitObject& operator=(const WaitObject&) = default;
        virtual ~WaitObject() = default;

        virtual bool IsDone() = 0;
        virtual void Cancel() = 0;

    private:
        // The event system's own bookkeeping of the wait.
        friend class ZarvEventSystem;
        uint32_t m_words[2] = {0, 0};
    };

    ZarvEventSystem();
    ~ZarvEventSystem(); // deletes the pending waits (DestroyAllWaits)
    ZarvEventSystem(const ZarvEventSystem&) = delete;
    ZarvEventSystem& operator=(const ZarvEventSystem&) = delete;

    // Takes the wait (null is ignored).
    void AddWaitObject(WaitObject* wait);
    // Polls every pending wait once, in the order they were added, and
    // deletes those that are done.
    void Update();
    // Cancels every pending wait, then deletes it.
    void CancelAllWaits();
    // Deletes the pending waits without polling or cancelling them.
    void DestroyAllWaits();
    size_t GetWaitCount() const { return m_waits.size(); }

private:
    std::vector<std::unique_ptr<WaitObject>> m_waits;
};

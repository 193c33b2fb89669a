#pragma once
// The mission scripts' wait objects: what a script function hands over when
// the script is to wait for something long-running (a camera glide, a
// letterbox, a speech).
//
// A library function creates the wait object with new and hands it to
// AddWaitObject; from then on the event system owns it: Poll asks every
// pending wait IsDone once, in the order added, and deletes those that are
// done; CancelAllWaits calls Cancel on each and deletes it; DestroyAllWaits
// (the end of a running game) deletes what is still pending without asking.
// A wait object is deleted right after the IsDone that answered true or the
// Cancel, so a wait that changed game state for the wait puts it back in
// both.
//
// One event system belongs to each world's mission-scripting state (Zarv).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ZarvEventSystem {
public:
    class WaitObject {
    public:
        WaitObject() = default;
        virtual ~WaitObject() = default;
        WaitObject(const WaitObject&) = default;
        WaitObject& operator=(const WaitObject&) = default;

        virtual bool IsDone() = 0;
        virtual void Cancel() = 0;
    };

    ZarvEventSystem() = default;
    ~ZarvEventSystem();
    ZarvEventSystem(const ZarvEventSystem&) = delete;
    ZarvEventSystem& operator=(const ZarvEventSystem&) = delete;

    // Takes ownership; a null wait is ignored.
    void AddWaitObject(WaitObject* wait);
    // Polls every pending wait once; returns how many are left.
    size_t Poll();
    void CancelAllWaits();
    void DestroyAllWaits();
    size_t GetWaitCount() const { return m_waits.size(); }

private:
    std::vector<std::unique_ptr<WaitObject>> m_waits;
};

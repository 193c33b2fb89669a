#pragma once
// Start-up lists: ordered, named steps, each with a load half and an unload
// half, loaded in registration order and unloaded in reverse.
//
// The loaded steps are always a prefix of the list: Load/LoadAll go on from
// the first step not loaded, Unload walks the loaded ones backwards.
//
// Failure: a step whose load fails is not loaded (its unload never runs) and
// is traced with the list's and the step's name.
//   - LoadAll unloads, in reverse order, every step that is loaded, so a
//     failed LoadAll leaves the whole list unloaded, as before it was first
//     loaded. A later LoadAll starts again from the first step; a later
//     Unload has nothing to do.
//   - Load (one step at a time, for loading screens) keeps the steps loaded
//     before the failing one: the caller decides, and Unload releases them.
//     The next Load retries the failed step.
//
// The destructor deletes the entries without running any unload: the owner
// unloads the list while the things its steps refer to still exist.
//
// Main thread only. A step must not register into or load its own list.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace InitList {

class Entry {
public:
    virtual ~Entry() = default;
    virtual bool Load() = 0;
    virtual void Unload() = 0;
};

// A load half that has no result and always succeeds.
class EntryLoadVoid {
public:
    explicit EntryLoadVoid(std::function<void()> load) : m_load(std::move(load)) {}
    bool operator()() const
    {
        if (m_load) m_load();
        return true;
    }

private:
    std::function<void()> m_load;
};

// A load half that does nothing and succeeds.
struct NoLoad {
    bool operator()() const { return true; }
};

// An entry over two callables: the load (returning bool; wrap a void one in
// EntryLoadVoid, or use NoLoad) and the unload (an empty one does nothing).
class EntryTemplate final : public Entry {
public:
    EntryTemplate(std::function<bool()> load, std::function<void()> unload)
        : m_load(std::move(load)), m_unload(std::move(unload))
    {}

    // Two member functions of an object that outlives the entry.
    template <class T>
    EntryTemplate(T* object, bool (T::*load)(), void (T::*unload)())
        : m_load([object, load] { return (object->*load)(); }), m_unload([object, unload] { (object->*unload)(); })
    {}
    // ... with a load member that has no result (always succeeds).
    template <class T>
    EntryTemplate(T* object, void (T::*load)(), void (T::*unload)())
        : m_load([object, load] {
              (object->*load)();
              return true;
          }),
          m_unload([object, unload] { (object->*unload)(); })
    {}

    bool Load() override { return m_load ? m_load() : true; }
    void Unload() override
    {
        if (m_unload) m_unload();
    }

private:
    std::function<bool()> m_load;
    std::function<void()> m_unload;
};

class Manager {
public:
    // Results of Load().
    enum LoadResult { kMore = 0, kLoaded = 1, kFailed = 2 };
    // Results of GetState().
    enum State { kUnloaded = 0, kPartial = 1, kComplete = 2, kStepFailed = 3 };

    explicit Manager(std::string name);
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Appends a step and takes the entry. A negative weight counts as 0. A
    // step registered after the list was loaded is loaded by the next
    // Load/LoadAll. A null entry is ignored (and traced).
    void Register(std::unique_ptr<Entry> entry, const char* stepName, float weight = 1.0f);

    // Loads every remaining step; true when all are loaded (an empty list
    // included). See the header comment for what a failure leaves.
    bool LoadAll();
    // Loads the next step: kMore when steps remain, kLoaded when the list is
    // now (or already was) fully loaded, kFailed when the step failed.
    int Load();
    // Unloads every loaded step, last loaded first.
    void Unload();

    // kComplete once every step is loaded; kStepFailed after a failed
    // Load/LoadAll until the next Load, LoadAll or Unload; otherwise
    // kUnloaded (no step loaded) or kPartial.
    int GetState() const;
    // Weighted fraction of the loaded steps, 0..1 (an empty list or one with
    // all weights 0 counts steps instead; an empty list is 1).
    float LoadProgress() const;

    const std::string& GetName() const { return m_name; }
    size_t GetStepCount() const { return m_steps.size(); }
    // The name a step was registered with (index below GetStepCount).
    const std::string& GetStepName(size_t index) const { return m_steps.at(index).name; }
    size_t GetLoadedCount() const { return m_loaded; }

private:
    struct Step {
        std::string name;
        std::unique_ptr<Entry> entry;
        float weight;
    };

    bool LoadNext();

    std::string m_name;
    std::vector<Step> m_steps;
    size_t m_loaded = 0; // steps [0, m_loaded) are loaded
    bool m_failed = false;
};

} // namespace InitList

#pragma once
// Statistics graphs: named channels that subsystems feed with one number per
// frame (frame time, triangles, texture memory...), drawn by registered sinks
// (the on-screen renderer, the CSV file writer).
//
// A channel keeps its last kSampleCount samples in a ring and two summary
// values over them: [0] the mean and [1] the largest sample (the full-scale
// value of a plot). Channels start disabled; a disabled channel still records
// samples, sinks just leave it out of their plots. Creating a channel whose
// name exists (compared exactly) returns another handle to it; it goes away
// when every handle was destroyed.
//
// Main thread only. Sinks are not owned: the registering code keeps each one
// alive until it unregisters it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class StatGraph {
public:
    static constexpr size_t kSampleCount = 50;

    // A channel handle; the default one is invalid, and every operation on
    // an invalid or destroyed handle does nothing (answers false).
    struct Handle {
        uint32_t id = 0;
        bool IsValid() const { return id != 0; }
    };

    struct Channel {
        std::string name;
        bool enabled = false;
        uint32_t colour = 0xFFFFFFFF; // ARGB
        std::vector<float> samples;   // a ring of at most kSampleCount
        size_t oldest = 0;            // index of the oldest sample in the ring
        float summary[2] = {0.0f, 0.0f};
    };

    class Sink {
    public:
        virtual ~Sink() = default;
        // The channels in creation order; `visible` says whether the graphs
        // are shown (a file sink records either way).
        virtual void Draw(const Channel* const* first, const Channel* const* end, bool visible) = 0;
    };

    static Handle ChannelCreate(const char* name);
    // A handle to the channel of that name (compared exactly) without
    // creating it or taking a reference: the invalid handle when there is
    // none. The handle must not be destroyed.
    static Handle ChannelFind(const char* name);
    static void ChannelDestroy(Handle handle);
    static bool ChannelEnabled(Handle handle);
    static void ChannelEnable(Handle handle, bool enable);
    static void ChannelSubmit(Handle handle, float value);
    // The channel record (null for an invalid handle); valid until the next
    // create or destroy.
    static const Channel* ChannelGet(Handle handle);

    static void SetVisible(bool visible);
    static bool IsVisible();

    // Registering a sink twice keeps one registration.
    static void Register(Sink* sink);
    static void Unregister(Sink* sink);
    // Hands every registered sink the channels.
    static void Update();
};

// Measures the time of a block of work (the frame: "frameTotal"). Start and
// Stop do nothing while the block is inactive; a Stop without a Start is
// ignored. The clock returns seconds; the default is the steady clock, tests
// pass their own.
class PerfBlock {
public:
    using Clock = double (*)(void* context);

    explicit PerfBlock(const char* name, Clock clock = nullptr, void* context = nullptr);

    const std::string& GetName() const { return m_name; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    void Start();
    void Stop();
    // Seconds between the last Start and Stop pair; 0 before one completed.
    double GetLastTime() const { return m_lastTime; }

private:
    double Now() const;

    std::string m_name;
    Clock m_clock;
    void* m_context;
    bool m_active = true;
    bool m_running = false;
    double m_startTime = 0.0;
    double m_lastTime = 0.0;
};

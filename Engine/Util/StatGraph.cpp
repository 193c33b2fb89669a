#include "Engine/Util/StatGraph.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// Distinct, readable line colours handed out in creation order.
constexpr uint32_t kPalette[] = {
    0xFFFF4040, 0xFF40FF40, 0xFF4080FF, 0xFFFFFF40, 0xFFFF40FF, 0xFF40FFFF,
    0xFFFF9F40, 0xFFA040FF, 0xFFFFFFFF, 0xFF80FF80, 0xFFFF8080, 0xFF8080FF,
};

// What keeps a channel's summary current at a constant cost per sample.
// The sum is kept in double, where the sum of a few dozen floats of similar
// size is exact, and summed anew from the ring once per lap so rounding can
// never pile up. Samples the running figures cannot follow (not finite, or
// so large that the float mean could overflow) make every submission scan
// the ring while one of them is in it.
struct RunningSummary {
    double sum = 0.0;
    size_t unusual = 0;       // such samples in the ring
    size_t sinceResum = 0;    // submissions since the sum was last summed anew
    size_t largestCount = 0;  // samples in the ring equal to the largest
    size_t zeros = 0;         // zero samples in the ring, and of them
    size_t negativeZeros = 0; // those with the sign bit set
};

struct ChannelEntry {
    uint32_t id;
    int refs;
    std::unique_ptr<StatGraph::Channel> channel; // stable address for sinks
    RunningSummary running;
};

struct StatGraphState {
    std::vector<ChannelEntry> channels; // creation order
    // The channels' ids in the same order, apart so that a look-up (every
    // submission: a few channels a frame) reads one or two cache lines
    // instead of walking the entries. Ids only grow, so creation order is
    // ascending order and a binary search finds one.
    std::vector<uint32_t> ids;
    // Where recently found ids were (by their low bits), checked against
    // `ids` before use, so a channel submitted to every frame is usually
    // found without a search.
    std::array<uint32_t, 16> places{};
    std::vector<StatGraph::Sink*> sinks;
    uint32_t nextId = 1;
    uint32_t created = 0;
    bool visible = false;

    ChannelEntry* Find(StatGraph::Handle handle)
    {
        if (!handle.IsValid()) return nullptr;
        uint32_t& place = places[handle.id % places.size()];
        if (place < ids.size() && ids[place] == handle.id) return &channels[place];
        const auto at = std::lower_bound(ids.begin(), ids.end(), handle.id);
        if (at == ids.end() || *at != handle.id) return nullptr;
        place = static_cast<uint32_t>(at - ids.begin());
        return &channels[place];
    }
};

// The one stat graph of the process.
StatGraphState& State()
{
    static StatGraphState state;
    return state;
}

bool IsUnusual(float v)
{
    return !(std::fabs(v) <= 1e30f); // also true for NaN
}

// The largest sample: the first, in ring storage order, of those that
// compare largest (this decides the sign of a zero; a NaN first sample
// stays, a later NaN is passed over).
float Largest(const std::vector<float>& samples)
{
    float largest = samples.front();
    for (float v : samples) largest = std::max(largest, v);
    return largest;
}

double SumOf(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float v : samples) sum += v;
    return sum;
}

// Sets the running figures from the ring, after a full scan.
void Recount(const StatGraph::Channel& channel, RunningSummary& running)
{
    running.sum = SumOf(channel.samples);
    running.sinceResum = 0;
    running.largestCount = 0;
    running.zeros = 0;
    running.negativeZeros = 0;
    for (float v : channel.samples) {
        if (v == channel.summary[1]) ++running.largestCount;
        if (v == 0.0f) {
            ++running.zeros;
            if (std::signbit(v)) ++running.negativeZeros;
        }
    }
}

// The full scan, used while an unusual sample is in the ring.
void Summarise(StatGraph::Channel& channel)
{
    float sum = 0.0f;
    for (float v : channel.samples) sum += v;
    channel.summary[0] = sum / static_cast<float>(channel.samples.size());
    channel.summary[1] = Largest(channel.samples);
}

// The largest sample found anew, with its copies counted: when the last
// copy of the largest left the ring.
void RescanLargest(const StatGraph::Channel& channel, RunningSummary& running, float& largest)
{
    largest = Largest(channel.samples);
    running.largestCount = static_cast<size_t>(std::count(channel.samples.begin(), channel.samples.end(), largest));
}

// Keeps the summary after `value` went into the ring (pushing out
// `leaving` if it was `full`), every sample in it usual. `count` is the
// samples now in the ring.
[[gnu::always_inline]] inline void KeepSummary(StatGraph::Channel& channel, RunningSummary& running, float value,
                                               float leaving, bool full, uint32_t count)
{
    if (++running.sinceResum >= StatGraph::kSampleCount) [[unlikely]] {
        running.sum = SumOf(channel.samples);
        running.sinceResum = 0;
    } else {
        running.sum += static_cast<double>(value);
        if (full) running.sum -= static_cast<double>(leaving);
    }
    channel.summary[0] = static_cast<float>(running.sum) / static_cast<float>(count);

    // The largest needs a scan only when its last copy left the ring, or
    // when zeros of both signs share the top (the first one in storage
    // order wins).
    if (value == 0.0f) {
        ++running.zeros;
        if (std::signbit(value)) ++running.negativeZeros;
    }
    if (full && leaving == 0.0f) {
        --running.zeros;
        if (std::signbit(leaving)) --running.negativeZeros;
    }
    float& largest = channel.summary[1];
    if (count == 1) [[unlikely]] {
        largest = value;
        running.largestCount = 1;
        return;
    }
    const bool lost = full && leaving == largest;
    if (value > largest) {
        largest = value;
        running.largestCount = 1;
    } else {
        if (value == largest) ++running.largestCount;
        if (lost) --running.largestCount;
    }
    if (running.largestCount == 0) [[unlikely]] {
        RescanLargest(channel, running, largest);
    } else if (largest == 0.0f) {
        if (running.negativeZeros == 0)
            largest = 0.0f;
        else if (running.negativeZeros == running.zeros)
            largest = -0.0f;
        else
            largest = Largest(channel.samples);
    }
}

// A submission to a ring not yet full, or with an unusual sample in it or
// coming.
[[gnu::noinline]] void SubmitOffUsualPath(StatGraph::Channel& channel, RunningSummary& running, float value)
{
    const bool full = channel.samples.size() >= StatGraph::kSampleCount;
    float leaving = 0.0f;
    if (!full) {
        channel.samples.push_back(value);
    } else {
        float& slot = channel.samples[channel.oldest];
        leaving = slot;
        slot = value;
        if (++channel.oldest == StatGraph::kSampleCount) channel.oldest = 0;
    }
    const bool unusualLeft = full && IsUnusual(leaving);
    if (unusualLeft) --running.unusual;
    if (IsUnusual(value)) ++running.unusual;

    if (running.unusual > 0 || unusualLeft) {
        Summarise(channel);
        Recount(channel, running);
        return;
    }
    // At most kSampleCount: counted in 32 bits, converted in one step.
    KeepSummary(channel, running, value, leaving, full, static_cast<uint32_t>(channel.samples.size()));
}

} // namespace

StatGraph::Handle StatGraph::ChannelCreate(const char* name)
{
    StatGraphState& st = State();
    const std::string text = name ? name : "";
    for (ChannelEntry& entry : st.channels) {
        if (entry.channel->name == text) {
            ++entry.refs;
            return Handle{entry.id};
        }
    }
    auto channel = std::make_unique<Channel>();
    channel->name = text;
    channel->colour = kPalette[st.created++ % (sizeof kPalette / sizeof kPalette[0])];
    channel->samples.reserve(kSampleCount);
    const uint32_t id = st.nextId++;
    st.channels.push_back({id, 1, std::move(channel), {}});
    st.ids.push_back(id);
    return Handle{id};
}

StatGraph::Handle StatGraph::ChannelFind(const char* name)
{
    if (!name) return Handle{};
    for (const ChannelEntry& entry : State().channels)
        if (entry.channel->name == name) return Handle{entry.id};
    return Handle{};
}

void StatGraph::ChannelDestroy(Handle handle)
{
    StatGraphState& st = State();
    ChannelEntry* entry = st.Find(handle);
    if (!entry || --entry->refs > 0) return;
    const std::ptrdiff_t index = entry - st.channels.data();
    st.channels.erase(st.channels.begin() + index);
    st.ids.erase(st.ids.begin() + index);
}

bool StatGraph::ChannelEnabled(Handle handle)
{
    const ChannelEntry* entry = State().Find(handle);
    return entry && entry->channel->enabled;
}

void StatGraph::ChannelEnable(Handle handle, bool enable)
{
    if (ChannelEntry* entry = State().Find(handle)) entry->channel->enabled = enable;
}

void StatGraph::ChannelSubmit(Handle handle, float value)
{
    ChannelEntry* entry = State().Find(handle);
    if (!entry) return;
    Channel& channel = *entry->channel;
    RunningSummary& running = entry->running;
    // The usual submission: to a full ring of usual samples, a usual one.
    if (channel.samples.size() < kSampleCount || running.unusual > 0 || IsUnusual(value)) [[unlikely]] {
        SubmitOffUsualPath(channel, running, value);
        return;
    }
    float& slot = channel.samples[channel.oldest];
    const float leaving = slot;
    slot = value;
    if (++channel.oldest == kSampleCount) channel.oldest = 0;
    KeepSummary(channel, running, value, leaving, true, static_cast<uint32_t>(kSampleCount));
}

const StatGraph::Channel* StatGraph::ChannelGet(Handle handle)
{
    const ChannelEntry* entry = State().Find(handle);
    return entry ? entry->channel.get() : nullptr;
}

void StatGraph::SetVisible(bool visible)
{
    State().visible = visible;
}

bool StatGraph::IsVisible()
{
    return State().visible;
}

void StatGraph::Register(Sink* sink)
{
    StatGraphState& st = State();
    if (sink && std::find(st.sinks.begin(), st.sinks.end(), sink) == st.sinks.end()) st.sinks.push_back(sink);
}

void StatGraph::Unregister(Sink* sink)
{
    StatGraphState& st = State();
    st.sinks.erase(std::remove(st.sinks.begin(), st.sinks.end(), sink), st.sinks.end());
}

void StatGraph::Update()
{
    StatGraphState& st = State();
    std::vector<const Channel*> channels;
    channels.reserve(st.channels.size());
    for (const ChannelEntry& entry : st.channels) channels.push_back(entry.channel.get());
    // A sink may unregister itself (or another) while drawing.
    const std::vector<Sink*> sinks = st.sinks;
    for (Sink* sink : sinks) {
        if (std::find(st.sinks.begin(), st.sinks.end(), sink) == st.sinks.end()) continue;
        sink->Draw(channels.data(), channels.data() + channels.size(), st.visible);
    }
}

PerfBlock::PerfBlock(const char* name, Clock clock, void* context)
    : m_name(name ? name : ""), m_clock(clock), m_context(context)
{}

double PerfBlock::Now() const
{
    if (m_clock) return m_clock(m_context);
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void PerfBlock::Start()
{
    if (!m_active) return;
    m_startTime = Now();
    m_running = true;
}

void PerfBlock::Stop()
{
    if (!m_active || !m_running) return;
    m_lastTime = Now() - m_startTime;
    m_running = false;
}

#include "Engine/Util/StatGraph.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

// Distinct, readable line colours handed out in creation order.
constexpr uint32_t kPalette[] = {
    0xFFFF4040, 0xFF40FF40, 0xFF4080FF, 0xFFFFFF40, 0xFFFF40FF, 0xFF40FFFF,
    0xFFFF9F40, 0xFFA040FF, 0xFFFFFFFF, 0xFF80FF80, 0xFFFF8080, 0xFF8080FF,
};

struct ChannelEntry {
    uint32_t id;
    int refs;
    std::unique_ptr<StatGraph::Channel> channel; // stable address for sinks
};

struct StatGraphState {
    std::vector<ChannelEntry> channels; // creation order
    std::vector<StatGraph::Sink*> sinks;
    uint32_t nextId = 1;
    uint32_t created = 0;
    bool visible = false;

    ChannelEntry* Find(StatGraph::Handle handle)
    {
        if (!handle.IsValid()) return nullptr;
        for (ChannelEntry& entry : channels)
            if (entry.id == handle.id) return &entry;
        return nullptr;
    }
};

// The one stat graph of the process.
StatGraphState& State()
{
    static StatGraphState state;
    return state;
}

void Summarise(StatGraph::Channel& channel)
{
    float sum = 0.0f;
    float largest = channel.samples.front();
    for (float v : channel.samples) {
        sum += v;
        largest = std::max(largest, v);
    }
    channel.summary[0] = sum / static_cast<float>(channel.samples.size());
    channel.summary[1] = largest;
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
    st.channels.push_back({id, 1, std::move(channel)});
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
    st.channels.erase(st.channels.begin() + (entry - st.channels.data()));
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
    if (channel.samples.size() < kSampleCount) {
        channel.samples.push_back(value);
    } else {
        channel.samples[channel.oldest] = value;
        channel.oldest = (channel.oldest + 1) % kSampleCount;
    }
    Summarise(channel);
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

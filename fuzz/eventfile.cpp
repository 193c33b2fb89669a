// Animation event files: the bytes as a chunked file holding an EVCT folder,
// read into an event list (Cross/RenderAnim/EventFile.h), every parameter
// resolved by a trigger on a sink with variables (substitution must stay in
// its buffer), then written and read back, which must keep every event and,
// unless a name holds a '.', give the same bytes a second time. Broken
// input may throw Chunky::Exception or ByteStream::Exception; anything else
// (a fatal report, a crash, a leak, a lost event) is a finding.
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFile.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class VariableSink final : public ra::EventSink {
public:
    VariableSink()
    {
        SetVariable(KeyFromName("terraintype"), "mud");
        SetVariable(KeyFromName(""), "empty-name");
    }
    void OnEvent(EventTrigger&, const char*) override {}
    void OnEventAt(EventTrigger&, CallbackList*, bool) override {}
    void Reset() override {}
};

std::vector<uint8_t> WriteList(const EventList& events)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    WriteEventList(chunky, events);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

void ReadList(const uint8_t* data, size_t size, EventList& events)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    Chunky chunky(adapter);
    ReadEventList(chunky, events);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!Inv::Warehouse::IsSetup()) Inv::Warehouse::Setup();
    {
        EventList events;
        try {
            ReadList(data, size, events);
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}

        VariableSink sink;
        for (int32_t i = 0; i < events.GetCount(); ++i) {
            EventTrigger trigger;
            trigger.Init(&sink, events.GetItem(i));
            const ra::EventData& event = *events.GetEvent(i);
            for (int32_t p = 0; p < event.GetParamCount(); ++p) {
                const EventTrigger::Param param = trigger.ResolveParam(event.GetParam(p).name);
                if (!param.text || std::strlen(param.text) >= EventTrigger::kSubstitutionSize) std::abort();
            }
        }

        // What was read must survive its own writer and reader: whole, and
        // unchanged unless a name still holds a '.', which every reading
        // cuts at (a name keeps no extension).
        const std::vector<uint8_t> first = WriteList(events);
        EventList again;
        ReadList(first.data(), first.size(), again);
        if (again.GetCount() != events.GetCount()) std::abort();
        bool dotted = false;
        for (int32_t i = 0; i < events.GetCount(); ++i)
            dotted = dotted || std::strchr(events.GetEvent(i)->GetName(), '.');
        if (!dotted && WriteList(again) != first) std::abort();
    }
    // Every event of this input is unreferenced now.
    Inv::Warehouse::Instance().Flush();
    return 0;
}

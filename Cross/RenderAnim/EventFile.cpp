/*
 * Loads and saves lists of events as chunked files and shares the loaded events through the
 * warehouse. Loading opens the stream, finds the list folder, reads its event chunks one by one
 * and appends whichever object the warehouse holds for each. Saving walks the list and writes the
 * same layout through an atomic file write. Chunk and stream exceptions pass through the
 * chunk-level functions and become a warning and a false result only in LoadEventFile and
 * SaveEventFile.
 */
#include "Cross/RenderAnim/EventFile.h"

#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventList.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Inventory.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kEventListId = Chunky::MakeID("EVCT");
constexpr uint32_t kEventListVersion = 1;
constexpr uint32_t kEventId = Chunky::MakeID("EVNT");
constexpr uint32_t kEventVersion = 3;
constexpr uint32_t kEventWarning = DB_CODE("ART");
constexpr char kEventFolder[] = "art/events/";
constexpr size_t kEventFolderLength = sizeof(kEventFolder) - 1;
// Characters of a stored name or value: the readers' buffers hold one more.
constexpr size_t kMaxEventText = kEventNameSize - 1;
// The least bytes of one stored pair: two empty strings.
constexpr uint64_t kMinPairBytes = 8;

// The output must have room for kEventNameSize characters; the terminator is written even for an
// empty text.
void CopyCut(char* output, const std::string& text)
{
    const size_t n = std::min(text.size(), kMaxEventText);
    std::memcpy(output, text.data(), n);
    output[n] = '\0';
}

// Texts longer than a reader's buffer are stored cut, as a reader would
// read them.
void WriteEventText(ByteStreamAdapter& out, const char* text)
{
    // A null text is still written, as an empty string, so that the pair count stored ahead of the
    // pairs stays true.
    const char* value = text ? text : "";
    out.WriteString(std::string(value, strnlen(value, kMaxEventText)));
}

// "<path>.events" of an event file name; false when it does not fit a path
// buffer.
bool EventFilePath(const char* name, std::string& path)
{
    if (!name) return false;
    if (fs::HasAlias(name)) {
        char alias[FilePath::kMaxPath], folder[FilePath::kMaxPath], file[FilePath::kMaxPath];
        char joined[FilePath::kMaxPath];
        FilePath::SplitPath(name, alias, folder, file, nullptr);
        FilePath::MakePath(joined, alias, folder, file, nullptr);
        path = joined;
    } else {
        // A name without an alias is relative to DATA:, so "art/events/step" gives
        // "DATA:art/events/step.events".
        path = "DATA:";
        path += name;
    }
    path += ".events";
    // Strictly less, because a buffer of kMaxPath characters must also hold the terminating zero.
    return path.size() < FilePath::kMaxPath;
}

// Registers a freshly read event, or takes the one the warehouse holds
// under its name (the first to register a name wins). Unnamed events are
// kept hidden: an event file still fires them.
Inv::Resource* RegisterEvent(std::unique_ptr<ra::EventData> event)
{
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const EventDataTypeInfo& type = EventDataTypeInfo::Instance();
    // Settled before the look-up, so that unnamed events are never matched with one another.
    if (event->GetName()[0] == '\0') return warehouse.AddHiddenResource(std::move(event), type);
    // The event just read is destroyed here, along with its parameters, even if they differ from
    // those of the held one.
    if (Inv::Resource* held = warehouse.FindNamedResource(event->GetName(), type)) return held;
    return warehouse.AddResource(std::move(event), type);
}

} // namespace

// Turns a path into the form events are named by: "DATA:Art\Events\Step.events" becomes
// "art/events/step", and "Sub/Step" becomes "art/events/sub/step". A bare "Step" only becomes
// "step", because nothing marks it as a path. The output needs kEventNameSize characters and is
// left empty for a null or empty name.
void EventFileName(char* output, const char* name)
{
    if (!output) return;
    output[0] = '\0';
    if (!name || !*name) return;

    bool isPath = false;
    const char* text = name;
    if (const char* colon = std::strrchr(text, ':')) {
        text = colon + 1;
        isPath = true;
    }
    if (*text == '/' || *text == '\\') {
        ++text;
        isPath = true;
    }
    std::string result(text, strnlen(text, kMaxEventText));
    for (char& c : result) {
        if (c == '\\') c = '/';
        if (c == '/') isPath = true;
    }
    // An extension alone marks the name as a path: "Step.events" becomes "art/events/step".
    const size_t dot = result.rfind('.');
    if (dot != std::string::npos) {
        result.resize(dot);
        isPath = true;
    }
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // above 127 can be.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Must follow the slash and case changes, or "Art\Events\" would not be recognised and the
    // folder would be added twice. The added folder can make the text too long again, hence the
    // second cut in CopyCut.
    if (isPath && result.compare(0, kEventFolderLength, kEventFolder) != 0) result.insert(0, kEventFolder);
    CopyCut(output, result);
}

bool OpenEventFile(const char* name, ByteStreamProxy& holder, int mode)
{
    // Released first, so that a failed call does not leave the caller with the previous stream.
    holder.Release();
    std::string path;
    if (!EventFilePath(name, path)) return false;
    holder = FilePath::OpenStream(path.c_str(), mode);
    return static_cast<bool>(holder);
}

std::unique_ptr<ra::EventData> ReadEventData(Chunky& chunky)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kEventId, kEventVersion);
    auto event = std::make_unique<ra::EventData>();

    const char* chunkName = header.GetName();
    char name[kEventNameSize];
    if (std::strpbrk(chunkName, "\\/:.")) {
        EventFileName(name, chunkName);
    } else {
        CopyCut(name, chunkName); // a plain name keeps its case
    }
    event->SetName(name);

    ByteStreamAdapter& in = chunky.GetAdapter();
    const int32_t count = in.ReadInt32();
    if (count < 0) Chunky::ThrowBadData("EVENTS -- negative event parameter count");
    // Checked before the loop, so a damaged count is refused at once: at 8 bytes a pair, 80 bytes
    // left in the chunk allow no more than 10 pairs.
    Chunky::CheckFitsInChunk(in, static_cast<uint64_t>(count), kMinPairBytes, "EVENTS -- bad event parameter count");
    char paramName[kEventNameSize];
    char value[kEventNameSize];
    for (int32_t i = 0; i < count; ++i) {
        in.ReadString(paramName, sizeof(paramName));
        in.ReadString(value, sizeof(value));
        // The file may hold the pairs in any order, as AddParam sorts them; pairs of the same name
        // keep their file order.
        event->AddParam(paramName, value);
    }
    chunky.PopChunk();
    return event;
}

void WriteEventData(Chunky& chunky, const ra::EventData& event)
{
    const char* name = event.GetName();
    chunky.WriteDataChunk(kEventId, kEventVersion, std::string(name, strnlen(name, kMaxEventText)).c_str());
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<int32_t>(event.GetParamCount()));
    for (int32_t i = 0; i < event.GetParamCount(); ++i) {
        WriteEventText(out, event.GetParamName(i));
        WriteEventText(out, event.GetParamValueText(i));
    }
    chunky.PopChunk();
}

// Replaces the list's contents. An exception midway leaves the events read so far in the list.
void ReadEventList(Chunky& chunky, EventList& events)
{
    events.Clear();
    // An empty list is stored as no folder at all.
    if (!chunky.ScanNextChunk(Chunky::Type_Folder, kEventListId)) return;
    chunky.ReadFolderChunk(kEventListId, kEventListVersion);
    Chunky::ChunkHeader header;
    while (chunky.PeekNextChunk(header)) {
        if (header.GetType() != Chunky::Type_Data || header.GetID() != kEventId) continue;
        if (Inv::Resource* event = RegisterEvent(ReadEventData(chunky))) events.PushBack(event);
    }
    chunky.PopChunk();
}

void WriteEventList(Chunky& chunky, const EventList& events)
{
    if (events.IsEmpty()) return;
    chunky.WriteFolderChunk(kEventListId, kEventListVersion, "");
    for (int32_t i = 0; i < events.GetCount(); ++i) {
        // Null entries can be skipped freely because the folder stores no event count.
        if (const ra::EventData* event = events.GetEvent(i)) WriteEventData(chunky, *event);
    }
    chunky.PopChunk();
}

// A file without an event list counts as loaded and gives an empty list. On failure the list is
// not reset: it keeps its old contents if the file did not open, or the events read before the
// error.
bool LoadEventFile(const char* name, const char* context, EventList& events)
{
    ByteStreamProxy holder;
    bool loaded = false;
    if (OpenEventFile(name, holder, FilePath::Mode_Read)) {
        try {
            ByteStreamAdapter adapter(holder.Get());
            Chunky chunky(adapter);
            ReadEventList(chunky, events);
            // Reached only when the whole list was read, so an exception leaves the result false.
            loaded = true;
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}
    }
    if (!loaded)
        dbWarningf(kEventWarning, "EVENTS -- '%s': Unable to load event '%s'!", context ? context : "",
                   name ? name : "");
    return loaded;
}

bool SaveEventFile(const char* name, const EventList& events)
{
    std::string path;
    bool saved = false;
    if (EventFilePath(name, path)) {
        try {
            // The adapter and the chunk writer live only inside the callback, so both are gone
            // before WriteFile carries on with the stream. An exception skips the assignment and
            // saved stays false.
            saved = AtomicWrite::WriteFile(path.c_str(), [&](ByteStream& stream) {
                        ByteStreamAdapter adapter(stream);
                        Chunky chunky(adapter);
                        WriteEventList(chunky, events);
                        return true;
                    }).Ok();
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}
    }
    if (!saved) dbWarningf(kEventWarning, "EVENTS -- '%s': Unable to save!", name ? name : "");
    return saved;
}

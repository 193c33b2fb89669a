/*
 * Reads and writes the blueprint stream of a render model in a current and a legacy form. The file
 * functions open or save through ReadModelChunkFile and WriteModelChunkFile and hand over a
 * callback, which walks the "MXBP" folder and passes each child to the reader of its chunk. Both
 * forms share the event, clause, condition, modifier and footprint code and differ in anims,
 * motions and actions. Everything lands in one RenderModel passed by reference, which later
 * children use to resolve what earlier ones stored, so the write order matters.
 */
#include "Cross/RenderAnim/BlueprintFile.h"

#include "Cross/RenderAnim/ActionChunks.h"
#include "Cross/RenderAnim/AnimChunks.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/EventFile.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/ModelChunkFile.h"
#include "Cross/RenderAnim/MotionChunks.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

// Both forms use this same folder id and version, so the folder header does not tell them apart;
// the caller has to pick the matching reader.
constexpr uint32_t kBlueprintId = Chunky::MakeID("MXBP");
constexpr uint32_t kBlueprintVersion = 4;
constexpr uint32_t kFootprintId = Chunky::MakeID("SEUI");
constexpr uint32_t kFootprintVersion = 3;
constexpr uint32_t kBlueprintAnimId = Chunky::MakeID("ANIM");
constexpr uint32_t kBlueprintEventsId = Chunky::MakeID("EVCT");
constexpr uint32_t kBlueprintClausesId = Chunky::MakeID("CLST");
constexpr uint32_t kBlueprintConditionsId = Chunky::MakeID("CONL");
constexpr uint32_t kBlueprintModifiersId = Chunky::MakeID("MODL");
constexpr uint32_t kBlueprintMotionsId = Chunky::MakeID("MTRE");
// Actions have two ids: "ACTS" is a data chunk in the current form, "ACTR" a folder in the legacy
// one.
constexpr uint32_t kBlueprintActionsId = Chunky::MakeID("ACTS");
constexpr uint32_t kBlueprintActionFolderId = Chunky::MakeID("ACTR");

void ReadFootprintVector(ByteStreamAdapter& in, Math::Vector3f& v)
{
    // Separate statements fix the order x, y, z. As arguments of a single call, the reads could
    // run in any order.
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
}

void WriteFootprintVector(ByteStreamAdapter& out, const Math::Vector3f& v)
{
    out.Write(v.x);
    out.Write(v.y);
    out.Write(v.z);
}

// The children both forms read alike; false for the others.
bool ReadSharedBlueprintChild(Chunky& chunky, const Chunky::ChunkHeader& child, RenderModel& model)
{
    // Id and chunk type must both match. A data chunk with the id "EVCT", for example, is not read
    // as an event list.
    const bool folder = child.GetType() == Chunky::Type_Folder;
    const uint32_t id = child.GetID();
    if (folder && id == kBlueprintEventsId) {
        ReadEventList(chunky, model.GetEvents());
    } else if (folder && id == kBlueprintClausesId) {
        ReadClauseList(chunky, model.GetClauseList());
    } else if (folder && id == kBlueprintConditionsId) {
        ReadConditionList(chunky, model);
    } else if (folder && id == kBlueprintModifiersId) {
        ReadModifierList(chunky, model.GetModifierList());
    } else if (!folder && id == kFootprintId) {
        ReadFootprint(chunky, model);
    } else {
        // Nothing has been read from the chunk here, so the caller can still try the ids of its
        // own form.
        return false;
    }
    return true;
}

// The lists after the anims, up to the motions, as both forms write them.
void WriteBlueprintLists(Chunky& chunky, const RenderModel& model)
{
    // These calls set the order in the file. Motions go last because they refer to the events,
    // clauses, conditions and modifiers before them.
    WriteEventList(chunky, model.GetEvents());
    WriteClauseList(chunky, model.GetClauseList());
    WriteConditionList(chunky, model.GetConditionList());
    WriteModifierList(chunky, model.GetModifierList());
    WriteMotionTree(chunky, model.GetMotionTree());
}

// Reads or writes a whole blueprint file; false after the trace.
bool ReadBlueprintFile(const char* streamName, const std::function<bool(Chunky&)>& read)
{
    // Two results are kept apart: ok is the callback's verdict on the content, while
    // ReadModelChunkFile reports trouble with the file itself and fills reason.
    bool ok = false;
    std::string reason;
    if (!ReadModelChunkFile(
            streamName, [&](Chunky& chunky) { ok = read(chunky); }, reason)) {
        dbTracef("RENDER ANIM -- '%s': %s", streamName ? streamName : "", reason.c_str());
        return false;
    }
    // No trace for a false verdict, because the chunk readers have already warned about the
    // reference that failed.
    return ok;
}

bool WriteBlueprintFile(const char* path, const std::function<void(Chunky&)>& write)
{
    std::string reason;
    const bool written = WriteModelChunkFile(path, write, reason);
    if (!written) dbTracef("RENDER ANIM -- '%s': %s", path ? path : "", reason.c_str());
    return written;
}

// One child of the folder at the reader's position; false when it fails
// the blueprint.
bool ReadBlueprintChild(Chunky& chunky, const Chunky::ChunkHeader& child, RenderModel& model)
{
    const bool folder = child.GetType() == Chunky::Type_Folder;
    const uint32_t id = child.GetID();
    // The shared children cannot fail the blueprint; only anims, motions and actions below can.
    if (ReadSharedBlueprintChild(chunky, child, model)) return true;
    if (folder && id == kBlueprintAnimId) {
        std::unique_ptr<AnimListEntry> entry = ReadAnimFolder(chunky, model);
        if (!entry) return false;
        // The list is made with the first anim, so a blueprint without any adds no list to the
        // model.
        if (!model.GetAnimList()) model.SetAnimList(std::make_unique<AnimList>(model));
        model.GetAnimList()->Add(std::move(entry), true);
    } else if (folder && id == kBlueprintMotionsId) {
        return ReadMotionTreeStrict(chunky, model);
    } else if (!folder && id == kBlueprintActionsId) {
        return ReadActionSet(chunky, model);
    }
    // An unknown child also ends here, unread. True keeps the loop going, and the next peek moves
    // on to the chunk after it.
    return true;
}

// The same for the legacy form, which nothing but the file library's
// exceptions fails.
void ReadLegacyBlueprintChild(Chunky& chunky, const Chunky::ChunkHeader& child, RenderModel& model)
{
    const bool folder = child.GetType() == Chunky::Type_Folder;
    const uint32_t id = child.GetID();
    if (ReadSharedBlueprintChild(chunky, child, model)) return;
    if (folder && id == kBlueprintAnimId) {
        std::unique_ptr<AnimListEntry> entry = ReadLegacyAnim(chunky, model);
        // Unlike the strict reader, a missing entry only leaves this anim out and the remaining
        // children are still read.
        if (!entry) return;
        // The legacy form needs an AnimListGeneric where the current form makes an AnimList.
        if (!model.GetAnimList()) model.SetAnimList(std::make_unique<AnimListGeneric>(model));
        model.GetAnimList()->Add(std::move(entry), true);
    } else if (folder && id == kBlueprintMotionsId) {
        // The tolerant motion reader; the current form calls ReadMotionTreeStrict here and passes
        // its result on.
        ReadMotionTree(chunky, model);
    } else if (folder && id == kBlueprintActionFolderId) {
        ReadActionFolder(chunky, model);
    }
}

} // namespace

void ReadFootprint(Chunky& chunky, RenderModel& model)
{
    // The version passed is the newest one understood; the returned header holds the version
    // actually in the file, which decides below whether a box follows.
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kFootprintId, kFootprintVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // Stored as a signed 32-bit value; the cast keeps the bit pattern, and WriteFootprint casts
    // back the same way.
    model.SetFlag(static_cast<uint32_t>(in.ReadInt32()));
    float footprint[4];
    for (float& value : footprint) value = in.ReadFloat();
    model.SetFootprint(footprint);
    // Up to version 2 the data ends after 4 + 4 x 4 = 20 bytes. Version 3 adds 15 floats, 60
    // bytes, for 80 in all. Reading the box from an older chunk would run past its end.
    if (header.GetVersion() >= 3) {
        MathPrim::OBBf box;
        ReadFootprintVector(in, box.centre);
        ReadFootprintVector(in, box.extents);
        for (Math::Vector3f& axis : box.axis) ReadFootprintVector(in, axis);
        model.SetBox(box);
    }
    chunky.PopChunk();
}

void WriteFootprint(Chunky& chunky, const RenderModel& model)
{
    // Always writes the newest version, box included, so a model read from an older chunk gains a
    // box when saved. The field order must mirror ReadFootprint, as the values carry no tags.
    chunky.WriteDataChunk(kFootprintId, kFootprintVersion, nullptr);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<int32_t>(model.GetFlag()));
    for (int i = 0; i < 4; ++i) out.Write(model.GetFootprint()[i]);
    const MathPrim::OBBf& box = model.GetBox();
    WriteFootprintVector(out, box.centre);
    WriteFootprintVector(out, box.extents);
    for (const Math::Vector3f& axis : box.axis) WriteFootprintVector(out, axis);
    chunky.PopChunk();
}

bool ReadModelBlueprintChunks(Chunky& chunky, RenderModel& model)
{
    chunky.ReadFolderChunk(kBlueprintId, kBlueprintVersion);
    Chunky::ChunkHeader child;
    // Peeking leaves the reader at the child's header, so the chunk's own reader can open it and
    // check id and version itself.
    while (chunky.PeekNextChunk(child))
        if (!ReadBlueprintChild(chunky, child, model)) return false; // the caller drops the model
    chunky.PopChunk();
    return true;
}

void WriteModelBlueprintChunks(Chunky& chunky, const RenderModel& model)
{
    chunky.WriteFolderChunk(kBlueprintId, kBlueprintVersion, nullptr);
    // The call order is the file order, and reading resolves references in a single pass: actions
    // written before motions would name motions that are not there yet.
    WriteCrossReferencedAnims(chunky, model);
    WriteBlueprintLists(chunky, model);
    WriteActionSet(chunky, model.GetActionList());
    WriteFootprint(chunky, model);
    chunky.PopChunk();
}

bool ReadLegacyBlueprintChunks(Chunky& chunky, RenderModel& model)
{
    chunky.ReadFolderChunk(kBlueprintId, kBlueprintVersion);
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) ReadLegacyBlueprintChild(chunky, child, model);
    chunky.PopChunk();
    // True whenever it is reached: children report no failure in this form, and a broken file
    // leaves through the file library's exceptions instead.
    return true;
}

void WriteLegacyBlueprintChunks(Chunky& chunky, const RenderModel& model)
{
    chunky.WriteFolderChunk(kBlueprintId, kBlueprintVersion, nullptr);
    WriteCrossReferencedLegacyAnims(chunky, model);
    WriteBlueprintLists(chunky, model);
    // Besides the anims, this is the one step that differs from the current form: actions go out
    // as a folder rather than a data chunk.
    WriteActionFolder(chunky, model.GetActionList());
    WriteFootprint(chunky, model);
    chunky.PopChunk();
}

bool ReadModelBlueprint(const char* streamName, RenderModel& model)
{
    return ReadBlueprintFile(streamName, [&](Chunky& chunky) { return ReadModelBlueprintChunks(chunky, model); });
}

bool WriteModelBlueprint(const char* path, const RenderModel& model, bool burnInfo)
{
    return WriteBlueprintFile(path, [&](Chunky& chunky) {
        // Written before the "MXBP" folder is opened, so the burn info stands beside it at the top
        // level and not among its children.
        if (burnInfo) ChunkyReservedTypes::WriteBurnInfoChunk(chunky);
        WriteModelBlueprintChunks(chunky, model);
    });
}

bool ReadLegacyBlueprint(const char* streamName, RenderModel& model)
{
    return ReadBlueprintFile(streamName, [&](Chunky& chunky) { return ReadLegacyBlueprintChunks(chunky, model); });
}

bool WriteLegacyBlueprint(const char* path, const RenderModel& model)
{
    return WriteBlueprintFile(path, [&](Chunky& chunky) { WriteLegacyBlueprintChunks(chunky, model); });
}

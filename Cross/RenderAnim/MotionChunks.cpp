/*
 * Loads and saves a model's modifiers and motions as nested chunks: a motion list holds an
 * optional modifier list and then a motion tree, which holds one data chunk per motion. Names are
 * looked up in the model while reading, so modifiers, anims and events must be present before the
 * motions that use them, while child names wait for ResolveChildren after the last motion. The
 * tolerant path warns and carries on; the strict one stops at the first missing anim, event or
 * modifier. Actions hold motion pointers, so replacing a tree happens under an ActionMotionRelink.
 */
#include "Cross/RenderAnim/MotionChunks.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/ChunkNames.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/ModelChunkFile.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Util/Dictionary.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMotionListId = Chunky::MakeID("ERML");
constexpr uint32_t kMotionListVersion = 1;
constexpr uint32_t kModifierListId = Chunky::MakeID("MODL");
constexpr uint32_t kModifierListVersion = 1;
constexpr uint32_t kModifierId = Chunky::MakeID("MODF");
constexpr uint32_t kModifierVersion = 2;
constexpr uint32_t kMotionTreeId = Chunky::MakeID("MTRE");
constexpr uint32_t kMotionTreeVersion = 3;
constexpr uint32_t kMotionId = Chunky::MakeID("MTON");
// WriteMotion stores this number and ReadMotionChunk branches on the one it finds, so a change to
// the record's layout needs a higher number here and a version test there.
constexpr uint32_t kMotionVersion = 4;
constexpr uint32_t kObsoleteMotionFolderId = Chunky::MakeID("MOTN");
constexpr uint32_t kObsoleteMotionFolderVersion = 2;
constexpr uint32_t kObsoleteMotionId = Chunky::MakeID("MDAT");
constexpr uint32_t kObsoleteMotionVersion = 5;
constexpr uint32_t kMotionWarning = DB_CODE("ANIM");
constexpr uint32_t kMotionEventWarning = DB_CODE("ART");
constexpr uint32_t kMotionAnimsWarning = DB_CODE("MTAN");
constexpr char kMissingAnimSource[] = "MOTION_ERROR - ";

// The least bytes of one stored entry: a name (an empty string), plus a
// float for children and events.
constexpr uint64_t kMinNameBytes = 4;
constexpr uint64_t kMinNameAndFloatBytes = 8;

int32_t ReadMotionCount(ByteStreamAdapter& in, uint64_t minBytes)
{
    // The least entry size ties the count to the bytes left in the chunk: 100 children need at
    // least 100 x 8 = 800 bytes.
    return static_cast<int32_t>(Chunky::ReadCount(in, minBytes, "MTRE: entries past the end of the chunk"));
}

// Taking the setter as a member pointer lets all four ranges share this reader.
void ReadMotionRange(ByteStreamAdapter& in, void (Motion::*set)(float, float), Motion& motion)
{
    const float a = in.ReadFloat();
    const float b = in.ReadFloat();
    (motion.*set)(a, b); // the setters order the pair
}

void WriteMotionRange(ByteStreamAdapter& out, const MotionRange& range)
{
    out.Write(range.min);
    out.Write(range.max);
}

// The warnings of a reference the model lacks; the event one carries its
// own prefix.
void WarnMissing(const RenderModel& model, const char* what, Dictionary::Key name, const Motion& motion)
{
    dbWarningf(kMotionWarning, "'%s': %s '%s' referenced in motion '%s' is missing!", model.GetName(), what,
               ChunkKeyText(name), ChunkKeyText(motion.GetName()));
}

void WarnMissingEvent(const RenderModel& model, Dictionary::Key name, const Motion& motion)
{
    dbWarningf(kMotionEventWarning, "EVENTS -- '%s': Event '%s' referenced in motion '%s' is missing!", model.GetName(),
               ChunkKeyText(name), ChunkKeyText(motion.GetName()));
}

AnimList& MotionAnimList(RenderModel& model)
{
    // Creates the list on first need, so even a model without one can be searched and can take
    // placeholders.
    if (!model.GetAnimList()) model.SetAnimList(std::make_unique<AnimList>(model));
    return *model.GetAnimList();
}

// The anims of a motion record: false (strict) at the first missing one;
// the tolerant reader gives a missing one a placeholder (makePlaceholder) or
// skips it.
bool ReadMotionAnims(ByteStreamAdapter& in, RenderModel& model, Motion& motion, bool strict, bool makePlaceholder,
                     bool dropFloat)
{
    AnimList& anims = MotionAnimList(model);
    // An anim entry takes at least 4 bytes, or 8 when a float follows the name.
    const int32_t count = ReadMotionCount(in, dropFloat ? kMinNameAndFloatBytes : kMinNameBytes);
    for (int32_t i = 0; i < count; ++i) {
        const Dictionary::Key name = ReadChunkNameKey(in);
        // The value is not used, but it has to be consumed or the next name would be read from the
        // wrong place.
        if (dropFloat) in.ReadFloat();
        const int32_t found = anims.FindByName(name.value);
        if (found >= 0) {
            motion.AddAnim(&anims.GetEntry(found));
            continue;
        }
        WarnMissing(model, "Animation", name, motion);
        // The anims added before this one stay on the motion.
        if (strict) return false;
        if (!makePlaceholder) continue;
        // The source text names the motion that asked, so for "walk" the placeholder carries
        // "MOTION_ERROR - walk".
        const std::string source = std::string(kMissingAnimSource) + ChunkKeyText(motion.GetName());
        const int32_t placeholder = anims.AddEmpty(ChunkKeyText(name), source.c_str());
        // AddEmpty can report failure with a negative index; the motion then goes without this
        // anim.
        if (placeholder >= 0) motion.AddAnim(&anims.GetEntry(placeholder));
    }
    return true;
}

// Stores names and weights only, because a child's own chunk may come later in the tree.
// ResolveChildren links them at the end.
void ReadMotionChildren(ByteStreamAdapter& in, Motion& motion)
{
    const int32_t count = ReadMotionCount(in, kMinNameAndFloatBytes);
    for (int32_t i = 0; i < count; ++i) {
        // The name is read in a statement of its own. As two arguments of one call, name and
        // weight could be read in either order.
        const Dictionary::Key name = ReadChunkNameKey(in);
        motion.AddChildByName(name, in.ReadFloat());
    }
}

// Events are added in stored order, and FireEvents needs that order to ascend. Of the motion
// readers, only ReadObsoleteMotion sorts afterwards.
bool ReadMotionEvents(ByteStreamAdapter& in, const RenderModel& model, Motion& motion, bool strict)
{
    const EventList& events = model.GetEvents();
    const int32_t count = ReadMotionCount(in, kMinNameAndFloatBytes);
    for (int32_t i = 0; i < count; ++i) {
        const Dictionary::Key name = ReadChunkNameKey(in);
        const float time = in.ReadFloat();
        const int32_t found = events.Find(name);
        if (found >= 0) {
            motion.AddEvent(events.GetItem(found), time);
            continue;
        }
        WarnMissingEvent(model, name, motion);
        // The tolerant reader drops just this event and goes on with the next.
        if (strict) return false;
    }
    return true;
}

// The has-modifier flag and the name; attaching comes after the ranges, so
// an absolute modifier clears them.
bool ReadMotionModifier(ByteStreamAdapter& in, const RenderModel& model, Motion& motion, bool strict)
{
    // A zero flag means that no name follows, so nothing more may be read.
    if (in.ReadUInt8() == 0) return true;
    const Dictionary::Key name = ReadChunkNameKey(in);
    const ra::ModifierList& modifiers = model.GetModifierList();
    const int32_t found = modifiers.FindIndex(name);
    if (found >= 0) {
        motion.SetModifier(modifiers.Get(found));
        return true;
    }
    WarnMissing(model, "Modifier", name, motion);
    // The tolerant reader counts this as success and attaches nothing.
    return !strict;
}

bool ReadMotionChunk(Chunky& chunky, RenderModel& model, bool strict)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kMotionId, kMotionVersion);
    const uint32_t version = header.GetVersion();
    ByteStreamAdapter& in = chunky.GetAdapter();
    // If the tree hands back a motion that already has content, the anims, children and events
    // read here are appended to it, while the flags and ranges present in the record are
    // overwritten.
    Motion& motion = model.GetMotionTree().GetOrCreate(ChunkHeaderKey(header));
    bool ok = ReadMotionAnims(in, model, motion, strict, true, false);
    if (ok) {
        ReadMotionChildren(in, motion);
        motion.SetRechooseOnLoop(in.ReadUInt8() != 0);
        ok = ReadMotionEvents(in, model, motion, strict);
    }
    if (ok) {
        // The reads follow the file layout and must match WriteMotion field by field. A version 1
        // record holds the mode, two ranges, an unused float and the transition-out, then goes
        // straight to the modifier flag. Version 4 lacks the unused float but adds two ranges and
        // two flag bytes before that flag.
        motion.SetLoopingMode(in.ReadInt32());
        ReadMotionRange(in, &Motion::SetStartDelay, motion);
        ReadMotionRange(in, &Motion::SetLoopDelay, motion);
        if (version <= 3) in.ReadFloat(); // a value no reader uses
        motion.SetTransitionOut(in.ReadFloat());
        // A field the record is too old to hold keeps the motion's present value, which for a new
        // motion means ranges of 0 to 0 and both flags off.
        if (version >= 2) {
            ReadMotionRange(in, &Motion::SetStartOffset, motion);
            ReadMotionRange(in, &Motion::SetExitDelay, motion);
        }
        if (version >= 3) motion.SetIgnoreExitDelays(in.ReadUInt8() != 0);
        if (version >= 4) motion.SetIgnoreTransitions(in.ReadUInt8() != 0);
        ok = ReadMotionModifier(in, model, motion, strict);
    }
    // Reached after a failed read too, with the rest of the record unread, so the data chunk is
    // closed either way.
    chunky.PopChunk();
    // Waits until events and modifier are in place, since the check looks at both. Children just
    // read are still names here and add nothing to the total duration it uses.
    if (ok) CheckMotion(model, motion);
    return ok;
}

// Reads the older record, always tolerantly, and skips missing anims without making placeholders.
// Version 1 has a float after each anim name and no children. Versions 1 and 2 describe the
// modifier inline, later ones refer to it by name. Version 4 has no float before the
// transition-out but a byte after it.
void ReadObsoleteMotion(Chunky& chunky, RenderModel& model)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kObsoleteMotionId, kObsoleteMotionVersion);
    const uint32_t version = header.GetVersion();
    ByteStreamAdapter& in = chunky.GetAdapter();
    const Dictionary::Key name = ChunkHeaderKey(header);
    Motion& motion = model.GetMotionTree().GetOrCreate(name);
    ReadMotionAnims(in, model, motion, false, false, version == 1);
    // In this record the flag comes before the children; in a current motion chunk it comes after
    // them.
    motion.SetRechooseOnLoop(in.ReadUInt8() != 0);
    if (version >= 2) ReadMotionChildren(in, motion);
    ReadMotionEvents(in, model, motion, false);
    motion.SetLoopingMode(in.ReadInt32());
    ReadMotionRange(in, &Motion::SetStartDelay, motion);
    ReadMotionRange(in, &Motion::SetLoopDelay, motion);
    if (version != 4) in.ReadFloat();
    motion.SetTransitionOut(in.ReadFloat());
    if (version == 4) in.ReadUInt8();
    if (version >= 3) ReadMotionModifier(in, model, motion, false);
    // The short circuit matters: the integer exists only in versions 1 and 2, so it must not be
    // read from later ones.
    if (version <= 2 && in.ReadInt32() > 0) {
        // The old inline modifier, under the motion's name; its flag says
        // "absolute".
        char variable[kChunkNameSize];
        in.ReadString(variable, sizeof(variable));
        const int32_t absolute = in.ReadInt32();
        const float scale = in.ReadFloat();
        // A modifier already listed under the motion's name is reused, and its variable, scale and
        // mode are replaced.
        Modifier& modifier = model.GetModifierList().FindOrAdd(name);
        modifier.SetVariable(KeyFromName(variable));
        modifier.SetScale(scale);
        modifier.SetMode(absolute == 0 ? ModifierMode_Scaled : ModifierMode_Absolute);
        // Attached after the mode is set, because SetModifier checks the mode to decide whether to
        // zero the delays read above.
        motion.SetModifier(&modifier);
    }
    // Sorting comes before CheckMotion, which takes event 0 as the earliest.
    motion.SortEvents();
    chunky.PopChunk();
    CheckMotion(model, motion);
}

// Actions point at motions: while a tree is replaced, each action's motion
// entries are kept by name and linked again to the new motions when the
// reading ends (also when it fails or throws), an entry whose motion is gone
// dropped, so no action is left pointing at a destroyed motion.
class ActionMotionRelink {
public:
    explicit ActionMotionRelink(RenderModel& model) : m_model(model)
    {
        // The names are taken from the live motions, so the object must be constructed before the
        // tree is cleared.
        const ActionSlotList& actions = model.GetActionList();
        m_entries.resize(static_cast<size_t>(actions.GetCount()));
        for (int32_t a = 0; a < actions.GetCount(); ++a) {
            const ActionSlot& action = *actions.Get(a);
            for (int32_t m = 0; m < action.GetMotionCount(); ++m) {
                const Motion* motion = action.GetMotion(m);
                // An entry without a motion is recorded as such, so the destructor can tell it
                // from one whose motion has disappeared.
                m_entries[static_cast<size_t>(a)].push_back(Entry{motion ? motion->GetName() : Dictionary::Key::INVALID,
                                                                  motion != nullptr, action.GetMotionConditionType(m),
                                                                  action.GetMotionCondition(m)});
            }
        }
    }
    ~ActionMotionRelink()
    {
        const ActionSlotList& actions = m_model.GetActionList();
        const MotionTree& tree = m_model.GetMotionTree();
        // Bounded by both counts, in case the number of actions changed while the tree was read.
        for (int32_t a = 0; a < actions.GetCount() && static_cast<size_t>(a) < m_entries.size(); ++a) {
            ActionSlot& action = *actions.Get(a);
            // Drops the old pointers first, since the entries are added again from the start in
            // their saved order.
            action.ClearMotions();
            for (const Entry& entry : m_entries[static_cast<size_t>(a)]) {
                // An entry that had no motion is put back as null; one whose name is not found
                // matches neither line below and is dropped. With "run" gone, the entries walk,
                // null, run become walk, null.
                const int32_t found = entry.hadMotion ? tree.Find(entry.name) : -1;
                if (!entry.hadMotion) action.AddMotion(nullptr, entry.type, entry.condition);
                if (found >= 0) action.AddMotion(tree.Get(found), entry.type, entry.condition);
            }
        }
    }
    ActionMotionRelink(const ActionMotionRelink&) = delete;
    ActionMotionRelink& operator=(const ActionMotionRelink&) = delete;

private:
    struct Entry {
        Dictionary::Key name;
        bool hadMotion;
        int32_t type;
        // Borrowed, not owned: it has to stay valid until the destructor hands it back to the
        // action.
        const ra::Condition* condition;
    };
    RenderModel& m_model;
    // The outer index is the action's index at construction, the inner one the entry's position
    // within that action.
    std::vector<std::vector<Entry>> m_entries;
};

// The tolerant tree inside its open folder; the caller keeps the actions
// linked.
void ReadMotionTreeBody(Chunky& chunky, RenderModel& model)
{
    // From here until the caller's ActionMotionRelink is destroyed, the actions' motion pointers
    // must not be followed.
    model.GetMotionTree().Clear();
    bool obsoleteWarned = false;
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        // Old folders and current motion chunks may stand side by side in one tree; both add to
        // the same motions.
        if (child.GetType() == Chunky::Type_Folder && child.GetID() == kObsoleteMotionFolderId) {
            ReadObsoleteMotionFolder(chunky, model);
            if (!obsoleteWarned)
                dbWarningf(kMotionWarning, "'%s': Obsolete motion tree detected, please resave in the OE!",
                           model.GetName());
            // Limits the message to one per tree, however many old folders it holds.
            obsoleteWarned = true;
        } else if (child.GetType() == Chunky::Type_Data && child.GetID() == kMotionId) {
            ReadMotion(chunky, model);
        }
    }
    // Closes the folder that the caller opened, so callers must not pop it again.
    chunky.PopChunk();
    // Only now are all motions present, so a parent stored ahead of its child can be linked too.
    model.GetMotionTree().ResolveChildren();
}

} // namespace

// Only warns and changes nothing. It expects the events in ascending order, because it looks at
// the first one alone.
void CheckMotion(const RenderModel& model, const Motion& motion)
{
    const char* motionName = ChunkKeyText(motion.GetName());
    if (motion.GetAnimCount() >= 2) {
        dbWarningf(kMotionAnimsWarning, "'%s': Motion '%s' has more than one animation:", model.GetName(), motionName);
        for (int32_t i = 0; i < motion.GetAnimCount(); ++i) {
            // An entry without an anim is still listed, with an empty name, so the lines match the
            // anim count.
            const Anim* anim = motion.GetAnim(i) ? motion.GetAnim(i)->GetAnim() : nullptr;
            dbWarningf(kMotionAnimsWarning, "'%s': Animation: %s", model.GetName(), anim ? anim->GetName() : "");
        }
    }
    const Modifier* modifier = motion.GetModifier();
    // Warns when the first event lies in the first quarter of the total duration: with 2.0 the
    // limit is 0.5, so an event at 0.3 is reported and one at 0.6 is not.
    if (modifier && modifier->GetMode() == ModifierMode_Absolute && !motion.GetIgnoreTransitions() &&
        motion.GetEventCount() > 0 && motion.GetTotalDuration() * 0.25f > motion.GetEventTime(0))
        dbWarningf(kMotionEventWarning,
                   "'%s': WARNING -- Motion '%s' has an absolute modifier, has events, and does not ignore "
                   "transitions -- it may skip events!",
                   model.GetName(), motionName);
}

void ReadModifier(Chunky& chunky, ra::ModifierList& modifiers)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kModifierId, kModifierVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // A name already in the list is updated in place, so motions that point at that modifier stay
    // valid.
    Modifier& modifier = modifiers.FindOrAdd(ChunkHeaderKey(header));
    modifier.SetVariable(ReadChunkNameKey(in));
    modifier.SetMode(in.ReadInt32());
    modifier.SetScale(in.ReadFloat());
    // Version 1 records end before this value; a new modifier then keeps its default of 0.0.
    if (header.GetVersion() >= 2) modifier.SetDefault(in.ReadFloat());
    chunky.PopChunk();
}

void WriteModifier(Chunky& chunky, const ra::ModifierList& modifiers, int32_t index)
{
    const Modifier& modifier = *modifiers.Get(index);
    chunky.WriteDataChunk(kModifierId, kModifierVersion, ChunkKeyText(modifier.GetName()));
    ByteStreamAdapter& out = chunky.GetAdapter();
    // The fields go out in the order ReadModifier takes them, and the modifier's own name travels
    // in the chunk header.
    out.WriteString(ChunkKeyText(modifier.GetVariable()));
    out.Write(modifier.GetMode());
    out.Write(modifier.GetScale());
    out.Write(modifier.GetDefault());
    chunky.PopChunk();
}

// Adds to the list as it stands. A caller that wants only the stored modifiers clears it first, as
// ReadMotionList does.
void ReadModifierList(Chunky& chunky, ra::ModifierList& modifiers)
{
    // The writers leave an empty list out.
    if (!chunky.ScanNextChunk(Chunky::Type_Folder, kModifierListId)) return;
    chunky.ReadFolderChunk(kModifierListId, kModifierListVersion);
    while (chunky.ScanNextChunk(Chunky::Type_Data, kModifierId)) ReadModifier(chunky, modifiers);
    chunky.PopChunk();
}

void WriteModifierList(Chunky& chunky, const ra::ModifierList& modifiers)
{
    if (modifiers.GetCount() == 0) return;
    chunky.WriteFolderChunk(kModifierListId, kModifierListVersion, nullptr);
    for (int32_t i = 0; i < modifiers.GetCount(); ++i) WriteModifier(chunky, modifiers, i);
    chunky.PopChunk();
}

void ReadMotion(Chunky& chunky, RenderModel& model)
{
    // The result can be ignored, because with strict off none of the steps reports failure.
    ReadMotionChunk(chunky, model, false);
}

// After false, the motion remains in the tree with whatever was read before the missing name.
bool ReadMotionStrict(Chunky& chunky, RenderModel& model)
{
    return ReadMotionChunk(chunky, model, true);
}

void WriteMotion(Chunky& chunky, const Motion& motion)
{
    chunky.WriteDataChunk(kMotionId, kMotionVersion, ChunkKeyText(motion.GetName()));
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(motion.GetAnimCount());
    for (int32_t i = 0; i < motion.GetAnimCount(); ++i) {
        const Anim* anim = motion.GetAnim(i) ? motion.GetAnim(i)->GetAnim() : nullptr;
        // An entry without an anim still writes an empty name, since the count above promises one
        // string per entry.
        out.WriteString(anim ? anim->GetName() : "");
    }
    out.Write(motion.GetChildCount());
    for (int32_t i = 0; i < motion.GetChildCount(); ++i) {
        // GetChildName also answers for unlinked entries, so a child that was never resolved
        // survives saving.
        out.WriteString(ChunkKeyText(motion.GetChildName(i)));
        out.Write(motion.GetChildWeight(i));
    }
    out.Write(static_cast<uint8_t>(motion.GetRechooseOnLoop() ? 1 : 0));
    out.Write(motion.GetEventCount());
    for (int32_t i = 0; i < motion.GetEventCount(); ++i) {
        const Inv::Resource* event = motion.GetEvent(i);
        // As with the anims, an event without data writes an empty name to keep the count true.
        out.WriteString(event && event->GetData() ? event->GetData()->GetName() : "");
        out.Write(motion.GetEventTime(i));
    }
    out.Write(motion.GetLoopingMode());
    WriteMotionRange(out, motion.GetStartDelay());
    WriteMotionRange(out, motion.GetLoopDelay());
    // Follows the loop delay directly; the unused float of versions up to 3 must not be written
    // under version 4.
    out.Write(motion.GetTransitionOut());
    WriteMotionRange(out, motion.GetStartOffset());
    WriteMotionRange(out, motion.GetExitDelay());
    out.Write(static_cast<uint8_t>(motion.GetIgnoreExitDelays() ? 1 : 0));
    out.Write(static_cast<uint8_t>(motion.GetIgnoreTransitions() ? 1 : 0));
    // Only the modifier's name goes here. Its variable, mode, scale and default are stored in the
    // modifier list, so a tree saved alone depends on the model already having the modifier.
    const Modifier* modifier = motion.GetModifier();
    out.Write(static_cast<uint8_t>(modifier ? 1 : 0));
    if (modifier) out.WriteString(ChunkKeyText(modifier->GetName()));
    chunky.PopChunk();
}

void ReadObsoleteMotionFolder(Chunky& chunky, RenderModel& model)
{
    chunky.ReadFolderChunk(kObsoleteMotionFolderId, kObsoleteMotionFolderVersion);
    while (chunky.ScanNextChunk(Chunky::Type_Data, kObsoleteMotionId)) ReadObsoleteMotion(chunky, model);
    chunky.PopChunk();
}

void ReadMotionTree(Chunky& chunky, RenderModel& model)
{
    chunky.ReadFolderChunk(kMotionTreeId, kMotionTreeVersion);
    // Must exist before the body clears the tree. Being a local, it relinks the actions on the way
    // out, once the new motions are complete.
    const ActionMotionRelink relink(model);
    ReadMotionTreeBody(chunky, model);
}

bool ReadMotionTreeStrict(Chunky& chunky, RenderModel& model)
{
    const ActionMotionRelink relink(model);
    model.GetMotionTree().Clear();
    chunky.ReadFolderChunk(kMotionTreeId, kMotionTreeVersion);
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        // Other chunks, obsolete motion folders among them, are passed over without failing the
        // load.
        if (child.GetType() != Chunky::Type_Data || child.GetID() != kMotionId) continue;
        // The motions read so far stay in the tree with their children held by name, and the
        // actions are relinked to those of them that match.
        if (!ReadMotionStrict(chunky, model)) return false;
    }
    chunky.PopChunk();
    model.GetMotionTree().ResolveChildren();
    return true;
}

void WriteMotionTree(Chunky& chunky, const MotionTree& tree)
{
    chunky.WriteFolderChunk(kMotionTreeId, kMotionTreeVersion, nullptr);
    for (int32_t i = 0; i < tree.GetCount(); ++i) WriteMotion(chunky, *tree.Get(i));
    chunky.PopChunk();
}

void ReadMotionList(Chunky& chunky, RenderModel& model)
{
    chunky.ReadFolderChunk(kMotionListId, kMotionListVersion);
    // Taken before the Clear below, while the actions' motions still exist to be asked for their
    // names.
    const ActionMotionRelink relink(model);
    model.GetMotionTree().Clear(); // motions point at modifiers: they go first
    model.GetModifierList().Clear();
    // Comes ahead of the tree, because each motion looks up its modifier by name as it is read.
    ReadModifierList(chunky, model.GetModifierList());
    chunky.ReadFolderChunk(kMotionTreeId, kMotionTreeVersion);
    // Calls the body directly: ReadMotionTree would build a second relink from actions whose
    // motions are already gone.
    ReadMotionTreeBody(chunky, model);
    chunky.PopChunk();
}

void WriteMotionList(Chunky& chunky, const RenderModel& model)
{
    chunky.WriteFolderChunk(kMotionListId, kMotionListVersion, nullptr);
    // Written first because ReadMotionList expects this order; the modifiers must be loaded before
    // the motions that name them.
    WriteModifierList(chunky, model.GetModifierList());
    WriteMotionTree(chunky, model.GetMotionTree());
    chunky.PopChunk();
}

// Replaces the model's motions and modifiers. The old ones are cleared before the new ones are
// read, so a failure part way through does not bring them back.
bool ImportMotionList(const char* path, RenderModel& model)
{
    std::string reason;
    if (ReadModelChunkFile(
            path, [&model](Chunky& chunky) { ReadMotionList(chunky, model); }, reason))
        return true;
    dbTracef("RENDER ANIM -- '%s': Unable to import motion list!", path ? path : "");
    return false;
}

// The model is only read, so it stays as it was whether or not the file can be written.
bool ExportMotionList(const char* path, const RenderModel& model)
{
    std::string reason;
    if (WriteModelChunkFile(
            path, [&model](Chunky& chunky) { WriteMotionList(chunky, model); }, reason))
        return true;
    dbTracef("RENDER ANIM -- '%s': Unable to export motion list!", path ? path : "");
    return false;
}

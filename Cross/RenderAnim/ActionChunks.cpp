/*
 * Reads and writes the part of a RenderModel that decides which motions play: clauses, conditions
 * made of clauses, and actions that pair motions and sub-actions with conditions. Records refer to
 * each other by name, so clauses must be read before conditions and conditions before actions, and
 * the model's motion tree must already be filled. The tree form stores each item in a chunk of its
 * own and drops references it cannot find. The action set packs all actions into one data chunk
 * and fails at the first missing motion or condition. Import and export wrap the tree form in a
 * file.
 */
#include "Cross/RenderAnim/ActionChunks.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/ChunkNames.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/ModelChunkFile.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Util/Dictionary.h"

#include <string>

namespace {

// The same id and version constants serve the write and the read of a chunk, so changing one
// affects both. A raised version needs a reader that still copes with the older layout, as
// ReadClause does for the default value.
constexpr uint32_t kActionTreeId = Chunky::MakeID("ERTR");
constexpr uint32_t kActionTreeVersion = 1;
constexpr uint32_t kClauseListId = Chunky::MakeID("CLST");
constexpr uint32_t kClauseListVersion = 1;
constexpr uint32_t kClauseId = Chunky::MakeID("CLAS");
constexpr uint32_t kClauseVersion = 2;
constexpr uint32_t kConditionListId = Chunky::MakeID("CONL");
constexpr uint32_t kConditionListVersion = 1;
constexpr uint32_t kConditionId = Chunky::MakeID("COND");
constexpr uint32_t kConditionVersion = 1;
constexpr uint32_t kActionFolderId = Chunky::MakeID("ACTR");
constexpr uint32_t kActionFolderVersion = 1;
constexpr uint32_t kActionId = Chunky::MakeID("ACTN");
constexpr uint32_t kActionVersion = 1;
constexpr uint32_t kActionSetId = Chunky::MakeID("ACTS");
constexpr uint32_t kActionSetVersion = 1;
constexpr uint32_t kActionWarning = DB_CODE("ANIM");

// The least bytes of one stored entry: a name (an empty string), and for
// an action entry its condition type.
constexpr uint64_t kMinActionNameBytes = 4;
constexpr uint64_t kMinActionEntryBytes = 8;
// An "ACTS" record: a name and two counts.
constexpr uint64_t kMinActionRecordBytes = 12;

// minBytes is the least one entry can take in the stream. It lets a count be checked against the
// chunk before the count drives a loop or a Resize: 100 action entries, for example, need at least
// 800 bytes.
int32_t ReadActionCount(ByteStreamAdapter& in, uint64_t minBytes)
{
    return static_cast<int32_t>(Chunky::ReadCount(in, minBytes, "ERTR: entries past the end of the chunk"));
}

// Only these two types are followed by a condition name in the stream. The readers and writers all
// ask here, because if they disagreed on one entry everything after it would be read out of place.
bool HasConditionName(int32_t type)
{
    return type == ActionCondition_If || type == ActionCondition_ElseIf;
}

// A clause value in the form of the clause's type.
void ReadClauseValue(ByteStreamAdapter& in, ra::Clause& clause, bool isDefault)
{
    // The form comes from the clause and not from the stream, so the caller has to make sure first
    // that the clause has the type the chunk was written with.
    switch (clause.GetType()) {
    case ra::VariableType_Float: {
        const float value = in.ReadFloat();
        isDefault ? clause.SetFloatDefault(value) : clause.SetFloatValue(value);
        break;
    }
    case ra::VariableType_Bool: {
        const bool value = in.ReadUInt8() != 0;
        isDefault ? clause.SetBoolDefault(value) : clause.SetBoolValue(value);
        break;
    }
    // Types other than float and bool are stored as a string and kept as a dictionary key.
    default: {
        const Dictionary::Key value = ReadChunkNameKey(in);
        isDefault ? clause.SetStringDefault(value) : clause.SetStringValue(value);
        break;
    }
    }
}

// The mirror of ReadClauseValue: a float, one byte of 0 or 1, or a string. A new form has to be
// added to both functions.
void WriteClauseValue(ByteStreamAdapter& out, const ra::Clause& clause, bool isDefault)
{
    switch (clause.GetType()) {
    case ra::VariableType_Float: out.Write(isDefault ? clause.GetFloatDefault() : clause.GetFloatValue()); break;
    case ra::VariableType_Bool:
        out.Write(static_cast<uint8_t>((isDefault ? clause.GetBoolDefault() : clause.GetBoolValue()) ? 1 : 0));
        break;
    default: out.WriteString(ChunkKeyText(isDefault ? clause.GetStringDefault() : clause.GetStringValue())); break;
    }
}

void WarnMissingInAction(const RenderModel& model, const char* what, Dictionary::Key name, Dictionary::Key action)
{
    dbWarningf(kActionWarning, "'%s': %s '%s' referenced in action '%s' is missing!", model.GetName(), what,
               ChunkKeyText(name), ChunkKeyText(action));
}

// The condition of an entry of type 0 or 1; a missing one is warned about
// and leaves the entry "always" without condition (strict: false).
bool ReadEntryCondition(ByteStreamAdapter& in, const RenderModel& model, Dictionary::Key action, int32_t& type,
                        const ra::Condition*& condition)
{
    // Set first, so that both an entry without a condition and one whose condition is missing come
    // back with null.
    condition = nullptr;
    if (!HasConditionName(type)) return true;
    // The name is taken from the stream before the lookup, so the next entry is read from the
    // right place even when the condition is not found.
    const Dictionary::Key name = ReadChunkNameKey(in);
    const ConditionList& conditions = model.GetConditionList();
    const int32_t found = conditions.FindIndex(name);
    if (found >= 0) {
        condition = conditions.Get(found);
        return true;
    }
    WarnMissingInAction(model, "Condition", name, action);
    // The caller's type changes together with the null condition; an If without a condition would
    // otherwise be stored in the action.
    type = ActionCondition_Always;
    return false;
}

// The motion and sub-action entries of one action record: false (strict)
// at the first missing motion or condition.
bool ReadActionEntries(ByteStreamAdapter& in, RenderModel& model, ActionSlot& action, bool strict)
{
    const MotionTree& tree = model.GetMotionTree();
    const int32_t motions = ReadActionCount(in, kMinActionEntryBytes);
    for (int32_t i = 0; i < motions; ++i) {
        const Dictionary::Key motionName = ReadChunkNameKey(in);
        // Read before the motion is looked up, because the type tells whether a condition name
        // follows that must be skipped with a dropped entry.
        int32_t type = in.ReadInt32();
        const int32_t found = tree.Find(motionName);
        if (found < 0) {
            WarnMissingInAction(model, "Motion", motionName, action.GetName());
            if (strict) return false;
            if (HasConditionName(type)) {
                char skipped[kChunkNameSize];
                in.ReadString(skipped, sizeof(skipped)); // the entry is dropped
            }
            // A dropped entry takes no slot in the action, so the entries after it get lower
            // indices than they have in the file.
            continue;
        }
        const ra::Condition* condition = nullptr;
        // The call must stay to the left of the &&. It reads from the stream and sets type and
        // condition, which is needed in both modes; with strict tested first, the lenient mode
        // would leave the name unread.
        if (!ReadEntryCondition(in, model, action.GetName(), type, condition) && strict) return false;
        action.AddMotion(tree.Get(found), type, condition);
    }
    const int32_t subActions = ReadActionCount(in, kMinActionEntryBytes);
    for (int32_t i = 0; i < subActions; ++i) {
        char name[kChunkNameSize];
        in.ReadString(name, sizeof(name));
        int32_t type = in.ReadInt32();
        const ra::Condition* condition = nullptr;
        if (!ReadEntryCondition(in, model, action.GetName(), type, condition) && strict) return false;
        // Stored by name only, since the action meant may come later in the list.
        // ResolveSubActions makes the connection once all actions have been read.
        action.AddSubActionByName(name, type, condition);
    }
    return true;
}

// Writes the layout ReadActionEntries expects: a count, then name, type and, for the types that
// have one, the condition name, first for motions and then for sub-actions.
void WriteActionEntries(ByteStreamAdapter& out, const ActionSlot& action)
{
    out.Write(action.GetMotionCount());
    for (int32_t i = 0; i < action.GetMotionCount(); ++i) {
        const Motion* motion = action.GetMotion(i);
        // An empty slot is still written, with an empty name, because the count above has already
        // included it.
        out.WriteString(motion ? ChunkKeyText(motion->GetName()) : "");
        const int32_t type = action.GetMotionConditionType(i);
        out.Write(type);
        const ra::Condition* condition = action.GetMotionCondition(i);
        // Whether the string is written depends on the type alone. A missing condition becomes an
        // empty name, which keeps the entry's layout intact.
        if (HasConditionName(type)) out.WriteString(condition ? ChunkKeyText(condition->GetName()) : "");
    }
    out.Write(action.GetSubActionCount());
    for (int32_t i = 0; i < action.GetSubActionCount(); ++i) {
        out.WriteString(ChunkKeyText(action.GetSubActionName(i)));
        const int32_t type = action.GetSubActionConditionType(i);
        out.Write(type);
        const ra::Condition* condition = action.GetSubActionCondition(i);
        if (HasConditionName(type)) out.WriteString(condition ? ChunkKeyText(condition->GetName()) : "");
    }
}

} // namespace

void ReadClause(Chunky& chunky, ra::ClauseList& clauses)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kClauseId, kClauseVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    const int32_t type = in.ReadInt32();
    // A clause of this name may exist already, so the result can have another type than the one
    // asked for, or be null.
    ra::Clause* clause = clauses.FindOrCreate(ChunkHeaderKey(header), type);
    if (!clause || clause->GetType() != type) {
        // The values are stored in the form of the chunk's type: read in
        // another form they would be garbage.
        dbWarningf(kActionWarning, "'%s': Clause of type %d does not fit, ignoring it!",
                   ChunkHeaderName(header).c_str(), type);
        // The values are left unread; closing the chunk moves on to the next one.
        chunky.PopChunk();
        return;
    }
    clause->SetVariable(ReadChunkNameKey(in));
    clause->SetComparison(in.ReadInt32());
    ReadClauseValue(in, *clause, false);
    // Version 1 chunks end after the value, so for them the default stays as FindOrCreate left it.
    if (header.GetVersion() >= 2) ReadClauseValue(in, *clause, true);
    chunky.PopChunk();
}

void WriteClause(Chunky& chunky, const ra::ClauseList& clauses, int32_t index)
{
    const ra::Clause& clause = *clauses.Get(index);
    // The name travels in the chunk header, where ReadClause picks it up, and not among the data.
    chunky.WriteDataChunk(kClauseId, kClauseVersion, ChunkKeyText(clause.GetName()));
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(clause.GetType());
    out.WriteString(ChunkKeyText(clause.GetVariable()));
    out.Write(clause.GetComparison());
    // The value goes before the default, in the order ReadClause takes them. Both are always
    // written, as the chunk is marked with the current version.
    WriteClauseValue(out, clause, false);
    WriteClauseValue(out, clause, true);
    chunky.PopChunk();
}

void ReadClauseList(Chunky& chunky, ra::ClauseList& clauses)
{
    if (!chunky.ScanNextChunk(Chunky::Type_Folder, kClauseListId)) return; // left out when empty
    chunky.ReadFolderChunk(kClauseListId, kClauseListVersion);
    while (chunky.ScanNextChunk(Chunky::Type_Data, kClauseId)) ReadClause(chunky, clauses);
    chunky.PopChunk();
}

void WriteClauseList(Chunky& chunky, const ra::ClauseList& clauses)
{
    // No folder is written for an empty list. ReadClauseList accepts that by scanning for the
    // folder before it opens it.
    if (clauses.Count() == 0) return;
    chunky.WriteFolderChunk(kClauseListId, kClauseListVersion, nullptr);
    for (int32_t i = 0; i < clauses.Count(); ++i) WriteClause(chunky, clauses, i);
    chunky.PopChunk();
}

void ReadCondition(Chunky& chunky, RenderModel& model)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kConditionId, kConditionVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // A second chunk with the same name does not replace the condition; its clauses are added to
    // those already there.
    ra::Condition& condition = model.GetConditionList().FindOrAdd(ChunkHeaderKey(header));
    const ra::ClauseList& clauses = model.GetClauseList();
    const int32_t count = ReadActionCount(in, kMinActionNameBytes);
    for (int32_t i = 0; i < count; ++i) {
        // Only names are stored, so the clause list must be complete by now. A name not found is
        // skipped with a warning and the condition ends up with fewer clauses.
        const Dictionary::Key name = ReadChunkNameKey(in);
        const int32_t found = clauses.FindIndex(name);
        if (found >= 0) {
            condition.Add(clauses.Get(found)); // borrowed from the model's list
            continue;
        }
        dbWarningf(kActionWarning, "'%s': Clause '%s' in condition '%s' is missing, ignoring it!", model.GetName(),
                   ChunkKeyText(name), ChunkKeyText(condition.GetName()));
    }
    chunky.PopChunk();
}

void WriteCondition(Chunky& chunky, const ConditionList& conditions, int32_t index)
{
    const ra::Condition& condition = *conditions.Get(index);
    chunky.WriteDataChunk(kConditionId, kConditionVersion, ChunkKeyText(condition.GetName()));
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(condition.Count());
    // Just the clause names are written; the clauses themselves are saved by WriteClauseList.
    for (int32_t i = 0; i < condition.Count(); ++i) out.WriteString(ChunkKeyText(condition.Get(i)->GetName()));
    chunky.PopChunk();
}

void ReadConditionList(Chunky& chunky, RenderModel& model)
{
    // A missing folder means there were no conditions, and the list stays as it is.
    if (!chunky.ScanNextChunk(Chunky::Type_Folder, kConditionListId)) return;
    chunky.ReadFolderChunk(kConditionListId, kConditionListVersion);
    while (chunky.ScanNextChunk(Chunky::Type_Data, kConditionId)) ReadCondition(chunky, model);
    chunky.PopChunk();
}

void WriteConditionList(Chunky& chunky, const ConditionList& conditions)
{
    if (conditions.GetCount() == 0) return;
    chunky.WriteFolderChunk(kConditionListId, kConditionListVersion, nullptr);
    for (int32_t i = 0; i < conditions.GetCount(); ++i) WriteCondition(chunky, conditions, i);
    chunky.PopChunk();
}

void ReadAction(Chunky& chunky, RenderModel& model)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kActionId, kActionVersion);
    // Unlike conditions, actions are not merged by name: each chunk adds a new one.
    ActionSlot& action = model.GetActionList().AddNew();
    action.SetName(ChunkHeaderKey(header));
    // The result can be ignored because without strict the function returns true on every path.
    // Missing motions are dropped and missing conditions turn into "always".
    ReadActionEntries(chunky.GetAdapter(), model, action, false);
    chunky.PopChunk();
}

void WriteAction(Chunky& chunky, const ActionSlotList& actions, int32_t index)
{
    const ActionSlot& action = *actions.Get(index);
    // As with clauses, the action's name goes into the header; the data holds only its entries.
    chunky.WriteDataChunk(kActionId, kActionVersion, ChunkKeyText(action.GetName()));
    WriteActionEntries(chunky.GetAdapter(), action);
    chunky.PopChunk();
}

void ReadActionFolder(Chunky& chunky, RenderModel& model)
{
    if (!chunky.ScanNextChunk(Chunky::Type_Folder, kActionFolderId)) return;
    chunky.ReadFolderChunk(kActionFolderId, kActionFolderVersion);
    while (chunky.ScanNextChunk(Chunky::Type_Data, kActionId)) ReadAction(chunky, model);
    chunky.PopChunk();
    // Has to wait until the loop is done, since an action can name a sub-action that is stored
    // after it.
    model.GetActionList().ResolveSubActions();
}

void WriteActionFolder(Chunky& chunky, const ActionSlotList& actions)
{
    if (actions.GetCount() == 0) return;
    chunky.WriteFolderChunk(kActionFolderId, kActionFolderVersion, nullptr);
    for (int32_t i = 0; i < actions.GetCount(); ++i) WriteAction(chunky, actions, i);
    chunky.PopChunk();
}

// Reads all actions from a single data chunk. It brings no clauses, conditions or motions along,
// so the model must already hold those the actions name. Returns false at the first one that is
// missing.
bool ReadActionSet(Chunky& chunky, RenderModel& model)
{
    chunky.ReadDataChunk(kActionSetId, kActionSetVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    const int32_t count = ReadActionCount(in, kMinActionRecordBytes);
    ActionSlotList& actions = model.GetActionList();
    // The list gets its final size at once, and each record then fills the action at its own
    // index.
    actions.Resize(count);
    for (int32_t i = 0; i < count; ++i) {
        ActionSlot& action = *actions.Get(i);
        action.SetName(ReadChunkNameKey(in));
        // This return comes before the chunk is closed and the sub-actions are resolved, with the
        // actions after this one not yet filled. A caller that gets false cannot go on as if the
        // set had been read.
        if (!ReadActionEntries(in, model, action, true)) return false;
    }
    chunky.PopChunk();
    actions.ResolveSubActions();
    return true;
}

void WriteActionSet(Chunky& chunky, const ActionSlotList& actions)
{
    if (actions.GetCount() == 0) return;
    // One chunk holds all the actions and has no name of its own, so each action's name is written
    // into the data in front of its entries.
    chunky.WriteDataChunk(kActionSetId, kActionSetVersion, nullptr);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(actions.GetCount());
    for (int32_t i = 0; i < actions.GetCount(); ++i) {
        out.WriteString(ChunkKeyText(actions.Get(i)->GetName()));
        WriteActionEntries(out, *actions.Get(i));
    }
    chunky.PopChunk();
}

void ReadActionTree(Chunky& chunky, RenderModel& model)
{
    chunky.ReadFolderChunk(kActionTreeId, kActionTreeVersion);
    // Actions point at conditions, conditions at clauses.
    model.GetActionList().Clear();
    // Clearing goes from the users down to what they use, so no list holds pointers to entries
    // that are already gone.
    model.GetConditionList().Clear();
    model.GetClauseList().Clear();
    // Reading goes the other way, because each step looks up names from the one before. If
    // conditions came first, they would find none of their clauses and end up empty.
    ReadClauseList(chunky, model.GetClauseList());
    ReadConditionList(chunky, model);
    ReadActionFolder(chunky, model);
    chunky.PopChunk();
}

void WriteActionTree(Chunky& chunky, const RenderModel& model)
{
    chunky.WriteFolderChunk(kActionTreeId, kActionTreeVersion, nullptr);
    // The folders must be written in the order ReadActionTree asks for them. Each of the three is
    // left out when its list is empty, so a model without actions gives an empty outer folder.
    WriteClauseList(chunky, model.GetClauseList());
    WriteConditionList(chunky, model.GetConditionList());
    WriteActionFolder(chunky, model.GetActionList());
    chunky.PopChunk();
}

bool ImportActionTree(const char* path, RenderModel& model)
{
    std::string reason;
    // The lambda fills the model directly, and ReadActionTree clears the three lists before it
    // reads. A failure after that point does not bring the old contents back.
    if (ReadModelChunkFile(
            path, [&model](Chunky& chunky) { ReadActionTree(chunky, model); }, reason))
        return true;
    // A null path is replaced here because %s needs a valid string.
    dbTracef("RENDER ANIM -- '%s': Unable to import action tree!", path ? path : "");
    return false;
}

bool ExportActionTree(const char* path, const RenderModel& model)
{
    std::string reason;
    // The model is only read, so a failed export leaves it as it was.
    if (WriteModelChunkFile(
            path, [&model](Chunky& chunky) { WriteActionTree(chunky, model); }, reason))
        return true;
    dbTracef("RENDER ANIM -- '%s': Unable to export action tree!", path ? path : "");
    return false;
}

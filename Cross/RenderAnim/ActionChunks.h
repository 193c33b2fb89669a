#pragma once
// The stored form of a model's clauses, conditions and actions, inside
// blueprint streams and in the stand-alone action tree file.
//
// Byte layouts (chunks of Engine/File/Chunky.h; little-endian; a string is
// the adapter's u32 byte count then its bytes, read into 260-character
// buffers):
//
//   FOLD "ERTR" v1, no name           the action tree file
//     FOLD "CLST" v1                  only when there are clauses
//       DATA "CLAS" v1..v2, name = clause
//         i32 type (0 float, 1 bool, 2 string), string variable,
//         i32 comparison (0..5), test value, v2: default value;
//         a value is f32, u8 or string (a name) by the clause's type
//     FOLD "CONL" v1                  only when there are conditions
//       DATA "COND" v1, name = condition
//         i32 n, n x string clause
//     FOLD "ACTR" v1                  only when there are actions
//       DATA "ACTN" v1, name = action
//         action record
//   DATA "ACTS" v1, no name (blueprint streams, instead of "ACTR")
//     i32 n, n x {string action name, action record}
//
//   action record:
//     i32 n, n x {string motion, i32 type, type 0 or 1: string condition}
//     i32 m, m x {string action, i32 type, type 0 or 1: string condition}
//   types: 0 if, 1 else-if, 2 else, 3 always
//
// Names resolve against the model's clause list, condition list and motion
// tree as they stand, so files place "CLST" before "CONL" and the motions
// before "CONL" and the actions. The folder readers are tolerant (a missing
// clause, motion or condition is warned about and left out, a missing
// condition turning its entry into "always"); "ACTS" is strict (false at the
// first missing motion or condition). A clause chunk whose values do not
// match the type of the clause it fills (a new name of an unknown type, or
// a second chunk of one name with another type) is skipped with a warning,
// since its values could not be read in the right form. Sub-actions are
// linked by name once all actions are read.
//
// The readers look for "CLST", "CONL" and "ACTR" before entering them, so a
// tree written without an empty list reads back. Every count is checked against
// the bytes left in its chunk before anything is allocated; names longer
// than 259 characters are cut as read.
//
// Failures: broken, truncated or too-new chunks throw Chunky::Exception or
// ByteStream::Exception; ImportActionTree and ExportActionTree catch them
// (and every std::exception) and answer false with their trace line. Main
// thread only.
#include <cstdint>

class Chunky;
class ActionSlotList;
class ConditionList;
class RenderModel;
namespace ra {
class ClauseList;
}

// The action tree file: replaces the model's actions, conditions and
// clauses (motions and modifiers stay). False after "RENDER ANIM -- '<path>':
// Unable to import action tree!" on any failure.
bool ImportActionTree(const char* path, RenderModel& model);
// Written whole or not at all; false after "RENDER ANIM -- '<path>': Unable
// to export action tree!".
bool ExportActionTree(const char* path, const RenderModel& model);
void ReadActionTree(Chunky& chunky, RenderModel& model);
void WriteActionTree(Chunky& chunky, const RenderModel& model);

// Nothing is read when the folder holds no folder of the list;
// nothing is written for an empty list.
void ReadClauseList(Chunky& chunky, ra::ClauseList& clauses);
void WriteClauseList(Chunky& chunky, const ra::ClauseList& clauses);
void ReadClause(Chunky& chunky, ra::ClauseList& clauses);
void WriteClause(Chunky& chunky, const ra::ClauseList& clauses, int32_t index);

void ReadConditionList(Chunky& chunky, RenderModel& model);
void WriteConditionList(Chunky& chunky, const ConditionList& conditions);
void ReadCondition(Chunky& chunky, RenderModel& model);
void WriteCondition(Chunky& chunky, const ConditionList& conditions, int32_t index);

// "ACTR" (tolerant) with its "ACTN" chunks; sub-actions linked afterwards.
void ReadActionFolder(Chunky& chunky, RenderModel& model);
void WriteActionFolder(Chunky& chunky, const ActionSlotList& actions);
void ReadAction(Chunky& chunky, RenderModel& model);
void WriteAction(Chunky& chunky, const ActionSlotList& actions, int32_t index);

// "ACTS" (strict): false at the first missing motion or condition, the
// chunk then left unfinished and the actions read so far kept.
bool ReadActionSet(Chunky& chunky, RenderModel& model);
void WriteActionSet(Chunky& chunky, const ActionSlotList& actions);

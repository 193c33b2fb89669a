#pragma once
// The model's blueprint stream (".ghe", beside the ".ghm" model stream):
// what makes a model act, read after the model stream into the same
// RenderModel.
//
// Layout (chunks of Engine/File/Chunky.h; little-endian):
//
//   FOLD "MXBP" v4, no name; children in this order, each list only when
//   it is not empty:
//     "ANIM" v3 folders   cross-referenced anims (AnimChunks.h)
//     "EVCT"              the model's events (EventFile.h)
//     "CLST", "CONL"      clauses, conditions (ActionChunks.h)
//     "MODL"              modifiers (MotionChunks.h)
//     "MTRE"              motions, always written (MotionChunks.h)
//     "ACTS"              actions (ActionChunks.h)
//     "SEUI" v3           footprint values, always written:
//       i32 setting
//       2 x f32 footprint half size (x, z), 2 x f32 footprint centre (x, z)
//       v3: box: 3 x f32 centre, 3 x f32 half extents, 9 x f32 axes
//
// Reading is strict and in file order: children refer only to what came
// before them (anims and events, clauses, conditions and modifiers before
// motions, motions before actions). A cross-referenced anim that cannot be
// made, a motion or action naming what is missing fails the read after its
// warning; what was read before stays in the model (the caller destroys
// it). Unknown children are skipped. A "SEUI" of version 1 or 2 keeps the
// box the mesh group gave the model.
//
// The legacy blueprint (".ebp", beside the ".sgm" legacy model file) has
// the same folder with these children: "ANIM" v2 folders
// (LegacyAnimChunks.h), "EVCT", "CLST", "CONL", "MODL", "MTRE", then the
// actions as an "ACTR" folder, then "SEUI". It is read tolerantly: broken
// references are warned about and repaired or skipped (an anim the legacy
// reader gives no entry for is left out; "ACTS" is skipped), so only a
// broken or truncated file fails it.
//
// Main thread only.
class Chunky;
class RenderModel;

// Opens the named file (mode 1) and reads its "MXBP" folder into the model.
// False after "RENDER ANIM -- '<name>': <reason>" on a broken file, or after
// the reference warnings of the chunk readers.
bool ReadModelBlueprint(const char* streamName, RenderModel& model);
// Writes the model's blueprint to the path, whole or not at all (a failed
// save leaves an existing file as it was); with burnInfo the file library's
// burn-info chunk goes first. False after the same trace on failure.
bool WriteModelBlueprint(const char* path, const RenderModel& model, bool burnInfo);

// The legacy form of both; no burn info.
bool ReadLegacyBlueprint(const char* streamName, RenderModel& model);
bool WriteLegacyBlueprint(const char* path, const RenderModel& model);

bool ReadModelBlueprintChunks(Chunky& chunky, RenderModel& model);
bool ReadLegacyBlueprintChunks(Chunky& chunky, RenderModel& model);
void WriteLegacyBlueprintChunks(Chunky& chunky, const RenderModel& model);
void WriteModelBlueprintChunks(Chunky& chunky, const RenderModel& model);

// At a "SEUI" chunk: the setting and footprint into the model.
void ReadFootprint(Chunky& chunky, RenderModel& model);
void WriteFootprint(Chunky& chunky, const RenderModel& model);

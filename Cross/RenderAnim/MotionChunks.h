#pragma once
// The stored form of a model's modifiers and motions, inside blueprint
// streams and in the stand-alone motion list file.
//
// Byte layouts (chunks of Engine/File/Chunky.h; little-endian; a string is
// the adapter's u32 byte count then its bytes, read into 260-character
// buffers; a range is two f32, minimum first as written, taken in either
// order as read):
//
//   FOLD "ERML" v1, no name           the motion list file
//     FOLD "MODL" v1                  only when the model has modifiers
//       DATA "MODF" v1..v2, name = modifier
//         string variable, i32 mode (0 absolute, 1 scaled), f32 scale,
//         v2: f32 default
//     FOLD "MTRE" v3                  always written
//       DATA "MTON" v1..v4, name = motion (written as v4)
//         i32 n, n x string anim
//         i32 m, m x {string child, f32 weight}
//         u8 re-choose on loop
//         i32 k, k x {string event, f32 time}
//         i32 looping mode, range start delay, range loop delay
//         v1..v3: f32 (dropped)
//         f32 transition-out time
//         v2+: range start offset, range exit delay
//         v3+: u8 ignore exit delays;  v4: u8 ignore transitions
//         u8 has modifier, then string modifier when non-zero
//       FOLD "MOTN" v1..v2 (old files only, never written), holding
//         DATA "MDAT" v1..v5, name = motion
//           i32 n, n x {string anim, v1: f32 (dropped)}
//           u8 re-choose on loop
//           v2+: i32 m, m x {string child, f32 weight}
//           i32 k, k x {string event, f32 time}
//           i32 looping mode, range start delay, range loop delay
//           v1, v2, v3, v5: f32 (dropped)
//           f32 transition-out time
//           v4: u8 (dropped)
//           v3+: u8 has modifier, then string modifier when non-zero
//           v1, v2: i32 inline modifier count; when > 0: string variable,
//                   i32 absolute flag, f32 scale
//
// Names resolve against what the model holds already (anims, events,
// modifiers), so a blueprint places them ahead of the motions. The tolerant
// readers warn and repair (a placeholder anim for a missing one) or skip;
// the strict ones warn and fail. Child motions are linked by name once the
// whole "MTRE" is read. Every count is checked against the bytes left in its
// chunk before anything is allocated; names longer than 259 characters are
// cut as read.
//
// Replacing the tree (the tree readers, a motion list) keeps the model's
// actions sound: their motion entries are linked again by name to the new
// motions when the reading ends, also when it fails, and an entry whose
// motion is gone is dropped, so no action points at a destroyed motion.
//
// The readers look for "MODL" before entering it, so a file written without
// modifiers (the writer leaves an empty list out) reads back.
//
// Failures: broken, truncated or too-new chunks throw Chunky::Exception or
// ByteStream::Exception; ImportMotionList and ExportMotionList catch them
// (and every std::exception) and answer false with their trace line. Main
// thread only.
#include <cstdint>

class Chunky;
class Motion;
class MotionTree;
class RenderModel;
namespace ra {
class ModifierList;
}

// The motion list file: replaces the model's motions and modifiers. False
// after "RENDER ANIM -- '<path>': Unable to import motion list!" on any
// failure; the model keeps what was read until then.
bool ImportMotionList(const char* path, RenderModel& model);
// Written whole or not at all; false after "RENDER ANIM -- '<path>': Unable
// to export motion list!".
bool ExportMotionList(const char* path, const RenderModel& model);
void ReadMotionList(Chunky& chunky, RenderModel& model);
void WriteMotionList(Chunky& chunky, const RenderModel& model);

// "MODL": nothing is read when the folder holds no "MODL";
// nothing is written for an empty list.
void ReadModifierList(Chunky& chunky, ra::ModifierList& modifiers);
void WriteModifierList(Chunky& chunky, const ra::ModifierList& modifiers);
void ReadModifier(Chunky& chunky, ra::ModifierList& modifiers);
void WriteModifier(Chunky& chunky, const ra::ModifierList& modifiers, int32_t index);

// "MTRE": the tolerant reader (also reads "MOTN" folders) and the strict one
// (only "MTON"; false at the first motion that names something missing, the
// tree then left unlinked). Both leave the tree holding only what they read.
void ReadMotionTree(Chunky& chunky, RenderModel& model);
bool ReadMotionTreeStrict(Chunky& chunky, RenderModel& model);
void WriteMotionTree(Chunky& chunky, const MotionTree& tree);

// One "MTON": tolerant and strict; the writer always writes version 4.
void ReadMotion(Chunky& chunky, RenderModel& model);
bool ReadMotionStrict(Chunky& chunky, RenderModel& model);
void WriteMotion(Chunky& chunky, const Motion& motion);
// One "MOTN" folder with its "MDAT" chunks (tolerant).
void ReadObsoleteMotionFolder(Chunky& chunky, RenderModel& model);

// The warnings about a motion just read: several anims (channel MTAN), and
// an absolute modifier that may skip events (channel ART). Only linked
// children count towards the duration.
void CheckMotion(const RenderModel& model, const Motion& motion);

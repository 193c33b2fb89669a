#pragma once
// The skeleton of the legacy model folder ("MXGM" v1): a folder "SKEL" with
// the bone count and one "BONE" per bone in list order. Read into the same
// BoneList as the current single-chunk skeleton (RenderModelFile.h).
//
// Byte layout (chunk headers as in Engine/File/Chunky.h, fields
// little-endian):
//
//   "SKEL" v3 folder, no name
//     "INFO" v1 data, no name
//       +0   bone count          i32 (0: a skeleton without bones)
//     "BONE" v5 data, named with the bone's name, once per bone
//       +0   parent              i32, index in this list, -1 for a root
//       +4   position            3 x f32 (x, y, z), relative to the parent
//       +16  orientation         4 x f32 quaternion (x, y, z, w)
//
//   Older "BONE" versions, read only:
//     parent i32; v1-4: one skipped u32; v1: three more skipped u32;
//     v1-4: rest matrix 12 x f32 (three basis rows, then the translation
//     row: the orientation is the unit quaternion of the basis, the
//     position the translation); v1-3: two skipped 3 x f32 vectors;
//     v1-2: one more skipped u32.
//
// The writer writes "BONE" v5 only.
//
// Failures are the file library's exceptions (Chunky::Exception,
// ByteStream::Exception), which the model loader catches: a missing or
// truncated chunk, a bone count below 0 or more bones than the rest of the
// folder can hold (refused before the list is made), a parent that names
// no bone of the list or the bone itself, and parents that loop back.
// A parent may stand after its child: the bind transforms are computed
// parents first whatever the order (BoneList::ComputeBindTransforms).
#include "Cross/RenderAnim/BoneList.h"

#include <cstdint>
#include <memory>

class Chunky;

// Reads the "SKEL" folder at the current level; the list is the caller's.
std::unique_ptr<BoneList> ReadSkeleton(Chunky& chunky);
void WriteSkeleton(Chunky& chunky, const BoneList& skeleton);

// One "BONE" chunk into / from bone `index` of the list (in range).
void ReadBone(Chunky& chunky, BoneList& skeleton, int32_t index);
void WriteBone(Chunky& chunky, const BoneList& skeleton, int32_t index);

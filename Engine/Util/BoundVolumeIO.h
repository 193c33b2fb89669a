#pragma once
// The stored form of a BoundVolume: one "BVOL" data chunk, version 1,
// unnamed, 84 bytes (little-endian):
//
//   +0   3 x f32  box centre
//   +12  3 x f32  box extents (half sizes)
//   +24  9 x f32  box axes, row by row
//   +60  3 x f32  sphere centre
//   +72  f32      sphere radius
//   +76  u32      flags (BoundVolume::kHasVolume)
//   +80  u32      reserved, 0
//
// Load enters the next "BVOL" chunk of the open level; a missing, newer or
// short chunk throws Chunky::Exception or ByteStream::Exception and leaves
// the volume unchanged.
#include "Engine/Util/BoundVolume.h"

class Chunky;

namespace BoundVolumeIO {

constexpr uint32_t kChunkVersion = 1;

void Load(Chunky& chunky, BoundVolume& volume);
void Save(Chunky& chunky, const BoundVolume& volume);

} // namespace BoundVolumeIO

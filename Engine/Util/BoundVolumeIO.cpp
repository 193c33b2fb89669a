/*
 * Stores a BoundVolume one number at a time through the adapter of an open chunk, and reads it
 * back the same way. Load and Save walk the fields in the same order, so a change to the sequence
 * in one needs the same change in the other.
 */
#include "Engine/Util/BoundVolumeIO.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

namespace {

constexpr uint32_t kBvolId = Chunky::MakeID("BVOL");

} // namespace

namespace BoundVolumeIO {

void Load(Chunky& chunky, BoundVolume& volume)
{
    chunky.ReadDataChunk(kBvolId, kChunkVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // Filled apart from the caller's volume, which is assigned after PopChunk, so a throw at any
    // read cannot leave it half changed.
    BoundVolume read;
    for (float& v : read.boxCentre) v = in.ReadFloat();
    for (float& v : read.boxExtents) v = in.ReadFloat();
    for (auto& row : read.boxAxes)
        for (float& v : row) v = in.ReadFloat();
    for (float& v : read.sphereCentre) v = in.ReadFloat();
    read.sphereRadius = in.ReadFloat();
    read.flags = in.ReadUInt32();
    in.ReadUInt32(); // reserved
    chunky.PopChunk();
    volume = read;
}

void Save(Chunky& chunky, const BoundVolume& volume)
{
    chunky.WriteDataChunk(kBvolId, kChunkVersion);
    ByteStreamAdapter& out = chunky.GetAdapter();
    for (float v : volume.boxCentre) out.Write(v);
    for (float v : volume.boxExtents) out.Write(v);
    for (const auto& row : volume.boxAxes)
        for (float v : row) out.Write(v);
    for (float v : volume.sphereCentre) out.Write(v);
    out.Write(volume.sphereRadius);
    out.Write(volume.flags);
    out.Write(uint32_t{0});
    chunky.PopChunk();
}

} // namespace BoundVolumeIO

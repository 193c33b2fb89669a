#pragma once
// The geometry of the legacy model file (".sgm", "MXGM" v1): the legacy
// copy of the mesh group folder "MSGR" (read and written) and the older
// "MESH" folder (read only), both into a MeshGroup of warehouse meshes
// (MeshTypeInfo). The current form is MeshChunks.h.
//
// Byte layouts (chunks of Engine/File/Chunky.h; little-endian; strings
// through ByteStreamAdapter, at most 259 characters kept; "BVOL" as
// BoundVolumeIO.h):
//
//   FOLD "MSGR" v1, no name; the writer's order: one "MSLC" per local mesh,
//   the slice list "DATA" v1, the group's "BVOL"; read in any order, but
//   the list finds local meshes by name, so the "MSLC"s come first.
//     FOLD "MSLC" v1, name = mesh: geometry "DATA" v2, then "BVOL"
//     DATA "DATA" v1 slice list: as in MeshChunks.h (i32 count, per slice
//       string name, string source model ("" = local), i32 link bone)
//     DATA "DATA" v1..v2 geometry:
//       i32 mesh value, [v2: u8 flags], i32 high-detail polygons,
//       i32 low-detail polygons,
//       i32 skin bone count, per bone: string name, i32 stored value,
//       i32 vertex count (<= 65535), u32 format,
//       components for the format bits set, each count x size bytes, in
//       the order 0 position (12), 1 weights (16), 2 normal (12), 5 uv (8),
//       i32 material count, per material: string shader, i32 index count
//       k, [k > 0: k x u16 indices, u16 first vertex, u16 vertex count]
//
//   FOLD "MESH" v1..v2, any name: "GEOM" folders (one slice each) and/or
//   one "GGRP" (which replaces what came before)
//     FOLD "GEOM" v1..v2, name = mesh: geometry "DATA", the mesh's "BVOL",
//     then one "BVOL" per node record (read and dropped)
//       DATA "DATA" v1..v5:
//         [v4-5: i32 mesh value], i32 vertex count, u32 format (v1-4: bit
//         3 announces 4 extra bytes per vertex, stored between the normals
//         and the uvs, dropped, and the bit cleared), components 0, 1, 2,
//         [extra], 5, [v3-5: u8 skipped], i32 material count, per material:
//         string shader, i32 index count k, k x u16 (the vertex range is
//         smallest .. largest index; k / 3 polygons each), i32 node record
//         count, per record: string name, 12 x f32 skipped, [v2-5: u8 skin
//         flag: the record becomes skin bone (name, its record index)]
//     FOLD "GGRP" v1: "INFO" v1 (u8, skipped), "BVOL" (the group's) and
//     "NODE" folders, one slice each
//       FOLD "NODE" v1: "INFO" v1..v2 (12 x f32 skipped, i32 link bone,
//       [v1: i32 skipped]), then a nested "MESH" (its first child a
//       "GEOM") or an "XREF"; the last of them counts
//       DATA "XREF" v1..v6: string model path, string mesh name, [v1-3: u8
//       flag, when set two strings, skipped]; v1-2: a path with an alias
//       keeps only its folder and file
//
// Warnings on channel ART: a shader of "MSLC" geometry that is not
// registered ("Mesh '%s': Unable to load shader '%s' ..."; the warehouse
// loads it or gives its placeholder); a cross-referenced mesh the source
// model lacks (the first mesh of "art/ebps/missingmodel" stands in); a
// skin bone the skeleton lacks (one per bone; the group is then refused).
//
// Refused as the file library's exceptions: missing, newer or truncated
// chunks, counts and sizes the chunk cannot hold (checked before anything
// is allocated), a vertex count above 65535, an index or vertex range
// outside the vertices, a slice list naming a local mesh no "MSLC"
// registered, a "NODE" without a mesh, a source model that is not a plain
// name under the data roots (IsModelFileReference), a source model the
// warehouse cannot give at all, a slice hanging from a bone the skeleton
// it is bound to lacks. A mesh whose name is registered already
// is dropped for the registered one (the first file wins). Without a
// render device vertex and index data are passed over. Main thread only.
#include <cstdint>
#include <memory>

class BoneList;
class Chunky;
class MeshGroup;
namespace ra {
class Mesh;
}
namespace Inv {
class Resource;
}

// At a legacy "MSGR" folder: the group bound to the skeleton (none:
// unbound), or null after the warnings when the skeleton lacks skin bones.
std::unique_ptr<MeshGroup> ReadLegacyMeshGroupChunks(Chunky& chunky, const BoneList* skeleton);
void WriteLegacyMeshGroupChunks(Chunky& chunky, const MeshGroup& group);

// At an "MSLC" folder: its mesh, not yet registered.
std::unique_ptr<ra::Mesh> ReadLegacyMeshSlice(Chunky& chunky);
void WriteLegacyMeshSlice(Chunky& chunky, const ra::Mesh& mesh);
// One "MSLC" per distinct mesh of the slices without a source model.
void WriteLegacyMeshSlices(Chunky& chunky, const MeshGroup& group);
void ReadLegacyMeshData(Chunky& chunky, ra::Mesh& mesh);
void WriteLegacyMeshData(Chunky& chunky, const ra::Mesh& mesh);
void ReadLegacyMeshList(Chunky& chunky, MeshGroup& group);
void WriteLegacyMeshList(Chunky& chunky, const MeshGroup& group);
// As ResolveMeshSlice (MeshChunks.h).
void ResolveLegacyMeshSlice(const char* slicePath, MeshGroup& group, int32_t slice, const char* sliceName);

// Fills every skinned slice's pairs (stored value, bone); false after one
// warning per missing bone (bone 0 stands in). A slice's link bone outside
// the skeleton is the file library's bad-data exception. SetSkeletonAndBind
// gives the group the skeleton first.
bool BindLegacySkinnedMeshes(MeshGroup& group, const BoneList& skeleton);
bool SetSkeletonAndBind(MeshGroup& group, const BoneList& skeleton);

// At a model-level "MESH" folder: its group, or null when it held neither
// "GEOM" nor "GGRP". The stream name is for messages.
std::unique_ptr<MeshGroup> ReadLegacyMeshFolder(Chunky& chunky, const char* streamName);
// At a "MESH" inside a "NODE": the mesh of its "GEOM".
std::unique_ptr<ra::Mesh> ReadNestedMeshFolder(Chunky& chunky);
std::unique_ptr<ra::Mesh> ReadGeometryFolder(Chunky& chunky);
// Returns the number of node records (each has a "BVOL" after the mesh's).
int32_t ReadGeometryData(Chunky& chunky, ra::Mesh& mesh);
std::unique_ptr<MeshGroup> ReadGeometryGroup(Chunky& chunky, const char* streamName);
void ReadGeometryNode(Chunky& chunky, MeshGroup& group, const char* streamName);
// At an "XREF": stores the source model as the slice's value and returns
// the mesh, add-referenced (the caller releases it).
Inv::Resource* ReadMeshXref(Chunky& chunky, MeshGroup& group, int32_t slice, const char* streamName);

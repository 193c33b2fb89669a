#pragma once
// The stored form of a model's mesh group inside its model file.
//
// Byte layouts (little-endian; strings through ByteStreamAdapter, at most
// 259 characters kept):
//
//   "MSGR" v1 folder, unnamed. The writer's order: one "MSLC" per distinct
//   mesh of the slices without a source model, the mesh list "DATA" v1,
//   the group's "BVOL" (BoundVolumeIO.h). The reader takes any order but
//   the list finds local meshes by name, so the "MSLC"s come first.
//
//   "MSLC" v1 folder named with the mesh's name: the mesh "DATA", then the
//   mesh's "BVOL". A mesh of that name already registered (by any model)
//   is used instead and the folder is passed over.
//
//   mesh list "DATA" v1: i32 slice count, then per slice: string mesh
//   name, string source model ("" for a local mesh), i32 link bone (-1).
//
//   mesh "DATA" v2 (v1 lacks the flags byte):
//     i32 mesh value, [v2: u8 flags], i32 high-detail polygons,
//     i32 low-detail polygons,
//     i32 skin bone count, per bone: string name, i32 stored value,
//     i32 primary vertex count (<= 65535), u32 format, components,
//     i32 secondary vertex count, [> 0: u32 format, components],
//     i32 primitive group count, per group: string shader name,
//       i32 primary index count, [> 0: count x u16, u16 first vertex,
//       u16 range count], the same for the secondary geometry,
//     i32 shadow point count, count x (3 x f32),
//     i32 shadow face count, count x (3 x f32 normal, 3 x i32 points),
//     i32 shadow edge count, count x (i32 vertex, i32, 2 x i32 faces,
//       6 x f32 ends).
//   Components, each count x size bytes, in this order, for the format
//   bits set: 0 position (12), 1 weights (16), 2 normal (12), 5 uv0 (8);
//   bits 3, 4, 6, 7 and 8 carry no data; higher bits are refused. The
//   primary geometry is the mesh's vertex set 1, the secondary set 0.
//   Shadow data is read only while the shadow volumes exist. Without a
//   render device (a headless game) vertex and index data are passed over:
//   the mesh keeps its shaders, skin bones, shadow data and bounds.
//
// Failures throw Chunky::Exception or ByteStream::Exception: a chunk that
// is missing or newer, a count or size the chunk cannot hold (checked
// before anything is allocated), a vertex count above 65535, an index
// range outside its vertex set, a mesh list naming a local mesh that no
// "MSLC" registered, a cross-referenced name that is not a plain name
// under the data roots. A missing skin bone is a warning per bone and a
// null group. Main thread only.
#include <cstdint>
#include <memory>

class BoneList;
class ByteStreamAdapter;
class Chunky;
class MeshGroup;
namespace ra {
class Mesh;
}
namespace vx {
class PrimSet;
class Shader;
class VertexSet;
} // namespace vx

// At an "MSGR" folder: the group bound to the skeleton (none: unbound), or
// null when the skeleton lacks a skin bone.
std::unique_ptr<MeshGroup> ReadMeshGroupChunks(Chunky& chunky, const BoneList* skeleton, const char* modelName);
void WriteMeshGroupChunks(Chunky& chunky, const MeshGroup& group);

void ReadMeshSlice(Chunky& chunky);
void WriteMeshSlices(Chunky& chunky, const MeshGroup& group);
void WriteMeshSlice(Chunky& chunky, const ra::Mesh& mesh);
// Reads the shadow data while the shadow volumes exist; the second form
// says whether to.
void ReadMeshData(Chunky& chunky, ra::Mesh& mesh);
void ReadMeshData(Chunky& chunky, ra::Mesh& mesh, bool withShadowData);
void WriteMeshData(Chunky& chunky, const ra::Mesh& mesh);
void ReadMeshList(Chunky& chunky, MeshGroup& group);
void WriteMeshList(Chunky& chunky, const MeshGroup& group);

// Gives slice `slice` its mesh: from the source model through the
// warehouse (frame popped while asking), else the registered mesh of the
// name; throws when a local mesh is not registered.
void ResolveMeshSlice(const char* sourceModel, MeshGroup& group, int32_t slice, const char* meshName);
// Fills every skinned slice's pairs (stored value, bone); false after one
// warning per missing bone (bone 0 stands in). A group of no model (the
// legacy form) warns without the model's name.
bool BindSkinnedMeshes(MeshGroup& group, const BoneList& skeleton, const char* modelName);

// The vertex and index blocks, shared with the legacy geometry
// (LegacyMeshChunks.h). A vertex set of `count` vertices of the format from
// its stored components, `extraBytes` per vertex before the texture
// coordinates dropped; null without a render device (the data is passed
// over). The writer writes the count, the format and the components.
vx::VertexSet* ReadMeshVertexSet(ByteStreamAdapter& in, int32_t count, uint32_t format, uint32_t extraBytes);
void WriteMeshVertexSet(ByteStreamAdapter& out, vx::VertexSet* set);
// A triangle list over the vertices drawing the indices over the range
// (first, rangeCount); both checked against the vertices.
vx::PrimSet* MakeMeshPrimSet(vx::VertexSet* vertices, vx::Shader* shader, int32_t mode, const uint16_t* indices,
                             uint32_t count, uint16_t first, uint16_t rangeCount);
// i32 index count, [> 0: count x u16, u16 first vertex, u16 range count];
// null for no indices, or without a device.
vx::PrimSet* ReadMeshPrimSet(ByteStreamAdapter& in, vx::VertexSet* vertices, vx::Shader* shader, int32_t mode);
void WriteMeshPrimSet(ByteStreamAdapter& out, vx::PrimSet* primSet);

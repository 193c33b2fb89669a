#pragma once
// Render model files. A model is stored as files sharing one base name:
// the model stream "<name>.ghm" (one "MXGM" v3 folder) and the optional
// blueprint stream "<name>.ghe" (one "MXBP" folder, BlueprintFile.h). The
// legacy form is the model file "<name>.sgm" ("MXGM" v1, below) with the
// legacy blueprint "<name>.ebp" (BlueprintFile.h).
//
// Paths: the model and blueprint streams are "DATA:<name>" unless the name
// carries an alias, with the extension replaced by ".ghm" / ".ghe". The
// legacy file is "GENERIC:<name>.sgm" (a name with an alias keeps it),
// else "DATA:" with the folder and file of that path; its blueprint has no
// fallback.
//
// Byte layout of the model stream (little-endian; strings through
// ByteStreamAdapter, at most 259 characters kept):
//
//   "MXGM" v3 folder named with the model's name; children in the writer's
//   order (the reader takes them as found, but skinned meshes bind to bones
//   by name, so "SKEL" comes before "MSGR", and the default pose is built
//   from the group's materials, so "MSGR" comes before the first "ANIM"):
//     "TXTR" folders    the local materials' textures, each once
//     "SSHR" / "SHDR"   one per local material (ShaderChunks.h)
//     "SKEL" v5 data    when the model has bones:
//       i32 count, per bone: string name, i32 parent (-1 = root),
//       3 x f32 position, 4 x f32 orientation (x, y, z, w)
//     "MSGR" folder     the mesh group (MeshChunks.h)
//     "MARK" v1 data    when there are markers:
//       i32 count, per marker: string name, string parent bone ("" =
//       none), 12 x f32 transform (three basis rows, then translation)
//     "CAMS" v1 data    when there are cameras:
//       i32 count, per camera: string name, 3 x f32 position,
//       4 x f32 orientation, f32 field of view (radians), f32 near,
//       f32 far, 3 x f32 target
//     "ANIM" folders    the model's own anims (AnimChunks.h)
//   Other children are passed over. Textures and shaders go to the
//   warehouse (a name held already keeps the held one).
//
// Byte layout of the legacy model file:
//
//   "MXGM" v1 folder named with the model's name; children in the writer's
//   order (read as found; "SKEL" before "MSGR" and "MSGR" before "ANIM" for
//   the same reasons as above):
//     "TXTR" folders    the local materials' textures, each once
//     "SSHR" / "SHDR"   one per local material (LegacyShaderChunks.h)
//     "SKEL" v3 folder  when the model has bones (LegacySkeletonChunks.h)
//     "MSGR" folder     the legacy mesh group (LegacyMeshChunks.h); read
//                       only: an older "MESH" folder instead, bound to a
//                       "SKEL" before or after it
//     "MARK" v1 data    one per marker, named with the marker:
//       string parent bone ("" = none), 12 x f32 transform
//     "CMRA" v2 data    one per camera, named with the camera:
//       3 x f32 position, 4 x f32 orientation, f32 field of view,
//       f32 near, f32 far, [v2: 3 x f32 target; v1 leaves it at 0]
//     "ANIM" v2 folders the model's own anims (LegacyAnimChunks.h)
//
// Failures: a load ends with null after "RENDER ANIM -- %s: %s" (name,
// reason) on channel ART and as a trace, for a missing file, any exception
// of the file library, a child that yields nothing, a model without a mesh
// group, an anim before the mesh group, and (after its own warning) an anim
// before the skeleton. Counts are checked against the chunk before
// anything is allocated; a bone's parent outside the list or parents that
// loop refuse the file. A missing blueprint stream is no failure; one that
// does not read fails the load. What was registered in the warehouse on
// the way stays. Saving gives false after "RENDER ANIM -- %s: %s" (path,
// reason). Main thread only.
#include "Engine/File/ByteStream.h"

#include <memory>

class BoneList;
class Chunky;
class RenderModel;

// The model and blueprint streams; logs "RENDER MODEL USAGE -- Loading
// model '%s'..." (channel RMUS) first.
std::unique_ptr<RenderModel> LoadRenderModel(const char* name);
// The legacy form, with its blueprint when asked for and present.
std::unique_ptr<RenderModel> LoadLegacyRenderModel(const char* name, bool withBlueprint);

// Writes the model stream to the path as given (no extension added), the
// burn-info chunk first when asked.
bool SaveRenderModel(const char* path, const RenderModel& model, bool burnInfo);
bool SaveLegacyRenderModel(const char* path, const RenderModel& model);

// At the "MXGM" folder: the model, or null when a child yields nothing;
// exceptions of the file library pass.
std::unique_ptr<RenderModel> ReadRenderModelChunks(Chunky& chunky);
void WriteRenderModelChunks(Chunky& chunky, const RenderModel& model);
// The same for the legacy folder; the stream name is for messages.
std::unique_ptr<RenderModel> ReadLegacyRenderModelChunks(Chunky& chunky, const char* streamName);
void WriteLegacyRenderModelChunks(Chunky& chunky, const RenderModel& model);

ByteStreamProxy OpenModelStream(const char* name);
ByteStreamProxy OpenModelBlueprintStream(const char* name);
ByteStreamProxy OpenLegacyModelStream(const char* name);
ByteStreamProxy OpenLegacyBlueprintStream(const char* name);

// The chunks of the model stream's own layouts.
void ReadMarkerChunk(Chunky& chunky, RenderModel& model);
void WriteMarkerChunk(Chunky& chunky, const RenderModel& model);
void ReadCameraChunk(Chunky& chunky, RenderModel& model);
void WriteCameraChunk(Chunky& chunky, const RenderModel& model);
// The bones of a "SKEL" v5 with their bind transforms.
std::unique_ptr<BoneList> ReadSkeletonChunk(Chunky& chunky);
void WriteSkeletonChunk(Chunky& chunky, const BoneList& skeleton);

#pragma once
// The blueprint manager and the statistics dump of the loaded visual
// blueprints.
//
// The manager is an object without state whose existence marks that the
// mod's blueprints may be used: the mod list's step "Blueprint Manager"
// creates it and BlueprintManagerUnload deletes it again.
//
// BlueprintDump writes one comma-separated file, "log:blueprintdumpN.csv"
// (the first N from 1 whose file does not exist; the name is fixed, so the
// file never leaves the log folder), with a header line and one row per
// animator blueprint held in the warehouse that has a model, in the
// warehouse's dump order:
//   ModelName,NumMeshes,SkinnedMeshes,LinkedMeshes,FreeMeshes,LocalAnims,
//   XREFAnims,Bones,UnusedBones,Markers,LowPolys,HighPolys,Shaders,
//   ShadersMultipleChannels
// The dump only looks: it finds each listed blueprint by name and never
// loads one (a name no longer held, a hidden blueprint or one without model
// writes no row). Without a warehouse the file holds the header alone; a
// file that does not open loses the rows and nothing else happens.
// Main thread only.
class LogFile;
class RenderModel;

class BlueprintManager {
public:
    static void Create();
    static void Destroy();
    static BlueprintManager* Instance();
};

// The unload of the step "Blueprint Manager": deletes the manager.
void BlueprintManagerUnload();

// The file's first line, without its line end.
inline constexpr const char* kBlueprintDumpHeader =
    "ModelName,NumMeshes,SkinnedMeshes,LinkedMeshes,FreeMeshes,LocalAnims,XREFAnims,Bones,UnusedBones,Markers,"
    "LowPolys,HighPolys,Shaders,ShadersMultipleChannels";

// What one row counts of a model:
//   meshes            mesh slices of the model's mesh group (0 without one)
//   skinned           slices with skin pairs (a skinned slice that also names
//                     a link bone counts only here)
//   linked / free     the other slices, with a link bone / without one
//   localAnims        anim-list entries stored in the model itself
//   xrefAnims         entries cross-referenced from another model's file
//   bones             bones of the skeleton (0 without one)
//   unusedBones       bones that no anim's active bone channel drives
//   markers           the model's markers
//   lowPolys, highPolys  the mesh group's two polygon totals
//   shaders           materials of the mesh group
//   multiChannelShaders  materials whose shader has a texture in one of the
//                     channels 1 to 5 (the diffuse channel 0 not counted)
struct BlueprintModelStats {
    int meshes = 0;
    int skinned = 0;
    int linked = 0;
    int free = 0;
    int localAnims = 0;
    int xrefAnims = 0;
    int bones = 0;
    int unusedBones = 0;
    int markers = 0;
    int lowPolys = 0;
    int highPolys = 0;
    int shaders = 0;
    int multiChannelShaders = 0;
};
BlueprintModelStats CountBlueprintModelStats(const RenderModel& model);

// Writes the model's row into the file. A name with a comma, a quote or a
// line break is written in double quotes (inner quotes doubled), so a row
// is always one line of fourteen fields.
void WriteModelStats(const RenderModel& model, LogFile& file);

// The Lua function "blueprint_dump" (see the header comment).
void BlueprintDump();

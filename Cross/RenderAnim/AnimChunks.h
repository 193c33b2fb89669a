#pragma once
// The stored form of a model's animations: one "ANIM" folder per anim-list
// entry, in the model stream for the model's own anims and in the blueprint
// stream for anims cross-referenced from another model.
//
// Byte layouts (chunks of Engine/File/Chunky.h; little-endian; a string is
// the adapter's u32 byte count then its bytes, read into 260-character
// buffers):
//
//   FOLD "ANIM" v3, name = anim
//     DATA "XREF" v1, no name         (an entry with a source model)
//       string source model, string anim name
//     or DATA "DATA" v1..v2, name = anim   (the model's own keyframes)
//       i32 frame count, f32 duration
//       i32 bone channel count, then per channel:
//         string bone name
//         i32 n, n x {f32 time, x, y, z}          position keys
//         i32 n, n x {f32 time, x, y, z, w}       rotation keys
//         u8 active
//       i32 control channel count, then per channel:
//         string name, i32 kind, i32 texture channel, i32 parameter,
//         i32 n, n x {f32 time, value}
//       v2 only: i32 camera channel count, then per channel:
//         string camera name, position keys, rotation keys (as above)
//     DATA "ANBV" v1, name = anim     (only for an entry with bounds)
//       3 x f32 minimum, 3 x f32 maximum (model space)
//
// The reader takes the folder's children in any order: a later "DATA" or
// "XREF" replaces the entry an earlier one made, an "ANBV" before either is
// passed over, other ids are skipped.
//
// Anims are shared by name: a "DATA" whose name the warehouse holds already
// gives the held anim and its keys are not read. A "DATA" read anew names
// one bone channel per skeleton bone; a stored bone channel count above the
// model's bone count is refused (the channels would not fit the anim), as
// is any count that the rest of the chunk cannot hold, before anything is
// allocated. Key arrays move as whole blocks.
//
// Failures: a broken, truncated or too-new chunk throws Chunky::Exception
// or ByteStream::Exception (the model load catches it); the cross-reference
// warnings on channel ANIM and a refused bone count make ReadAnimFolder
// return null. Main thread only (the readers use the warehouse).
#include <memory>

class AnimListEntry;
class Chunky;
class RenderModel;
namespace Inv {
class Resource;
}

// At an "ANIM" folder: the new entry for `model`, or null (see above). The
// caller appends it to the model's anim list.
std::unique_ptr<AnimListEntry> ReadAnimFolder(Chunky& chunky, const RenderModel& model);
// "ANIM" v3 for the entry: "XREF" when it has a source model, else "DATA";
// "ANBV" when it has bounds.
void WriteAnimFolder(Chunky& chunky, const RenderModel& model, const AnimListEntry& entry);
// WriteAnimFolder for every entry of the model's anim list with a source
// model name, in list order (the blueprint stream's anims).
void WriteCrossReferencedAnims(Chunky& chunky, const RenderModel& model);

// At a "DATA" chunk: the anim's warehouse resource (the one held under its
// name, or the anim just read and registered), referenced into the holder
// (releasing what it held). False, holder unchanged, when the anim is
// refused.
bool ReadAnimData(Chunky& chunky, const RenderModel& model, Inv::Resource*& holder);
void WriteAnimData(Chunky& chunky, const AnimListEntry& entry);
// At an "XREF" chunk: a new entry holding the source model's anim, or null
// after the warning.
std::unique_ptr<AnimListEntry> ReadAnimXRef(Chunky& chunky, const RenderModel& model);
void WriteAnimXRef(Chunky& chunky, const AnimListEntry& entry);
void ReadAnimBounds(Chunky& chunky, AnimListEntry& entry);
void WriteAnimBounds(Chunky& chunky, const AnimListEntry& entry);

// The anim registered under that name: referenced into the holder
// (releasing what it held); false (holder unchanged) when there is none.
bool FindNamedAnim(Inv::Resource*& holder, const char* name);

#pragma once
// The legacy form of a model's animations (the ".sgm" model file and its
// ".ebp" blueprint): one "ANIM" folder per anim-list entry, holding either
// the anim itself or a cross-reference to an anim of another model. The
// current form is AnimChunks.h; key lists and bounds are stored alike.
//
// Byte layouts (chunks of Engine/File/Chunky.h; little-endian; a string is
// the adapter's u32 byte count then its bytes, read into 260-character
// buffers; key lists as in AnimKeyChunks.h, except that a count of 0 or
// less is followed by nothing and gives no list):
//
//   FOLD "ANIM" v2, name = anim
//     DATA "XREF" v1..v3, no name       (an entry with a source model)
//       string source model, string anim name
//       v1: the source model was stored with an alias and an extension;
//       only its folder and file name are kept.
//     or FOLD "DATA" v3, name = anim    (the model's own keyframes)
//       DATA "INFO" v1..v5, no name
//         v1: i32 skipped
//         v1-4: i32 first frame, i32 last frame, f32 frames per second
//               (frames = last - first + 1, duration = frames / rate)
//         v5: i32 frame count, f32 duration in seconds
//         v1-3: 2 x 3 f32 skipped; v1-2: i32 skipped; v1-3: 2 x 3 f32 skipped
//       DATA "BANM" v1..v2, name = a bone of the skeleton
//         position keys, rotation keys; active: v2 u8, v1 i32 (>= 1: on)
//       DATA "CANM" v1..v2, name = a shader or mesh slice of the model
//         i32 kind, i32 texture channel, i32 parameter, scalar keys
//         (v1 with parameter 0: 1.0 is added to every key value)
//       DATA "CMRA" v1, name = a camera of the model
//         position keys, rotation keys
//     DATA "ANBV" v1, name = anim       (only for an entry with bounds)
//       3 x f32 minimum, 3 x f32 maximum
//
// The writers write "ANIM" v2, "XREF" v3, "DATA" v3, "INFO" v5, "BANM" v2,
// "CANM" v2 and "CMRA" v1.
//
// Warnings on channel ANIM: a channel whose bone, shader, mesh or camera
// the model lacks is dropped (the anim stays); a cross-reference to an
// anim held locally gives no entry; one whose source model or anim is
// missing gets an empty anim of that name. A cross-reference whose source
// is not a plain name under the data roots (IsModelFileReference) is
// refused as bad data. Counts the rest of the chunk cannot hold are
// refused before anything is allocated. Broken or truncated chunks throw
// the file library's exceptions (the model load catches them). Main thread
// only (the readers use the warehouse).
#include "Cross/RenderAnim/AnimList.h"

#include <cstdint>
#include <memory>

class Anim;
class Chunky;
class RenderModel;
namespace Inv {
class Resource;
}

// The anim list of a legacy model: remembers the version of the last
// "DATA" folder read into it (1 until one is read).
class AnimListGeneric : public AnimList {
public:
    explicit AnimListGeneric(const RenderModel& model) : AnimList(model) {}
    ~AnimListGeneric() override;

    int32_t GetDataVersion() const { return m_dataVersion; }
    void SetDataVersion(int32_t version) { m_dataVersion = version; }

private:
    int32_t m_dataVersion = 1;
};

// The model of that path from the warehouse (loaded when needed), outside
// the warehouse frame being filled: the current frame is popped for the
// request and pushed again after it. Referenced: the caller releases it.
// Null when the warehouse has nothing for it, not even a substitute.
Inv::Resource* LoadReferencedModel(const char* path);

// At an "ANIM" folder: the new entry for the model, or null (see above).
// The caller appends it to the model's anim list.
std::unique_ptr<AnimListEntry> ReadLegacyAnim(Chunky& chunky, RenderModel& model);
void WriteLegacyAnim(Chunky& chunky, const RenderModel& model, const AnimListEntry& entry);
// WriteLegacyAnim for every entry with a source model name, in list order.
void WriteCrossReferencedLegacyAnims(Chunky& chunky, const RenderModel& model);

// At a "DATA" folder: the anim, not yet registered.
std::unique_ptr<Anim> ReadLegacyAnimData(Chunky& chunky, RenderModel& model);
void WriteLegacyAnimData(Chunky& chunky, const RenderModel& model, const Anim& anim);
void ReadLegacyAnimInfo(Chunky& chunky, Anim& anim);
void WriteLegacyAnimInfo(Chunky& chunky, const Anim& anim);
void ReadLegacyBoneChannel(Chunky& chunky, const RenderModel& model, Anim& anim);
void WriteLegacyBoneChannel(Chunky& chunky, const Anim& anim, int32_t channel);
void ReadLegacyControlChannel(Chunky& chunky, const RenderModel& model, Anim& anim);
void WriteLegacyControlChannel(Chunky& chunky, const Anim& anim, int32_t channel);
void ReadLegacyCameraChannel(Chunky& chunky, const RenderModel& model, Anim& anim);
void WriteLegacyCameraChannel(Chunky& chunky, const Anim& anim, int32_t channel);
// At an "XREF" chunk: a new entry holding the source model's anim (or an
// empty stand-in), or null after the warning.
std::unique_ptr<AnimListEntry> ReadLegacyAnimXref(Chunky& chunky, const RenderModel& model);
void WriteLegacyAnimXref(Chunky& chunky, const AnimListEntry& entry);

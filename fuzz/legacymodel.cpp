// The legacy model data, as a chunked stream read on the null device. A
// stream that starts with an "MXGM" folder is a whole legacy model file
// (Cross/RenderAnim/RenderModelFile.h: textures, shaders, skeleton, the
// legacy or older mesh folders, markers, cameras, anims), optionally
// followed by a legacy blueprint "MXBP" folder (BlueprintFile.h) read into
// the same model. Any other stream is a skeleton folder ("SKEL" v3) and the
// anim folders ("ANIM" v2) that follow it, read into a model with a camera
// and a legacy anim list (LegacySkeletonChunks.h, LegacyAnimChunks.h).
// What was read is written again and must read back. Broken input may
// throw Chunky::Exception or ByteStream::Exception; anything else (a fatal
// report, a crash, a leak, chunks their own writer cannot give back) is a
// finding.
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BlueprintFile.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/LegacySkeletonChunks.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelFile.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint32_t kLegacyFuzzSkel = Chunky::MakeID("SKEL");
constexpr uint32_t kLegacyFuzzAnim = Chunky::MakeID("ANIM");
constexpr uint32_t kLegacyFuzzModel = Chunky::MakeID("MXGM");
constexpr uint32_t kLegacyFuzzBlueprint = Chunky::MakeID("MXBP");

bool IsFolder(const Chunky::ChunkHeader& header, uint32_t id)
{
    return header.GetType() == Chunky::Type_Folder && header.GetID() == id;
}

// Whether the first chunk header is an "MXGM" folder's (a peek would make
// the next one skip that chunk). The header: u32 kind "FOLD", then the id,
// each as a little-endian word.
bool StartsWithModelFolder(const uint8_t* data, size_t size)
{
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    };
    return size >= 8 && word(0) == Chunky::MakeID("FOLD") && word(4) == kLegacyFuzzModel;
}

// The whole model file and its blueprint; null when either is refused.
std::unique_ptr<RenderModel> ReadLegacyFile(Chunky& chunky)
{
    std::unique_ptr<RenderModel> model = ReadLegacyRenderModelChunks(chunky, "fuzz/legacy.sgm");
    Chunky::ChunkHeader next;
    if (model && chunky.PeekNextChunk(next) && IsFolder(next, kLegacyFuzzBlueprint) &&
        !ReadLegacyBlueprintChunks(chunky, *model))
        return nullptr;
    return model;
}

// The skeleton and anims into a model with the camera "eyes".
std::unique_ptr<RenderModel> ReadLegacyParts(Chunky& chunky)
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("fuzz/legacy");
    model->ResizeCameras(1);
    ModelCamera camera;
    camera.nameKey = KeyFromName("eyes").value;
    model->SetCamera(0, camera);
    if (chunky.ScanNextChunk(Chunky::Type_Folder, kLegacyFuzzSkel)) model->SetSkeleton(ReadSkeleton(chunky));
    model->SetAnimList(std::make_unique<AnimListGeneric>(*model));
    Chunky::ChunkHeader next;
    while (chunky.PeekNextChunk(next)) {
        if (!IsFolder(next, kLegacyFuzzAnim)) continue;
        if (std::unique_ptr<AnimListEntry> entry = ReadLegacyAnim(chunky, *model))
            model->GetAnimList()->Add(std::move(entry), false);
    }
    return model;
}

std::unique_ptr<RenderModel> ReadLegacyGuarded(const uint8_t* data, size_t size, bool& wholeFile)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    try {
        Chunky chunky(adapter);
        wholeFile = StartsWithModelFolder(data, size);
        return wholeFile ? ReadLegacyFile(chunky) : ReadLegacyParts(chunky);
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    return nullptr;
}

void WriteLegacy(Chunky& writer, const RenderModel& model, bool wholeFile)
{
    if (wholeFile) {
        WriteLegacyRenderModelChunks(writer, model);
        WriteLegacyBlueprintChunks(writer, model);
        return;
    }
    if (const BoneList* skeleton = model.GetSkeleton()) WriteSkeleton(writer, *skeleton);
    const AnimList& list = *model.GetAnimList();
    for (int32_t i = 0; i < list.GetCount(); ++i) WriteLegacyAnim(writer, model, list.GetEntry(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    // A warehouse of each input's own: the first anim, mesh or shader to
    // register a name wins, so one input must not change how the next one
    // reads.
    Inv::Warehouse::Setup();
    {
        bool wholeFile = false;
        std::unique_ptr<RenderModel> model = ReadLegacyGuarded(data, size, wholeFile);
        if (model) {
            RamStream out;
            {
                ByteStreamAdapter adapter(out);
                Chunky writer(adapter);
                WriteLegacy(writer, *model, wholeFile);
            }
            bool backWhole = false;
            std::unique_ptr<RenderModel> back = ReadLegacyGuarded(out.GetData(), out.GetSize(), backWhole);
            if (!back || backWhole != wholeFile || back->GetBoneCount() != model->GetBoneCount() ||
                (!wholeFile && back->GetAnimList()->GetCount() != model->GetAnimList()->GetCount()))
                std::abort();
        }
    }
    Inv::Warehouse::Shutdown();
    return 0;
}

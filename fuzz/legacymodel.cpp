// The legacy model chunks: the bytes as a chunked stream of a skeleton
// folder ("SKEL" v3) and the anim folders ("ANIM" v2) that follow it, read
// into a model with a camera and a legacy anim list on the null device
// (Cross/RenderAnim/LegacySkeletonChunks.h, LegacyAnimChunks.h). What was
// read is written again and must read back. Broken input may throw
// Chunky::Exception or ByteStream::Exception; anything else (a fatal
// report, a crash, a leak, chunks their own writer cannot give back) is a
// finding.
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/LegacySkeletonChunks.h"
#include "Cross/RenderAnim/RenderModel.h"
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

std::unique_ptr<RenderModel> ReadLegacyGuarded(const uint8_t* data, size_t size)
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("fuzz/legacy");
    model->ResizeCameras(1);
    ModelCamera camera;
    camera.nameKey = KeyFromName("eyes").value;
    model->SetCamera(0, camera);
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    try {
        Chunky chunky(adapter);
        if (chunky.ScanNextChunk(Chunky::Type_Folder, kLegacyFuzzSkel)) model->SetSkeleton(ReadSkeleton(chunky));
        model->SetAnimList(std::make_unique<AnimListGeneric>(*model));
        Chunky::ChunkHeader next;
        while (chunky.PeekNextChunk(next)) {
            if (next.GetType() != Chunky::Type_Folder || next.GetID() != kLegacyFuzzAnim) continue;
            if (std::unique_ptr<AnimListEntry> entry = ReadLegacyAnim(chunky, *model))
                model->GetAnimList()->Add(std::move(entry), false);
        }
        return model;
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    return nullptr;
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
    // A warehouse of each input's own: the first anim to register a name
    // wins, so one input must not change how the next one reads.
    Inv::Warehouse::Setup();
    {
        std::unique_ptr<RenderModel> model = ReadLegacyGuarded(data, size);
        if (model) {
            RamStream out;
            {
                ByteStreamAdapter adapter(out);
                Chunky writer(adapter);
                if (const BoneList* skeleton = model->GetSkeleton()) WriteSkeleton(writer, *skeleton);
                const AnimList& list = *model->GetAnimList();
                for (int32_t i = 0; i < list.GetCount(); ++i) WriteLegacyAnim(writer, *model, list.GetEntry(i));
            }
            std::unique_ptr<RenderModel> back = ReadLegacyGuarded(out.GetData(), out.GetSize());
            if (!back || back->GetBoneCount() != model->GetBoneCount() ||
                back->GetAnimList()->GetCount() != model->GetAnimList()->GetCount())
                std::abort();
        }
    }
    Inv::Warehouse::Shutdown();
    return 0;
}

// Blueprint streams: the bytes as a chunked file holding an MXBP folder,
// read strictly into a model with a skeleton, a camera and two anims of
// its own (Cross/RenderAnim/BlueprintFile.h), then written and read again into
// a second such model. Broken input may throw Chunky::Exception or
// ByteStream::Exception, and a broken reference makes the read answer
// false; anything else (a fatal report, a crash, a leak) is a finding.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BlueprintFile.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/RenderModel.h"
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
#include <initializer_list>
#include <memory>

namespace {

// A model with the skeleton hip and head, the cameras asked for and an
// anim of its own for each name, as a model stream would leave it before
// its blueprint data is read.
std::unique_ptr<RenderModel> MakeBlueprintFuzzModel(std::initializer_list<const char*> anims, int32_t cameras)
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("fuzz");
    auto bones = std::make_unique<BoneList>(2);
    bones->SetNameKey(0, KeyFromName("hip").value);
    bones->SetNameKey(1, KeyFromName("head").value);
    bones->ComputeBindTransforms();
    model->SetSkeleton(std::move(bones));
    model->ResizeCameras(cameras);
    model->SetAnimList(std::make_unique<AnimList>(*model));
    for (const char* name : anims) {
        auto anim = std::make_unique<Anim>();
        anim->SetName(name);
        anim->SetDuration(1.0f);
        anim->ResizeBoneChannels(2);
        Inv::Resource* holder = nullptr;
        if (!AddAnimToWarehouse(holder, std::move(anim))) std::abort();
        auto entry = std::make_unique<AnimListEntry>(2, cameras, 0);
        entry->SetAnim(holder);
        holder->Release();
        model->GetAnimList()->Add(std::move(entry), false);
    }
    return model;
}

std::unique_ptr<RenderModel> MakeBlueprintModel()
{
    return MakeBlueprintFuzzModel({"walk", "run"}, 1);
}

bool ReadBlueprintBytes(const uint8_t* data, size_t size, RenderModel& model)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    Chunky chunky(adapter);
    return ReadModelBlueprintChunks(chunky, model);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!Inv::Warehouse::IsSetup()) Inv::Warehouse::Setup();
    {
        std::unique_ptr<RenderModel> model = MakeBlueprintModel();
        try {
            ReadBlueprintBytes(data, size, *model);
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}

        RamStream out;
        ByteStreamAdapter adapter(out);
        Chunky writer(adapter);
        WriteModelBlueprintChunks(writer, *model);
        std::unique_ptr<RenderModel> again = MakeBlueprintModel();
        try {
            ReadBlueprintBytes(out.GetData(), out.GetSize(), *again);
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}
    }
    Inv::Warehouse::Instance().Flush();
    return 0;
}

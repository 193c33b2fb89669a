// Motion list files: the bytes as a chunked file holding an ERML folder,
// read into a model with a skeleton, two anims, an event and an action
// that plays one of its motions (Cross/RenderAnim/MotionChunks.h), then
// written and read back into a second such model, which must give as many
// motions and modifiers. Broken input may throw Chunky::Exception or
// ByteStream::Exception; anything else (a fatal report, a crash, a leak, an
// action left pointing at a destroyed motion) is a finding.
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/MotionChunks.h"
#include "Cross/RenderAnim/MotionTree.h"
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
#include <vector>

namespace {

// A model with the skeleton hip and head, the cameras asked for and an
// anim of its own for each name, as a model stream would leave it before
// its blueprint data is read.
std::unique_ptr<RenderModel> MakeMotionFuzzModel(std::initializer_list<const char*> anims, int32_t cameras)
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

std::unique_ptr<RenderModel> MakeMotionModel()
{
    std::unique_ptr<RenderModel> model = MakeMotionFuzzModel({"walk", "run"}, 0);
    model->GetEvents().AddEvent("step");
    Motion& walk = model->GetMotionTree().GetOrCreate(KeyFromName("walk"));
    model->GetActionList().AddNew().AddMotion(&walk, ActionCondition_Always, nullptr);
    return model;
}

void ReadMotionBytes(const uint8_t* data, size_t size, RenderModel& model)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    Chunky chunky(adapter);
    ReadMotionList(chunky, model);
}

// Every action entry must name a motion of the tree as it stands.
void CheckActionsLinked(const RenderModel& model)
{
    const MotionTree& tree = model.GetMotionTree();
    const ActionSlotList& actions = model.GetActionList();
    for (int32_t a = 0; a < actions.GetCount(); ++a)
        for (int32_t m = 0; m < actions.Get(a)->GetMotionCount(); ++m) {
            const Motion* motion = actions.Get(a)->GetMotion(m);
            bool found = false;
            for (int32_t i = 0; i < tree.GetCount(); ++i) found = found || tree.Get(i) == motion;
            if (!found) std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!Inv::Warehouse::IsSetup()) Inv::Warehouse::Setup();
    {
        std::unique_ptr<RenderModel> model = MakeMotionModel();
        try {
            ReadMotionBytes(data, size, *model);
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}
        CheckActionsLinked(*model);

        RamStream out;
        ByteStreamAdapter adapter(out);
        Chunky writer(adapter);
        WriteMotionList(writer, *model);
        std::unique_ptr<RenderModel> again = MakeMotionModel();
        ReadMotionBytes(out.GetData(), out.GetSize(), *again);
        if (again->GetMotionTree().GetCount() != model->GetMotionTree().GetCount()) std::abort();
        if (again->GetModifierList().GetCount() != model->GetModifierList().GetCount()) std::abort();
        CheckActionsLinked(*again);
    }
    Inv::Warehouse::Instance().Flush();
    return 0;
}

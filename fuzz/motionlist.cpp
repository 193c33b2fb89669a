// Motion list files: the bytes as a chunked file holding an ERML folder,
// read into a model with a skeleton, two anims, an event and an action
// that plays one of its motions (Cross/RenderAnim/MotionChunks.h), then
// written and read back into a second such model, which must give as many
// motions and modifiers. Broken input may throw Chunky::Exception or
// ByteStream::Exception; anything else (a fatal report, a crash, a leak, an
// action left pointing at a destroyed motion) is a finding.
#include "Cross/RenderAnim/ActionSlot.h"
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
#include "fuzz/ModelFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<RenderModel> MakeMotionModel()
{
    std::unique_ptr<RenderModel> model = MakeFuzzModel({"walk", "run"}, 0);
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

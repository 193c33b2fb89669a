// Action tree files: the bytes as a chunked file holding an ERTR folder,
// read into a model with two motions (Cross/RenderAnim/ActionChunks.h), then
// written and read back into a second such model, which must give as many
// clauses, conditions and actions; the same bytes are also read as the
// strict "ACTS" chunk. Broken input may throw Chunky::Exception or
// ByteStream::Exception; anything else (a fatal report, a crash, a leak) is
// a finding.
#include "Cross/RenderAnim/ActionChunks.h"
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/ClauseList.h"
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
#include <functional>
#include <memory>

namespace {

std::unique_ptr<RenderModel> MakeActionModel()
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("fuzz");
    model->GetMotionTree().GetOrCreate(KeyFromName("walk"));
    model->GetMotionTree().GetOrCreate(KeyFromName("run"));
    return model;
}

void ReadActionBytes(const uint8_t* data, size_t size, const std::function<void(Chunky&)>& read)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    Chunky chunky(adapter);
    read(chunky);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!Inv::Warehouse::IsSetup()) Inv::Warehouse::Setup();
    std::unique_ptr<RenderModel> model = MakeActionModel();
    try {
        ReadActionBytes(data, size, [&](Chunky& chunky) { ReadActionTree(chunky, *model); });
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}

    RamStream out;
    ByteStreamAdapter adapter(out);
    Chunky writer(adapter);
    WriteActionTree(writer, *model);
    std::unique_ptr<RenderModel> again = MakeActionModel();
    ReadActionBytes(out.GetData(), out.GetSize(), [&](Chunky& chunky) { ReadActionTree(chunky, *again); });
    if (again->GetClauseList().Count() != model->GetClauseList().Count()) std::abort();
    if (again->GetConditionList().GetCount() != model->GetConditionList().GetCount()) std::abort();
    if (again->GetActionList().GetCount() != model->GetActionList().GetCount()) std::abort();

    std::unique_ptr<RenderModel> strict = MakeActionModel();
    try {
        ReadActionBytes(data, size, [&](Chunky& chunky) { ReadActionSet(chunky, *strict); });
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    return 0;
}
